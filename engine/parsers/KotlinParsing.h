#pragma once

#include "analysis/TextHelpers.h"
#include "links/TextScan.h"

#include <QString>
#include <QVariantList>
#include <QVector>

#include <vector>

// The Kotlin line parser's shared pieces: the blanked text, the tables that
// keep every scan over it linear, the signature scan and the declaration walk.

// A word character as "\w" of a regular expression (ASCII), for the hand
// scans that stand in for patterns.
inline bool isPatternWord(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

// A copy of Kotlin source of the same length in which comments and the
// contents of string and character literals (templates included) are spaces;
// line feeds stay.
QString blankKotlinNoise(const QString& text);

// Where the statement that starts at `from` ends: the line feed that is not
// followed by a continuation line, or the brace that closes the enclosing
// block, or `to`. Brackets opened after `from` hide their line feeds.
int kotlinStatementEnd(const QString& text, int from, int to);

// "First position at or after i whose value is at most t" over a fixed list
// of values, in logarithmic time per question.
class FirstAtMostIndex {
public:
    explicit FirstAtMostIndex(const QVector<int>& values);
    // The first index >= from with value <= limit, or -1.
    int find(int from, int limit) const;

private:
    int find(int node, int lo, int hi, int from, int limit) const;
    int m_size = 0;
    std::vector<int> m_min;
};

// Which offsets of the blanked text start a declaration header (annotations,
// then modifiers, then a declaration keyword), for one set of modifiers and
// keywords. Built in one pass from the end of the text, so that a run of
// annotation or modifier lines without a keyword costs nothing per line.
class KotlinHeaderTable {
public:
    enum class Grammar { Member, TopLevel };
    KotlinHeaderTable(const QString& blanked, Grammar grammar);

    // A header starts exactly at `offset` (no leading blanks).
    bool startsAt(int offset) const;

    struct Parts {
        int annotationsEnd = 0; // where the modifiers begin
        int keywordStart = 0;
        int keywordEnd = 0;
    };
    // The pieces of the header at `offset` (startsAt must hold). An
    // annotation's argument list closes at the first fitting ')' of its line
    // for members, at the last one for column-0 headers (as a lazy and a
    // greedy pattern would).
    Parts partsAt(int offset) const;

private:
    bool closesArguments(int offset) const;
    bool isModifierAt(int offset, int wordEnd) const;
    bool isKeywordAt(int offset, int wordEnd) const;

    const QString& m_text;
    Grammar m_grammar;
    std::vector<char> m_ok;           // a header starts at i (word starts and '@' only)
    std::vector<char> m_okAfterSpace; // one starts at the first offset >= i that is no \s
    std::vector<char> m_hasClose;     // a ')' closing annotation arguments follows on i's line
};

// The input text, its blanked copy and the tables that every pass reads.
struct KotlinSource {
    explicit KotlinSource(const QString& text);
    KotlinSource(const KotlinSource&) = delete; // the tables point into `blanked`
    KotlinSource& operator=(const KotlinSource&) = delete;

    int lineOf(int offset) const { return lines.lineOfOffset(offset); }
    // The matching closer of a '{', '(' or '<' of the blanked text (counting
    // only that bracket kind), or -1 when it never closes.
    int closerOf(int offset) const { return closer.at(offset); }
    // Where the first member-level header that starts before `to`, at or
    // after `from`, begins (a line start or just after ';', '{' or '}'), or
    // -1. The search reads no further than `to`.
    int nextMemberHeader(int from, int to) const;
    // The start of the first line after the line feed at or after `from`
    // that begins a declaration indented no deeper than `indent`, or `to`.
    int nextSiblingHeader(int from, int to, int indent) const;
    // The first offset at or after `from` that is no space or tab.
    int skipBlanks(int from) const;

    const QString& raw;
    QString blanked;
    TextLines lines;
    QVector<int> closer;
    QVector<int> topLevelStarts; // starts of the column-0 headers, ascending
    KotlinHeaderTable memberHeaders;
    FirstAtMostIndex siblingHeaders; // per line: header indentation or "none"
};

// The signature of a type, function or constructor, as the signature scan
// reads it from just after the name.
struct KotlinSignature {
    QVariantList parameters;
    QVariantList constructorProperties;
    QString returnType;
    QString detail;
    int parametersStart = -1; // the "(" of the parameter list, when there is one
    int bodyStart = -1;
    int bodyEnd = -1;
    int endOffset = 0;
};

KotlinSignature scanKotlinSignature(const KotlinSource& source, const QString& kind, int afterName,
                                    int regionEnd, const QString& detail);

// One function, method or constructor body for the call scan.
struct KotlinBody {
    QString key;
    int bodyStart = 0;
    int bodyEnd = 0;
    // The parameters of a function type (f: () -> Unit): a bare call of one
    // calls the value passed.
    QStringList functionParameters;
};

struct KotlinDeclarations {
    QVariantList symbols; // top level, members nested
    QVector<KotlinBody> bodies;
};

// Every declaration of the file, nested as written.
KotlinDeclarations walkKotlinDeclarations(const KotlinSource& source);

// The package the blanked text declares: the name of the first line that
// reads, after spaces and tabs, "package" and white space then word
// characters and dots; empty when there is none.
QString kotlinPackageName(const QString& blanked);

// Simplified text of a range of the blanked or input text.
QString kotlinSimplified(const QString& text, int from, int to);

// The routes of Spring mapping annotations and, in files that mention Ktor,
// of Ktor routing blocks, read from the input text.
// Route blocks nested deeper than this add nothing to a route's path: every
// route inside would otherwise repeat the whole chain of segments.
constexpr int kMaxKotlinRouteSegments = 256;
// `segmentsCut`, when given, tells whether some route's path was cut so.
QVariantList kotlinRoutes(const QString& path, const KotlinSource& source,
                          bool* segmentsCut = nullptr);

#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QVector>

#include <vector>

// The VB.NET line parser's shared records. A file is read through its raw
// lines (snippets, call scan) and its logical lines (declarations): one
// statement joined over its continued physical lines, comments removed.

struct VbLogicalLine {
    QString text;
    int firstLine = 0; // 1-based physical lines
    int lastLine = 0;
};

QVector<VbLogicalLine> vbLogicalLines(const QString& text);

// One physical line without its apostrophe comment (untrimmed), or empty for
// a REM line.
QString stripVbComment(const QString& line);

// Raw lines first to last (1-based), at most ten, then "..." when more were
// asked for.
QString snippetFromVbLines(const QStringList& rawLines, int first, int last);

// Any run of declaration modifier words, each followed by white space.
QString vbModifiersPattern();

// A keyword with its first letter in upper case and the rest in lower case.
QString vbNormalKeyword(const QString& word);

// Patterns the frame walk and the member step share.
const QRegularExpression& vbTypeOpen();
const QRegularExpression& vbEndPattern();
const QRegularExpression& vbFieldDecl();
const QRegularExpression& vbMemberOpen();

// One open block: a type (container) or a member body.
struct VbFrame {
    QVariantMap symbol;
    QString keyword; // normal form: Class, Sub, ...
    bool isContainer = false;
};

// The lines of one member body for the call scan.
struct VbBodyRange {
    QString key;
    int firstLine = 0;
    int lastLine = 0;
    bool lastLineIsBody = false; // closed without its End: the last line is code
};

struct VbPendingRoute {
    QString method; // ROUTE or an upper-case verb
    QString path;
};

// The state of one SymbolParser::parseVbNet call.
struct VbParse {
    QString path;
    QStringList rawLines;
    QVector<VbLogicalLine> lines;
    std::vector<VbFrame> stack;
    int containers = 0; // container frames on the stack
    QVariantList topLevel;
    QStringList unterminated;
    QVector<VbBodyRange> bodies;
    QVariantList dependencies;
    QVariantList routes;
    QVector<VbPendingRoute> pendingRoutes;
    QString classRoutePrefix;

    QString snippet(int first, int last) const { return snippetFromVbLines(rawLines, first, last); }
    void pushFrame(const VbFrame& frame);
    void closeVbFrame(int endLine, bool withoutEnd = false);
    void attachVbSymbol(const QVariantMap& symbol);
    void noteUnterminatedVbFrame(const VbFrame& frame);
    // Member bodies left open before a declaration end on the line before it.
    void closeOpenBodies(int endLine);
};

// The member step: true when the line declares a member (then fully handled).
bool handleVbMember(VbParse& parse, const QString& lineText, int index);
QVariantList parseVbParameters(const QString& text);

// Imports, route attributes and calls.
bool handleVbImports(VbParse& parse, const QString& lineText, const VbLogicalLine& line);
void collectVbRouteAttributes(VbParse& parse, const QString& lineText);
void applyVbRoutesAtType(VbParse& parse);
void applyVbRoutesAtMember(VbParse& parse, const VbLogicalLine& line);
QVariantList linkVbCalls(const VbParse& parse, QVariantList symbols);

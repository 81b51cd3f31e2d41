// Dependency lines of C/C++, Objective-C, Java, C# and Rust read from the text
// alone, for the regex parsers and for syntax trees that gave none.
//
// Each directive is matched by hand at the first non-blank character of a
// line. A directive may run over several lines (blank lines before it, a name
// up to a far-off closing mark), but a blank run is crossed once and a closing
// mark that never comes ends the scan, so every text is read in linear time.

#include "links/TextDependencies.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/SymbolParser.h"
#include "analysis/TextHelpers.h"
#include "links/LinkRecords.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include <functional>

namespace {

// What a directive matcher found at one candidate offset.
struct DirectiveMatch {
    enum Outcome {
        Miss,      // no directive here; go on at the next line
        Hit,       // `name` runs up to `end` (exclusive)
        Exhausted, // no later directive can match either
    };
    Outcome outcome = Miss;
    QString name;
    int end = 0;

    static DirectiveMatch miss() { return DirectiveMatch(); }
    static DirectiveMatch exhausted() { return DirectiveMatch{Exhausted, QString(), 0}; }
    static DirectiveMatch hit(const QString& name, int end)
    {
        return DirectiveMatch{Hit, name, end};
    }
};

using DirectiveMatcher = std::function<DirectiveMatch(const QString& text, int at)>;

int skipBlanks(const QString& text, int i)
{
    const int n = text.size();
    while (i < n && text.at(i).isSpace())
        ++i;
    return i;
}

bool hasWordAt(const QString& text, int at, QLatin1String word)
{
    return text.midRef(at, word.size()) == word;
}

// Calls `match` at every offset where a pattern beginning with a line start
// and optional blanks can go on: the first non-blank character reached from a
// line start. Every line start of a blank run reaches the same character, so
// the run is crossed once. After a hit the scan goes on at the line start
// that follows the hit's end.
void scanDirectives(const QString& text, const DirectiveMatcher& match,
                    const std::function<void(int at, const QString& name)>& visit)
{
    const int n = text.size();
    int lineStart = 0;
    while (lineStart < n) {
        const int at = skipBlanks(text, lineStart);
        if (at >= n)
            return;
        const DirectiveMatch found = match(text, at);
        if (found.outcome == DirectiveMatch::Exhausted)
            return;
        int resume = at;
        if (found.outcome == DirectiveMatch::Hit) {
            visit(at, found.name);
            resume = found.end;
        }
        const int feed = text.indexOf(QLatin1Char('\n'), resume);
        if (feed < 0)
            return;
        lineStart = feed + 1;
    }
}

// `#keyword`, optional blanks, then a name between '<' or '"' and the first
// '>' or '"'. The two kinds of marks pair freely, and the name may span lines.
DirectiveMatch matchHashInclude(const QString& text, int at, const QList<QLatin1String>& keywords)
{
    if (text.at(at) != QLatin1Char('#'))
        return DirectiveMatch::miss();
    int i = at + 1;
    bool keyword = false;
    for (const QLatin1String& word : keywords) {
        if (hasWordAt(text, i, word)) {
            i += word.size();
            keyword = true;
            break;
        }
    }
    if (!keyword)
        return DirectiveMatch::miss();
    i = skipBlanks(text, i);
    if (i >= text.size() || (text.at(i) != QLatin1Char('<') && text.at(i) != QLatin1Char('"')))
        return DirectiveMatch::miss();
    const int nameStart = i + 1;
    int close = nameStart;
    while (close < text.size() && text.at(close) != QLatin1Char('>')
           && text.at(close) != QLatin1Char('"'))
        ++close;
    if (close >= text.size())
        return DirectiveMatch::exhausted();
    if (close == nameStart)
        return DirectiveMatch::miss();
    return DirectiveMatch::hit(text.mid(nameStart, close - nameStart), close + 1);
}

// `keyword`, at least one blank, a run of name characters, optional blanks
// and ';'. Anything else between the keyword and the ';' (static, an alias, a
// declaration) is no match.
DirectiveMatch matchKeywordName(const QString& text, int at, QLatin1String keyword,
                                const std::function<bool(QChar first)>& startsName,
                                const std::function<bool(QChar c)>& continuesName)
{
    if (!hasWordAt(text, at, keyword))
        return DirectiveMatch::miss();
    const int afterKeyword = at + keyword.size();
    const int nameStart = skipBlanks(text, afterKeyword);
    if (nameStart == afterKeyword || nameStart >= text.size() || !startsName(text.at(nameStart)))
        return DirectiveMatch::miss();
    int nameEnd = nameStart + 1;
    while (nameEnd < text.size() && continuesName(text.at(nameEnd)))
        ++nameEnd;
    const int semicolon = skipBlanks(text, nameEnd);
    if (semicolon >= text.size() || text.at(semicolon) != QLatin1Char(';'))
        return DirectiveMatch::miss();
    return DirectiveMatch::hit(text.mid(nameStart, nameEnd - nameStart), semicolon + 1);
}

DirectiveMatch matchDottedName(const QString& text, int at, QLatin1String keyword, bool allowStar)
{
    const auto isNameChar = [allowStar](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')
               || u == '_' || u == '.' || (allowStar && u == '*');
    };
    return matchKeywordName(text, at, keyword, isNameChar, isNameChar);
}

// `use`, at least one blank, then everything up to the first ';', trimmed: a
// braced group over several lines is one path.
DirectiveMatch matchRustUse(const QString& text, int at)
{
    static const QLatin1String keyword("use");
    if (!hasWordAt(text, at, keyword))
        return DirectiveMatch::miss();
    const int afterKeyword = at + keyword.size();
    if (afterKeyword >= text.size() || !text.at(afterKeyword).isSpace())
        return DirectiveMatch::miss();
    const int semicolon = text.indexOf(QLatin1Char(';'), afterKeyword);
    if (semicolon < 0)
        return DirectiveMatch::exhausted();
    return DirectiveMatch::hit(text.mid(afterKeyword, semicolon - afterKeyword).trimmed(),
                               semicolon + 1);
}

DirectiveMatch matchRustMod(const QString& text, int at)
{
    const auto startsName = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_';
    };
    const auto continuesName = [](QChar c) {
        return c.isLetterOrNumber() || c == QLatin1Char('_');
    };
    return matchKeywordName(text, at, QLatin1String("mod"), startsName, continuesName);
}

// Where a named dependency goes in the result, with the keys of its own.
struct DependencyTarget {
    QString path;
    bool exists = true;
    QString label;
};

// Collects one entry per distinct name, at the line of the directive's first
// non-blank character, in text order.
class DependencyCollector {
public:
    DependencyCollector(const QString& text, const QString& sourcePath, const QString& language,
                        const QString& type)
        : m_lines(text), m_sourcePath(sourcePath), m_language(language), m_type(type)
    {}

    void scan(const QString& text, const DirectiveMatcher& match,
              const std::function<DependencyTarget(const QString& name)>& locate)
    {
        scanDirectives(text, match, [&](int at, const QString& name) {
            if (name.isEmpty() || m_seen.contains(name))
                return;
            m_seen.insert(name);
            const int line = m_lines.lineOfOffset(at);
            const DependencyTarget target = locate(name);
            const QVariantMap context = makeSourceContextItem(
                m_sourcePath, m_language, line, m_lines.snippet(line, 0), m_type,
                QStringLiteral("line_excerpt"), QStringLiteral("none"));
            m_entries.append(makeDependencyItem(context, name, m_type, target.label, target.path,
                                                target.exists));
        });
    }

    QVariantList entries() const { return m_entries; }

private:
    TextLines m_lines;
    QString m_sourcePath;
    QString m_language;
    QString m_type;
    QSet<QString> m_seen;
    QVariantList m_entries;
};

// Includes are probed beside the file only, with no search path: a name that
// is found there gets its path; a bare header name counts as found either
// way, while a name with a folder that is not there stays missing.
QVariantList extractIncludes(const QString& path, const QString& text, const QString& language,
                             const QString& type, const QList<QLatin1String>& keywords)
{
    const QDir folder = QFileInfo(path).dir();
    DependencyCollector collector(text, path, language, type);
    collector.scan(
        text, [&](const QString& t, int at) { return matchHashInclude(t, at, keywords); },
        [&](const QString& name) {
            const QString candidate = QDir::cleanPath(folder.filePath(name));
            const bool found = QFileInfo::exists(candidate);
            return DependencyTarget{found ? candidate : QString(),
                                    found || !name.contains(QLatin1Char('/')), name};
        });
    return collector.entries();
}

// Java imports and C# usings: names alone, typed by their keyword.
QVariantList extractDottedNames(const QString& text, const QString& language, QLatin1String keyword,
                                bool allowStar)
{
    DependencyCollector collector(text, QString(), language, QString(keyword));
    collector.scan(
        text, [&](const QString& t, int at) { return matchDottedName(t, at, keyword, allowStar); },
        [](const QString& name) {
            return DependencyTarget{QString(), true, name};
        });
    return collector.entries();
}

} // namespace

QString rustDependencyLabel(const QString& path)
{
    QString kept = path.trimmed();
    if (kept.isEmpty())
        return kept;
    const int group = kept.indexOf(QLatin1String("::{"));
    if (group >= 0)
        kept = kept.left(group);
    const int alias = kept.indexOf(QLatin1String(" as "));
    if (alias >= 0)
        kept = kept.mid(alias + 4).trimmed();
    const QStringList parts = kept.split(QLatin1String("::"), Qt::SkipEmptyParts);
    return parts.isEmpty() ? kept : parts.first().trimmed();
}

QVariantList SymbolParser::extractCppDependencies(const QString& path, const QString& text)
{
    return extractIncludes(path, text, QStringLiteral("cpp"), QStringLiteral("include"),
                           {QLatin1String("include")});
}

QVariantList SymbolParser::extractObjectiveCDependencies(const QString& path, const QString& text)
{
    return extractIncludes(path, text, QStringLiteral("objc"), QStringLiteral("import"),
                           {QLatin1String("import"), QLatin1String("include")});
}

QVariantList SymbolParser::extractJavaDependencies(const QString& text)
{
    return extractDottedNames(text, QStringLiteral("java"), QLatin1String("import"), true);
}

QVariantList SymbolParser::extractCSharpDependencies(const QString& text)
{
    return extractDottedNames(text, QStringLiteral("csharp"), QLatin1String("using"), false);
}

QVariantList SymbolParser::extractRustDependencies(const QString& text)
{
    // Both passes share the seen names: a `mod` line whose name an earlier
    // `use` already gave is dropped, and every `use` entry comes first.
    DependencyCollector collector(text, QString(), QStringLiteral("rust"), QStringLiteral("use"));
    const auto labelled = [](const QString& name) {
        return DependencyTarget{QString(), true, rustDependencyLabel(name)};
    };
    collector.scan(text, matchRustUse, labelled);
    collector.scan(text, matchRustMod, labelled);
    return collector.entries();
}

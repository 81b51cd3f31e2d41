// The regex fallback of Python: classes with their methods, by indentation,
// and top-level functions, completed with imports and decorator routes.

#include "analysis/SymbolParser.h"
#include "analysis/TextHelpers.h"
#include "links/TextScan.h"
#include "parsers/FallbackFrame.h"

#include <QFileInfo>

#include <vector>

namespace {

// A class lends its methods to this many enclosing classes at most: real code
// nests a few deep, hostile text thousands.
constexpr int kMaxLendingDepth = 32;

struct PythonClass {
    QString name;
    QString indent;
    int line = 0;
    int bodyFirstLine = 0; // the line after the one holding the colon
    QVariantList members;
};

struct PythonDef {
    QString indent;
    QString name;
    int line = 0;
    int paramsFrom = 0;    // just after the "(" of its parameter list
    bool unclosed = false; // that list does not close before the next def
};

// Marks the defs whose parameter list does not close before the next def's
// line (or the end of the text). Each stretch of text is read once.
void markUnclosedParameterLists(const QString& text, const TextLines& lines,
                                std::vector<PythonDef>& defs)
{
    for (size_t i = 0; i < defs.size(); ++i) {
        const int stop = i + 1 < defs.size() ? lines.startOf(defs[i + 1].line) : text.size();
        int depth = 1;
        int at = defs[i].paramsFrom;
        for (; at < stop && depth > 0; ++at) {
            const QChar c = text.at(at);
            if (c == QLatin1Char('('))
                ++depth;
            else if (c == QLatin1Char(')'))
                --depth;
        }
        defs[i].unclosed = depth > 0;
    }
}

// The snippet of a def: its line with `context` lines on each side, or, when
// its parameter list never closes, only its own lines up to the next def, so
// that the heads after it are not read as its calls.
QString defSnippet(const TextLines& lines, const std::vector<PythonDef>& defs, size_t index,
                   int context)
{
    const PythonDef& def = defs[index];
    if (!def.unclosed)
        return lines.snippet(def.line, context);
    const int nextLine = index + 1 < defs.size() ? defs[index + 1].line : lines.count() + 1;
    const int last = qMax(def.line, qMin(def.line + context, nextLine - 1));
    QStringList shown;
    for (int line = def.line; line <= last; ++line)
        shown << lines.snippet(line, 0);
    return shown.join(QLatin1Char('\n'));
}

int indentWidth(const QString& text, int lineStart, int lineEnd)
{
    int at = lineStart;
    while (at < lineEnd && (text.at(at) == QLatin1Char(' ') || text.at(at) == QLatin1Char('\t')))
        ++at;
    return at - lineStart;
}

// Whether `word` follows the blanks and tabs at `at`: what a class or def
// head must start with, checked before its pattern is tried on every line.
bool wordAfterBlanks(const QString& text, int at, QLatin1String word)
{
    while (at < text.size()
           && (text.at(at) == QLatin1Char(' ') || text.at(at) == QLatin1Char('\t')))
        ++at;
    return QStringView(text).mid(at).startsWith(word);
}

// "<indent>[ \t]+def name(" written right after a class's colon.
QString sameLineMethod(const QString& text, int at, const QString& indent)
{
    if (!text.midRef(at).startsWith(indent))
        return QString();
    int p = at + indent.size();
    const int blanks = p;
    while (p < text.size() && (text.at(p) == QLatin1Char(' ') || text.at(p) == QLatin1Char('\t')))
        ++p;
    if (p == blanks || !text.midRef(p).startsWith(QLatin1String("def")))
        return QString();
    const int nameStart = skipPatternSpace(text, p + 3);
    if (nameStart == p + 3)
        return QString();
    const int nameEnd = identifierEnd(text, nameStart);
    if (nameEnd == nameStart)
        return QString();
    const int paren = skipPatternSpace(text, nameEnd);
    return paren < text.size() && text.at(paren) == QLatin1Char('(')
               ? text.mid(nameStart, nameEnd - nameStart)
               : QString();
}

} // namespace

QVariantMap SymbolParser::parsePython(const QString& path, const QString& text) const
{
    const TextLines lines(text);
    const int n = text.size();
    auto lineEndOf = [&](int line) {
        return line < lines.count() ? lines.startOf(line + 1) - 1 : n;
    };

    // Class heads: "class Name", an optional base list up to its first ")",
    // and the colon.
    std::vector<PythonClass> classes;
    static const QRegularExpression classHead =
        fallbackPattern(QStringLiteral("([ \\t]*+)class\\s++([A-Za-z_]\\w*+)"));
    ForwardFinder closeParen(text, QStringLiteral(")"));
    SpaceSkipper spaces(text);
    forEachLineStart(text, lines, LineLead::None, [&](const LineStart& at) {
        if (!wordAfterBlanks(text, at.start, QLatin1String("class")))
            return -1;
        const QRegularExpressionMatch match = matchAt(classHead, text, at.start);
        if (!match.hasMatch())
            return -1;
        int after = match.capturedEnd();
        if (after < n && text.at(after) == QLatin1Char('(')) {
            const int close = closeParen.find(after);
            if (close < 0)
                return -1;
            after = close + 1;
        }
        const int colon = spaces.from(after);
        if (colon >= n || text.at(colon) != QLatin1Char(':'))
            return -1;
        PythonClass entry;
        entry.indent = match.captured(1);
        entry.name = match.captured(2);
        entry.line = lines.lineOfOffset(at.start);
        entry.bodyFirstLine = lines.lineOfOffset(colon) + 1;
        const QString inline_ = sameLineMethod(text, colon + 1, entry.indent);
        if (!inline_.isEmpty())
            entry.members.append(makeSymbol(QStringLiteral("method"), inline_,
                                            lines.lineOfOffset(colon), QString(), QVariantList(),
                                            lines.snippet(lines.lineOfOffset(colon), 1)));
        classes.push_back(entry);
        return colon + 1;
    });

    std::vector<PythonDef> defs;
    static const QRegularExpression defHead =
        fallbackPattern(QStringLiteral("([ \\t]*+)def\\s++([A-Za-z_]\\w*+)\\s*+\\("));
    forEachLineStart(text, lines, LineLead::None, [&](const LineStart& at) {
        if (!wordAfterBlanks(text, at.start, QLatin1String("def")))
            return -1;
        const QRegularExpressionMatch match = matchAt(defHead, text, at.start);
        if (!match.hasMatch())
            return -1;
        defs.push_back({match.captured(1), match.captured(2), lines.lineOfOffset(at.start),
                        match.capturedEnd(), false});
        return match.capturedEnd();
    });
    markUnclosedParameterLists(text, lines, defs);

    // One sweep over the lines: a class's body runs up to the next line that
    // is not blank, not a comment and indented no deeper than the class; each
    // def there is a method of the classes whose indentation its own extends.
    std::vector<size_t> open;
    size_t nextClass = 0;
    size_t nextDef = 0;
    for (int line = 1; line <= lines.count(); ++line) {
        const int start = lines.startOf(line);
        const int end = lineEndOf(line);
        int first = start;
        while (first < end && text.at(first).isSpace())
            ++first;
        const bool significant = first < end && text.at(first) != QLatin1Char('#');
        if (significant) {
            const int width = indentWidth(text, start, end);
            while (!open.empty()) {
                const PythonClass& top = classes[open.back()];
                if (top.bodyFirstLine > line || width > top.indent.size())
                    break;
                open.pop_back();
            }
        }
        while (nextDef < defs.size() && defs[nextDef].line == line) {
            const size_t defIndex = nextDef++;
            const PythonDef& def = defs[defIndex];
            int lent = 0;
            for (auto it = open.rbegin(); it != open.rend() && lent < kMaxLendingDepth;
                 ++it, ++lent) {
                PythonClass& owner = classes[*it];
                if (owner.bodyFirstLine <= line && def.indent.size() > owner.indent.size()
                    && def.indent.startsWith(owner.indent))
                    owner.members.append(makeSymbol(QStringLiteral("method"), def.name, def.line,
                                                    QString(), QVariantList(),
                                                    defSnippet(lines, defs, defIndex, 1)));
            }
        }
        while (nextClass < classes.size() && classes[nextClass].line == line)
            open.push_back(nextClass++);
    }

    QSet<QString> seen;
    QVariantList symbols;
    for (const PythonClass& entry : classes)
        pushUniqueSymbol(seen, symbols,
                         makeSymbol(QStringLiteral("class"), entry.name, entry.line, QString(),
                                    entry.members, lines.snippet(entry.line, 2)));
    for (size_t index = 0; index < defs.size(); ++index) {
        const PythonDef& def = defs[index];
        if (def.indent.isEmpty())
            pushUniqueSymbol(seen, symbols,
                             makeSymbol(QStringLiteral("function"), def.name, def.line, QString(),
                                        QVariantList(), defSnippet(lines, defs, index, 2)));
    }

    QVariantMap result =
        makeResultSkeleton(path, QFileInfo(path).fileName(), QStringLiteral("python"));
    completeFallbackResult(result, path, symbols, true, extractPythonDependencies(path, text));
    result.insert(QStringLiteral("routes"), extractPythonRoutes(path, text));
    return result;
}

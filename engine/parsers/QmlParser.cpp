// QML documents, line pattern by line pattern: imports, inline components and
// one root object holding every id, property, signal, function and signal
// handler of the file, flat.

#include "analysis/AnalysisRecords.h"
#include "analysis/SymbolParser.h"
#include "analysis/TextHelpers.h"
#include "links/LinkRecords.h"
#include "parsers/FallbackFrame.h"
#include "relations/SnippetRelations.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

bool isPatternSpace(QChar c)
{
    const ushort u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\r' || u == '\v' || u == '\f';
}

// Every match of a pattern that starts with `^\s*`, in text order. The leading
// white space may span line breaks, so a line start that follows a blank line
// finds what the blank line's start already found or failed to find: only
// the first line start of a blank run is tried, which keeps files of many
// blank lines linear.
// The text with every unpaired surrogate replaced by U+FFFD (same length),
// so matching can skip Qt's check of the whole subject on every call.
QString withValidSurrogates(const QString& text)
{
    QString out = text;
    const int length = out.size();
    for (int i = 0; i < length; ++i) {
        const QChar c = out.at(i);
        if (c.isHighSurrogate() && i + 1 < length && out.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            out[i] = QChar(QChar::ReplacementCharacter);
    }
    return out;
}

// `text` must hold no unpaired surrogate (see withValidSurrogates).
void forEachLineMatch(const QString& text, const QRegularExpression& pattern,
                      const std::function<bool(const QRegularExpressionMatch&)>& visit)
{
    const int length = text.size();
    int lineStart = 0;
    int from = 0;
    bool previousBlank = false;
    while (true) {
        if (!previousBlank && lineStart >= from) {
            const QRegularExpressionMatch match =
                pattern.match(text, lineStart, QRegularExpression::NormalMatch,
                              QRegularExpression::AnchoredMatchOption
                                  | QRegularExpression::DontCheckSubjectStringMatchOption);
            if (match.hasMatch()) {
                if (!visit(match))
                    return;
                from = match.capturedEnd();
            }
        }
        const int lineFeed = text.indexOf(QLatin1Char('\n'), lineStart);
        if (lineFeed < 0 || lineFeed + 1 > length)
            return;
        previousBlank = true;
        for (int i = lineStart; i < lineFeed && previousBlank; ++i)
            previousBlank = isPatternSpace(text.at(i));
        lineStart = lineFeed + 1;
    }
}

// Where a match's own text begins: its leading `\s*` may run over blank
// lines, and a symbol belongs to the line its words are on.
int contentStart(const QString& text, const QRegularExpressionMatch& match)
{
    int at = match.capturedStart();
    const int end = match.capturedEnd();
    while (at < end && isPatternSpace(text.at(at)))
        ++at;
    return at;
}

QRegularExpression linePattern(const char* pattern)
{
    return QRegularExpression(QLatin1String(pattern), QRegularExpression::MultilineOption);
}

QVariantList qmlImports(const QString& path, const QString& text, const TextLines& lines)
{
    // Quoted targets stop at a line feed, so an unclosed quote costs one line.
    static const QRegularExpression importPattern =
        linePattern("^\\s*+import\\s++(?:\"([^\"\\n]++)\"|'([^'\\n]++)'|([A-Za-z_][A-Za-z0-9_.]*+))"
                    "(?:\\s+([0-9]+(?:\\.[0-9]+)?))?(?:\\s+as\\s+([A-Za-z_]\\w*))?");
    QVariantList dependencies;
    QSet<QString> seen;
    const QString folder = QFileInfo(path).path();
    forEachLineMatch(text, importPattern, [&](const QRegularExpressionMatch& match) {
        QString target = match.captured(1);
        if (target.isEmpty())
            target = match.captured(2);
        if (target.isEmpty())
            target = match.captured(3);
        if (target.isEmpty() || seen.contains(target))
            return true;
        seen.insert(target);
        QString detail = QStringLiteral("qml import");
        if (!match.captured(4).isEmpty())
            detail += QLatin1Char(' ') + match.captured(4);
        if (!match.captured(5).isEmpty())
            detail += QStringLiteral(" as ") + match.captured(5);
        const bool relative =
            target.startsWith(QLatin1String("./")) || target.startsWith(QLatin1String("../"));
        const QString resolved =
            relative ? QDir::cleanPath(folder + QLatin1Char('/') + target) : QString();
        const int line = lines.lineOfOffset(contentStart(text, match));
        const QVariantMap context =
            makeSourceContextItem(path, QStringLiteral("qml"), line, lines.snippet(line, 0), detail,
                                  QStringLiteral("line_excerpt"), QStringLiteral("none"));
        dependencies << makeDependencyItem(context, target, QStringLiteral("import"), target,
                                           resolved, !relative || QFileInfo::exists(resolved));
        return true;
    });
    return dependencies;
}

} // namespace

QVariantMap SymbolParser::parseQml(const QString& path, const QString& input) const
{
    static const QRegularExpression componentPattern =
        linePattern("^\\s*+component\\s++([A-Z][A-Za-z0-9_]*+)\\s*+:\\s*+([A-Z][A-Za-z0-9_.]*)");
    static const QRegularExpression idPattern = linePattern("^\\s*+id\\s*+:\\s*+([A-Za-z_]\\w*)");
    static const QRegularExpression propertyPattern = linePattern(
        "^\\s*+(?:default\\s+)?(?:readonly\\s+)?property\\s++([A-Za-z_][A-Za-z0-9_<>\\[\\].]*+)\\s++"
        "([A-Za-z_]\\w*)");
    static const QRegularExpression signalPattern =
        linePattern("^\\s*+signal\\s++([A-Za-z_]\\w*+)\\s*+\\(");
    static const QRegularExpression functionPattern =
        linePattern("^\\s*+function\\s++([A-Za-z_]\\w*+)\\s*+\\(");
    static const QRegularExpression handlerPattern =
        linePattern("^\\s*+(on[A-Z][A-Za-z0-9_]*+)\\s*+:");
    static const QRegularExpression rootPattern =
        linePattern("^\\s*+([A-Z][A-Za-z0-9_.]*+)\\s*+\\{");

    const QString text = withValidSurrogates(input);
    const TextLines lines(text);
    // Braces paired once for the file: a block that never closes would
    // otherwise be counted to the end of the text for every declaration.
    const BraceBlockSnippets blocks(text, lines);
    auto lineOf = [&](const QRegularExpressionMatch& match) {
        return lines.lineOfOffset(contentStart(text, match));
    };

    QVariantList topLevel;
    forEachLineMatch(text, componentPattern, [&](const QRegularExpressionMatch& match) {
        const int line = lineOf(match);
        topLevel << makeSymbol(QStringLiteral("component"), match.captured(1), line,
                               QStringLiteral("inline %1").arg(match.captured(2)), QVariantList(),
                               lines.snippet(line, 1));
        return true;
    });

    QVariantList members;
    QSet<QString> memberKeys;
    auto addQmlMember = [&](const QVariantMap& symbol) {
        const QString name = symbol.value(QStringLiteral("name")).toString();
        const QString key =
            symbol.value(QStringLiteral("kind")).toString() + QLatin1Char('|') + name;
        if (name.isEmpty() || memberKeys.contains(key))
            return;
        memberKeys.insert(key);
        members << symbol;
    };
    // Where each member starts: a function or handler block that never closes
    // keeps to its own lines, up to the next member. Run on, it would take in
    // every later member's name as a call of its own.
    std::vector<int> memberStarts;
    auto lineMembers = [&](const QRegularExpression& pattern, const QString& kind, int nameGroup,
                           int detailGroup, const QString& detail) {
        forEachLineMatch(text, pattern, [&](const QRegularExpressionMatch& match) {
            const int line = lineOf(match);
            memberStarts.push_back(contentStart(text, match));
            addQmlMember(makeSymbol(kind, match.captured(nameGroup), line,
                                    detailGroup > 0 ? match.captured(detailGroup) : detail,
                                    QVariantList(), lines.snippet(line, 0)));
            return true;
        });
    };
    lineMembers(idPattern, QStringLiteral("property"), 1, 0, QStringLiteral("id"));
    lineMembers(propertyPattern, QStringLiteral("property"), 2, 1, QString());
    lineMembers(signalPattern, QStringLiteral("signal"), 1, 0, QString());
    struct BlockMember {
        int start;
        QString name;
        bool opensBlock;
    };
    std::vector<BlockMember> functions;
    forEachLineMatch(text, functionPattern, [&](const QRegularExpressionMatch& match) {
        memberStarts.push_back(contentStart(text, match));
        functions.push_back({contentStart(text, match), match.captured(1), true});
        return true;
    });
    std::vector<BlockMember> handlers;
    forEachLineMatch(text, handlerPattern, [&](const QRegularExpressionMatch& match) {
        int lineEnd = text.indexOf(QLatin1Char('\n'), match.capturedEnd());
        if (lineEnd < 0)
            lineEnd = text.size();
        const bool opensBlock = text.midRef(match.capturedEnd(), lineEnd - match.capturedEnd())
                                    .contains(QLatin1Char('{'));
        memberStarts.push_back(contentStart(text, match));
        handlers.push_back({contentStart(text, match), match.captured(1), opensBlock});
        return true;
    });
    std::sort(memberStarts.begin(), memberStarts.end());
    auto blockOf = [&](int start) {
        const auto next = std::upper_bound(memberStarts.cbegin(), memberStarts.cend(), start);
        return blocks.at(start, next == memberStarts.cend() ? text.size() : *next);
    };
    for (const BlockMember& function : functions)
        addQmlMember(makeSymbol(QStringLiteral("function"), function.name,
                                lines.lineOfOffset(function.start), QString(), QVariantList(),
                                blockOf(function.start)));
    for (const BlockMember& handler : handlers) {
        const int line = lines.lineOfOffset(handler.start);
        addQmlMember(makeSymbol(
            QStringLiteral("method"), handler.name, line, QStringLiteral("signal handler"),
            QVariantList(), handler.opensBlock ? blockOf(handler.start) : lines.snippet(line, 0)));
    }

    QVariantMap root;
    forEachLineMatch(text, rootPattern, [&](const QRegularExpressionMatch& match) {
        root =
            makeSymbol(QStringLiteral("component"), match.captured(1), lineOf(match),
                       QStringLiteral("qml root"), members, blocks.at(contentStart(text, match)));
        return false;
    });
    if (root.isEmpty())
        topLevel << members;
    else
        topLevel.prepend(root);

    const QVariantList dependencies = qmlImports(path, text, lines);
    QVariantMap result =
        makeResultSkeleton(path, QFileInfo(path).fileName(), QStringLiteral("qml"));
    const QVariantList symbols = applySnippetCallRelations(topLevel);
    result.insert(QStringLiteral("symbols"), symbols);
    result.insert(QStringLiteral("dependencies"), dependencies);
    result.insert(
        QStringLiteral("summary"),
        QStringLiteral("%1 symbols, %2 imports").arg(symbols.size()).arg(dependencies.size()));
    return result;
}

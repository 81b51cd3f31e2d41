// Shell scripts: functions with their spans, positional parameters, return
// texts and calls between them, exported variables and sourced files.

#include "analysis/AnalysisRecords.h"
#include "analysis/FactsOnly.h"
#include "analysis/SymbolParser.h"
#include "analysis/TextHelpers.h"
#include "parsers/ShellBodies.h"
#include "relations/Relations.h"
#include "relations/ShellNoiseBlanker.h"
#include "syntax/SignatureParts.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QVector>

#include <algorithm>
#include <utility>

namespace {

struct ShellFunction {
    QString name;
    QVariantMap symbol;
    int bodyStart = 0; // just after the opening brace
    int bodyEnd = 0;   // the closing brace, the cut point or the text length
};

constexpr int kMaxSnippetLines = 10;
// A snippet's part of one line: enough for any window shown of it, and a
// snippet of code written on one long line stays small.
constexpr int kMaxSnippetPiece = 4096;

// Qt checks the subject from the match offset on every match; for text known
// to be valid UTF-16 that check is left out, as it cannot fail.
QRegularExpression::MatchOptions subjectCheck(bool knownValid)
{
    return knownValid ? QRegularExpression::DontCheckSubjectStringMatchOption
                      : QRegularExpression::NoMatchOption;
}

// Whether the text is valid UTF-16. A function body starts after its "{" and
// ends before its "}", before a line or at the end: cut from valid text, it
// is valid too.
bool isValidText(const QString& text)
{
    return !containsSurrogate(text) || text.isValidUtf16();
}

// Raw lines first to last (0-based), at most ten, then "..." when longer.
QString shellSnippet(const QStringList& lines, int first, int last)
{
    QStringList taken;
    for (int k = first; k <= last && k < lines.size() && taken.size() < kMaxSnippetLines; ++k)
        taken.append(lines.at(k));
    if (last - first > kMaxSnippetLines - 1)
        taken.append(QStringLiteral("..."));
    return taken.join(QLatin1Char('\n'));
}

// The snippet of a function whose header follows other code on its line:
// from the header at `start` through its closing brace at `close`, lines
// `first` to `last` (0-based), each line's part cut at kMaxSnippetPiece.
QString shellSnippetFrom(const QString& text, const TextLines& lineTable, int start, int close,
                         int first, int last)
{
    QStringList taken;
    for (int k = first; k <= last && taken.size() < kMaxSnippetLines; ++k) {
        const int lineStart = k == first ? start : lineTable.startOf(k + 1);
        int lineEnd = k + 1 < lineTable.count() ? lineTable.startOf(k + 2) - 1 : text.size();
        if (k == last)
            lineEnd = qMin(lineEnd, qMin(close + 1, int(text.size())));
        const int width = qMax(0, lineEnd - lineStart);
        taken.append(width <= kMaxSnippetPiece
                         ? text.mid(lineStart, width)
                         : text.mid(lineStart, kMaxSnippetPiece) + QStringLiteral(" ..."));
    }
    if (last - first > kMaxSnippetLines - 1)
        taken.append(QStringLiteral("..."));
    return taken.join(QLatin1Char('\n'));
}

QVariantList shellParameters(const QString& body, bool knownValid)
{
    const ShellParameterUses uses = shellParameterUses(body, knownValid);
    QVariantList parameters;
    for (int k = 1; k <= uses.count; ++k) {
        const QString dollar = QStringLiteral("$%1").arg(k);
        parameters.append(uses.declared.contains(k)
                              ? makeSignatureParameter(uses.declared.value(k), dollar)
                              : makeSignatureParameter(dollar, QString()));
    }
    if (uses.remaining)
        parameters.append(
            makeSignatureParameter(QStringLiteral("$@"), QStringLiteral("remaining arguments")));
    return parameters;
}

QVector<ShellFunction> shellFunctions(const QString& text, const QString& blanked,
                                      const TextLines& lineTable, const QStringList& lines,
                                      bool textValid, bool blankedValid)
{
    // "\s*(?:\n\s*)?\{" of the header is the same language as "\s*+\{"; the
    // possessive form cannot backtrack over long blank runs. A header starts
    // a line or follows a ";", as functions written on one line do.
    static const QRegularExpression functionPattern(
        QStringLiteral(
            R"((?:^|(?<=;))[ \t]*(?:function\s+([A-Za-z_][\w:.-]*)\s*(?:\(\s*\))?|([A-Za-z_][\w:.-]*)\s*\(\s*\))\s*+\{)"),
        QRegularExpression::MultilineOption);
    static const QRegularExpression columnZeroHeader(
        QStringLiteral(
            R"(^(?:function\s+[A-Za-z_][\w:.-]*\s*(?:\(\s*\))?|[A-Za-z_][\w:.-]*\s*\(\s*\))\s*+\{)"),
        QRegularExpression::MultilineOption);

    // Column-0 headers of the raw text, found once: a function's body is cut
    // at the first one after its own header.
    QVector<int> cuts;
    auto headers = columnZeroHeader.globalMatch(text, 0, QRegularExpression::NormalMatch,
                                                subjectCheck(textValid));
    while (headers.hasNext())
        cuts.append(headers.next().capturedStart());

    QVector<ShellFunction> functions;
    const int length = text.size();
    int limit = 0;
    auto it = functionPattern.globalMatch(blanked, 0, QRegularExpression::NormalMatch,
                                          subjectCheck(blankedValid));
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (match.capturedStart() < limit)
            continue;
        const QString name = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
        const int open = match.capturedEnd() - 1;

        const auto cut = std::lower_bound(cuts.cbegin(), cuts.cend(), match.capturedEnd());
        const int walkEnd = cut == cuts.cend() ? length : *cut;
        int close = cut == cuts.cend() ? length : *cut - 1;
        int depth = 0;
        for (int i = open; i < walkEnd; ++i) {
            const QChar c = blanked.at(i);
            if (c == QLatin1Char('{')) {
                ++depth;
            } else if (c == QLatin1Char('}') && --depth == 0) {
                close = i;
                break;
            }
        }
        limit = close;

        const int first = lineTable.lineOfOffset(match.capturedStart()) - 1;
        const int last = lineTable.lineOfOffset(qMax(match.capturedStart(), close)) - 1;
        int header = match.capturedStart();
        const bool startsLine = header == lineTable.startOf(first + 1);
        while (header < length
               && (text.at(header) == QLatin1Char(' ') || text.at(header) == QLatin1Char('\t')))
            ++header;
        QVariantMap symbol = SymbolParser::makeSymbol(
            QStringLiteral("function"), name, first + 1, QString(), QVariantList(),
            startsLine ? shellSnippet(lines, first, last)
                       : shellSnippetFrom(text, lineTable, header, close, first, last));
        symbol.insert(QStringLiteral("endLine"), last + 1);
        symbol.insert(QStringLiteral("parameters"),
                      shellParameters(text.mid(open, close - open), textValid));
        QString returns = QStringLiteral("exit status");
        if (namesOutputCommand(QStringView(blanked).mid(open, qMax(0, close - open)), blankedValid))
            returns += QStringLiteral(" + stdout");
        QVariantMap returnInfo;
        returnInfo.insert(QStringLiteral("text"), returns);
        symbol.insert(QStringLiteral("returns"), QVariantList{returnInfo});
        symbol.insert(QStringLiteral("signatureSource"), QStringLiteral("parser"));
        functions.append({name, symbol, match.capturedEnd(), close});
    }
    return functions;
}

void linkShellCalls(const QVector<ShellFunction>& functions, const QString& blanked,
                    RelationHash& calls, RelationHash& calledBy)
{
    QHash<QStringView, int> byName;
    for (int i = 0; i < functions.size(); ++i)
        byName.insert(functions.at(i).name, i);
    // A function's record under its callers, and its record under the
    // functions it calls, are the same every time: each is made once, on
    // first use, and shared by every list that holds it.
    QVector<QVariantMap> callsRecords(functions.size());
    QVector<QVariantMap> calledByRecords(functions.size());
    const auto recordOf = [&functions](QVector<QVariantMap>& records, int index,
                                       const QString& label) -> const QVariantMap& {
        QVariantMap& record = records[index];
        if (record.isEmpty())
            record = relationFromSymbol(functions.at(index).symbol, label);
        return record;
    };
    const QString callsLabel = QStringLiteral("calls");
    const QString calledByLabel = QStringLiteral("called by");
    // A second call to the same function from the same body would claim the
    // same entries again and be turned away: it is skipped.
    QVector<int> lastCaller(functions.size(), -1);
    // Namesakes on one line share a symbol key: each has the key the
    // relations are written under, by its order in the list.
    QStringList keys;
    keys.reserve(functions.size());
    SymbolOccurrenceKeys occurrences;
    for (const ShellFunction& function : functions)
        keys.append(occurrences.next(symbolKey(function.symbol)));
    for (int i = 0; i < functions.size(); ++i) {
        const ShellFunction& caller = functions.at(i);
        const QString& callerKey = keys.at(i);
        ShellCommandWords words(blanked, caller.bodyStart, qMax(caller.bodyStart, caller.bodyEnd));
        for (QStringView word = words.next(); !word.isEmpty(); word = words.next()) {
            const int j = byName.value(word, -1);
            if (j < 0 || j == i || lastCaller.at(j) == i)
                continue;
            lastCaller[j] = i;
            appendUniqueRelation(calls, callerKey, recordOf(callsRecords, j, callsLabel),
                                 callsLabel);
            appendUniqueRelation(calledBy, keys.at(j), recordOf(calledByRecords, i, calledByLabel),
                                 calledByLabel);
        }
    }
}

// True when the offset lies strictly inside a function body. Bodies do not
// overlap and stand in text order.
bool insideShellBody(const QVector<ShellFunction>& functions, int offset)
{
    auto it =
        std::upper_bound(functions.cbegin(), functions.cend(), offset,
                         [](int value, const ShellFunction& f) { return value < f.bodyStart; });
    if (it == functions.cbegin())
        return false;
    --it;
    return it->bodyStart < offset && offset < it->bodyEnd;
}

QVariantList exportedVariables(const QVector<ShellFunction>& functions, const QString& blanked,
                               const TextLines& lineTable, const QStringList& lines,
                               bool blankedValid)
{
    static const QRegularExpression exported(
        QStringLiteral(R"(^(?:export|readonly|declare\s+-[xr]+)\s+([A-Za-z_]\w*)=)"),
        QRegularExpression::MultilineOption);
    QVariantList variables;
    auto it = exported.globalMatch(blanked, 0, QRegularExpression::NormalMatch,
                                   subjectCheck(blankedValid));
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (insideShellBody(functions, match.capturedStart()))
            continue;
        const int index = lineTable.lineOfOffset(match.capturedStart()) - 1;
        variables.append(SymbolParser::makeSymbol(QStringLiteral("variable"), match.captured(1),
                                                  index + 1, QStringLiteral("exported"),
                                                  QVariantList(), lines.value(index)));
    }
    return variables;
}

QVariantList shellSources(const QString& path, const QString& text, const TextLines& lineTable,
                          const QStringList& lines, bool textValid)
{
    static const QRegularExpression sourcePattern(
        QStringLiteral(R"(^[ \t]*(?:source|\.)[ \t]+([^;&|#\n]+))"),
        QRegularExpression::MultilineOption);
    static const QRegularExpression substitution(
        QStringLiteral(R"(\$\((?:[^()]|\([^()]*\))*\)|\$\{[^}]*\}|\$[A-Za-z_]\w*)"));

    const QDir folder = QFileInfo(path).absoluteDir();
    QSet<QString> recorded;
    QVariantList dependencies;
    auto it = sourcePattern.globalMatch(text, 0, QRegularExpression::NormalMatch,
                                        subjectCheck(textValid));
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString raw = match.captured(1).trimmed();
        if (raw.startsWith(QLatin1Char('-')))
            continue;
        QString target = QString(raw)
                             .remove(substitution)
                             .remove(QLatin1Char('"'))
                             .remove(QLatin1Char('\''))
                             .trimmed();
        const bool expands = raw.contains(QLatin1Char('$'));
        // A path that began with a variable is taken relative to the script.
        while (expands && target.startsWith(QLatin1Char('/')))
            target.remove(0, 1);
        if (target.isEmpty() || recorded.contains(target))
            continue;
        recorded.insert(target);

        const int index = lineTable.lineOfOffset(match.capturedStart()) - 1;
        const QString resolved = target.startsWith(QLatin1Char('/'))
                                     ? target
                                     : QDir::cleanPath(folder.absoluteFilePath(target));
        const bool found = QFileInfo::exists(resolved);
        QVariantMap item =
            makeSourceContextItem(path, QStringLiteral("shell"), index + 1,
                                  lines.value(index).trimmed(), QStringLiteral("source dependency"),
                                  QStringLiteral("line_excerpt"), QStringLiteral("none"));
        item.insert(QStringLiteral("target"), raw);
        item.insert(QStringLiteral("type"), QStringLiteral("source"));
        item.insert(QStringLiteral("label"), QFileInfo(target).fileName());
        item.insert(QStringLiteral("path"), found ? resolved : QString());
        item.insert(QStringLiteral("exists"), found || expands);
        dependencies.append(item);
    }
    return dependencies;
}

} // namespace

QVariantMap SymbolParser::parseShell(const QString& path, const QString& text) const
{
    QVariantMap result =
        makeResultSkeleton(path, QFileInfo(path).fileName(), QStringLiteral("shell"));
    ShellNoiseBlanker blanker(text);
    blanker.scanCode(0, QChar());
    const QString& blanked = blanker.text;
    const TextLines lineTable(text);
    const QStringList lines = text.split(QLatin1Char('\n'));

    const bool textValid = isValidText(text);
    const bool blankedValid = isValidText(blanked);
    QVector<ShellFunction> functions =
        shellFunctions(text, blanked, lineTable, lines, textValid, blankedValid);
    const int functionCount = functions.size();
    QVariantList symbols;
    {
        RelationHash calls;
        RelationHash calledBy;
        // No fact reads the calls between a script's functions: an index
        // helper leaves them out.
        if (!analysingForFactsOnly())
            linkShellCalls(functions, blanked, calls, calledBy);
        const QVariantList variables =
            exportedVariables(functions, blanked, lineTable, lines, blankedValid);
        // Moved out, so that the list alone holds each symbol and the
        // relations are written into it in place.
        symbols.reserve(functionCount + variables.size());
        for (ShellFunction& function : functions)
            symbols.append(std::exchange(function.symbol, QVariantMap()));
        functions.clear();
        symbols += variables;
        if (!calls.isEmpty() || !calledBy.isEmpty())
            symbols = applyRelationsToSymbols(std::move(symbols), calls, calledBy);
    }
    std::stable_sort(symbols.begin(), symbols.end(), [](const QVariant& a, const QVariant& b) {
        return a.toMap().value(QStringLiteral("line")).toInt()
               < b.toMap().value(QStringLiteral("line")).toInt();
    });

    result.insert(QStringLiteral("symbols"), symbols);
    result.insert(QStringLiteral("dependencies"),
                  shellSources(path, text, lineTable, lines, textValid));
    result.insert(QStringLiteral("relatedFiles"), findRelatedFiles(path));
    result.insert(QStringLiteral("summary"), QStringLiteral("%1 functions").arg(functionCount));
    return result;
}

#include "relations/SqlProcedureSites.h"

#include <QPair>
#include <QRegularExpression>
#include <QSet>
#include <QStringView>
#include <QStringList>
#include <QVariantList>

#include <algorithm>
#include <vector>

#include "analysis/AnalysisRecords.h"
#include "analysis/SymbolTreeWalk.h"
#include "analysis/TextHelpers.h"
#include "relations/Relations.h"
#include "relations/TextCallSites.h"

namespace {

// A possibly schema-qualified procedure name inside a double-quoted literal.
QString quotedProcedureName()
{
    return QStringLiteral("\"([A-Za-z_][\\w$]*(?:\\s*\\.\\s*[A-Za-z_][\\w$]*)*)\"");
}

const QRegularExpression& commandTextPattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\bCommandText\\s*=\\s*")
                                                + quotedProcedureName(),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression& sqlCommandPattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\b(?:SqlCommand|DbCommand)\\s*\\(\\s*")
                                                + quotedProcedureName(),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression& dapperPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(
            "\\b(?:Query|Execute|QuerySingle|QueryFirst)(?:Async)?\\s*(?:<[^>]+>)?\\s*\\(\\s*")
            + quotedProcedureName()
            + QStringLiteral("[^\\n]*\\bcommandType\\s*:\\s*CommandType\\.StoredProcedure"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// One procedure name found in the text: the lines its match spans, and the
// line of the name itself.
struct ProcedureMatch {
    int firstLine;
    int lastLine;
    int line;
    QString name;
};

// Every match of `pattern` in the whole text, in order. The text is read
// once per pattern, not once per body: on one line of generated code every
// method's body is the whole line.
std::vector<ProcedureMatch> procedureMatches(const QRegularExpression& pattern, const QString& text,
                                             const TextLines& lines)
{
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    std::vector<ProcedureMatch> found;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const int last = qMax(match.capturedStart(), match.capturedEnd() - 1);
        found.push_back(ProcedureMatch{
            lines.lineOfOffset(match.capturedStart()), lines.lineOfOffset(last),
            lines.lineOfOffset(match.capturedStart(1)), match.captured(1).remove(whitespace)});
    }
    return found;
}

// Sites beyond this many per symbol are left out, with a notice.
constexpr int kMaxProcedureSites = 200;

// Appends the matches whose lines lie within firstLine..lastLine to `sites`,
// each name and line once. False when some were left out at the limit.
bool appendProcedureSites(const std::vector<ProcedureMatch>& matches, int firstLine, int lastLine,
                          QSet<QPair<QString, int>>& known, int& added, QVariantList& sites)
{
    auto match = std::lower_bound(
        matches.begin(), matches.end(), firstLine,
        [](const ProcedureMatch& entry, int line) { return entry.firstLine < line; });
    for (; match != matches.end() && match->firstLine <= lastLine; ++match) {
        if (match->lastLine > lastLine)
            continue;
        const QPair<QString, int> key(match->name, match->line);
        if (known.contains(key))
            continue;
        if (added >= kMaxProcedureSites)
            return false;
        known.insert(key);
        ++added;
        sites.append(makeCallSiteItem(match->name, match->line, QString()));
    }
    return true;
}

} // namespace

QVariantMap enrichSqlProcedureSites(QVariantMap analysis, const QString& text)
{
    const TextLines lines(text);
    // Lines up to each line (1-based) that hold the marker that gates the
    // first two patterns: a body holds it when its lines count more.
    std::vector<int> markedUpTo(size_t(lines.count()) + 1, 0);
    for (int line = 1; line <= lines.count(); ++line) {
        const int from = lines.startOf(line);
        const int to = line < lines.count() ? lines.startOf(line + 1) : text.size();
        const bool marked =
            QStringView(text)
                .mid(from, to - from)
                .contains(QLatin1String("CommandType.StoredProcedure"), Qt::CaseInsensitive);
        markedUpTo[size_t(line)] = markedUpTo[size_t(line - 1)] + (marked ? 1 : 0);
    }
    const bool anyMarked = markedUpTo.back() > 0;
    const std::vector<ProcedureMatch> commandTexts =
        anyMarked ? procedureMatches(commandTextPattern(), text, lines)
                  : std::vector<ProcedureMatch>();
    const std::vector<ProcedureMatch> sqlCommands =
        anyMarked ? procedureMatches(sqlCommandPattern(), text, lines)
                  : std::vector<ProcedureMatch>();
    const std::vector<ProcedureMatch> dapperCalls = procedureMatches(dapperPattern(), text, lines);
    bool cut = false;
    // Taken out, so that the list alone holds the symbols and the sites are
    // written into them in place.
    QVariantList symbols = analysis.take(QStringLiteral("symbols")).toList();
    updateSymbolTree(symbols, [&](QVariantMap& symbol, int) {
        const int line = symbol.value(QStringLiteral("line")).toInt();
        const int endLine = symbol.value(QStringLiteral("endLine")).toInt();
        if (!isCallableSymbolKind(symbol.value(QStringLiteral("kind")).toString())
            || endLine < line)
            return;
        // Lines before the first one do not exist; the body starts at line 1 then.
        const int firstLine = qMax(line, 1);
        const int lastLine = qMin(endLine, lines.count());
        QVariantList sites = symbol.value(QStringLiteral("callSites")).toList();
        QSet<QPair<QString, int>> known;
        for (const QVariant& entry : qAsConst(sites)) {
            const QVariantMap site = entry.toMap();
            known.insert(qMakePair(site.value(QStringLiteral("name")).toString(),
                                   site.value(QStringLiteral("line")).toInt()));
        }
        int added = 0;
        bool whole = true;
        if (firstLine <= lastLine
            && markedUpTo[size_t(lastLine)] > markedUpTo[size_t(firstLine - 1)]) {
            whole = appendProcedureSites(commandTexts, firstLine, lastLine, known, added, sites)
                    && appendProcedureSites(sqlCommands, firstLine, lastLine, known, added, sites);
        }
        if (whole)
            whole = appendProcedureSites(dapperCalls, firstLine, lastLine, known, added, sites);
        cut = cut || !whole;
        symbol.insert(QStringLiteral("callSites"), sites);
    });
    analysis.insert(QStringLiteral("symbols"), symbols);
    if (cut)
        appendListCutNotice(analysis,
                            QStringLiteral("stored-procedure call sites of each function"),
                            kMaxProcedureSites);
    return analysis;
}

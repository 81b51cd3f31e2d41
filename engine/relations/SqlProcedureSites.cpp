#include "relations/SqlProcedureSites.h"

#include <QRegularExpression>
#include <QStringList>
#include <QVariantList>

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

void appendProcedureSites(const QRegularExpression& pattern, const QString& body, int firstLine,
                          QVariantList& sites)
{
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    const TextLines lines(body);
    auto it = pattern.globalMatch(body);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString name = match.captured(1).remove(whitespace);
        const int line = firstLine - 1 + lines.lineOfOffset(match.capturedStart(1));
        bool known = false;
        for (const QVariant& entry : qAsConst(sites)) {
            const QVariantMap site = entry.toMap();
            if (site.value(QStringLiteral("name")).toString() == name
                && site.value(QStringLiteral("line")).toInt() == line) {
                known = true;
                break;
            }
        }
        if (!known)
            sites.append(makeCallSiteItem(name, line, QString()));
    }
}

} // namespace

QVariantMap enrichSqlProcedureSites(QVariantMap analysis, const QString& text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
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
        QString body;
        for (int l = firstLine; l <= endLine && l <= lines.size(); ++l)
            body += lines.at(l - 1) + QLatin1Char('\n');
        QVariantList sites = symbol.value(QStringLiteral("callSites")).toList();
        if (body.contains(QLatin1String("CommandType.StoredProcedure"), Qt::CaseInsensitive)) {
            appendProcedureSites(commandTextPattern(), body, firstLine, sites);
            appendProcedureSites(sqlCommandPattern(), body, firstLine, sites);
        }
        appendProcedureSites(dapperPattern(), body, firstLine, sites);
        symbol.insert(QStringLiteral("callSites"), sites);
    });
    analysis.insert(QStringLiteral("symbols"), symbols);
    return analysis;
}

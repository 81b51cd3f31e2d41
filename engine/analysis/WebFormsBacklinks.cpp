/*
 * Adds "calledBy" entries to the handlers in a code-behind file, pointing at the markup page whose
 * control events they serve. The page's name is derived from the code-behind file's name, its text
 * is read from the same directory, and the events found there are matched to callable symbols by
 * name. A callable the page does not name can still be linked through the Handles clause in its
 * detail text. When no page fits or it cannot be read, the analysis is returned as it came.
 */
#include "analysis/WebFormsBacklinks.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/SourceText.h"
#include "analysis/SymbolTreeWalk.h"
#include "parsers/WebFormsMarkup.h"
#include "relations/Relations.h"

#include <QDir>
#include <QFileInfo>
#include <QVector>

namespace {

using WebForms::Event;

// The markup page a code-behind file belongs to, or empty.
QString pageFileName(const QString& fileName)
{
    // The lower-case copy serves only the suffix tests; the name is cut from the original, so its
    // case survives. The designer suffixes go first because they also end in ".cs" or ".vb":
    // "Default.aspx.designer.cs" must give "Default.aspx".
    const QString lower = fileName.toLower();
    QString page;
    if (lower.endsWith(QLatin1String(".designer.cs"))
        || lower.endsWith(QLatin1String(".designer.vb")))
        page = fileName.left(
            fileName.lastIndexOf(QLatin1String(".designer."), -1, Qt::CaseInsensitive));
    else if (lower.endsWith(QLatin1String(".cs")) || lower.endsWith(QLatin1String(".vb")))
        page = fileName.left(fileName.lastIndexOf(QLatin1Char('.')));
    else
        return QString();
    return WebForms::isWebFormsFile(page) ? page : QString();
}

// Events named by a VB "Handles Button1.Click, Button2.Click" clause.
void appendHandlesClauseEvents(QVector<Event>& events, const QString& name, const QString& detail)
{
    for (const auto& [control, event] : WebForms::handlesClausePairs(detail)) {
        const QString label = control + QLatin1Char('.') + event;
        events.append(Event{name, label, 1, QStringLiteral("Code-behind event: %1").arg(label)});
    }
}

bool hasBacklink(const QVariantList& calledBy, const QString& label, const QString& pagePath)
{
    // Line and snippet are not compared, so events with the same label on one page share a single
    // entry.
    for (const QVariant& entry : calledBy) {
        const QVariantMap relation = entry.toMap();
        if (relation.value(QStringLiteral("name")).toString() == label
            && relation.value(QStringLiteral("path")).toString() == pagePath)
            return true;
    }
    return false;
}

QVariantList linkHandlers(const QVariantList& symbols, const QVector<Event>& pageEvents,
                          const QString& pagePath)
{
    return rebuildSymbolTree(symbols, [&](QVariantMap& symbol, int) {
        const QString name = symbol.value(QStringLiteral("name")).toString();
        if (isCallableSymbolKind(symbol.value(QStringLiteral("kind")).toString())) {
            // A copy for each symbol, so events added from one Handles clause do not reach the
            // next symbol.
            QVector<Event> events = pageEvents;
            const bool namedByPage = std::any_of(events.cbegin(), events.cend(),
                                                 [&](const Event& e) { return e.handler == name; });
            if (!namedByPage)
                appendHandlesClauseEvents(events, name,
                                          symbol.value(QStringLiteral("detail")).toString());
            QVariantList calledBy = symbol.value(QStringLiteral("calledBy")).toList();
            for (const Event& event : qAsConst(events)) {
                if (event.handler != name || hasBacklink(calledBy, event.label, pagePath))
                    continue;
                calledBy.append(makeCrossFileRelation(
                    QStringLiteral("handler"), event.label, pagePath, QStringLiteral("html"),
                    event.line, event.snippet, QStringLiteral("WebForms server-control event")));
            }
            // Written even when nothing matched, so each callable ends up with a list, possibly
            // empty.
            symbol.insert(QStringLiteral("calledBy"), calledBy);
        }
    });
}

} // namespace

QVariantMap addWebFormsHandlerBacklinks(QVariantMap analysis, const QString& path)
{
    const QFileInfo info(path);
    const QString pageName = pageFileName(info.fileName());
    if (pageName.isEmpty())
        return analysis;
    const QString pagePath = info.dir().filePath(pageName);
    QString pageText;
    if (!readSourceText(pagePath, pageText))
        return analysis;
    const QVector<Event> events = WebForms::prefixedTagEvents(pageText);
    analysis.insert(
        QStringLiteral("symbols"),
        linkHandlers(analysis.value(QStringLiteral("symbols")).toList(), events, pagePath));
    return analysis;
}

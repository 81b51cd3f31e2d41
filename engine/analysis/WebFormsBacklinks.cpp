#include "analysis/WebFormsBacklinks.h"

#include "analysis/SourceText.h"
#include "analysis/TextHelpers.h"
#include "relations/Relations.h"
#include "relations/SymbolTreeWalk.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QVector>

namespace {

// One server-control event of the markup page.
struct Event {
    QString handler;
    QString label;
    int line = 1;
    QString snippet;
};

// The markup page a code-behind file belongs to, or empty.
QString pageFileName(const QString& fileName)
{
    const QString lower = fileName.toLower();
    QString page;
    if (lower.endsWith(QLatin1String(".designer.cs")) || lower.endsWith(QLatin1String(".designer.vb")))
        page = fileName.left(fileName.lastIndexOf(QLatin1String(".designer."), -1, Qt::CaseInsensitive));
    else if (lower.endsWith(QLatin1String(".cs")) || lower.endsWith(QLatin1String(".vb")))
        page = fileName.left(fileName.lastIndexOf(QLatin1Char('.')));
    else
        return QString();
    static const QStringList markupSuffixes = {
        QStringLiteral(".aspx"), QStringLiteral(".ascx"), QStringLiteral(".master"),
        QStringLiteral(".ashx"), QStringLiteral(".asmx"), QStringLiteral(".asax"),
    };
    const QString lowerPage = page.toLower();
    for (const QString& suffix : markupSuffixes) {
        if (lowerPage.endsWith(suffix))
            return page;
    }
    return QString();
}

QVector<Event> collectPageEvents(const QString& pageText)
{
    static const QRegularExpression tagPattern(
        QStringLiteral("<\\s*([A-Za-z][A-Za-z0-9_.-]*:[A-Za-z][A-Za-z0-9_.-]*)\\b([^>]*)>"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression handlerPattern(
        QStringLiteral("\\b(on[A-Za-z][A-Za-z0-9_]*)\\s*=\\s*(?:\"([A-Za-z_]\\w*)\"|'([A-Za-z_]\\w*)')"),
        QRegularExpression::CaseInsensitiveOption);
    const TextLines lines(pageText);
    QVector<Event> events;
    auto tags = tagPattern.globalMatch(pageText);
    while (tags.hasNext()) {
        const QRegularExpressionMatch tag = tags.next();
        const QString tagName = tag.captured(1).toLower();
        const int line = lines.lineOfOffset(tag.capturedStart());
        const QString snippet = lines.snippet(line, 0);
        auto handlers = handlerPattern.globalMatch(tag.captured(2));
        while (handlers.hasNext()) {
            const QRegularExpressionMatch attribute = handlers.next();
            Event event;
            event.handler = attribute.captured(2).isEmpty() ? attribute.captured(3) : attribute.captured(2);
            event.label = QStringLiteral("<%1 %2>").arg(tagName, attribute.captured(1).toLower());
            event.line = line;
            event.snippet = snippet;
            events.append(event);
        }
    }
    return events;
}

// Events named by a VB "Handles Button1.Click, Button2.Click" clause.
void appendHandlesClauseEvents(QVector<Event>& events, const QString& name, const QString& detail)
{
    static const QRegularExpression handlesClause(QStringLiteral("\\bhandles\\s+(.+)$"),
                                                  QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression eventName(
        QStringLiteral("(?:^|,)\\s*([A-Za-z_]\\w*)\\.([A-Za-z_]\\w*)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch clause = handlesClause.match(detail);
    if (!clause.hasMatch())
        return;
    auto names = eventName.globalMatch(clause.captured(1));
    while (names.hasNext()) {
        const QRegularExpressionMatch match = names.next();
        Event event;
        event.handler = name;
        event.label = match.captured(1) + QLatin1Char('.') + match.captured(2);
        event.snippet = QStringLiteral("Code-behind event: %1").arg(event.label);
        events.append(event);
    }
}

bool hasBacklink(const QVariantList& calledBy, const QString& label, const QString& pagePath)
{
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
            QVector<Event> events = pageEvents;
            const bool namedByPage = std::any_of(events.cbegin(), events.cend(),
                                                 [&](const Event& e) { return e.handler == name; });
            if (!namedByPage)
                appendHandlesClauseEvents(events, name, symbol.value(QStringLiteral("detail")).toString());
            QVariantList calledBy = symbol.value(QStringLiteral("calledBy")).toList();
            for (const Event& event : qAsConst(events)) {
                if (event.handler != name || hasBacklink(calledBy, event.label, pagePath))
                    continue;
                calledBy.append(makeCrossFileRelation(QStringLiteral("handler"), event.label, pagePath,
                                                      QStringLiteral("html"), event.line, event.snippet,
                                                      QStringLiteral("WebForms server-control event")));
            }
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
    const QVector<Event> events = collectPageEvents(pageText);
    analysis.insert(QStringLiteral("symbols"),
                    linkHandlers(analysis.value(QStringLiteral("symbols")).toList(), events, pagePath));
    return analysis;
}

/*
 * Reads ASP.NET WebForms markup with regular expressions instead of building a page tree. Prefixed
 * tags are found first, and their attribute text is then searched for event attributes;
 * prefixedTagEvents joins both steps into a list of handlers with line and snippet. Separate
 * helpers read a Handles clause, a single attribute value, the line of a control and the callables
 * of a symbol tree. The one piece of state that changes between calls is a cache of compiled
 * attribute patterns, guarded by a mutex.
 */
#include "parsers/WebFormsMarkup.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/SymbolTreeWalk.h"
#include "analysis/TextHelpers.h"
#include "relations/Relations.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QStringList>

namespace WebForms {

namespace {

// Compiled attribute patterns by attribute name: the scan asks for the same
// few names once per tag, and compiling anew each time dominates a large page.
QRegularExpression attributePattern(const QString& name)
{
    // The cache is shared between threads, so lookup and insertion both happen under the lock. The
    // pattern is returned by value, and the caller matches with it after the lock is released.
    static QMutex mutex;
    static QHash<QString, QRegularExpression> patterns;
    QMutexLocker lock(&mutex);
    auto found = patterns.constFind(name);
    if (found != patterns.constEnd())
        return found.value();
    // The three groups hold a double-quoted, a single-quoted or a bare value; markupAttributeValue
    // relies on that count. The name is escaped so that its characters are taken literally.
    const QRegularExpression pattern(
        QStringLiteral("\\b%1\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))")
            .arg(QRegularExpression::escape(name)),
        QRegularExpression::CaseInsensitiveOption);
    // Names come from a fixed vocabulary; the bound only guards against misuse.
    if (patterns.size() < 64)
        patterns.insert(name, pattern);
    return pattern;
}

} // namespace

bool isWebFormsFile(const QString& path)
{
    static const QStringList suffixes = {
        QStringLiteral("aspx"), QStringLiteral("ascx"), QStringLiteral("master"),
        QStringLiteral("ashx"), QStringLiteral("asmx"), QStringLiteral("asax"),
    };
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot before the last slash belongs to a folder: in "/site.aspx/readme" the dot is at 5 and
    // the slash at 10, so there is no suffix. A path without a dot fails the same test with -1.
    if (dot <= slash)
        return false;
    return suffixes.contains(path.mid(dot + 1).toLower());
}

void forEachPrefixedTag(const QString& text,
                        const std::function<void(const QString&, const QString&, int)>& visit)
{
    // Closing tags do not match, because a letter must follow the "<" and optional white space.
    // The attribute text may run over several lines.
    static const QRegularExpression tagPattern(
        QStringLiteral("<\\s*([A-Za-z][A-Za-z0-9_.-]*:[A-Za-z][A-Za-z0-9_.-]*)\\b([^>]*)>"),
        QRegularExpression::CaseInsensitiveOption);
    // No tag can end after the last ">": searching past it would try every
    // later "<" against the rest of the text.
    const int lastClose = text.lastIndexOf(QLatin1Char('>'));
    if (lastClose < 0)
        return;
    const QString scanned = text.left(lastClose + 1);
    auto tags = tagPattern.globalMatch(scanned);
    while (tags.hasNext()) {
        const QRegularExpressionMatch tag = tags.next();
        visit(tag.captured(1), tag.captured(2), tag.capturedStart());
    }
}

void forEachEventAttribute(const QString& attributes,
                           const std::function<void(const QString&, const QString&)>& visit)
{
    // The quoted value must be a single identifier, so onclick="Save" is reported while
    // onclick="return check()" is passed over as script.
    static const QRegularExpression eventAttribute(
        QStringLiteral(
            "\\b(on[A-Za-z][A-Za-z0-9_]*)\\s*=\\s*(?:\"([A-Za-z_]\\w*)\"|'([A-Za-z_]\\w*)')"),
        QRegularExpression::CaseInsensitiveOption);
    auto matches = eventAttribute.globalMatch(attributes);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QString method = match.captured(2).isEmpty() ? match.captured(3) : match.captured(2);
        visit(match.captured(1).toLower(), method);
    }
}

QVector<Event> prefixedTagEvents(const QString& pageText)
{
    // The line table is built once for the page, so a tag's line does not need a new count from
    // the top.
    const TextLines lines(pageText);
    QVector<Event> events;
    forEachPrefixedTag(pageText, [&](const QString& tag, const QString& attributes, int offset) {
        const QString tagName = tag.toLower();
        const int line = lines.lineOfOffset(offset);
        // Line and snippet belong to the start of the tag and are shared by its events, even when
        // an attribute stands on a later line.
        const QString snippet = lines.snippet(line, 0);
        forEachEventAttribute(attributes, [&](const QString& event, const QString& method) {
            events.append(
                Event{method, QStringLiteral("<%1 %2>").arg(tagName, event), line, snippet});
        });
    });
    return events;
}

QVector<QPair<QString, QString>> handlesClausePairs(const QString& detail)
{
    static const QRegularExpression handlesClause(QStringLiteral("\\bhandles\\s+(.+)$"),
                                                  QRegularExpression::CaseInsensitiveOption);
    // Each pair must follow the start of the clause or a comma: "Handles btn.Click, Me.Load" gives
    // (btn, Click) and (Me, Load).
    static const QRegularExpression eventName(
        QStringLiteral("(?:^|,)\\s*([A-Za-z_]\\w*)\\.([A-Za-z_]\\w*)"),
        QRegularExpression::CaseInsensitiveOption);
    QVector<QPair<QString, QString>> pairs;
    const QRegularExpressionMatch clause = handlesClause.match(detail);
    if (!clause.hasMatch())
        return pairs;
    auto names = eventName.globalMatch(clause.captured(1));
    while (names.hasNext()) {
        const QRegularExpressionMatch match = names.next();
        pairs.append({match.captured(1), match.captured(2)});
    }
    return pairs;
}

QString markupAttributeValue(const QString& attributes, const QString& name)
{
    const QRegularExpressionMatch match = attributePattern(name).match(attributes);
    if (!match.hasMatch())
        return QString();
    // At most one group holds text. An attribute written as Text="" matches with all groups empty
    // and gives the same result as a missing one.
    for (int group = 1; group <= 3; ++group) {
        if (!match.captured(group).isEmpty())
            return match.captured(group);
    }
    return QString();
}

int lineOfControlId(const QString& text, const QString& id)
{
    // Built for each call because the id varies. The word boundary keeps an attribute such as
    // UserID from being taken for ID.
    const QRegularExpression idAttribute(
        QStringLiteral("\\bID\\s*=\\s*(?:\"%1\"|'%1')").arg(QRegularExpression::escape(id)),
        QRegularExpression::CaseInsensitiveOption);
    // Tags are tried one ">"-delimited stretch at a time: within a stretch the
    // first "<" sees every attribute a later one could, so each character is
    // looked at once, and an unclosed tag ends the search.
    int from = 0;
    while (from < text.size()) {
        const int open = text.indexOf(QLatin1Char('<'), from);
        if (open < 0)
            return 0;
        const int close = text.indexOf(QLatin1Char('>'), open);
        if (close < 0)
            return 0;
        if (idAttribute.match(text.mid(open, close - open)).hasMatch())
            return lineOfOffset(text, open);
        from = close + 1;
    }
    return 0;
}

QHash<QString, QVariantMap> callablesByName(const QVariantList& symbols)
{
    QHash<QString, QVariantMap> callables;
    forEachSymbolPreOrder(symbols, [&](const QVariantMap& symbol) {
        const QString name = symbol.value(QStringLiteral("name")).toString();
        // The check for a known name keeps the first overload; a plain insert would replace it
        // with a later one.
        if (isCallableSymbolKind(symbol.value(QStringLiteral("kind")).toString())
            && !callables.contains(name))
            callables.insert(name, symbol);
    });
    return callables;
}

} // namespace WebForms

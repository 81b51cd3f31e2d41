// VB.NET imports, route attributes and calls between the file's members.

#include "parsers/VbParsing.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/SymbolTreeWalk.h"
#include "relations/Relations.h"

#include <QSet>

bool handleVbImports(VbParse& parse, const QString& lineText, const VbLogicalLine& line)
{
    // Group 1 is the optional alias and group 2 the target. "Imports IO = System.IO" gets the
    // label "IO = System.IO"; without an equals sign the alias stays empty and the label is the
    // target itself.
    static const QRegularExpression importsPattern(
        QStringLiteral(R"(^Imports\s+(?:([A-Za-z_]\w*)\s*=\s*)?([A-Za-z_][\w.]*))"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = importsPattern.match(lineText);
    if (!match.hasMatch())
        return false;
    const QString target = match.captured(2);
    QVariantMap item = makeSourceContextItem(
        parse.path, QStringLiteral("vbnet"), line.firstLine,
        parse.snippet(line.firstLine, line.firstLine), QStringLiteral("imports dependency"),
        QStringLiteral("line_excerpt"), QStringLiteral("none"));
    item.insert(QStringLiteral("target"), target);
    item.insert(QStringLiteral("type"), QStringLiteral("imports"));
    item.insert(QStringLiteral("label"),
                match.captured(1).isEmpty()
                    ? target
                    : QStringLiteral("%1 = %2").arg(match.captured(1), target));
    // The target is a namespace or type name and not a file, so the path is left empty and nothing
    // is looked up on disk.
    item.insert(QStringLiteral("path"), QString());
    item.insert(QStringLiteral("exists"), true);
    parse.dependencies.append(item);
    return true;
}

void collectVbRouteAttributes(VbParse& parse, const QString& lineText)
{
    // Group 1 is the attribute, group 2 the verb and group 3 the path: <HttpGet("items")> becomes
    // GET with "items", and <Route("api")> becomes ROUTE with "api". An attribute without a quoted
    // first argument adds no entry.
    static const QRegularExpression attributeRoute(
        QStringLiteral(
            R"re(<(Http(Get|Post|Put|Delete|Patch)|Route)(?:Attribute)?\s*\(\s*"([^"]*)")re"),
        QRegularExpression::CaseInsensitiveOption);
    auto it = attributeRoute.globalMatch(lineText);
    int quotes = 0;
    // Matches arrive in text order, so the quote count resumes where the previous match left off
    // and no character is counted twice.
    int counted = 0;
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // An odd number of quotes before the attribute puts it inside a
        // string literal (a doubled quote inside one counts twice).
        for (; counted < match.capturedStart(); ++counted)
            quotes += lineText.at(counted) == QLatin1Char('"') ? 1 : 0;
        if (quotes % 2 != 0)
            continue;
        // A path built by concatenation ("a/" & Name) is known only in part.
        const QString after = lineText.mid(match.capturedEnd(), 8).trimmed();
        if (after.startsWith(QLatin1Char('&')) || after.startsWith(QLatin1Char('+')))
            continue;
        // Group 2 is empty for Route, which is why that case gets a fixed word in place of a verb.
        const bool route =
            match.captured(1).compare(QLatin1String("Route"), Qt::CaseInsensitive) == 0;
        parse.pendingRoutes.append(
            {route ? QStringLiteral("ROUTE") : match.captured(2).toUpper(), match.captured(3)});
    }
}

// Turns a pending Route into the prefix for the members that follow; with several, the last one
// wins. Without one the current prefix is kept.
void applyVbRoutesAtType(VbParse& parse)
{
    for (const VbPendingRoute& entry : qAsConst(parse.pendingRoutes)) {
        if (entry.method == QLatin1String("ROUTE"))
            parse.classRoutePrefix = entry.path;
    }
    // Verb entries are dropped here too, or the first member of the type would pick them up.
    parse.pendingRoutes.clear();
}

// Writes one route record for each pending entry. With the prefix "api/items", GET with "{id}"
// gives "GET api/items/{id}", GET with an empty path gives "GET api/items", and a Route entry is
// listed under ANY.
void applyVbRoutesAtMember(VbParse& parse, const VbLogicalLine& line)
{
    const QString& prefix = parse.classRoutePrefix;
    for (const VbPendingRoute& entry : qAsConst(parse.pendingRoutes)) {
        QString path = entry.path;
        if (!prefix.isEmpty())
            path = path.isEmpty() ? prefix : prefix + QLatin1Char('/') + path;
        const QString method =
            entry.method == QLatin1String("ROUTE") ? QStringLiteral("ANY") : entry.method;
        QVariantMap route = makeSourceContextItem(
            parse.path, QStringLiteral("vbnet"), line.firstLine,
            parse.snippet(line.firstLine, line.firstLine), QStringLiteral("route"),
            QStringLiteral("line_excerpt"), QStringLiteral("none"));
        route.insert(QStringLiteral("method"), method);
        route.insert(QStringLiteral("path"), path);
        route.insert(QStringLiteral("label"), method + QLatin1Char(' ') + path);
        parse.routes.append(route);
    }
    // Emptied so that the next member does not repeat these routes.
    parse.pendingRoutes.clear();
}

namespace {

// The relations of one file. Targets are chosen once per lower-case name.
struct VbCallLinks {
    // Symbol key to symbol. Both target and record read it, so it may be cleared only after the
    // last body has been scanned.
    SymbolKeyIndex byKey;
    SymbolNameIndex pooled;           // lower-case name -> keys of every letter case
    QHash<QString, QString> targetOf; // lower-case name -> callable target key or ""
    // Caller key to the records of what it calls; calledBy holds the opposite direction under the
    // callee's key.
    RelationHash calls;
    RelationHash calledBy;
    // A symbol's record under its callers and under its callees, made once
    // and shared by every list that holds it.
    QHash<QString, QVariantMap> callsRecords;
    QHash<QString, QVariantMap> calledByRecords;

    QString target(const QString& name);
    const QVariantMap& record(QHash<QString, QVariantMap>& records, const QString& key,
                              const QString& label);
};

// A stored record keeps the label it was first made with, so each label needs a hash of its own.
// The returned reference points into that hash and should be used before the hash changes again.
const QVariantMap& VbCallLinks::record(QHash<QString, QVariantMap>& records, const QString& key,
                                       const QString& label)
{
    auto found = records.find(key);
    if (found == records.end())
        found = records.insert(key, relationFromSymbol(byKey.value(key), label));
    return found.value();
}

// Expects the name in lower case, as both pooled and targetOf are keyed that way. Returns an empty
// key when the best symbol of that name cannot be called.
QString VbCallLinks::target(const QString& name)
{
    const auto known = targetOf.constFind(name);
    if (known != targetOf.constEnd())
        return known.value();
    // The pick comes first and the kind is checked afterwards, so a name whose best match is a
    // field or a type yields no call. Events pass because RaiseEvent names them like a call.
    QString key = bestRelationTargetKey(pooled.value(name), byKey);
    const QString kind = byKey.value(key).value(QStringLiteral("kind")).toString();
    if (!byKey.contains(key) || (!isCallableSymbolKind(kind) && kind != QLatin1String("event")))
        key.clear();
    // Empty answers are stored as well, so a name that leads nowhere is worked out once.
    targetOf.insert(name, key);
    return key;
}

} // namespace

QVariantList linkVbCalls(const VbParse& parse, QVariantList symbols)
{
    // A name right after a dot is not matched, so "other.Save()" offers "other" but not "Save".
    // The qualifiers Me, MyBase and MyClass are skipped, so "Me.Save()" does offer "Save".
    // Parentheses are not required, since VB.NET allows calls without them.
    static const QRegularExpression identifier(
        QStringLiteral(R"((?:^|[^\w."])(?:Me\.|MyBase\.|MyClass\.)?([A-Za-z_]\w*)\b)"));
    // A doubled quote needs no special case: "a ""b"" c" is removed as three literals standing
    // side by side.
    static const QRegularExpression stringLiteral(QStringLiteral(R"("[^"]*")"));
    // Compared in lower case. Without "new" in the set, creating an object could count as a call
    // of a constructor declared in this file.
    static const QSet<QString> keywords = {
        QStringLiteral("if"),   QStringLiteral("then"),   QStringLiteral("else"),
        QStringLiteral("end"),  QStringLiteral("dim"),    QStringLiteral("as"),
        QStringLiteral("new"),  QStringLiteral("return"), QStringLiteral("for"),
        QStringLiteral("next"), QStringLiteral("call"),   QStringLiteral("raiseevent"),
        QStringLiteral("not"),  QStringLiteral("and"),    QStringLiteral("or"),
    };

    const QString callsLabel = QStringLiteral("calls");
    const QString calledByLabel = QStringLiteral("called by");
    VbCallLinks links;
    SymbolNameIndex byName;
    collectSymbolsByKey(symbols, links.byKey, byName);
    // Pooled in tree order, so the pick among same-ranked names that differ
    // only in letter case does not depend on hash order.
    forEachSymbolPreOrder(symbols, [&links](const QVariantMap& symbol) {
        const QString name = symbol.value(QStringLiteral("name")).toString();
        const QString key = symbolKey(symbol);
        if (!name.isEmpty() && links.byKey.contains(key))
            links.pooled[name.toLower()].append(key);
    });

    for (const VbBodyRange& body : parse.bodies) {
        // A body closed without its End ends on code, so its last line counts.
        const int last = body.lastLineIsBody ? body.lastLine : body.lastLine - 1;
        // A body with nothing between header and End has a first line beyond its last, so the loop
        // does not run. The second bound keeps the index within the raw lines.
        for (int n = body.firstLine; n <= last && n <= parse.rawLines.size(); ++n) {
            const QString code = stripVbComment(parse.rawLines.at(n - 1)).remove(stringLiteral);
            auto it = identifier.globalMatch(code);
            while (it.hasNext()) {
                const QString name = it.next().captured(1).toLower();
                // Names the file does not declare stop here, which keeps them out of the targetOf
                // cache.
                if (keywords.contains(name) || !links.pooled.contains(name))
                    continue;
                const QString target = links.target(name);
                // A member that mentions itself gets no relation, so recursion does not show up as
                // a call.
                if (target.isEmpty() || target == body.key)
                    continue;
                // Both directions are entered together, so each callee's "called by" list mirrors
                // the callers' "calls" lists.
                appendUniqueRelation(links.calls, body.key,
                                     links.record(links.callsRecords, target, callsLabel),
                                     callsLabel);
                appendUniqueRelation(links.calledBy, target,
                                     links.record(links.calledByRecords, body.key, calledByLabel),
                                     calledByLabel);
            }
        }
    }
    // Without the index's copies the tree alone holds its symbols, and the
    // relations are written into them in place.
    links.byKey.clear();
    links.callsRecords.clear();
    links.calledByRecords.clear();
    return applyRelationsToSymbols(std::move(symbols), links.calls, links.calledBy);
}

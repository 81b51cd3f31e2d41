#include "index/IndexInternals.h"

#include <QDateTime>
#include <QFileInfo>

// The compact map form of one file's facts: short keys, derivable members left
// out. Helpers print it and the cache file stores it.

namespace ProjectIndex {

namespace {

QVariantMap definitionToVariant(const Definition& definition)
{
    QVariantMap map;
    map.insert(QStringLiteral("n"), definition.name);
    map.insert(QStringLiteral("k"), definition.kind);
    map.insert(QStringLiteral("l"), definition.line);
    if (definition.declaration)
        map.insert(QStringLiteral("d"), 1);
    if (!definition.scope.isEmpty())
        map.insert(QStringLiteral("s"), definition.scope);
    if (!definition.signature.isEmpty())
        map.insert(QStringLiteral("g"), definition.signature);
    if (!definition.owner.isEmpty())
        map.insert(QStringLiteral("o"), definition.owner);
    return map;
}

QVariantMap importToVariant(const Import& import)
{
    QVariantMap bindings;
    for (auto it = import.bindings.cbegin(); it != import.bindings.cend(); ++it)
        bindings.insert(it.key(), it.value());
    QVariantMap map;
    map.insert(QStringLiteral("t"), import.target);
    map.insert(QStringLiteral("p"), import.path);
    map.insert(QStringLiteral("b"), bindings);
    return map;
}

QVariantMap callSiteToVariant(const CallSite& site)
{
    QVariantMap map;
    map.insert(QStringLiteral("n"), site.name);
    map.insert(QStringLiteral("l"), site.line);
    if (!site.fromKey.isEmpty())
        map.insert(QStringLiteral("f"), site.fromKey);
    if (!site.qualifier.isEmpty())
        map.insert(QStringLiteral("q"), site.qualifier);
    return map;
}

Definition definitionFromVariant(const QVariantMap& map, const FileFacts& file)
{
    Definition definition;
    definition.path = file.path;
    definition.language = file.language;
    definition.name = map.value(QStringLiteral("n")).toString();
    definition.kind = map.value(QStringLiteral("k")).toString();
    definition.owner = map.value(QStringLiteral("o")).toString();
    definition.scope = map.value(QStringLiteral("s")).toString();
    definition.signature = map.value(QStringLiteral("g")).toString();
    definition.line = map.value(QStringLiteral("l")).toInt();
    definition.declaration = map.value(QStringLiteral("d")).toInt() == 1;
    definition.key = QStringLiteral("%1|%2|%3")
                         .arg(definition.kind, definition.name, QString::number(definition.line));
    return definition;
}

Import importFromVariant(const QVariantMap& map)
{
    Import import;
    import.target = map.value(QStringLiteral("t")).toString();
    import.path = map.value(QStringLiteral("p")).toString();
    const QVariantMap bindings = map.value(QStringLiteral("b")).toMap();
    for (auto it = bindings.cbegin(); it != bindings.cend(); ++it)
        import.bindings.insert(it.key(), it.value().toString());
    return import;
}

CallSite callSiteFromVariant(const QVariantMap& map)
{
    CallSite site;
    site.name = map.value(QStringLiteral("n")).toString();
    site.qualifier = map.value(QStringLiteral("q")).toString();
    site.fromKey = map.value(QStringLiteral("f")).toString();
    site.line = map.value(QStringLiteral("l")).toInt();
    if (!site.fromKey.isEmpty()) {
        // A name holding "|" makes the key ambiguous; such a caller stays anonymous.
        const QStringList parts = site.fromKey.split(QLatin1Char('|'));
        if (parts.size() == 3) {
            site.fromKind = parts.at(0);
            site.fromName = parts.at(1);
            site.fromLine = parts.at(2).toInt();
        }
    }
    return site;
}

} // namespace

QVariantMap factsToVariant(const FileFacts& facts)
{
    QVariantMap map;
    map.insert(QStringLiteral("path"), facts.path);
    map.insert(QStringLiteral("language"), facts.language);
    map.insert(QStringLiteral("size"), facts.size);
    map.insert(QStringLiteral("modified"), facts.modified);
    if (facts.failed)
        map.insert(QStringLiteral("failed"), true);

    QVariantList definitions;
    definitions.reserve(facts.definitions.size());
    for (const Definition& definition : facts.definitions)
        definitions.append(definitionToVariant(definition));
    map.insert(QStringLiteral("defs"), definitions);

    QVariantList imports;
    imports.reserve(facts.imports.size());
    for (const Import& import : facts.imports)
        imports.append(importToVariant(import));
    map.insert(QStringLiteral("imports"), imports);

    QVariantList sites;
    sites.reserve(facts.callSites.size());
    for (const CallSite& site : facts.callSites)
        sites.append(callSiteToVariant(site));
    map.insert(QStringLiteral("sites"), sites);

    if (!facts.http.isEmpty())
        map.insert(QStringLiteral("http"), facts.http);
    if (!facts.routes.isEmpty())
        map.insert(QStringLiteral("routes"), facts.routes);
    return map;
}

FileFacts factsFromVariant(const QVariantMap& map)
{
    FileFacts facts;
    facts.path = map.value(QStringLiteral("path")).toString();
    facts.language = map.value(QStringLiteral("language")).toString();
    facts.size = map.value(QStringLiteral("size")).toLongLong();
    facts.modified = map.value(QStringLiteral("modified")).toLongLong();
    facts.failed = map.value(QStringLiteral("failed")).toBool();

    const QVariantList definitions = map.value(QStringLiteral("defs")).toList();
    facts.definitions.reserve(definitions.size());
    for (const QVariant& entry : definitions)
        facts.definitions.append(definitionFromVariant(entry.toMap(), facts));

    const QVariantList imports = map.value(QStringLiteral("imports")).toList();
    facts.imports.reserve(imports.size());
    for (const QVariant& entry : imports)
        facts.imports.append(importFromVariant(entry.toMap()));

    const QVariantList sites = map.value(QStringLiteral("sites")).toList();
    facts.callSites.reserve(sites.size());
    for (const QVariant& entry : sites)
        facts.callSites.append(callSiteFromVariant(entry.toMap()));

    facts.routes = map.value(QStringLiteral("routes")).toList();
    facts.http = map.value(QStringLiteral("http")).toList();
    return facts;
}

namespace detail {

FileStamp fileStamp(const QString& path)
{
    const QFileInfo info(path);
    FileStamp stamp;
    if (!info.exists())
        return stamp;
    stamp.size = info.size();
    const QDateTime modified = info.lastModified();
    stamp.modified = modified.isValid() ? modified.toMSecsSinceEpoch() : 0;
    return stamp;
}

} // namespace detail

} // namespace ProjectIndex

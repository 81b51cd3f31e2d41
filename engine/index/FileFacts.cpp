/*
 * Converts one file's facts to a map with short keys and back. Writing builds variant maps entry
 * by entry; reading works on JSON objects, and a variant map is first turned into one so that both
 * inputs share a single path. Many members are left out at their default, so the reading side has
 * to restore that default for a missing key. Path and language stand once at the top and are
 * copied into every definition, so they must be read before the definitions. A separate function
 * takes a file's size and modification time from its status.
 */
#include "analysis/FileStatus.h"
#include "index/IndexInternals.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

// The compact map form of one file's facts: short keys, derivable members left
// out. Helpers print it and the cache file stores it.

namespace ProjectIndex {

namespace {

// Leaves out path, language and key, which definitionFromJson restores from the file's facts and
// the other members. Flags are written as 1 or not at all, and several empty texts and zero counts
// are dropped, because a missing key reads back as false, empty or 0.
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
    if (definition.typeParameters > 0)
        map.insert(QStringLiteral("t"), definition.typeParameters);
    if (definition.test)
        map.insert(QStringLiteral("x"), 1);
    if (definition.filePrivate)
        map.insert(QStringLiteral("v"), 1);
    if (!definition.bases.isEmpty())
        map.insert(QStringLiteral("b"), definition.bases);
    if (!definition.fields.isEmpty())
        map.insert(QStringLiteral("f"), definition.fields);
    if (definition.minArguments > 0)
        map.insert(QStringLiteral("m"), definition.minArguments);
    // Here 0 is a real limit, a definition taking no arguments, and must be written; only a
    // negative value, meaning no limit, is dropped.
    if (definition.maxArguments >= 0)
        map.insert(QStringLiteral("M"), definition.maxArguments);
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
    if (!import.atModuleLevel()) {
        map.insert(QStringLiteral("sf"), import.scopeFrom);
        map.insert(QStringLiteral("st"), import.scopeTo);
    }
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
    // Zero differs from a missing list, so 0 is written and only a negative count is left out.
    if (site.typeArguments >= 0)
        map.insert(QStringLiteral("a"), site.typeArguments);
    if (site.arguments >= 0)
        map.insert(QStringLiteral("c"), site.arguments);
    if (!site.labels.isEmpty())
        map.insert(QStringLiteral("w"), site.labels);
    return map;
}

// Leaves convert as QVariant does, so a stray type reads the same as it
// always did (a number where text belongs gives its digits).
QString text(const QJsonObject& object, QLatin1String key)
{
    // A missing key gives an undefined value, which ends up as an empty string.
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : value.toVariant().toString();
}

qint64 number(const QJsonObject& object, QLatin1String key)
{
    // Kept at 64 bits because a size or a modification time in milliseconds can exceed an int.
    // Missing or unreadable values give 0.
    return object.value(key).toVariant().toLongLong();
}

int integer(const QJsonObject& object, QLatin1String key)
{
    return object.value(key).toVariant().toInt();
}

QVariantList variantList(const QJsonValue& value)
{
    return value.isArray() ? value.toArray().toVariantList() : value.toVariant().toList();
}

// Calls `read` with each entry of a list as an object (an entry of another
// type reads as an empty object, a value that is not a list as its list form).
template <typename Read>
void forEachEntry(const QJsonValue& value, Read read)
{
    if (value.isArray()) {
        const QJsonArray entries = value.toArray();
        for (const QJsonValue& entry : entries)
            read(entry.toObject());
        return;
    }
    if (value.isUndefined() || value.isNull())
        return;
    // A scalar converts to an empty list, so read is then not called.
    const QVariantList entries = value.toVariant().toList();
    for (const QVariant& entry : entries)
        read(QJsonObject::fromVariantMap(entry.toMap()));
}

// Only a hint for reserve, so returning 0 for anything but an array costs no more than regrowth.
int entryCount(const QJsonValue& value)
{
    return value.isArray() ? int(value.toArray().size()) : 0;
}

// Takes path and language from file, which must hold them already. Negative type parameter and
// minimum argument counts are raised to 0.
Definition definitionFromJson(const QJsonObject& object, const FileFacts& file)
{
    Definition definition;
    definition.path = file.path;
    definition.language = file.language;
    definition.name = text(object, QLatin1String("n"));
    definition.kind = text(object, QLatin1String("k"));
    definition.owner = text(object, QLatin1String("o"));
    definition.scope = text(object, QLatin1String("s"));
    definition.signature = text(object, QLatin1String("g"));
    definition.line = integer(object, QLatin1String("l"));
    definition.declaration = integer(object, QLatin1String("d")) == 1;
    definition.typeParameters = qMax(0, integer(object, QLatin1String("t")));
    definition.test = integer(object, QLatin1String("x")) == 1;
    definition.filePrivate = integer(object, QLatin1String("v")) == 1;
    definition.bases = text(object, QLatin1String("b"));
    definition.fields = text(object, QLatin1String("f"));
    definition.minArguments = qMax(0, integer(object, QLatin1String("m")));
    // Presence is tested first because integer() gives 0 for a missing key, which would turn "no
    // limit" into "takes no arguments". A stored -7 becomes -1.
    const QJsonValue maxArguments = object.value(QLatin1String("M"));
    if (!maxArguments.isUndefined() && !maxArguments.isNull())
        definition.maxArguments = qMax(-1, maxArguments.toVariant().toInt());
    // The same text as definitionKeyInFile gives. One arg call with all three values replaces the
    // markers in a single pass, so a name containing "%3" is not substituted again.
    definition.key = QStringLiteral("%1|%2|%3")
                         .arg(definition.kind, definition.name, QString::number(definition.line));
    return definition;
}

// The scope ends count only together: sf 12 with st 30 is kept, while sf -3 with st 30 gives 0 and
// 0. Both are read as JSON numbers alone, so digits in a string give 0 here, unlike in integer().
Import importFromJson(const QJsonObject& object)
{
    Import import;
    import.target = text(object, QLatin1String("t"));
    import.path = text(object, QLatin1String("p"));
    const QJsonValue bindings = object.value(QLatin1String("b"));
    const QJsonObject map = bindings.isObject()
                                ? bindings.toObject()
                                : QJsonObject::fromVariantMap(bindings.toVariant().toMap());
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        import.bindings.insert(it.key(), it.value().isString() ? it.value().toString()
                                                               : it.value().toVariant().toString());
    import.scopeFrom = qMax(0, object.value(QLatin1String("sf")).toInt());
    import.scopeTo = import.scopeFrom > 0 ? object.value(QLatin1String("st")).toInt() : 0;
    return import;
}

CallSite callSiteFromJson(const QJsonObject& object)
{
    CallSite site;
    site.name = text(object, QLatin1String("n"));
    site.qualifier = text(object, QLatin1String("q"));
    site.fromKey = text(object, QLatin1String("f"));
    site.line = integer(object, QLatin1String("l"));
    // A missing key keeps the member's default, which keeps it distinct from a written 0, a list
    // with no entries.
    const QJsonValue typeArguments = object.value(QLatin1String("a"));
    if (!typeArguments.isUndefined() && !typeArguments.isNull())
        site.typeArguments = qMax(0, typeArguments.toVariant().toInt());
    const QJsonValue arguments = object.value(QLatin1String("c"));
    if (!arguments.isUndefined() && !arguments.isNull())
        site.arguments = qMax(-1, arguments.toVariant().toInt());
    site.labels = text(object, QLatin1String("w"));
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

// The three main lists are written even when empty; the failure mark and the route and HTTP lists
// appear only when there is something to say.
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

// Reports no errors: missing members become empty, 0, false or their default, so a caller that
// needs a usable result has to check it, for instance by its path.
FileFacts factsFromJson(const QJsonObject& object)
{
    FileFacts facts;
    facts.path = text(object, QLatin1String("path"));
    facts.language = text(object, QLatin1String("language"));
    facts.size = number(object, QLatin1String("size"));
    facts.modified = number(object, QLatin1String("modified"));
    facts.failed = object.value(QLatin1String("failed")).toVariant().toBool();

    const QJsonValue definitions = object.value(QLatin1String("defs"));
    facts.definitions.reserve(entryCount(definitions));
    // definitionFromJson gets the facts still being filled, and reads only their path and
    // language.
    forEachEntry(definitions, [&facts](const QJsonObject& entry) {
        facts.definitions.append(definitionFromJson(entry, facts));
    });
    const QJsonValue imports = object.value(QLatin1String("imports"));
    facts.imports.reserve(entryCount(imports));
    forEachEntry(imports, [&facts](const QJsonObject& entry) {
        facts.imports.append(importFromJson(entry));
    });
    const QJsonValue sites = object.value(QLatin1String("sites"));
    facts.callSites.reserve(entryCount(sites));
    forEachEntry(sites, [&facts](const QJsonObject& entry) {
        facts.callSites.append(callSiteFromJson(entry));
    });

    facts.routes = variantList(object.value(QLatin1String("routes")));
    facts.http = variantList(object.value(QLatin1String("http")));
    return facts;
}

// Goes through a JSON object so that the defaults and clamps live in one reader.
FileFacts factsFromVariant(const QVariantMap& map)
{
    return factsFromJson(QJsonObject::fromVariantMap(map));
}

namespace detail {

// A file that does not exist gives a default stamp, without taking size or time from its status.
FileStamp fileStamp(const QString& path)
{
    const FileStatus status = fileStatus(path);
    FileStamp stamp;
    if (!status.exists)
        return stamp;
    stamp.size = status.size;
    stamp.modified = status.modifiedMs();
    return stamp;
}

} // namespace detail

} // namespace ProjectIndex

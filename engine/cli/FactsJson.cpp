/*
 * Turns one file's facts into a single JSON object by driving a CompactJsonWriter call by call,
 * with one helper for each kind of array element. The writer neither sorts nor checks keys, so
 * statement order here is output order and a new member must go in at its sorted place. Each begin
 * call needs its matching end call, because the writer tracks commas per open container.
 */
#include "cli/FactsJson.h"

#include "index/ProjectIndex.h"

#include <QStringList>

#include <algorithm>

// Keys are written in the order the map form keeps them (sorted), with the
// same entries left out.

namespace {

void writeDefinition(const ProjectIndex::Definition& definition, CompactJsonWriter& json)
{
    json.beginObject();
    // Uppercase sorts before lowercase, so the maximum comes first. Only a negative maximum is
    // left out, while a minimum of 0 is: limits 0 and 0 give "M":0 and no "m".
    if (definition.maxArguments >= 0)
        json.member(QLatin1String("M"), definition.maxArguments);
    if (!definition.bases.isEmpty())
        json.member(QLatin1String("b"), definition.bases);
    // A set flag is written as the number 1 and a clear one not at all.
    if (definition.declaration)
        json.member(QLatin1String("d"), 1);
    if (!definition.fields.isEmpty())
        json.member(QLatin1String("f"), definition.fields);
    if (!definition.signature.isEmpty())
        json.member(QLatin1String("g"), definition.signature);
    json.member(QLatin1String("k"), definition.kind);
    json.member(QLatin1String("l"), definition.line);
    if (definition.minArguments > 0)
        json.member(QLatin1String("m"), definition.minArguments);
    json.member(QLatin1String("n"), definition.name);
    if (!definition.owner.isEmpty())
        json.member(QLatin1String("o"), definition.owner);
    if (!definition.scope.isEmpty())
        json.member(QLatin1String("s"), definition.scope);
    if (definition.typeParameters > 0)
        json.member(QLatin1String("t"), definition.typeParameters);
    if (definition.test)
        json.member(QLatin1String("x"), 1);
    json.endObject();
}

void writeImport(const ProjectIndex::Import& import, CompactJsonWriter& json)
{
    json.beginObject();
    json.key(QLatin1String("b"));
    json.beginObject();
    QStringList locals = import.bindings.keys();
    // Sorted here so that the text does not depend on the order in which the bindings hand out
    // their keys.
    std::sort(locals.begin(), locals.end());
    for (const QString& local : qAsConst(locals)) {
        // Takes the QString overload, which escapes the name; the QLatin1String one copies its
        // bytes as they are.
        json.key(local);
        json.value(import.bindings.value(local));
    }
    json.endObject();
    json.member(QLatin1String("p"), import.path);
    // The scope bounds go out as a pair or not at all, and sort between "p" and "t".
    if (!import.atModuleLevel()) {
        json.member(QLatin1String("sf"), import.scopeFrom);
        json.member(QLatin1String("st"), import.scopeTo);
    }
    json.member(QLatin1String("t"), import.target);
    json.endObject();
}

void writeCallSite(const ProjectIndex::CallSite& site, CompactJsonWriter& json)
{
    json.beginObject();
    // Zero is a real count here and is written; only negative counts are left out.
    if (site.typeArguments >= 0)
        json.member(QLatin1String("a"), site.typeArguments);
    if (site.arguments >= 0)
        json.member(QLatin1String("c"), site.arguments);
    if (!site.fromKey.isEmpty())
        json.member(QLatin1String("f"), site.fromKey);
    json.member(QLatin1String("l"), site.line);
    json.member(QLatin1String("n"), site.name);
    if (!site.qualifier.isEmpty())
        json.member(QLatin1String("q"), site.qualifier);
    if (!site.labels.isEmpty())
        json.member(QLatin1String("w"), site.labels);
    json.endObject();
}

} // namespace

void writeFactsJson(const ProjectIndex::FileFacts& facts, CompactJsonWriter& json)
{
    json.beginObject();
    // The defs, imports and sites arrays are written even when empty, unlike http and routes.
    json.key(QLatin1String("defs"));
    json.beginArray();
    for (const ProjectIndex::Definition& definition : facts.definitions)
        writeDefinition(definition, json);
    json.endArray();
    // Written as JSON true, not as the 1 that the definition flags use.
    if (facts.failed)
        json.member(QLatin1String("failed"), true);
    if (!facts.http.isEmpty())
        json.member(QLatin1String("http"), facts.http);
    json.key(QLatin1String("imports"));
    json.beginArray();
    for (const ProjectIndex::Import& import : facts.imports)
        writeImport(import, json);
    json.endArray();
    json.member(QLatin1String("language"), facts.language);
    json.member(QLatin1String("modified"), facts.modified);
    json.member(QLatin1String("path"), facts.path);
    if (!facts.routes.isEmpty())
        json.member(QLatin1String("routes"), facts.routes);
    json.key(QLatin1String("sites"));
    json.beginArray();
    for (const ProjectIndex::CallSite& site : facts.callSites)
        writeCallSite(site, json);
    json.endArray();
    json.member(QLatin1String("size"), facts.size);
    json.endObject();
}

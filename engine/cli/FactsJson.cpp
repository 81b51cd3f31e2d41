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
    if (definition.declaration) {
        json.key(QLatin1String("d"));
        json.value(1);
    }
    if (!definition.signature.isEmpty()) {
        json.key(QLatin1String("g"));
        json.value(definition.signature);
    }
    json.key(QLatin1String("k"));
    json.value(definition.kind);
    json.key(QLatin1String("l"));
    json.value(definition.line);
    json.key(QLatin1String("n"));
    json.value(definition.name);
    if (!definition.owner.isEmpty()) {
        json.key(QLatin1String("o"));
        json.value(definition.owner);
    }
    if (!definition.scope.isEmpty()) {
        json.key(QLatin1String("s"));
        json.value(definition.scope);
    }
    if (definition.typeParameters > 0) {
        json.key(QLatin1String("t"));
        json.value(definition.typeParameters);
    }
    if (definition.test) {
        json.key(QLatin1String("x"));
        json.value(1);
    }
    json.endObject();
}

void writeImport(const ProjectIndex::Import& import, CompactJsonWriter& json)
{
    json.beginObject();
    json.key(QLatin1String("b"));
    json.beginObject();
    QStringList locals = import.bindings.keys();
    std::sort(locals.begin(), locals.end());
    for (const QString& local : qAsConst(locals)) {
        json.key(local);
        json.value(import.bindings.value(local));
    }
    json.endObject();
    json.key(QLatin1String("p"));
    json.value(import.path);
    json.key(QLatin1String("t"));
    json.value(import.target);
    json.endObject();
}

void writeCallSite(const ProjectIndex::CallSite& site, CompactJsonWriter& json)
{
    json.beginObject();
    if (site.typeArguments >= 0) {
        json.key(QLatin1String("a"));
        json.value(site.typeArguments);
    }
    if (!site.fromKey.isEmpty()) {
        json.key(QLatin1String("f"));
        json.value(site.fromKey);
    }
    json.key(QLatin1String("l"));
    json.value(site.line);
    json.key(QLatin1String("n"));
    json.value(site.name);
    if (!site.qualifier.isEmpty()) {
        json.key(QLatin1String("q"));
        json.value(site.qualifier);
    }
    json.endObject();
}

} // namespace

void writeFactsJson(const ProjectIndex::FileFacts& facts, CompactJsonWriter& json)
{
    json.beginObject();
    json.key(QLatin1String("defs"));
    json.beginArray();
    for (const ProjectIndex::Definition& definition : facts.definitions)
        writeDefinition(definition, json);
    json.endArray();
    if (facts.failed) {
        json.key(QLatin1String("failed"));
        json.value(true);
    }
    if (!facts.http.isEmpty()) {
        json.key(QLatin1String("http"));
        json.value(facts.http);
    }
    json.key(QLatin1String("imports"));
    json.beginArray();
    for (const ProjectIndex::Import& import : facts.imports)
        writeImport(import, json);
    json.endArray();
    json.key(QLatin1String("language"));
    json.value(facts.language);
    json.key(QLatin1String("modified"));
    json.value(facts.modified);
    json.key(QLatin1String("path"));
    json.value(facts.path);
    if (!facts.routes.isEmpty()) {
        json.key(QLatin1String("routes"));
        json.value(facts.routes);
    }
    json.key(QLatin1String("sites"));
    json.beginArray();
    for (const ProjectIndex::CallSite& site : facts.callSites)
        writeCallSite(site, json);
    json.endArray();
    json.key(QLatin1String("size"));
    json.value(facts.size);
    json.endObject();
}

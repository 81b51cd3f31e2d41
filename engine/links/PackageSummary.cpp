/*
 * Turns the text of a JSON package manifest into a summary map with its main fields, scripts and
 * dependencies. Both dependency sections go into one list, where each entry carries the name of
 * its section so that the two stay distinguishable.
 */
#include "analysis/SymbolParser.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Appends one entry per package of a manifest section, in the object's key order.
void addPackageDependencies(const QJsonObject& manifest, const QString& section,
                            QVariantList& dependencies)
{
    // A section that is missing or not an object becomes an empty object and adds nothing.
    const QJsonObject packages = manifest.value(section).toObject();
    for (auto it = packages.constBegin(); it != packages.constEnd(); ++it) {
        QVariantMap entry;
        entry.insert(QStringLiteral("name"), it.key());
        entry.insert(QStringLiteral("version"), it.value().toString());
        entry.insert(QStringLiteral("section"), section);
        dependencies.append(entry);
    }
}

} // namespace

QVariantMap SymbolParser::extractPackageSummary(const QString& path, const QString& text)
{
    Q_UNUSED(path);
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    // Malformed JSON or a top-level array gives a map without keys, whereas an object lacking some
    // fields still gets every key, with empty values.
    if (!document.isObject())
        return QVariantMap();
    const QJsonObject manifest = document.object();

    QVariantMap summary;
    for (const char* key : {"name", "version", "main"})
        summary.insert(QLatin1String(key), manifest.value(QLatin1String(key)).toString());

    QVariantMap scripts;
    const QJsonObject scriptObject = manifest.value(QLatin1String("scripts")).toObject();
    for (auto it = scriptObject.constBegin(); it != scriptObject.constEnd(); ++it)
        scripts.insert(it.key(), it.value().toString());
    summary.insert(QStringLiteral("scripts"), scripts);

    QVariantList dependencies;
    // A package named in both sections gives two entries, and dependencyCount counts both.
    addPackageDependencies(manifest, QStringLiteral("dependencies"), dependencies);
    addPackageDependencies(manifest, QStringLiteral("devDependencies"), dependencies);
    summary.insert(QStringLiteral("dependencies"), dependencies);
    summary.insert(QStringLiteral("dependencyCount"), dependencies.size());
    return summary;
}

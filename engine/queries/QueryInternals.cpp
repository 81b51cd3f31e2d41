/*
 * Turns raw index and analysis data into what the queries print: shortened paths, signatures,
 * display names and the definitions a typed name stands for. The lookup yields positions, not
 * definitions, so they hold only for the snapshot they came from. Nothing is kept between calls.
 */
#include "queries/QueryInternals.h"

#include <QStringList>
#include <QVariantList>

namespace AgentQueries {
namespace detail {

// Takes a ready QDir so that a caller with many paths builds it once.
QString relative(const QDir& rootDir, const QString& root, const QString& path)
{
    if (root.isEmpty() || path.isEmpty())
        return path;
    const QString result = rootDir.relativeFilePath(path);
    // A leading "../" marks a path outside the root: with root /a/b, /a/c/x.cpp becomes
    // "../c/x.cpp" and is returned in full. The slash is part of the test, so a file inside the
    // root named "..x" still counts as inside.
    return result.startsWith(QLatin1String("../")) ? path : result;
}

QString relative(const QString& root, const QString& path)
{
    return relative(QDir(root), root, path);
}

QString signatureOf(const QVariantMap& symbol)
{
    // Tests for the key, not for an empty list: a symbol with an empty parameter list still gets
    // "()".
    if (!symbol.contains(QStringLiteral("parameters")))
        return QString();
    QStringList parameters;
    for (const QVariant& entry : symbol.value(QStringLiteral("parameters")).toList()) {
        const QVariantMap parameter = entry.toMap();
        QString text = parameter.value(QStringLiteral("text")).toString();
        if (text.isEmpty()) {
            const QString name = parameter.value(QStringLiteral("name")).toString();
            const QString type = parameter.value(QStringLiteral("type")).toString();
            if (type.isEmpty())
                text = name;
            else if (name.isEmpty())
                text = type;
            else
                text = name + QStringLiteral(": ") + type;
        }
        if (parameter.contains(QStringLiteral("default")))
            text += QStringLiteral(" = ") + parameter.value(QStringLiteral("default")).toString();
        parameters << text;
    }
    QString signature = QLatin1Char('(') + parameters.join(QStringLiteral(", ")) + QLatin1Char(')');
    // Inferred returns that name a line are notes, not types.
    for (const QVariant& entry : symbol.value(QStringLiteral("returns")).toList()) {
        const QString text = entry.toMap().value(QStringLiteral("text")).toString();
        if (!text.isEmpty() && !text.contains(QLatin1String("(line "))) {
            signature += QStringLiteral(" -> ") + text;
            break;
        }
    }
    return signature;
}

QString shownName(const ProjectIndex::Definition& definition)
{
    return definition.owner.isEmpty() ? definition.name
                                      : definition.owner + QLatin1Char('.') + definition.name;
}

DefinitionLookup lookupDefinitions(const ProjectIndex::Snapshot& snapshot, const QString& name)
{
    DefinitionLookup lookup;
    QString owner;
    // The whole name is tried first, so a key that itself contains dots is not split.
    if (snapshot.nameIndex.contains(name)) {
        lookup.lookupName = name;
    } else {
        // "A.B.run" splits into owner "A.B" and name "run". Without a dot, mid(0) keeps the whole
        // name and the empty owner turns the owner filter off.
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        owner = dot < 0 ? QString() : name.left(dot);
        lookup.lookupName = name.mid(dot + 1);
    }
    for (auto it = snapshot.nameIndex.constFind(lookup.lookupName);
         it != snapshot.nameIndex.cend() && it.key() == lookup.lookupName; ++it) {
        const int position = it.value();
        // relationsOf indexes the definitions with these positions unchecked, so out-of-range ones
        // must be dropped here.
        if (position < 0 || position >= snapshot.definitions.size())
            continue;
        if (!owner.isEmpty() && snapshot.definitions.at(position).owner != owner)
            continue;
        lookup.positions.append(position);
    }
    return lookup;
}

} // namespace detail
} // namespace AgentQueries

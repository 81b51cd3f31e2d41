/*
 * Finds what Objective-C classes extend and records it on their symbols. The @interface lines of
 * the file's own text are read first; only classes they leave out send the search to imported
 * headers, which go through the same blanking and the same pattern. The results are then written
 * into the class symbols in place, and symbols of other kinds stay as they are.
 */
#include "parsers/ObjcClassBases.h"

#include "analysis/FileStatus.h"
#include "analysis/TextHelpers.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QVariantMap>

namespace {

// A header larger than this is not read for its interfaces.
constexpr qint64 kHeaderByteLimit = 1 << 20;

// The interfaces of an imported header, blanked; empty when it cannot be read.
QHash<QString, QStringList> headerBases(const QString& path)
{
    const FileStatus status = fileStatus(path);
    if (!status.regular || status.size > kHeaderByteLimit)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The read is capped as well, so a file that grows after the size check still yields at most
    // the limit.
    const QString text = QString::fromUtf8(file.read(kHeaderByteLimit));
    return objcInterfaceBases(blankCFamilyNoise(text));
}

} // namespace

QHash<QString, QStringList> objcInterfaceBases(const QString& blanked)
{
    // Type parameters (`@interface Box<T> : NSObject`) stand before the colon.
    static const QRegularExpression interface(
        QStringLiteral("^[ \\t]*@interface[ \\t]+([A-Za-z_]\\w*)[ \\t]*(?:<[^>\\n]*>[ \\t]*)?:"
                       "[ \\t]*([A-Za-z_]\\w*)[ \\t]*(?:<[^>\\n]*>[ \\t]*)?(?:<([^>\\n]*)>)?"),
        QRegularExpression::MultilineOption);
    QHash<QString, QStringList> bases;
    auto matches = interface.globalMatch(blanked);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // Several matching @interface lines for one class add to the same list.
        QStringList& list = bases[match.captured(1)];
        QStringList named{match.captured(2)};
        // An empty capture still splits into one empty string, which the isEmpty test below drops.
        for (const QString& protocol : match.captured(3).split(QLatin1Char(',')))
            named.append(protocol.trimmed());
        for (const QString& name : qAsConst(named)) {
            // A class is never listed as its own base, and a repeated name keeps its first place.
            if (!name.isEmpty() && name != match.captured(1) && !list.contains(name))
                list.append(name);
        }
    }
    return bases;
}

void addObjcClassBases(QVariantList& symbols, const QString& path, const QString& blanked,
                       const QVariantList& dependencies)
{
    const QHash<QString, QStringList> own = objcInterfaceBases(blanked);
    // The classes whose bases the file does not name, to be looked for in the
    // headers named like them or like the file.
    QSet<QString> wanted;
    for (const QVariant& entry : qAsConst(symbols)) {
        const QVariantMap symbol = entry.toMap();
        const QString name = symbol.value(QStringLiteral("name")).toString();
        if (symbol.value(QStringLiteral("kind")).toString() == QLatin1String("class")
            && !own.contains(name))
            wanted.insert(name);
    }
    QHash<QString, QStringList> imported;
    if (!wanted.isEmpty()) {
        const QString stem = QFileInfo(path).completeBaseName();
        for (const QVariant& dependency : dependencies) {
            const QString header = dependency.toMap().value(QStringLiteral("path")).toString();
            const QString headerStem = QFileInfo(header).completeBaseName();
            // For Foo.m with an unresolved class Bar, Foo.h and Bar.h are opened but Baz.h is not.
            if (header.isEmpty() || (headerStem != stem && !wanted.contains(headerStem)))
                continue;
            const QHash<QString, QStringList> found = headerBases(header);
            for (auto it = found.constBegin(); it != found.constEnd(); ++it) {
                // The first header in dependency order that names a class wins; later ones do not
                // add to it.
                if (wanted.contains(it.key()) && !imported.contains(it.key()))
                    imported.insert(it.key(), it.value());
            }
        }
    }
    for (QVariant& entry : symbols) {
        QVariantMap symbol = entry.toMap();
        if (symbol.value(QStringLiteral("kind")).toString() != QLatin1String("class"))
            continue;
        const QString name = symbol.value(QStringLiteral("name")).toString();
        // The file's own entry replaces the header's rather than merging with it. A class found in
        // neither gets an empty list and so no "bases" key.
        const QStringList bases = own.contains(name) ? own.value(name) : imported.value(name);
        if (bases.isEmpty())
            continue;
        // Let go of the entry's record, so that it is changed in place.
        entry = QVariant();
        symbol.insert(QStringLiteral("bases"), bases);
        // The entry is null until this line, so leaving the loop body before it would lose the
        // symbol.
        entry = symbol;
    }
}

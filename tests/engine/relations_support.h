#pragma once

// Small helpers shared by the relation tests.

#include "support/EngineRunner.h"

#include <QFile>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

inline QByteArray readRelationsFixture(const QString& name)
{
    QFile file(fixturePath(QStringLiteral("relations/") + name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The first symbol of that name, members searched depth first.
inline QVariantMap findSymbolNamed(const QVariantList& symbols, const QString& name)
{
    for (const QVariant& v : symbols) {
        const QVariantMap s = v.toMap();
        if (s.value(QStringLiteral("name")).toString() == name)
            return s;
        const QVariantMap inner =
            findSymbolNamed(s.value(QStringLiteral("members")).toList(), name);
        if (!inner.isEmpty())
            return inner;
    }
    return {};
}

#pragma once

// Readable gtest output for the Qt values that signature and call-site tests
// compare, and the small symbol builders they share.

#include "support/EngineRunner.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QVariantMap& map, std::ostream* os)
{
    *os << QJsonDocument::fromVariant(map).toJson(QJsonDocument::Compact).toStdString();
}

inline QVariantMap testSymbol(const QString& kind, const QString& name, int line,
                              const QString& snippet = QString(),
                              const QVariantList& members = QVariantList())
{
    return QVariantMap{
        {"kind", kind}, {"name", name}, {"line", line}, {"snippet", snippet}, {"members", members}};
}

inline QByteArray readFixture(const QString& relative)
{
    QFile file(fixturePath(relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

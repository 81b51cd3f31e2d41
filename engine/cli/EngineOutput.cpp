#include "cli/EngineOutput.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

void print(const QVariantMap& map)
{
    QByteArray bytes =
        QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact);
    bytes.append('\n');
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

// Adds syntax-tree signatures and call sites to an extracted result, parsing
// `source` (the bytes the extractor parsed) again for each.
QVariantMap enrichAstResult(const QString& language, QVariantMap result, const QByteArray& source);

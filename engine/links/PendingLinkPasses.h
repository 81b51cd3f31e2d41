#pragma once

// Stand-ins for the Java post-passes of the file dispatch until their
// real implementations land; remove this file then.

#include <QString>
#include <QVariantMap>

void enrichJavaRoutes(QVariantMap& analysis, const QString& path, const QString& text);
void resolveJavaImports(QVariantMap& analysis, const QString& path, const QString& text);

#pragma once

// Stand-in for the PHP post-pass of the file dispatch until its
// real implementation lands; remove this file then.

#include <QString>
#include <QVariantMap>

void enrichPhpAnalysis(QVariantMap& analysis, const QString& path, const QString& text);

#pragma once

#include <QString>
#include <QVariantMap>

// Completes a PHP file's analysis from its text and the file system: settings
// of a configuration file, use and include dependencies, routes and related
// files. The entries it adds carry no provenance; the caller stamps them.
void enrichPhpAnalysis(QVariantMap& analysis, const QString& path, const QString& text);

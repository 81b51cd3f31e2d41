#pragma once

// Stand-in for the script web-link post-pass until its real implementation
// lands; remove this declaration then.

#include <QString>
#include <QVariantMap>

void enrichScriptWithWebLinks(QVariantMap& analysis, const QString& path, const QString& text);

#pragma once

#include <QString>
#include <QVariantMap>

// A quick link from an analysed file to a place in another file (a page that
// loads it, an element, a style rule): the place's source context plus the
// link keys. `detail` is left out when empty; confidence follows `exists`.
QVariantMap makeWebLinkItem(const QString& type, const QString& label, const QString& targetPath,
                            const QString& language, int line, const QString& snippet,
                            const QString& detail, bool exists);

#pragma once

#include <QString>
#include <QVariantMap>

// Ties an analysed script to the pages that load it: consumer links from the
// page model, links from the DOM ids and classes it names to the elements and
// rules they reach (or back to itself when missing), custom elements to their
// uses, and inline handlers as callers of its functions.
void enrichScriptWithWebLinks(QVariantMap& analysis, const QString& path, const QString& text);

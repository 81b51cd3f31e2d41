#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

// Adds syntax-tree signatures and call sites to an extracted result, parsing
// `source` (the bytes the extractor parsed) again for each.
QVariantMap enrichAstResult(const QString& language, QVariantMap result, const QByteArray& source);

// The same, parsing `parsed` and cutting every text from `source`: bytes of
// the same length that differ from it only inside names.
QVariantMap enrichAstResult(const QString& language, QVariantMap result, const QByteArray& source,
                            const QByteArray& parsed);

// The languages whose callables the post step gives parameters and returns.
// A syntax-tree language left out gets none from the tree: its extractor has
// to write them.
bool isAstSignatureLanguage(const QString& language);

// The languages whose calls the post step records as call sites: the
// signature languages and Python, Go and C/C++. A language left out has no
// call sites, and so no cross-file edges in the index.
bool isAstCallSiteLanguage(const QString& language);

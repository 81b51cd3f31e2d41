#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

// Parameters and returns read from a callable symbol's snippet, for symbols
// that no syntax tree or parser described (they have no "signatureSource").

// The same symbols in the same order; members are handled before their owner.
QVariantList enrichSymbolSignatures(QVariantList symbols, const QString& language);

// One symbol, changed only when it is callable and has no "signatureSource".
QVariantMap enrichCallableSignature(QVariantMap symbol, const QString& language);

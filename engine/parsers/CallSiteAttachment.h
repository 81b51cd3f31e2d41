#pragma once

#include <QHash>
#include <QString>
#include <QVariantList>

// Symbol key -> the call sites found in that symbol's body, as the line
// parsers collect them while they scan.
using CallSiteTable = QHash<QString, QVariantList>;

// The tree with `callSites` written on every symbol, at any depth, whose key
// has a non-empty list in the table; every symbol leaves with a `members`
// list. Nothing is added, removed or reordered. A tree handed over whole
// (std::move) is changed in place.
QVariantList attachCallSites(QVariantList symbols, const CallSiteTable& sites);

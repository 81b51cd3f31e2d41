#pragma once

#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

#include "relations/Relations.h"

// The frame shared by the self-contained relation passes over a finished
// symbol tree: index it, keep every relation already on it, link each caller
// to the names it is found calling, and rebuild the tree.

// Function, method, constructor, initializer, deinitializer, hook, component.
bool isRelationCallerKind(const QString& kind);

// The names a caller symbol calls; the pass's indexes are filled.
using CalleeNamesOf =
    std::function<QSet<QString>(const QVariantMap& symbol, const RelationLinkPass& pass)>;

// An empty list comes back unchanged.
QVariantList applyNamedCallPass(const QVariantList& symbols, const CalleeNamesOf& calleeNames);

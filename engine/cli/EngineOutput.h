#pragma once

#include <QVariantMap>

// Writes one compact JSON object (keys sorted at every level) and a line feed
// to standard output, then flushes.
void print(const QVariantMap& map);

#pragma once

#include <QVariantMap>

namespace ProjectIndex {
struct FileFacts;
}

// Writes one compact JSON object (keys sorted at every level) and a line feed
// to standard output, then flushes.
void print(const QVariantMap& map);

// The same for the map form of one file's facts.
void printFacts(const ProjectIndex::FileFacts& facts);

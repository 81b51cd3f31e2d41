#pragma once

#include "cli/CompactJson.h"

namespace ProjectIndex {
struct FileFacts;
}

// The compact JSON text of ProjectIndex::factsToVariant(facts), written
// straight from the facts: a helper prints one such line per file, and the
// map form cost about as much to build as the text to write.
void writeFactsJson(const ProjectIndex::FileFacts& facts, CompactJsonWriter& json);

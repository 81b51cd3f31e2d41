#pragma once

namespace ProjectIndex {
struct Snapshot;
}

// Writes what the project index holds, as one compact JSON object and a line
// feed on standard output: under "files" every indexed file (by path) with its language, its definitions
// (each with its callers from other files, and how many of those were linked
// by name alone), its routes (router mounts left out; each with the paths it
// is reached at and the client calls that reach it) and its HTTP client
// calls (each with the routes it reaches). Summaries read it instead of
// analysing the project again.
void printIndexContents(const ProjectIndex::Snapshot& snapshot);

#pragma once

#include <QChar>
#include <QString>

#include <vector>

// The selector of the Objective-C message send between the "[" at `open` and
// its matching "]" at `close` ("setX:y:" for [obj setX:1 y:2], "foo" for
// [obj foo]), or an empty string when the brackets hold no message send.
QString objcMessageSelector(const QString& text, int open, int close);

// The pairs of one kind of bracket in a text, found in one pass with a stack:
// the pairs a count from each opener would find. `match` holds, for each
// opener, the offset of its closer (-1 when it has none); `depth` the number
// of matched pairs around it, so an opener that never closes nests nothing.
struct NestingPairs {
    std::vector<int> match;
    std::vector<int> depth;
};
NestingPairs matchNestingPairs(const QString& text, QChar open, QChar close);

// Reading a send costs its whole span, so nested sends cost the square of the
// nesting; real code never nests sends deeper than this, hostile input can.
constexpr int kDeepestReadObjcSend = 64;

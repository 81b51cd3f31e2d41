#pragma once

#include "index/ProjectIndex.h"

#include <QString>

// How many arguments a callable takes, read from its parameter text, and
// whether a call's arguments can be what it takes.

namespace ProjectIndex {
namespace detail {

struct ArgumentRange {
    int min = 0;
    int max = -1; // -1: no upper limit
    bool fitsAny() const { return min == 0 && max < 0; }
    bool fits(int count) const { return count >= min && (max < 0 || count <= max); }
};

// The range a callable of `language` whose parameters read `signature`
// ("(a: int, b: int = 2)") accepts: defaults may be left out, a variadic
// takes any number more. Fits any count where the text does not tell or the
// language checks no counts. `path` tells a C file (whose "()" leaves the
// parameters open) from a C++ one; `owner` a member from a free function.
ArgumentRange argumentRangeOf(const QString& language, const QString& path, const QString& owner,
                              const QString& signature);

// Whether a Python callable's decorators (as the symbol's detail lists them,
// "@name(...)") may change what it takes.
bool decoratorsMayChangeArguments(const QString& detail);

// Whether `site`, made in a file of `callingLanguage`, can call `candidate`
// by the number of its arguments and, in Swift, by their labels. With
// `receiverMayLead` (a method called through its type's name), the first
// argument may be the receiver.
bool argumentsFit(const Definition& candidate, const CallSite& site, const QString& callingLanguage,
                  bool receiverMayLead);

} // namespace detail
} // namespace ProjectIndex

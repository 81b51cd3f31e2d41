#pragma once

#include <QString>

namespace ProjectIndex {
namespace detail {

// Removes the temporary files that engines which died while writing the cache
// at `cachePath` left beside it: files named "<cache>.<pid>.<hex>.tmp" whose
// process is gone. A file whose process still runs (another build writing
// now) is left alone.
void removeStaleTemporaries(const QString& cachePath);

} // namespace detail
} // namespace ProjectIndex

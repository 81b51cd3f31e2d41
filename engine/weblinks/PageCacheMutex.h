#pragma once

#include <QMutex>

namespace WebLinks {

// The one mutex of the page and script caches. Held only to look an entry up
// and to store one: never while a file is read or parsed.
QMutex& cacheMutex();

} // namespace WebLinks

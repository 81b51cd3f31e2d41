#pragma once

#include <QString>

// The selector of the Objective-C message send between the "[" at `open` and
// its matching "]" at `close` ("setX:y:" for [obj setX:1 y:2], "foo" for
// [obj foo]), or an empty string when the brackets hold no message send.
QString objcMessageSelector(const QString& text, int open, int close);

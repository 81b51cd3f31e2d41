#pragma once

#include <QString>

namespace WebLinks {

// Deeper than any real page; beyond it a page gets no syntax tree.
constexpr int kMaxHtmlNesting = 400;

// Whether the open elements of an HTML text ever stand more than `limit`
// deep, counted the way the HTML grammar keeps them: void and self-closed
// tags open nothing, an end tag closes up to its element, a start tag first
// closes the elements that cannot hold it (a new <li> closes the open <li>),
// script and style text holds no tags, and a start tag broken off by another
// "<" stays open. One pass over the text.
bool htmlNestingExceeds(const QString& text, int limit);

} // namespace WebLinks

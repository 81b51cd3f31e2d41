#pragma once

// Symbol trees from extractors are shallow; anything nested deeper than this
// is left as it is rather than risk the stack.
constexpr int kMaxSymbolDepth = 256;

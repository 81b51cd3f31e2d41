#pragma once

#include <QString>

// Symbol trees from extractors are shallow; anything nested deeper than this
// is left as it is rather than risk the stack.
constexpr int kMaxSymbolDepth = 256;

// Kinds whose symbols carry a signature of their own.
inline bool isSignatureCallableKind(const QString& kind)
{
    return kind == QLatin1String("function") || kind == QLatin1String("method")
           || kind == QLatin1String("constructor") || kind == QLatin1String("hook");
}

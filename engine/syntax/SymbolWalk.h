#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <utility>

// Symbol trees from extractors are shallow; anything nested deeper than this
// is left as it is rather than risk the stack.
constexpr int kMaxSymbolDepth = 256;

// A copy of a symbol tree in which every symbol has first had its "members"
// rewritten the same way (written back even when empty) and then been passed
// through `rewrite` (QVariantMap -> QVariantMap).
template <typename Rewrite>
QVariantList rewriteSymbolTree(const QVariantList& symbols, const Rewrite& rewrite, int depth = 0)
{
    QVariantList out;
    out.reserve(symbols.size());
    for (const QVariant& value : symbols) {
        QVariantMap symbol = value.toMap();
        if (depth < kMaxSymbolDepth) {
            symbol.insert(QStringLiteral("members"),
                          rewriteSymbolTree(symbol.value(QStringLiteral("members")).toList(), rewrite,
                                            depth + 1));
        }
        out.append(rewrite(std::move(symbol)));
    }
    return out;
}

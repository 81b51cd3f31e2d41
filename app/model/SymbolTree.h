#pragma once

#include "model/SymbolRecords.h"

#include <utility>
#include <vector>

namespace corvalt::app {

// Walks symbols depth first in document order, each symbol before its members,
// with an explicit stack; stops at the first symbol for which matches() is true
// and returns it, or nothing.
template <class Matches>
const SymbolItem* findSymbol(const QVector<SymbolItem>& symbols, Matches&& matches)
{
    std::vector<std::pair<const QVector<SymbolItem>*, int>> stack{{&symbols, 0}};
    while (!stack.empty()) {
        auto& [list, position] = stack.back();
        if (position >= list->size()) {
            stack.pop_back();
            continue;
        }
        const SymbolItem& symbol = list->at(position++);
        if (matches(symbol)) {
            return &symbol;
        }
        if (!symbol.members.isEmpty()) {
            stack.push_back({&symbol.members, 0});
        }
    }
    return nullptr;
}

// Visits every symbol depth first in document order, each before its members,
// with an explicit stack; visit() may change the symbol but not its members list.
template <class Visit>
void forEachSymbol(QVector<SymbolItem>& symbols, Visit&& visit)
{
    std::vector<std::pair<QVector<SymbolItem>*, int>> stack{{&symbols, 0}};
    while (!stack.empty()) {
        auto& [list, position] = stack.back();
        if (position >= list->size()) {
            stack.pop_back();
            continue;
        }
        SymbolItem& symbol = (*list)[position++];
        visit(symbol);
        if (!symbol.members.isEmpty()) {
            stack.push_back({&symbol.members, 0});
        }
    }
}

// The symbol of that kind and name whose line lies nearest `line`, the first in
// document order among equally near ones: a declaration found again after lines
// were added or removed above it.
inline const SymbolItem* nearestSymbol(const QVector<SymbolItem>& symbols, const QString& kind,
                                       const QString& name, qint64 line)
{
    const SymbolItem* nearest = nullptr;
    findSymbol(symbols, [&](const SymbolItem& symbol) {
        if (symbol.name == name && symbol.kind == kind
            && (nearest == nullptr || qAbs(symbol.line - line) < qAbs(nearest->line - line))) {
            nearest = &symbol;
        }
        return false;
    });
    return nearest;
}

} // namespace corvalt::app

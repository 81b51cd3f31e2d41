#include "analysis/SymbolTreeWalk.h"

#include <QString>

#include <vector>

namespace {

const QString kMembers = QStringLiteral("members");

} // namespace

void forEachSymbolPreOrder(const QVariantList& symbols,
                           const std::function<void(const QVariantMap& symbol)>& visit)
{
    struct Frame {
        QVariantList list;
        int next = 0;
    };
    std::vector<Frame> stack;
    stack.push_back({symbols, 0});
    while (!stack.empty()) {
        if (stack.back().next >= stack.back().list.size()) {
            stack.pop_back();
            continue;
        }
        const QVariantMap symbol = stack.back().list.at(stack.back().next++).toMap();
        visit(symbol);
        const QVariantList members = symbol.value(kMembers).toList();
        if (!members.isEmpty())
            stack.push_back({members, 0});
    }
}

namespace {

// The rebuild of rebuildSymbolTree and filterSymbolTree: `update` (never null
// here) returns whether the symbol stays in its list.
QVariantList rebuildTree(const QVariantList& symbols,
                         const std::function<bool(QVariantMap& symbol, int depth)>& update,
                         const std::function<bool(int depth)>& enterMembers)
{
    struct Frame {
        QVariantList source;
        int next = 0;
        QVariantList out;
        QVariantMap owner; // the symbol whose members this frame rebuilds
        int depth = 0;     // depth of the symbols in `source`
    };
    std::vector<Frame> stack;
    stack.push_back({symbols, 0, {}, {}, 0});
    while (true) {
        Frame& top = stack.back();
        if (top.next < top.source.size()) {
            QVariantMap symbol = top.source.at(top.next++).toMap();
            const int depth = top.depth;
            if (!enterMembers || enterMembers(depth)) {
                QVariantList members = symbol.value(kMembers).toList();
                stack.push_back({members, 0, {}, symbol, depth + 1});
            } else if (update(symbol, depth)) {
                top.out.append(symbol);
            }
            continue;
        }
        if (stack.size() == 1)
            return top.out;
        QVariantMap owner = top.owner;
        owner.insert(kMembers, top.out);
        const int ownerDepth = top.depth - 1;
        stack.pop_back();
        if (update(owner, ownerDepth))
            stack.back().out.append(owner);
    }
}

} // namespace

QVariantList rebuildSymbolTree(const QVariantList& symbols,
                               const std::function<void(QVariantMap& symbol, int depth)>& update,
                               const std::function<bool(int depth)>& enterMembers)
{
    return rebuildTree(
        symbols,
        [&update](QVariantMap& symbol, int depth) {
            if (update)
                update(symbol, depth);
            return true;
        },
        enterMembers);
}

QVariantList filterSymbolTree(const QVariantList& symbols,
                              const std::function<bool(QVariantMap& symbol, int depth)>& update)
{
    return rebuildTree(symbols, update, nullptr);
}

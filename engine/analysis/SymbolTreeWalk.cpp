#include "analysis/SymbolTreeWalk.h"

#include <QString>

#include <vector>

namespace {

const QString kMembers = QStringLiteral("members");

struct SymbolInPlace {
    QVariantMap* symbol;
    QVariantList* members;
};

// Makes the entry a map and its members a list where they are not, and
// points at both. Members are written even when absent, as an empty list,
// like a rebuild of the tree writes them.
SymbolInPlace normaliseInPlace(QVariant& item)
{
    if (item.userType() != QMetaType::QVariantMap)
        item = item.toMap();
    auto* symbol = static_cast<QVariantMap*>(item.data());
    QVariant& members = (*symbol)[kMembers];
    if (members.userType() != QMetaType::QVariantList)
        members = members.toList();
    return {symbol, static_cast<QVariantList*>(members.data())};
}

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

void updateSymbolTree(QVariantList& symbols,
                      const std::function<void(QVariantMap& symbol, int depth)>& update,
                      const std::function<bool(int depth)>& enterMembers)
{
    // Each frame is a members list being walked and the symbol that owns it
    // (none for the top level). The references stay valid: a list is not
    // resized while a frame walks it, and an owner is changed only once its
    // members are done.
    struct Frame {
        QVariantList* list;
        int next;
        QVariantMap* owner;
    };
    std::vector<Frame> stack;
    stack.push_back({&symbols, 0, nullptr});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next < top.list->size()) {
            QVariant& item = (*top.list)[top.next++];
            const int depth = int(stack.size()) - 1;
            if (enterMembers && !enterMembers(depth)) {
                // Members not entered are left as they are.
                if (item.userType() != QMetaType::QVariantMap)
                    item = item.toMap();
                if (update)
                    update(*static_cast<QVariantMap*>(item.data()), depth);
                continue;
            }
            const SymbolInPlace entry = normaliseInPlace(item);
            stack.push_back({entry.members, 0, entry.symbol});
            continue;
        }
        QVariantMap* owner = top.owner;
        const int depth = int(stack.size()) - 2;
        stack.pop_back();
        if (owner && update)
            update(*owner, depth);
    }
}

int countSymbolTree(const QVariantList& symbols)
{
    int count = 0;
    forEachHeldSymbolPreOrder(symbols, [&count](const QVariantMap&) { ++count; });
    return count;
}

std::vector<QVariantMap*> symbolsInPlace(QVariantList& symbols)
{
    std::vector<QVariantMap*> out;
    // Counted as the walk below finds them: the list is sized once.
    out.reserve(size_t(countSymbolTree(symbols)));
    // Each frame is a members list being walked.
    struct Frame {
        QVariantList* list;
        int next;
    };
    std::vector<Frame> stack;
    stack.push_back({&symbols, 0});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next >= top.list->size()) {
            stack.pop_back();
            continue;
        }
        const SymbolInPlace entry = normaliseInPlace((*top.list)[top.next++]);
        out.push_back(entry.symbol);
        stack.push_back({entry.members, 0});
    }
    return out;
}

namespace {

// The rebuild of rebuildSymbolTree and filterSymbolTree: `update` (never null
// here) returns whether the symbol stays in its list. A list in which no
// symbol was changed or dropped is handed back as it was, still shared, so a
// pass that touches a few symbols of a large tree copies only those and the
// symbols above them.
QVariantList rebuildTree(const QVariantList& symbols,
                         const std::function<bool(QVariantMap& symbol, int depth)>& update,
                         const std::function<bool(int depth)>& enterMembers)
{
    struct Frame {
        QVariantList source;
        int next = 0;
        QVariantList out;
        bool changed = false; // a symbol of `source` was changed or dropped
        QVariantMap owner;    // the symbol whose members this frame rebuilds
        QVariantMap original; // the owner as its list holds it
        bool ownerIsMap = true;
        bool ownerHasList = false; // the owner's `members` already holds a list
        int depth = 0;             // depth of the symbols in `source`
    };
    // Whether `symbol`, updated from `original`, is still the entry it was.
    auto unchanged = [](const QVariantMap& symbol, const QVariantMap& original, bool wasMap,
                        bool kept) { return kept && wasMap && symbol.isSharedWith(original); };

    std::vector<Frame> stack;
    stack.push_back(Frame{symbols, 0, {}, false, {}, {}, true, false, 0});
    while (true) {
        Frame& top = stack.back();
        if (top.next < top.source.size()) {
            const QVariant& item = top.source.at(top.next++);
            const bool isMap = item.userType() == QMetaType::QVariantMap;
            QVariantMap symbol = item.toMap();
            const int depth = top.depth;
            if (!enterMembers || enterMembers(depth)) {
                const auto members = symbol.constFind(kMembers);
                const bool hasList =
                    members != symbol.constEnd() && members->userType() == QMetaType::QVariantList;
                QVariantList list = symbol.value(kMembers).toList();
                const QVariantMap original = symbol;
                stack.push_back(Frame{
                    std::move(list), 0, {}, false, symbol, original, isMap, hasList, depth + 1});
                continue;
            }
            const QVariantMap original = symbol;
            const bool kept = update(symbol, depth);
            if (!unchanged(symbol, original, isMap, kept))
                top.changed = true;
            if (kept)
                top.out.append(symbol);
            continue;
        }
        if (stack.size() == 1)
            return top.changed ? top.out : top.source;
        QVariantMap owner = std::move(top.owner);
        const QVariantMap original = std::move(top.original);
        const bool ownerIsMap = top.ownerIsMap;
        if (top.changed || !top.ownerHasList)
            owner.insert(kMembers, top.changed ? top.out : top.source);
        const int ownerDepth = top.depth - 1;
        stack.pop_back();
        const bool kept = update(owner, ownerDepth);
        Frame& parent = stack.back();
        if (!unchanged(owner, original, ownerIsMap, kept))
            parent.changed = true;
        if (kept)
            parent.out.append(owner);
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

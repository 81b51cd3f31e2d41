#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <deque>
#include <functional>
#include <vector>

// Walks over symbol trees (symbols nested through `members`) that use an
// explicit stack, so a pathologically deep tree cannot exhaust the call stack.

// Calls `visit` for every symbol in pre-order: a symbol, then its members.
void forEachSymbolPreOrder(const QVariantList& symbols,
                           const std::function<void(const QVariantMap& symbol)>& visit);

// forEachSymbolPreOrder for passes over a large tree that does not change
// while they walk it: the symbols and their members lists are read where the
// tree holds them, without copying a map or a list per symbol or calling
// through a std::function. An entry or members list held as another type is converted
// once and kept for the length of the walk, as the copying walk would read it.
template <typename Visit>
void forEachHeldSymbolPreOrder(const QVariantList& symbols, Visit visit)
{
    static const QString kMembers = QStringLiteral("members");
    struct Frame {
        const QVariantList* list;
        int next;
    };
    std::vector<Frame> stack{{&symbols, 0}};
    std::deque<QVariantMap> convertedSymbols;
    std::deque<QVariantList> convertedLists;
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next >= top.list->size()) {
            stack.pop_back();
            continue;
        }
        const QVariant& item = top.list->at(top.next++);
        const QVariantMap* symbol = nullptr;
        if (item.userType() == QMetaType::QVariantMap) {
            symbol = static_cast<const QVariantMap*>(item.constData());
        } else {
            convertedSymbols.push_back(item.toMap());
            symbol = &convertedSymbols.back();
        }
        visit(*symbol);
        const auto members = symbol->constFind(kMembers);
        if (members == symbol->constEnd())
            continue;
        const QVariantList* list = nullptr;
        if (members->userType() == QMetaType::QVariantList) {
            list = static_cast<const QVariantList*>(members->constData());
        } else {
            convertedLists.push_back(members->toList());
            list = &convertedLists.back();
        }
        // `top` is not read past this point: the push may move the frames.
        if (!list->isEmpty())
            stack.push_back({list, 0});
    }
}

// Total number of symbols, members at any depth included.
int countSymbolTree(const QVariantList& symbols);

// Rebuilds the tree. A symbol at `depth` (0 for the top level) whose members
// are entered (`enterMembers(depth)`, always when null) first has `members`
// replaced by its rebuilt members (an empty list when it had none); then
// `update(symbol, depth)` may change it. Symbols whose members are not entered
// keep them as they are.
QVariantList rebuildSymbolTree(const QVariantList& symbols,
                               const std::function<void(QVariantMap& symbol, int depth)>& update,
                               const std::function<bool(int depth)>& enterMembers = nullptr);

// rebuildSymbolTree done on `symbols` itself: a symbol that no other list
// shares is changed where it is instead of being copied, so passes over a
// large tree that its caller hands over whole allocate nothing per symbol.
// The result is the same.
void updateSymbolTree(QVariantList& symbols,
                      const std::function<void(QVariantMap& symbol, int depth)>& update,
                      const std::function<bool(int depth)>& enterMembers = nullptr);

// Every symbol of the tree in pre-order (a symbol, then its members), each
// made a map with a `members` list (an empty one when absent) as
// updateSymbolTree leaves it, and held by the tree alone. The pointers stay
// valid while keys are written through them, as long as no list of the tree
// is resized and no other holder takes a copy of a symbol: a pass that
// changes many symbols walks the tree once and then writes in any order.
std::vector<QVariantMap*> symbolsInPlace(QVariantList& symbols);

// As rebuildSymbolTree with every level entered, except that `update` also
// says whether the symbol stays: a symbol it returns false for leaves its
// list, members and all. Members are rebuilt before their owner is decided.
QVariantList filterSymbolTree(const QVariantList& symbols,
                              const std::function<bool(QVariantMap& symbol, int depth)>& update);

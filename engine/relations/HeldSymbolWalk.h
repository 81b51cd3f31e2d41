#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <deque>
#include <vector>

// forEachSymbolPreOrder for the passes that read every symbol of a large
// tree: the symbols and their members lists are read where the tree holds
// them, without copying a map or a list per symbol or calling through a
// std::function. An entry or members list held as another type is converted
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

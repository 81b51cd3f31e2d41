#pragma once

#include <tree_sitter/api.h>

#include <cstddef>
#include <memory>

// What a function of node type names gives, remembered per grammar and node
// symbol: a walk over a large tree then reads each type's name once instead
// of looking it up in a set at every node. Each function and thread keeps
// its own answers; the node must not be null.
template <typename Value, Value (*Compute)(const char* type)>
Value memoizedNodeTypeValue(TSNode node)
{
    struct Slot {
        const TSLanguage* language = nullptr;
        TSSymbol symbol = 0;
        Value answer{};
    };
    // More slots than any grammar has symbols, aliases included, so that the
    // types of one walk never push each other out; made on a thread's first
    // use, as few threads ever walk a tree.
    constexpr std::size_t kSlots = 1024;
    thread_local std::unique_ptr<Slot[]> answers;
    if (!answers)
        answers.reset(new Slot[kSlots]);
    // The symbol names the node's type as ts_node_type does, aliases included.
    const TSLanguage* language = ts_node_language(node);
    const TSSymbol symbol = ts_node_symbol(node);
    Slot& slot = answers[symbol % kSlots];
    if (slot.language != language || slot.symbol != symbol)
        slot = Slot{language, symbol, Compute(ts_node_type(node))};
    return slot.answer;
}

// A yes/no test on node type names, remembered as above; a null node gives
// false.
template <bool (*Test)(const char* type)>
bool memoizedNodeTypeTest(TSNode node)
{
    return !ts_node_is_null(node) && memoizedNodeTypeValue<bool, Test>(node);
}

// ts_node_child_by_field_name with the field's id remembered per grammar and
// name; a null node gives itself.
TSNode childByFieldName(TSNode node, const char* field);

#include "syntax/NodeTypeMemo.h"

#include <QByteArray>

#include <cstring>
#include <functional>

TSNode childByFieldName(TSNode node, const char* field)
{
    if (ts_node_is_null(node))
        return node;
    // The grammar finds a field's id by comparing the name with each of its
    // field names in turn; the walks ask for the same few fields at every node.
    struct Slot {
        const TSLanguage* language = nullptr;
        const char* field = nullptr;
        QByteArray name; // the text `field` held when the id was found
        TSFieldId id = 0;
    };
    // A field's slot is searched among a few neighbours, so that two fields
    // a walk asks for in turn cannot keep pushing each other out.
    constexpr std::size_t kSlots = 64;
    constexpr std::size_t kProbes = 8;
    thread_local Slot answers[kSlots];
    const TSLanguage* language = ts_node_language(node);
    const std::size_t hash = std::hash<const void*>()(field) ^ std::hash<const void*>()(language);
    const std::size_t first = (hash >> 3) % kSlots;
    Slot* empty = nullptr;
    for (std::size_t probe = 0; probe < kProbes; ++probe) {
        Slot& candidate = answers[(first + probe) % kSlots];
        if (candidate.field == nullptr) {
            empty = &candidate;
            break;
        }
        if (candidate.language == language && candidate.field == field
            && qstrcmp(candidate.name, field) == 0)
            return ts_node_child_by_field_id(node, candidate.id);
    }
    // A new field takes an empty slot, or the first one when the
    // neighbourhood is full.
    Slot& slot = empty ? *empty : answers[first];
    const std::size_t length = std::strlen(field);
    slot.language = language;
    slot.field = field;
    slot.name = QByteArray(field, int(length));
    slot.id = ts_language_field_id_for_name(language, field, uint32_t(length));
    return ts_node_child_by_field_id(node, slot.id);
}

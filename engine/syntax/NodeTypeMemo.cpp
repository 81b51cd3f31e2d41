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
    thread_local Slot answers[64];
    const TSLanguage* language = ts_node_language(node);
    const std::size_t hash = std::hash<const void*>()(field) ^ std::hash<const void*>()(language);
    Slot& slot = answers[(hash >> 3) % 64];
    if (slot.language != language || slot.field != field || qstrcmp(slot.name, field) != 0) {
        const std::size_t length = std::strlen(field);
        slot.language = language;
        slot.field = field;
        slot.name = QByteArray(field, int(length));
        slot.id = ts_language_field_id_for_name(language, field, uint32_t(length));
    }
    return ts_node_child_by_field_id(node, slot.id);
}

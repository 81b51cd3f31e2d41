#pragma once

#include "syntax/CallArguments.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#include <tree_sitter/api.h>

// What one call node names for the call-site lists: the called name, the
// receiver or path it is called through and the type arguments it writes,
// read through the field ids of its grammar, found once per grammar.
namespace CallSiteReading {

struct CallSiteInfo {
    QString name;
    QString qualifier;
    // Type arguments written on the called name; -1 for none.
    int typeArguments = -1;
    CallSiteArguments arguments;
};

// Whether nodes of the type are calls the call-site lists take.
bool isCallSiteNode(const char* type);

// The field ids of one grammar that the walk asks for at calls, found once:
// a field's id is otherwise found again by its name at every call.
struct CallSiteGrammar {
    explicit CallSiteGrammar(const TSLanguage* grammar);

    // A table by symbol that a walk fills with what it reads of each type
    // (AstCallSites: the roles of its nodes); kUnreadRoles until read.
    static constexpr uint16_t kUnreadRoles = 0xFFFF;
    mutable std::vector<uint16_t> roles;

    const TSLanguage* language;
    TSFieldId function, arguments, typeArguments, name, property, object, attribute, field, operand,
        value, argument, expression, path, scope, condition, suffix, target, constructor, type,
        body;
    bool typeArgumentLists = false;
};

// The grammar's field ids, kept by each thread for every grammar it met.
const CallSiteGrammar& callSiteGrammarOf(const TSLanguage* language);

// The child in a field, by the field's id; null for a null node or no such field.
inline TSNode fieldChild(TSNode node, TSFieldId field)
{
    if (field == 0 || ts_node_is_null(node))
        return TSNode{};
    return ts_node_child_by_field_id(node, field);
}

// The kinds of call node, each read its own way.
enum CallKind : unsigned {
    kNoCall,
    kCalleeCall, // call_expression, call, invocation_expression
    kNewCall,
    kMethodInvocation,
    kObjectCreation,
    kFunctionCall,
    kMemberCall, // member_call_expression and its nullsafe form
    kScopedCall,
};

CallKind callKindOfType(const char* type);

// The kinds of callee a call names its function through.
enum CalleeKind : unsigned char {
    kOtherCallee,
    kMemberExpression,
    kAttribute,
    kSelectorExpression,
    kFieldExpression,
    kMemberAccessExpression,
    kScopedIdentifier, // and qualified_identifier
    kConditionalAccess,
    kNavigationExpression,
    kIdentifierCallee, // identifier and simple_identifier: a plain name
};

// The kind of a callee node; kOtherCallee for a null one.
CalleeKind calleeKind(TSNode callee);

class SegmentTables;

// The texts that call sites are named from, read from one source.
class CallSiteTexts {
public:
    explicit CallSiteTexts(const QByteArray& bytes);
    ~CallSiteTexts();
    CallSiteTexts(const CallSiteTexts&) = delete;
    CallSiteTexts& operator=(const CallSiteTexts&) = delete;

    // The receiver text of a call, simplified; empty when longer than the
    // qualifier limit.
    QString qualifier(TSNode node) const;

    // The receiver of a call written after ".", "->" or "?.": its text, or
    // "(expression)" when the text cannot be taken (too long), so that the
    // call never reads as a bare one. Empty only when there is no receiver.
    QString receiver(TSNode node) const;

    // The last segment of the node's text (after the last "::", "->", "?.",
    // "." or backslash, before any "<") when that is a plain name; empty
    // otherwise.
    QString plainLastSegment(TSNode node) const;

    // The field ids of the node's grammar.
    const CallSiteGrammar& grammar(TSNode node) const
    {
        // The nodes of one tree share its grammar.
        if (m_grammar && node.tree == m_tree)
            return *m_grammar;
        const TSLanguage* language = ts_node_language(node);
        if (!m_grammar || m_grammar->language != language)
            m_grammar = &callSiteGrammarOf(language);
        m_tree = node.tree;
        return *m_grammar;
    }

private:
    // Whether [start, end) is a plain name of ASCII bytes alone, the text of
    // most callees: it is then its own last segment.
    bool plainAsciiName(uint32_t start, uint32_t end) const;
    bool nodeRange(TSNode node, uint32_t& start, uint32_t& end) const;

    const QByteArray& m_bytes;
    mutable std::unique_ptr<SegmentTables> m_tables;
    mutable const CallSiteGrammar* m_grammar = nullptr;
    mutable const TSTree* m_tree = nullptr; // whose grammar m_grammar is
};

// The callee of a call node: its "function" field, else its first named child.
TSNode calleeOf(TSNode call, const CallSiteGrammar& grammar);

// The site a call node of `kind` makes (its arguments left unread); `callee`
// is read for the kinds that name their function through one (calleeOf).
CallSiteInfo callSiteFor(TSNode node, CallKind kind, TSNode callee, const CallSiteTexts& texts,
                         const QByteArray& bytes, const CallSiteGrammar& grammar);

} // namespace CallSiteReading

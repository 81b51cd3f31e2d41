#include "relations/ScriptScopes.h"

#include <cstring>

#include "relations/RelationLinkTable.h"
#include "syntax/AstFrame.h"
#include "syntax/AstNodes.h"

namespace {

bool is(TSNode node, const char* type)
{
    return std::strcmp(ts_node_type(node), type) == 0;
}

// Nodes whose direct children may declare names for the whole of them.
bool isBlockScope(TSNode node)
{
    return is(node, "program") || is(node, "statement_block") || is(node, "class_static_block");
}

// Nodes whose parameters are bound in their body.
bool isFunctionScope(TSNode node)
{
    static const char* const types[] = {
        "function_declaration", "generator_function_declaration",
        "function_expression",  "function",
        "generator_function",   "arrow_function",
        "method_definition",
    };
    for (const char* type : types) {
        if (is(node, type))
            return true;
    }
    return false;
}

// How many nodes of one pattern are read at most: a destructuring pattern
// of a generated file may be long, never worth more than this.
constexpr int kPatternNodeLimit = 4096;

} // namespace

ScriptScopeStack::ScriptScopeStack(RelationLinkTable& table, const SymbolKeyIndex& keyIndex,
                                   const QByteArray& text)
    : m_table(table), m_keyIndex(keyIndex), m_text(text)
{}

void ScriptScopeStack::enter(TSNode node)
{
    const bool block = isBlockScope(node);
    if (!block && !isFunctionScope(node)) {
        bindsConstruct(node);
        return;
    }
    m_frames.open();
    if (!block) {
        bindParameters(node);
        return;
    }
    forEachAstChild(node, true, [&](TSNode child) {
        if (is(child, "export_statement")) {
            const TSNode declaration = fieldOf(child, "declaration");
            if (!ts_node_is_null(declaration))
                bindDeclaration(declaration);
        } else if (is(child, "import_statement")) {
            bindImport(child);
        } else {
            bindDeclaration(child);
        }
    });
}

bool ScriptScopeStack::bindsConstruct(TSNode node)
{
    // for (const x of ...), for (let i = 0; ...), catch (x): the construct's
    // own names, bound to nothing of the file. for (x of ...) assigns an
    // outer name.
    if (is(node, "for_in_statement")) {
        if (ts_node_is_null(fieldOf(node, "kind")))
            return false;
        m_frames.open();
        bindParameterPattern(fieldOf(node, "left"));
        return true;
    }
    if (is(node, "catch_clause")) {
        m_frames.open();
        bindParameterPattern(fieldOf(node, "parameter"));
        return true;
    }
    if (is(node, "for_statement")) {
        const TSNode init = fieldOf(node, "initializer");
        if (!is(init, "lexical_declaration") && !is(init, "variable_declaration"))
            return false;
        m_frames.open();
        forEachAstChild(init, true, [&](TSNode declarator) {
            if (is(declarator, "variable_declarator"))
                bindParameterPattern(fieldOf(declarator, "name"));
        });
        return true;
    }
    return false;
}

bool ScriptScopeStack::lookUp(const QString& name, int* target) const
{
    const int* bound = m_frames.innermost(name);
    if (!bound)
        return false;
    if (target)
        *target = *bound;
    return true;
}

void ScriptScopeStack::bind(const QString& name, int target)
{
    m_frames.bind(name, target);
}

int ScriptScopeStack::symbolOn(const QString& name, int line)
{
    if (!m_symbolsRead) {
        m_symbolsRead = true;
        QHash<QPair<QString, int>, int> ranks;
        for (auto it = m_keyIndex.constBegin(); it != m_keyIndex.constEnd(); ++it) {
            const QVariantMap& symbol = it.value();
            const QPair<QString, int> place(symbol.value(QStringLiteral("name")).toString(),
                                            symbol.value(QStringLiteral("line")).toInt());
            const int rank = relationTargetRank(symbol);
            const auto known = ranks.constFind(place);
            // The better call target; of two alike, the smaller key, so that
            // every run picks the same.
            if (known != ranks.constEnd()
                && (known.value() < rank
                    || (known.value() == rank && m_keyByNameAndLine.value(place) < it.key())))
                continue;
            ranks.insert(place, rank);
            m_keyByNameAndLine.insert(place, it.key());
        }
    }
    return m_table.indexedSlotFor(m_keyByNameAndLine.value(qMakePair(name, line)));
}

void ScriptScopeStack::bindParameterPattern(TSNode pattern)
{
    // Explicit stack: patterns nest without limit in hostile input.
    std::vector<TSNode> pending{pattern};
    int read = 0;
    while (!pending.empty() && read++ < kPatternNodeLimit) {
        const TSNode node = pending.back();
        pending.pop_back();
        if (ts_node_is_null(node))
            continue;
        if (is(node, "identifier") || is(node, "shorthand_property_identifier_pattern")) {
            bind(textOf(node, m_text), -1);
        } else if (is(node, "pair_pattern")) {
            pending.push_back(fieldOf(node, "value"));
        } else if (is(node, "assignment_pattern") || is(node, "object_assignment_pattern")) {
            pending.push_back(fieldOf(node, "left"));
        } else if (is(node, "required_parameter") || is(node, "optional_parameter")) {
            pending.push_back(fieldOf(node, "pattern"));
        } else if (is(node, "object_pattern") || is(node, "array_pattern")
                   || is(node, "rest_pattern") || is(node, "formal_parameters")) {
            // In reverse, so that names bind in the order written.
            std::vector<TSNode> children;
            forEachAstChild(node, true, [&](TSNode child) { children.push_back(child); });
            pending.insert(pending.end(), children.rbegin(), children.rend());
        }
    }
}

void ScriptScopeStack::bindDeclaration(TSNode declaration)
{
    if (is(declaration, "function_declaration") || is(declaration, "generator_function_declaration")
        || is(declaration, "class_declaration")) {
        const QString name = textOf(fieldOf(declaration, "name"), m_text).trimmed();
        bind(name, symbolOn(name, lineOf(declaration)));
    } else if (is(declaration, "lexical_declaration") || is(declaration, "variable_declaration")) {
        forEachAstChild(declaration, true, [&](TSNode declarator) {
            if (is(declarator, "variable_declarator"))
                bindDeclarator(declarator);
        });
    }
}

void ScriptScopeStack::bindDeclarator(TSNode declarator)
{
    // A local made from another value (const { run } = helpers(), const f =
    // other.f) may well be a function of the file under another path: only
    // a local function, or one the file lists as a symbol, binds its name.
    const TSNode name = fieldOf(declarator, "name");
    if (ts_node_is_null(name) || !is(name, "identifier"))
        return;
    const QString text = textOf(name, m_text);
    const int symbol = symbolOn(text, lineOf(name));
    const TSNode value = fieldOf(declarator, "value");
    const bool function = !ts_node_is_null(value)
                          && (is(value, "arrow_function") || is(value, "function_expression")
                              || is(value, "function") || is(value, "generator_function"));
    if (symbol >= 0 || function)
        bind(text, symbol);
}

void ScriptScopeStack::bindImport(TSNode import)
{
    // Every name an import binds stands for another file's symbol.
    std::vector<TSNode> pending{import};
    int read = 0;
    while (!pending.empty() && read++ < kPatternNodeLimit) {
        const TSNode node = pending.back();
        pending.pop_back();
        if (is(node, "import_specifier")) {
            TSNode local = fieldOf(node, "alias");
            if (ts_node_is_null(local))
                local = fieldOf(node, "name");
            bind(textOf(local, m_text).trimmed(), -1);
        } else if (is(node, "identifier")) {
            bind(textOf(node, m_text).trimmed(), -1);
        } else if (is(node, "import_statement") || is(node, "import_clause")
                   || is(node, "named_imports") || is(node, "namespace_import")) {
            forEachAstChild(node, true, [&](TSNode child) { pending.push_back(child); });
        }
    }
}

void ScriptScopeStack::bindParameters(TSNode function)
{
    // An arrow function may take one bare parameter.
    bindParameterPattern(fieldOf(function, "parameter"));
    bindParameterPattern(fieldOf(function, "parameters"));
}

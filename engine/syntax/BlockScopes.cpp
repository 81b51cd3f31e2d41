#include "syntax/BlockScopes.h"

#include <cstring>

#include "syntax/AstFrame.h"
#include "syntax/AstNodes.h"
#include "syntax/NodeTypeMemo.h"

namespace {

bool is(TSNode node, const char* type)
{
    return !ts_node_is_null(node) && std::strcmp(ts_node_type(node), type) == 0;
}

// What a node is to the scopes, answered once per node type: the walk asks
// it of every named node of the tree.
enum class BlockScopeRole : unsigned char { None, Block, Function };

BlockScopeRole blockScopeRoleOfType(const char* type)
{
    // Blocks whose statements bind names for the whole of them.
    static const char* const blocks[] = {"block", "statement_list", "statements"};
    // Functions and closures whose parameters are bound in their body.
    static const char* const functions[] = {
        "function_declaration", "method_declaration", "func_literal",   "function_item",
        "closure_expression",   "init_declaration",   "lambda_literal",
    };
    for (const char* block : blocks) {
        if (std::strcmp(type, block) == 0)
            return BlockScopeRole::Block;
    }
    for (const char* function : functions) {
        if (std::strcmp(type, function) == 0)
            return BlockScopeRole::Function;
    }
    return BlockScopeRole::None;
}

// Whether a local value is a function: a function literal or closure, or a
// value declared with a function type.
bool isFunctionValue(TSNode value, TSNode type)
{
    return is(value, "func_literal") || is(value, "closure_expression")
           || is(value, "lambda_literal") || is(type, "function_type");
}

// The Swift type a declaration's annotation names, or null.
TSNode swiftAnnotatedType(TSNode declaration)
{
    TSNode annotation{};
    forEachAstChild(declaration, true, [&](TSNode child) {
        if (ts_node_is_null(annotation) && is(child, "type_annotation"))
            annotation = child;
    });
    return fieldOf(annotation, "name");
}

// The name a Swift pattern binds: let helper = ..., var helper: T.
TSNode swiftPatternName(TSNode pattern)
{
    const TSNode bound = fieldOf(pattern, "bound_identifier");
    if (!ts_node_is_null(bound))
        return bound;
    const TSNode first = firstNamedChild(pattern);
    return is(first, "simple_identifier") ? first : TSNode{};
}

} // namespace

BlockScopeLanguage blockScopeLanguageOf(const QString& language)
{
    if (language == QLatin1String("go"))
        return BlockScopeLanguage::Go;
    if (language == QLatin1String("rust"))
        return BlockScopeLanguage::Rust;
    if (language == QLatin1String("swift"))
        return BlockScopeLanguage::Swift;
    return BlockScopeLanguage::None;
}

void BlockScopeStack::enter(TSNode node)
{
    if (!active())
        return;
    const BlockScopeRole role = memoizedNodeTypeValue<BlockScopeRole, blockScopeRoleOfType>(node);
    if (role == BlockScopeRole::None)
        return;
    m_frames.open();
    if (role == BlockScopeRole::Block)
        bindBlock(node);
    else
        bindParameters(node);
}

const BlockBinding* BlockScopeStack::lookUp(const QString& name, uint32_t at) const
{
    return m_frames.innermostWhere(
        name, [at](const BlockBinding& binding) { return binding.visibleFrom <= at; });
}

void BlockScopeStack::bindName(TSNode name, uint32_t visibleFrom, int functionLine)
{
    if (ts_node_is_null(name))
        return;
    m_frames.bind(textOf(name, m_text).trimmed(), BlockBinding{visibleFrom, functionLine});
}

void BlockScopeStack::bindBlock(TSNode block)
{
    // Only the block's own statements: a nested block binds for itself.
    TSTreeCursor cursor = ts_tree_cursor_new(block);
    if (ts_tree_cursor_goto_first_child(&cursor)) {
        do {
            const TSNode child = ts_tree_cursor_current_node(&cursor);
            if (ts_node_is_named(child))
                bindStatement(child);
        } while (ts_tree_cursor_goto_next_sibling(&cursor));
    }
    ts_tree_cursor_delete(&cursor);
}

void BlockScopeStack::bindStatement(TSNode statement)
{
    const uint32_t after = ts_node_end_byte(statement);
    switch (m_language) {
    case BlockScopeLanguage::Go:
        if (is(statement, "short_var_declaration")) {
            // helper := func() {...}: names and values pair up in order.
            const QVector<TSNode> names = astChildren(fieldOf(statement, "left"), true);
            const QVector<TSNode> values = astChildren(fieldOf(statement, "right"), true);
            for (int k = 0; k < names.size() && k < values.size(); ++k) {
                if (is(names.at(k), "identifier") && isFunctionValue(values.at(k), TSNode{}))
                    bindName(names.at(k), after);
            }
        } else if (is(statement, "var_declaration") || is(statement, "var_spec_list")) {
            forEachAstChild(statement, true, [&](TSNode spec) {
                if (is(spec, "var_spec_list")) {
                    bindStatement(spec);
                    return;
                }
                if (!is(spec, "var_spec"))
                    return;
                // Only named ones: the commas between the names carry the
                // field too.
                QVector<TSNode> names;
                for (const TSNode name : fieldChildren(spec, "name")) {
                    if (ts_node_is_named(name))
                        names.append(name);
                }
                const QVector<TSNode> values = astChildren(fieldOf(spec, "value"), true);
                const TSNode type = fieldOf(spec, "type");
                for (int k = 0; k < names.size(); ++k) {
                    const TSNode value = k < values.size() ? values.at(k) : TSNode{};
                    if (isFunctionValue(value, type))
                        bindName(names.at(k), after);
                }
            });
        }
        break;
    case BlockScopeLanguage::Rust:
        if (is(statement, "let_declaration")) {
            const TSNode pattern = fieldOf(statement, "pattern");
            if (is(pattern, "identifier")
                && isFunctionValue(fieldOf(statement, "value"), fieldOf(statement, "type")))
                bindName(pattern, after);
        } else if (is(statement, "function_item")) {
            // An item is seen in the whole block that holds it.
            const TSNode block = ts_node_parent(statement);
            bindName(fieldOf(statement, "name"),
                     ts_node_is_null(block) ? 0 : ts_node_start_byte(block), lineOf(statement));
        }
        break;
    case BlockScopeLanguage::Swift:
        if (is(statement, "function_declaration")) {
            const TSNode name = fieldOf(statement, "name");
            if (is(name, "simple_identifier"))
                bindName(name, ts_node_start_byte(statement), lineOf(statement));
        } else if (is(statement, "property_declaration")) {
            const QVector<TSNode> names = fieldChildren(statement, "name");
            const QVector<TSNode> values = fieldChildren(statement, "value");
            const TSNode type = swiftAnnotatedType(statement);
            for (int k = 0; k < names.size(); ++k) {
                const TSNode value = k < values.size() ? values.at(k) : TSNode{};
                if (isFunctionValue(value, type))
                    bindName(swiftPatternName(names.at(k)), after);
            }
        }
        break;
    case BlockScopeLanguage::None: break;
    }
}

void BlockScopeStack::bindParameters(TSNode function)
{
    // Every parameter: in these languages it hides the namesakes outside.
    switch (m_language) {
    case BlockScopeLanguage::Go:
        forEachAstChild(fieldOf(function, "parameters"), true, [&](TSNode parameter) {
            for (const TSNode name : fieldChildren(parameter, "name"))
                bindName(name, 0);
        });
        break;
    case BlockScopeLanguage::Rust:
        forEachAstChild(fieldOf(function, "parameters"), true, [&](TSNode parameter) {
            const TSNode pattern =
                is(parameter, "parameter") ? fieldOf(parameter, "pattern") : parameter;
            if (is(pattern, "identifier"))
                bindName(pattern, 0);
        });
        break;
    case BlockScopeLanguage::Swift: {
        TSNode holder = function;
        if (is(function, "lambda_literal")) {
            holder = TSNode{};
            forEachAstChild(fieldOf(function, "type"), true, [&](TSNode child) {
                if (is(child, "lambda_function_type_parameters"))
                    holder = child;
            });
        }
        forEachAstChild(holder, true, [&](TSNode parameter) {
            if (!is(parameter, "parameter") && !is(parameter, "lambda_parameter"))
                return;
            const TSNode name = fieldOf(parameter, "name");
            if (is(name, "simple_identifier"))
                bindName(name, 0);
        });
        break;
    }
    case BlockScopeLanguage::None: break;
    }
}

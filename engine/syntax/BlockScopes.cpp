/*
 * Works out which names local code binds at a given point of a syntax tree, so that a use can be
 * told apart from a namesake further out. As a tree walk hands nodes to enter, a block, function
 * or binding construct opens a frame, and its names go into it at once, with the byte range in
 * which they are seen. lookUp then answers for a name and an offset. Names are bound ahead of the
 * walk, so the range, not the call order, decides what a use sees. Python and Rust file roots open
 * no frame but fill the module name and function import sets. m_handedBack and m_visibleTo steer
 * bindName for a short stretch and must be cleared afterwards.
 */
#include "syntax/BlockScopes.h"

#include <QSet>

#include <cstring>
#include <vector>

#include "syntax/AstFrame.h"
#include "syntax/AstNodes.h"
#include "syntax/NodeTypeMemo.h"

namespace {

bool is(TSNode node, const char* type)
{
    // ts_node_type needs a real node, so the null test has to come first. Callers rely on it: they
    // pass the result of fieldOf straight in, whether or not the field is there.
    return !ts_node_is_null(node) && std::strcmp(ts_node_type(node), type) == 0;
}

// A linear run of string compares. That is why the role of a node is memoized by type instead of
// being worked out for each node.
bool isAnyOf(const char* type, std::initializer_list<const char*> types)
{
    for (const char* other : types) {
        if (std::strcmp(type, other) == 0)
            return true;
    }
    return false;
}

// How many nodes of one pattern or statement are read at most: a pattern of
// a generated file may be long, never worth more than this.
constexpr int kPatternNodeLimit = 4096;

// What a node is to the scopes, answered once per node type: the walk asks
// it of every named node of the tree. The types of all the grammars meet
// here; each language reads the roles of its own.
enum class BlockScopeRole : unsigned char { None, Block, Function, Construct };

// The answer may depend on nothing but the type name, because it is remembered per type. One name
// therefore has one role for all languages: "block" is a Block and "function_definition" a
// Function wherever a grammar uses them. Where a language needs something else, the caller decides
// it, as enter does for Python blocks.
BlockScopeRole blockScopeRoleOfType(const char* type)
{
    // Blocks whose statements bind names for the whole of them.
    if (isAnyOf(type,
                {"block", "statement_list", "statements", "statement_block", "compound_statement"}))
        return BlockScopeRole::Block;
    // Functions and closures whose parameters are bound in their body.
    if (isAnyOf(type, {"function_declaration",
                       "method_declaration",
                       "func_literal",
                       "function_item",
                       "closure_expression",
                       "init_declaration",
                       "lambda_literal",
                       "generator_function_declaration",
                       "function_expression",
                       "function",
                       "generator_function",
                       "arrow_function",
                       "method_definition",
                       "function_definition",
                       "lambda",
                       "lambda_expression",
                       "constructor_declaration",
                       "local_function_statement",
                       "anonymous_method_expression",
                       "operator_declaration",
                       "conversion_operator_declaration"}))
        return BlockScopeRole::Function;
    // Constructs that bind the names of their own pattern.
    if (isAnyOf(type, {"for_in_statement",
                       "catch_clause",
                       "for_statement",
                       "for_range_loop",
                       "type_switch_statement",
                       "if_statement",
                       "expression_switch_statement",
                       "switch_statement",
                       "while_statement",
                       "communication_case",
                       "match_arm",
                       "if_expression",
                       "while_expression",
                       "for_expression",
                       "list_comprehension",
                       "set_comprehension",
                       "dictionary_comprehension",
                       "generator_expression",
                       "foreach_statement",
                       "using_statement",
                       "fixed_statement",
                       "catch_block",
                       "switch_entry"}))
        return BlockScopeRole::Construct;
    // The answer for the bulk of a tree, expressions and names included: enter opens no frame for
    // such a node.
    return BlockScopeRole::None;
}

// Whether a node holds code of its own scope, which a scan of the enclosing
// one leaves to it.
bool opensOwnScope(TSNode node)
{
    // The class types have no role in blockScopeRoleOfType and "block" has the role Block, so
    // these three have to be asked for by name next to the Function role.
    return memoizedNodeTypeValue<BlockScopeRole, blockScopeRoleOfType>(node)
               == BlockScopeRole::Function
           || is(node, "class_definition") || is(node, "class_declaration") || is(node, "block");
}

// The named children of `node`, in order, each with the field it stands in
// (null for none).
template <typename Visit>
void forEachFieldChild(TSNode node, Visit visit)
{
    // An absent node has no children to visit; returning here also keeps the cursor from being
    // made on a null node.
    if (ts_node_is_null(node))
        return;
    // A cursor is used because it knows the field of the child it stands on. It cannot leave the
    // node it was made for, so the sibling loop ends at the last child.
    TSTreeCursor cursor = ts_tree_cursor_new(node);
    if (ts_tree_cursor_goto_first_child(&cursor)) {
        do {
            // Keywords and punctuation are unnamed nodes and are passed over, even where the
            // grammar gives them a field.
            const TSNode child = ts_tree_cursor_current_node(&cursor);
            if (ts_node_is_named(child))
                visit(child, ts_tree_cursor_current_field_name(&cursor));
        } while (ts_tree_cursor_goto_next_sibling(&cursor));
    }
    // The cursor owns memory of its own. This is the one release, so a way out of the loop added
    // above must still come through here.
    ts_tree_cursor_delete(&cursor);
}

// The field is null for a child that stands in no field, which strcmp would not accept.
bool fieldIs(const char* field, const char* name)
{
    return field && std::strcmp(field, name) == 0;
}

// The nodes of the names a Python import binds: the alias, the module's
// first part (import a.b binds a) or the name taken from a module.
template <typename Visit>
void forEachPythonImportName(TSNode import, Visit visit)
{
    // Decides which end of a dotted name is bound. In import a.b.c the parts are a, b and c, and
    // index 0 gives a; in from m import x the last part is taken, x.
    const bool from = is(import, "import_from_statement");
    for (const TSNode name : fieldChildren(import, "name")) {
        // With an alias the path itself binds nothing: import a.b as c gives c alone.
        if (is(name, "aliased_import")) {
            visit(fieldOf(name, "alias"));
        } else if (is(name, "dotted_name")) {
            const uint32_t parts = ts_node_named_child_count(name);
            if (parts > 0)
                visit(ts_node_named_child(name, from ? parts - 1 : 0));
        }
    }
}

// The nodes of the names a Rust use declaration binds: the last part of
// each path, or its alias; a wildcard binds "*" (a null node).
template <typename Visit>
void forEachRustUseName(TSNode use, Visit visit)
{
    // An explicit stack, since use lists nest. For use a::{b, c as d} the scoped_use_list pushes
    // its list, the list pushes both entries, and the last one pushed is read first, so d is
    // visited before b. Callers must not count on the written order.
    std::vector<TSNode> pending{fieldOf(use, "argument")};
    int read = 0;
    // The count covers the nodes read, not the names found; a declaration beyond the limit gives
    // the names met up to then.
    while (!pending.empty() && read++ < kPatternNodeLimit) {
        const TSNode node = pending.back();
        pending.pop_back();
        if (is(node, "identifier")) {
            visit(node);
        } else if (is(node, "scoped_identifier")) {
            // The name field is the last part of the path: a::b::c binds c.
            visit(fieldOf(node, "name"));
        } else if (is(node, "use_as_clause")) {
            visit(fieldOf(node, "alias"));
        } else if (is(node, "scoped_use_list")) {
            pending.push_back(fieldOf(node, "list"));
        } else if (is(node, "use_list")) {
            forEachAstChild(node, true, [&](TSNode child) { pending.push_back(child); });
        } else if (is(node, "use_wildcard")) {
            // Visitors have to expect the null node. bindStatement skips it, having no name to
            // bind, while readRustModule records it as "*".
            visit(TSNode{});
        }
    }
}

} // namespace

// The comparison is exact, so another spelling or an unlisted language gives None, for which the
// switches below do nothing. The four script dialects share one set of rules, and so do C and C++.
BlockScopeLanguage blockScopeLanguageOf(const QString& language)
{
    if (language == QLatin1String("go"))
        return BlockScopeLanguage::Go;
    if (language == QLatin1String("rust"))
        return BlockScopeLanguage::Rust;
    if (language == QLatin1String("swift"))
        return BlockScopeLanguage::Swift;
    if (language == QLatin1String("script") || language == QLatin1String("jsx")
        || language == QLatin1String("ts") || language == QLatin1String("tsx"))
        return BlockScopeLanguage::Script;
    if (language == QLatin1String("python"))
        return BlockScopeLanguage::Python;
    if (language == QLatin1String("csharp"))
        return BlockScopeLanguage::CSharp;
    if (language == QLatin1String("cpp") || language == QLatin1String("c"))
        return BlockScopeLanguage::Cpp;
    return BlockScopeLanguage::None;
}

// Frames can come in pairs: a script function opens one for its parameters, and its
// statement_block opens another for the names declared in the body, which then hide the
// parameters.
void BlockScopeStack::enter(TSNode node)
{
    if (!active())
        return;
    // The root is read as a whole before the walk goes on, so the module sets are filled before
    // anything inside a function is entered.
    if (m_language == BlockScopeLanguage::Python && is(node, "module")) {
        readPythonModule(node);
        return;
    }
    if (m_language == BlockScopeLanguage::Rust && is(node, "source_file")) {
        readRustModule(node);
        return;
    }
    const BlockScopeRole role = memoizedNodeTypeValue<BlockScopeRole, blockScopeRoleOfType>(node);
    if (role == BlockScopeRole::None)
        return;
    // A Python block binds nothing of its own: the function around it does.
    if (role == BlockScopeRole::Block && m_language == BlockScopeLanguage::Python)
        return;
    // The frame has to be open before the calls below, which bind into it. It is opened for the
    // role alone, so it may stay empty, as for a Go if without an initializer.
    m_frames.open();
    if (role == BlockScopeRole::Block)
        bindBlock(node);
    else if (role == BlockScopeRole::Function)
        bindParameters(node);
    else
        bindConstruct(node);
}

// The range is half open: visibleFrom counts as seen, visibleTo does not. Take the Go statement x
// := x + 1 at bytes 40 to 50: the new x has visibleFrom 50, so the use at 45 does not match it,
// while a use at 50 or later does, up to visibleTo.
const BlockBinding* BlockScopeStack::lookUp(const QString& name, uint32_t at) const
{
    return m_frames.innermostWhere(name, [at](const BlockBinding& binding) {
        return binding.visibleFrom <= at && at < binding.visibleTo;
    });
}

// Binds the text of one name node. A null node is ignored, so callers can pass an optional field
// unchecked. Calls that go straight to m_frames.bind skip the backtick, hand-back and m_visibleTo
// handling here and must do what they need of it themselves.
void BlockScopeStack::bindName(TSNode name, uint32_t visibleFrom, int functionLine)
{
    if (ts_node_is_null(name))
        return;
    // The length test leaves a text of two backticks or fewer as it is. A Swift name written as
    // `for` has 5 characters, and mid(1, 3) gives for.
    QString text = textOf(name, m_text).trimmed();
    // A Swift backtick is no part of the name called.
    if (text.startsWith(QLatin1Char('`')) && text.endsWith(QLatin1Char('`')) && text.size() > 2)
        text = text.mid(1, text.size() - 2);
    // Set only while bindPythonBody binds what it collected: a name declared global or nonlocal
    // must not become a local of the function.
    if (m_handedBack && m_handedBack->contains(text))
        return;
    // m_visibleTo is 0 when no earlier end is wanted, and the binding then keeps its default end.
    // bindConstruct sets it around the names of an if.
    BlockBinding binding{visibleFrom, functionLine};
    if (m_visibleTo > 0)
        binding.visibleTo = m_visibleTo;
    m_frames.bind(text, binding);
}

// Binds each name that a pattern introduces, all with the same visibleFrom, so no part of a
// pattern sees another part earlier than the code after it does. A null pattern binds nothing,
// which lets callers hand over fields that may be absent.
void BlockScopeStack::bindPattern(TSNode pattern, uint32_t visibleFrom)
{
    // Explicit stack: patterns nest without limit in hostile input. Only the
    // parts of a pattern that name bindings are entered: not the types, the
    // default values, the keys of a destructuring or the path of a variant.
    struct Pending {
        TSNode node;
        // Null for the pattern itself and for children outside a field. The string belongs to the
        // grammar, so keeping the pointer on the stack is fine.
        const char* field;
        // Whether a Swift or Python identifier is a binding depends on the node around it, so each
        // entry carries its parent along.
        TSNode parent;
    };
    std::vector<Pending> pending{{pattern, nullptr, TSNode{}}};
    int read = 0;
    // The limit bounds the work on one pattern; names beyond it stay unbound.
    while (!pending.empty() && read++ < kPatternNodeLimit) {
        const Pending item = pending.back();
        pending.pop_back();
        const TSNode node = item.node;
        if (ts_node_is_null(node))
            continue;
        const char* type = ts_node_type(node);
        if (m_language == BlockScopeLanguage::Swift) {
            // Swift marks the names it binds by field or by position. An identifier elsewhere in a
            // pattern may be a mere reference, so Swift does not take the general identifier
            // branch below.
            if (fieldIs(item.field, "bound_identifier")) {
                bindName(node, visibleFrom);
                continue;
            }
            // A pattern made up of one identifier is a plain name. With further named children
            // beside it, the identifier is not taken for a binding by this test.
            if (is(node, "simple_identifier") && is(item.parent, "pattern")
                && ts_node_named_child_count(item.parent) == 1) {
                bindName(node, visibleFrom);
                continue;
            }
        } else if (isAnyOf(type, {"identifier", "shorthand_property_identifier_pattern",
                                  "shorthand_field_identifier"})) {
            bindName(node, visibleFrom);
            continue;
        } else if (is(node, "dotted_name")) {
            // A Python capture pattern (case x:), not a value (case Color.RED:).
            if (is(item.parent, "case_pattern") && ts_node_named_child_count(node) == 1)
                bindName(firstNamedChild(node), visibleFrom);
            continue;
        }
        // These nodes refer to something that exists or hold types or code, so the names in them
        // are uses. The targets obj.x = 1 and a[0] = 1 bind neither obj nor a.
        if (isAnyOf(type, {"type_annotation",
                           "type_identifier",
                           "user_type",
                           "attribute",
                           "subscript",
                           "member_expression",
                           "subscript_expression",
                           "field_expression",
                           "scoped_identifier",
                           "call",
                           "call_expression",
                           "arrow_function",
                           "function_expression",
                           "lambda",
                           "closure_expression",
                           "lambda_literal",
                           "string",
                           "decorator",
                           "scoped_type_identifier",
                           "generic_type",
                           "navigation_expression"}))
            continue;
        std::vector<Pending> children;
        // Takes the script pattern { a: b = 1 } apart as follows: the pair_pattern drops its key a
        // but keeps its value, the only node type for which value is entered; the default's left
        // part b is then bound, and its right part 1 is dropped. The result is b alone.
        forEachFieldChild(node, [&](TSNode child, const char* field) {
            if (field
                && (fieldIs(field, "type") || fieldIs(field, "key") || fieldIs(field, "right")
                    || fieldIs(field, "default_value") || fieldIs(field, "return_type")
                    || fieldIs(field, "body") || fieldIs(field, "arguments")
                    || fieldIs(field, "function") || fieldIs(field, "decorator")
                    || fieldIs(field, "condition")
                    || (fieldIs(field, "name") && m_language == BlockScopeLanguage::Swift)
                    || (fieldIs(field, "value") && !is(node, "pair_pattern"))))
                return;
            children.push_back(Pending{child, field, node});
        });
        // In reverse, so that names bind in the order written.
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
}

// `prototypes` tells what a plain function declarator means. It is true for parameters and catch
// clauses, where int cb(int) names a local pointer to a function, and false for statements, loops
// and conditions, where it declares a function.
void BlockScopeStack::bindCppDeclarator(TSNode declarator, uint32_t visibleFrom, bool prototypes)
{
    // Down the declarator to its name: int *p, int (*cb)(void), auto [a, b].
    TSNode node = declarator;
    // One wrapper is peeled off per step: int *p = 0 goes from init_declarator to
    // pointer_declarator to the identifier p. A declarator nested deeper than 12 steps binds
    // nothing.
    for (int step = 0; step < 12 && !ts_node_is_null(node); ++step) {
        if (is(node, "identifier")) {
            bindName(node, visibleFrom);
            return;
        }
        if (is(node, "structured_binding_declarator")) {
            // All names of auto [a, b] get the same start; children that are not identifiers are
            // passed over.
            forEachAstChild(node, true, [&](TSNode name) {
                if (is(name, "identifier"))
                    bindName(name, visibleFrom);
            });
            return;
        }
        if (is(node, "function_declarator")) {
            const TSNode inner = fieldOf(node, "declarator");
            // void helper(void); in a block declares a function of the file,
            // no local; void (*helper)(void) is a local pointer.
            if (!prototypes && !is(inner, "parenthesized_declarator"))
                return;
            node = inner;
            continue;
        }
        if (isAnyOf(ts_node_type(node),
                    {"init_declarator", "pointer_declarator", "reference_declarator",
                     "array_declarator", "attributed_declarator", "parenthesized_declarator"})) {
            // Some wrappers, such as parentheses, hold the inner declarator in no field; the first
            // named child stands in for it then.
            const TSNode inner = fieldOf(node, "declarator");
            node = ts_node_is_null(inner) ? firstNamedChild(node) : inner;
            continue;
        }
        return;
    }
}

// Finds variables declared in the middle of an expression. In if (!(o is int i)) return; the name
// i can be used in the statements after the if, so it belongs to the block's frame and not to one
// of the if.
void BlockScopeStack::bindCSharpDesignations(TSNode statement)
{
    // is T x, out var x, case T x: bound in the block from where written on.
    // Nested blocks and functions bind their own.
    std::vector<TSNode> pending{statement};
    int read = 0;
    while (!pending.empty() && read++ < kPatternNodeLimit) {
        const TSNode node = pending.back();
        pending.pop_back();
        if (ts_node_is_null(node))
            continue;
        if (is(node, "declaration_pattern") || is(node, "declaration_expression")) {
            const TSNode name = fieldOf(node, "name");
            // Visible from its own first byte, since the rest of the same expression may use it,
            // as in o is T x && x.Ready. A name that is no identifier is left to the branch for
            // designations, which meets it as a child.
            if (is(name, "identifier"))
                bindName(name, ts_node_start_byte(name));
        } else if (is(node, "single_variable_designation")) {
            // The designation either wraps an identifier or is the name itself; in the second case
            // its own text is bound.
            const TSNode name = firstNamedChild(node);
            bindName(is(name, "identifier") ? name : node, ts_node_start_byte(node));
            continue;
        }
        if (!ts_node_eq(node, statement) && opensOwnScope(node))
            continue;
        forEachAstChild(node, true, [&](TSNode child) { pending.push_back(child); });
    }
}

// Runs when the block is entered, before the walk reaches its statements. Names declared further
// down are thus in the frame already, and it is visibleFrom that hides them from earlier uses.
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

// Binds the names one statement adds to its block. There are two kinds of start: the end of the
// statement for variables that are not seen in their own initializer, and the start of the block
// or statement for functions and hoisted names, which may be used before or inside their
// declaration.
void BlockScopeStack::bindStatement(TSNode statement)
{
    const uint32_t after = ts_node_end_byte(statement);
    switch (m_language) {
    case BlockScopeLanguage::Go:
        if (is(statement, "short_var_declaration")) {
            bindPattern(fieldOf(statement, "left"), after);
        } else if (is(statement, "var_declaration") || is(statement, "var_spec_list")) {
            // A grouped var ( ... ) may put its specs under a var_spec_list, which is why that
            // type is accepted as a statement too: the call below comes back here with the list
            // and finds the specs as its children.
            forEachAstChild(statement, true, [&](TSNode spec) {
                if (is(spec, "var_spec_list")) {
                    bindStatement(spec);
                    return;
                }
                if (!is(spec, "var_spec"))
                    return;
                // Only named ones: the commas between the names carry the
                // field too.
                for (const TSNode name : fieldChildren(spec, "name")) {
                    if (ts_node_is_named(name))
                        bindName(name, after);
                }
            });
        }
        break;
    case BlockScopeLanguage::Rust:
        if (is(statement, "let_declaration")) {
            // The end of the statement is the start of visibility because let x = x + 1 reads the
            // outer x on the right.
            bindPattern(fieldOf(statement, "pattern"), after);
        } else if (is(statement, "use_declaration")) {
            // A use in a function's block brings its names into that block.
            const TSNode block = ts_node_parent(statement);
            forEachRustUseName(statement, [&](TSNode name) {
                // Bound directly, because the binding needs its third member set, as the Python
                // imports do, and bindName has no way to pass it.
                if (!ts_node_is_null(name))
                    m_frames.bind(
                        textOf(name, m_text).trimmed(),
                        BlockBinding{ts_node_is_null(block) ? 0 : ts_node_start_byte(block), 0,
                                     true});
            });
        } else if (is(statement, "function_item")) {
            // An item is seen in the whole block that holds it.
            const TSNode block = ts_node_parent(statement);
            // With a block from byte 100 on and fn helper at 300, visibleFrom is 100, so a call at
            // 120 finds the function. The line tells this binding from a variable, which gets
            // none.
            bindName(fieldOf(statement, "name"),
                     ts_node_is_null(block) ? 0 : ts_node_start_byte(block), lineOf(statement));
        }
        break;
    case BlockScopeLanguage::Swift:
        if (is(statement, "function_declaration")) {
            const TSNode name = fieldOf(statement, "name");
            // Seen from the start of the declaration, not its end, so that a recursive call inside
            // the function's own body finds it.
            if (is(name, "simple_identifier"))
                bindName(name, ts_node_start_byte(statement), lineOf(statement));
        } else if (is(statement, "property_declaration")) {
            // One declaration may bind several names, as in let a = 1, b = 2; each counts as seen
            // only after the whole of it.
            for (const TSNode name : fieldChildren(statement, "name"))
                bindPattern(name, after);
        } else if (is(statement, "guard_statement")) {
            // guard let x = ... else { return }: x is bound after the guard.
            for (const TSNode name : fieldChildren(statement, "bound_identifier"))
                bindName(name, after);
        }
        break;
    case BlockScopeLanguage::Script: {
        // Declarations are hoisted or in their dead zone in the whole block.
        const uint32_t whole = ts_node_start_byte(ts_node_parent(statement));
        if (is(statement, "lexical_declaration") || is(statement, "variable_declaration")) {
            // Since the start is that of the block, a use above the declaration finds this binding
            // and not an outer namesake, which the language would not reach either.
            forEachAstChild(statement, true, [&](TSNode declarator) {
                if (is(declarator, "variable_declarator"))
                    bindPattern(fieldOf(declarator, "name"), whole);
            });
        } else if (is(statement, "function_declaration")
                   || is(statement, "generator_function_declaration")
                   || is(statement, "class_declaration")) {
            const TSNode name = fieldOf(statement, "name");
            // Bound directly to set the fourth member, which bindName cannot pass. Classes come
            // this way as well and carry their line just as functions do.
            if (!ts_node_is_null(name))
                m_frames.bind(textOf(name, m_text).trimmed(),
                              BlockBinding{whole, lineOf(statement), false, true});
        }
        break;
    }
    case BlockScopeLanguage::CSharp:
        if (is(statement, "local_declaration_statement")) {
            forEachAstChild(statement, true, [&](TSNode declaration) {
                if (!is(declaration, "variable_declaration"))
                    return;
                forEachAstChild(declaration, true, [&](TSNode declarator) {
                    // The first named child is what is declared, the initializer comes after it.
                    // It goes through bindPattern because it may be a pattern with several names.
                    if (is(declarator, "variable_declarator"))
                        bindPattern(firstNamedChild(declarator), after);
                });
            });
        } else if (is(statement, "local_function_statement")) {
            const TSNode block = ts_node_parent(statement);
            // As with a Rust item, a local function can be called above its declaration, so it is
            // seen from the start of the block.
            bindName(fieldOf(statement, "name"),
                     ts_node_is_null(block) ? 0 : ts_node_start_byte(block), lineOf(statement));
        }
        // Done for every statement, whatever was bound above, because a designation can stand in
        // any expression: var ok = int.TryParse(s, out var n); binds ok after the statement and n
        // from its own position.
        bindCSharpDesignations(statement);
        break;
    case BlockScopeLanguage::Cpp:
        if (is(statement, "declaration")) {
            // In int a, *b; each declarator stands in the field of the same name, so each binds
            // its own name.
            for (const TSNode declarator : fieldChildren(statement, "declarator"))
                bindCppDeclarator(declarator, after, false);
        }
        break;
    // Python does not get here: enter returns before it opens a frame for a Python block, and
    // bindPythonBody binds those names in the function's frame.
    case BlockScopeLanguage::Python:
    case BlockScopeLanguage::None: break;
    }
}

// The names are bound from offset 0, which sets no lower limit, so that default values and the
// body see them alike.
void BlockScopeStack::bindParameters(TSNode function)
{
    // Every parameter: it hides the namesakes outside.
    switch (m_language) {
    case BlockScopeLanguage::Go:
        // The receiver is a parameter list like the other one: func (s *T) f(a, b int) binds s, a
        // and b. As in a var_spec, the commas between names can carry the field and are skipped.
        for (const char* list : {"receiver", "parameters"}) {
            forEachAstChild(fieldOf(function, list), true, [&](TSNode parameter) {
                for (const TSNode name : fieldChildren(parameter, "name")) {
                    if (ts_node_is_named(name))
                        bindName(name, 0);
                }
            });
        }
        break;
    case BlockScopeLanguage::Rust:
        if (is(function, "closure_expression")) {
            // A closure may list bare patterns, as in |x, (a, b)|, or typed ones, as in |x: i32|,
            // which are wrapped in a parameter node; only the wrapped kind has a pattern field to
            // go to.
            forEachAstChild(fieldOf(function, "parameters"), true, [&](TSNode parameter) {
                bindPattern(is(parameter, "parameter") ? fieldOf(parameter, "pattern") : parameter,
                            0);
            });
            break;
        }
        // The self parameter has a node type of its own and is not bound.
        forEachAstChild(fieldOf(function, "parameters"), true, [&](TSNode parameter) {
            if (is(parameter, "parameter"))
                bindPattern(fieldOf(parameter, "pattern"), 0);
        });
        break;
    case BlockScopeLanguage::Swift: {
        // A function holds its parameters as direct children. A closure has them further down
        // under its type, so the holder is reset and stays null when the closure lists none.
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
            // In func f(with x: Int) this is x, the name the body uses, not the label of the call.
            const TSNode name = fieldOf(parameter, "name");
            if (is(name, "simple_identifier"))
                bindName(name, 0);
        });
        break;
    }
    case BlockScopeLanguage::Script:
        // An arrow function may take one bare parameter.
        bindPattern(fieldOf(function, "parameter"), 0);
        // TypeScript wraps a parameter in a node with a pattern field, plain JavaScript gives the
        // pattern itself. For (a = 1) bindPattern binds a and leaves the default out.
        forEachAstChild(fieldOf(function, "parameters"), true, [&](TSNode parameter) {
            if (is(parameter, "required_parameter") || is(parameter, "optional_parameter"))
                bindPattern(fieldOf(parameter, "pattern"), 0);
            else
                bindPattern(parameter, 0);
        });
        break;
    case BlockScopeLanguage::Python:
        forEachAstChild(fieldOf(function, "parameters"), true, [&](TSNode parameter) {
            // Parameters with a default are reduced to their name. The others go in whole: for x:
            // int bindPattern skips the type field, and for *args it descends to the identifier.
            if (is(parameter, "default_parameter") || is(parameter, "typed_default_parameter"))
                bindPattern(fieldOf(parameter, "name"), 0);
            else
                bindPattern(parameter, 0);
        });
        // Lambdas share the parameter code but have an expression for a body, in which no
        // statement assigns names.
        if (is(function, "function_definition"))
            bindPythonBody(fieldOf(function, "body"));
        break;
    case BlockScopeLanguage::CSharp: {
        const TSNode parameters = fieldOf(function, "parameters");
        // In x => x + 1 the field holds the single parameter itself, so its text is the name.
        if (is(parameters, "implicit_parameter")) {
            bindName(parameters, 0);
            break;
        }
        forEachAstChild(parameters, true, [&](TSNode parameter) {
            if (is(parameter, "parameter"))
                bindName(fieldOf(parameter, "name"), 0);
        });
        break;
    }
    case BlockScopeLanguage::Cpp: {
        // The parameter list of the function's declarator, or the lambda's.
        TSNode declarator = fieldOf(function, "declarator");
        // Walks inwards until it meets the parameter list: for int *f(int a) the
        // pointer_declarator is left behind and the function_declarator found. Twelve steps are
        // the limit, as in bindCppDeclarator.
        for (int step = 0; step < 12 && !ts_node_is_null(declarator); ++step) {
            if (is(declarator, "function_declarator")
                || is(declarator, "abstract_function_declarator"))
                break;
            const TSNode inner = fieldOf(declarator, "declarator");
            declarator = inner;
        }
        forEachAstChild(fieldOf(declarator, "parameters"), true, [&](TSNode parameter) {
            // A parameter without a name gives a null declarator, for which bindCppDeclarator does
            // nothing.
            if (is(parameter, "parameter_declaration")
                || is(parameter, "optional_parameter_declaration"))
                bindCppDeclarator(fieldOf(parameter, "declarator"), 0, true);
        });
        break;
    }
    case BlockScopeLanguage::None: break;
    }
}

// Collects first and binds afterwards, because a name may be bound only once the whole set of
// handed-back names is known.
void BlockScopeStack::bindPythonBody(TSNode body)
{
    // Every name the function assigns, loops over, catches, takes with
    // `with ... as`, matches or walrus-assigns is its own for the whole of
    // it, and so is a nested def or class; `global` and `nonlocal` hand a
    // name back. Nested functions, classes, lambdas and comprehensions keep
    // their names; an import binds through the file's imports.
    std::vector<TSNode> targets;
    // Single name nodes, bound as they are; the targets above may be whole patterns and go through
    // bindPattern.
    std::vector<TSNode> names;
    // Kept apart because these bindings carry the import mark, which bindName does not set.
    std::vector<TSNode> imports;
    QSet<QString> handedBack;
    std::vector<TSNode> pending{body};
    int read = 0;
    // 4096 * 16 is 65536 nodes, since a whole function body is read here and not one pattern.
    const int limit = kPatternNodeLimit * 16;
    while (!pending.empty() && read++ < limit) {
        const TSNode node = pending.back();
        pending.pop_back();
        if (ts_node_is_null(node))
            continue;
        const char* type = ts_node_type(node);
        if (isAnyOf(type, {"function_definition", "class_definition"})) {
            // The name of a nested def or class belongs to this function, its contents do not, so
            // the name is taken and the node is not entered.
            names.push_back(fieldOf(node, "name"));
            continue;
        }
        if (isAnyOf(type, {"lambda", "list_comprehension", "set_comprehension",
                           "dictionary_comprehension", "generator_expression"}))
            continue;
        if (isAnyOf(type, {"import_statement", "import_from_statement"})) {
            forEachPythonImportName(node, [&](TSNode name) { imports.push_back(name); });
            continue;
        }
        if (isAnyOf(type, {"global_statement", "nonlocal_statement"})) {
            forEachAstChild(node, true, [&](TSNode name) {
                handedBack.insert(textOf(name, m_text).trimmed());
            });
            continue;
        }
        if (isAnyOf(type, {"assignment", "augmented_assignment", "for_statement"}))
            targets.push_back(fieldOf(node, "left"));
        else if (is(node, "named_expression"))
            names.push_back(fieldOf(node, "name"));
        else if (is(node, "as_pattern"))
            targets.push_back(fieldOf(node, "alias"));
        else if (is(node, "except_clause"))
            targets.push_back(fieldOf(node, "alias"));
        else if (is(node, "case_clause")) {
            // Each pattern of the clause is kept whole and taken apart later by bindPattern, which
            // tells captures from dotted values.
            forEachAstChild(node, true, [&](TSNode child) {
                if (is(child, "case_pattern"))
                    targets.push_back(child);
            });
        }
        // Nodes that gave a target are entered too: a = b = 1 is an assignment whose right side is
        // another one, so b is found only by going on.
        forEachAstChild(node, true, [&](TSNode child) { pending.push_back(child); });
    }
    // Points at a local set, so it has to be cleared before this function returns.
    m_handedBack = handedBack.isEmpty() ? nullptr : &handedBack;
    // Offset 0, because a Python name assigned anywhere in a function is local to all of it: a use
    // above the assignment must not fall through to an outer name.
    for (const TSNode target : targets)
        bindPattern(target, 0);
    for (const TSNode name : names)
        bindName(name, 0);
    for (const TSNode name : imports) {
        const QString text = textOf(name, m_text).trimmed();
        // bindName is bypassed here, so the test for handed-back names has to be repeated.
        if (!handedBack.contains(text))
            m_frames.bind(text, BlockBinding{0, 0, true});
    }
    m_handedBack = nullptr;
}

void BlockScopeStack::readPythonModule(TSNode module)
{
    // One pass over the module, functions entered only for their imports.
    struct Pending {
        TSNode node;
        // True for all that lies below a function_definition, at any depth, classes nested in it
        // included.
        bool inFunction;
    };
    std::vector<Pending> pending{{module, false}};
    while (!pending.empty()) {
        const Pending item = pending.back();
        pending.pop_back();
        const TSNode node = item.node;
        if (is(node, "import_statement") || is(node, "import_from_statement")) {
            // The same kind of import goes to one of two sets, depending on whether it stands
            // inside a function.
            forEachPythonImportName(node, [&](TSNode name) {
                (item.inFunction ? m_functionImports : m_moduleNames)
                    .insert(textOf(name, m_text).trimmed());
            });
            continue;
        }
        const bool function = is(node, "function_definition");
        if (!item.inFunction) {
            if (function || is(node, "class_definition"))
                m_moduleNames.insert(textOf(fieldOf(node, "name"), m_text).trimmed());
            else if (is(node, "assignment") || is(node, "augmented_assignment"))
                m_moduleNames.insert(textOf(fieldOf(node, "left"), m_text).trimmed());
            else if (is(node, "wildcard_import"))
                m_moduleNames.insert(QStringLiteral("*"));
        }
        // Expressions hold no import: only statements are entered.
        if (!is(node, "module") && !is(node, "block") && !function
            && !is(node, "decorated_definition") && !is(node, "class_definition")
            && std::strstr(ts_node_type(node), "statement") == nullptr
            && std::strstr(ts_node_type(node), "clause") == nullptr)
            continue;
        // Computed for the children alone: the function's own name was judged by item.inFunction
        // above and so counts as a module name when the def stands outside functions.
        const bool inFunction = item.inFunction || function;
        forEachAstChild(node, true, [&](TSNode child) {
            pending.push_back(Pending{child, inFunction});
        });
    }
    // A star import may bring any name into the module.
    if (m_moduleNames.contains(QStringLiteral("*")))
        m_functionImports.clear();
}

void BlockScopeStack::readRustModule(TSNode module)
{
    // One pass over the file: the names its items and uses bind outside
    // functions, and those its functions' own uses bring in.
    struct Pending {
        TSNode node;
        bool inFunction;
    };
    std::vector<Pending> pending{{module, false}};
    while (!pending.empty()) {
        const Pending item = pending.back();
        pending.pop_back();
        const TSNode node = item.node;
        if (is(node, "use_declaration")) {
            // A wildcard arrives as a null node and is recorded as "*", which can be no
            // identifier.
            forEachRustUseName(node, [&](TSNode name) {
                const QString text =
                    ts_node_is_null(name) ? QStringLiteral("*") : textOf(name, m_text).trimmed();
                (item.inFunction ? m_functionImports : m_moduleNames).insert(text);
            });
            continue;
        }
        const bool function = is(node, "function_item");
        // Asks for a name field and not for certain node types, so the fields of a struct and the
        // variants of an enum are recorded along with the items. Names inside functions are left
        // out.
        if (!item.inFunction && !ts_node_is_null(fieldOf(node, "name")))
            m_moduleNames.insert(textOf(fieldOf(node, "name"), m_text).trimmed());
        const bool inFunction = item.inFunction || function;
        forEachAstChild(node, true, [&](TSNode child) {
            pending.push_back(Pending{child, inFunction});
        });
    }
    // A wildcard outside functions can bring in any name, so the names that functions import can
    // no longer be held apart from the file's own. A wildcard inside a function does not lead
    // here.
    if (m_moduleNames.contains(QStringLiteral("*")))
        m_functionImports.clear();
}

// Binds into the construct's own frame, so the names do not reach the statements after it. Offset
// 0 is enough as a start; an end is set only where a later branch must not see the name.
void BlockScopeStack::bindConstruct(TSNode construct)
{
    switch (m_language) {
    case BlockScopeLanguage::Go:
        if (is(construct, "for_statement")) {
            forEachAstChild(construct, true, [&](TSNode clause) {
                if (is(clause, "range_clause")) {
                    // for k, v := range ...; with = the names are assigned.
                    const QString text = textOf(clause, m_text);
                    const int right = text.indexOf(QLatin1String("range"));
                    if (text.left(right < 0 ? 0 : right).contains(QLatin1String(":=")))
                        bindPattern(fieldOf(clause, "left"), 0);
                } else if (is(clause, "for_clause")) {
                    // Only := makes new names: after for i = 0; ... the loop goes on using the
                    // outer i, and nothing is bound.
                    const TSNode init = fieldOf(clause, "initializer");
                    if (is(init, "short_var_declaration"))
                        bindPattern(fieldOf(init, "left"), 0);
                }
            });
        } else if (is(construct, "communication_case")) {
            // case v := <-ch declares v for its case; a receive with = assigns to an existing
            // name.
            const TSNode receive = fieldOf(construct, "communication");
            if (is(receive, "receive_statement")
                && textOf(receive, m_text).contains(QLatin1String(":=")))
                bindPattern(fieldOf(receive, "left"), 0);
        } else {
            // Serves if and both kinds of switch, where if err := f(); err != nil binds err. No
            // end is set, because Go shows the name in the else branch too.
            const TSNode init = fieldOf(construct, "initializer");
            if (is(init, "short_var_declaration"))
                bindPattern(fieldOf(init, "left"), 0);
            // The name in switch t := x.(type). Other constructs have no such field, and the null
            // node binds nothing.
            bindPattern(fieldOf(construct, "alias"), 0);
        }
        break;
    case BlockScopeLanguage::Rust: {
        if (is(construct, "match_arm")) {
            // The arm's pattern, not its guard.
            bindPattern(fieldOf(construct, "pattern"), 0);
            break;
        }
        if (is(construct, "for_expression")) {
            bindPattern(fieldOf(construct, "pattern"), 0);
            break;
        }
        // if let / while let, alone or chained; an if-let's names are not
        // seen in its else branch.
        const TSNode condition = fieldOf(construct, "condition");
        // If the consequence ends at byte 200, the names get visibleTo 200, and a use in the else
        // branch at 210 does not match them. A while has no consequence, so m_visibleTo stays 0
        // and no end is set.
        const TSNode consequence = fieldOf(construct, "consequence");
        if (!ts_node_is_null(consequence))
            m_visibleTo = ts_node_end_byte(consequence);
        const auto bindLet = [&](TSNode let) {
            if (is(let, "let_condition"))
                bindPattern(fieldOf(let, "pattern"), 0);
        };
        bindLet(condition);
        // In if let Some(a) = x && let Some(b) = y each let is a child of the chain and binds its
        // own names; the plain conditions between them are passed over.
        if (is(condition, "let_chain"))
            forEachAstChild(condition, true, bindLet);
        // Has to be cleared here, or names bound later on would get the end of this branch.
        m_visibleTo = 0;
        break;
    }
    case BlockScopeLanguage::Swift:
        if (is(construct, "for_statement")) {
            for (const TSNode item : fieldChildren(construct, "item"))
                bindPattern(item, 0);
        } else if (is(construct, "catch_block")) {
            // Swift gives a catch without a pattern an implicit constant named error, so the name
            // is bound although the source does not write it.
            const TSNode error = fieldOf(construct, "error");
            if (ts_node_is_null(error))
                m_frames.bind(QStringLiteral("error"), BlockBinding{});
            else
                bindPattern(error, 0);
        } else if (is(construct, "switch_entry")) {
            // One entry may list several patterns, and each is bound.
            forEachAstChild(construct, true, [&](TSNode child) {
                if (is(child, "switch_pattern"))
                    bindPattern(child, 0);
            });
        } else {
            // if let x = ...: x is seen in the branch it guards alone.
            if (is(construct, "if_statement")) {
                forEachAstChild(construct, true, [&](TSNode child) {
                    // The test for 0 keeps the first branch: if it ends at byte 90 and the else
                    // statements at 140, the end stays 90.
                    if (m_visibleTo == 0 && is(child, "statements"))
                        m_visibleTo = ts_node_end_byte(child);
                });
            }
            for (const TSNode name : fieldChildren(construct, "bound_identifier"))
                bindName(name, 0);
            m_visibleTo = 0;
        }
        break;
    case BlockScopeLanguage::Script:
        if (is(construct, "for_in_statement")) {
            // for (const x of ...); for (x of ...) assigns an outer name.
            if (!ts_node_is_null(fieldOf(construct, "kind")))
                bindPattern(fieldOf(construct, "left"), 0);
        } else if (is(construct, "catch_clause")) {
            // A catch without a parameter has no such field and binds nothing.
            bindPattern(fieldOf(construct, "parameter"), 0);
        } else if (is(construct, "for_statement")) {
            const TSNode init = fieldOf(construct, "initializer");
            // for (let i = 0; ...) binds i in the loop's frame; an initializer that is a mere
            // expression, as in for (i = 0; ...), uses a name from outside.
            if (is(init, "lexical_declaration") || is(init, "variable_declaration")) {
                forEachAstChild(init, true, [&](TSNode declarator) {
                    if (is(declarator, "variable_declarator"))
                        bindPattern(fieldOf(declarator, "name"), 0);
                });
            }
        }
        break;
    case BlockScopeLanguage::Python:
        // Handles comprehensions, whose for clauses are direct children, one or several. Python's
        // for, if and while statements have no such clause; their frame stays empty, and
        // bindPythonBody has bound their names for the function.
        forEachAstChild(construct, true, [&](TSNode clause) {
            if (is(clause, "for_in_clause"))
                bindPattern(fieldOf(clause, "left"), 0);
        });
        break;
    case BlockScopeLanguage::CSharp:
        if (is(construct, "foreach_statement")) {
            bindPattern(fieldOf(construct, "left"), 0);
        } else if (is(construct, "catch_clause")) {
            forEachAstChild(construct, true, [&](TSNode child) {
                if (is(child, "catch_declaration"))
                    bindName(fieldOf(child, "name"), 0);
            });
        } else {
            // For loops, using and fixed hold the declaration as a direct child. Constructs
            // without one, such as a plain if, leave the frame empty.
            forEachAstChild(construct, true, [&](TSNode child) {
                if (!is(child, "variable_declaration"))
                    return;
                forEachAstChild(child, true, [&](TSNode declarator) {
                    if (is(declarator, "variable_declarator"))
                        bindPattern(firstNamedChild(declarator), 0);
                });
            });
        }
        break;
    case BlockScopeLanguage::Cpp: {
        if (is(construct, "for_range_loop")) {
            bindCppDeclarator(fieldOf(construct, "declarator"), 0, false);
            break;
        }
        if (is(construct, "catch_clause")) {
            forEachAstChild(fieldOf(construct, "parameters"), true, [&](TSNode parameter) {
                // `prototypes` is true here because a catch clause declares a parameter. One
                // without a name has a null declarator and binds nothing.
                bindCppDeclarator(fieldOf(parameter, "declarator"), 0, true);
            });
            break;
        }
        // for (int i = 0; ...), if (auto p = find()), while (T x = next()).
        TSNode declaration = fieldOf(construct, "initializer");
        const TSNode condition = fieldOf(construct, "condition");
        // In an if or while the declaration may be the condition's value, as in if (auto p =
        // find()), or stand before it, as in if (T x = f(); x.ok()). The value is looked at first,
        // and the initializer serves when the value is no declaration.
        if (is(condition, "condition_clause")) {
            const TSNode value = fieldOf(condition, "value");
            if (is(value, "declaration"))
                declaration = value;
            else if (ts_node_is_null(declaration))
                declaration = fieldOf(condition, "initializer");
        }
        // The initializer of a condition may be wrapped in one more node, so the declaration is
        // its first named child.
        if (is(declaration, "init_statement"))
            declaration = firstNamedChild(declaration);
        if (is(declaration, "declaration")) {
            // No end is set through m_visibleTo: in C++ a name declared in an if condition is seen
            // in the else branch as well.
            for (const TSNode declarator : fieldChildren(declaration, "declarator"))
                bindCppDeclarator(declarator, 0, false);
        }
        break;
    }
    case BlockScopeLanguage::None: break;
    }
}

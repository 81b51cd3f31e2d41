#include "relations/PythonScopes.h"

#include <cstring>

#include "syntax/AstFrame.h"
#include "syntax/AstNodes.h"

namespace {

bool is(TSNode node, const char* type)
{
    return !ts_node_is_null(node) && std::strcmp(ts_node_type(node), type) == 0;
}

// How many nodes of one body are read at most when looking for what it
// binds: a generated function may be long, never worth more than this.
constexpr int kBodyNodeLimit = 65536;

// Statements that hold further statements of the same function.
bool holdsStatements(TSNode node)
{
    const char* type = ts_node_type(node);
    const size_t length = std::strlen(type);
    const auto endsWith = [&](const char* suffix) {
        const size_t size = std::strlen(suffix);
        return length >= size && std::strcmp(type + length - size, suffix) == 0;
    };
    return is(node, "block") || endsWith("_clause")
           || (endsWith("_statement") && !is(node, "expression_statement"));
}

} // namespace

void PythonScopeStack::enter(TSNode node)
{
    if (!is(node, "function_definition"))
        return;
    m_frames.open();
    // Parameters bind nothing here: a pytest fixture takes the fixture of
    // the same name as a parameter, and its call is the link a reader follows.
    bindBody(fieldOf(node, "body"));
}

bool PythonScopeStack::bindsLocally(const QString& name) const
{
    const Binding* binding = m_frames.innermost(name);
    return binding && *binding == Binding::Local;
}

void PythonScopeStack::bind(const QString& name, bool local)
{
    m_frames.bind(name, local ? Binding::Local : Binding::Module);
}

void PythonScopeStack::bindBody(TSNode body)
{
    // Explicit stack, entering compound statements only: a nested function
    // or class body binds for itself, and expressions bind nothing here.
    std::vector<TSNode> pending{body};
    int read = 0;
    while (!pending.empty() && read++ < kBodyNodeLimit) {
        TSNode node = pending.back();
        pending.pop_back();
        if (ts_node_is_null(node))
            continue;
        if (is(node, "decorated_definition"))
            node = fieldOf(node, "definition");
        if (ts_node_is_null(node))
            continue;
        if (is(node, "function_definition") || is(node, "class_definition")) {
            bind(textOf(fieldOf(node, "name"), m_text), true);
        } else if (is(node, "expression_statement")) {
            // name = lambda ...: a function value the file lists no symbol for.
            const TSNode assignment = firstNamedChild(node);
            if (is(assignment, "assignment") && is(fieldOf(assignment, "left"), "identifier")
                && is(fieldOf(assignment, "right"), "lambda"))
                bind(textOf(fieldOf(assignment, "left"), m_text), true);
        } else if (is(node, "global_statement")) {
            forEachAstChild(node, true, [&](TSNode name) {
                if (is(name, "identifier"))
                    bind(textOf(name, m_text), false);
            });
        } else if (is(node, "import_from_statement") || is(node, "import_statement")) {
            forEachAstChild(node, true, [&](TSNode imported) {
                if (!ts_node_is_null(fieldOf(node, "module_name"))
                    && ts_node_eq(imported, fieldOf(node, "module_name")))
                    return;
                TSNode local = imported;
                if (is(imported, "aliased_import"))
                    local = fieldOf(imported, "alias");
                // import a.b binds a.
                if (is(local, "dotted_name"))
                    local = firstNamedChild(local);
                if (!ts_node_is_null(local) && is(local, "identifier"))
                    bind(textOf(local, m_text), true);
            });
        } else if (holdsStatements(node)) {
            std::vector<TSNode> children;
            forEachAstChild(node, true, [&](TSNode child) { children.push_back(child); });
            pending.insert(pending.end(), children.rbegin(), children.rend());
        }
    }
}

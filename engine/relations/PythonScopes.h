#pragma once

#include <QByteArray>
#include <QString>

#include <tree_sitter/api.h>

#include "syntax/ScopeFrames.h"

// The names a Python function binds for itself, kept along a pre-order walk:
// a bare call inside a function whose body (or an enclosing function's)
// binds the name reaches that local (a nested def or class, a lambda value,
// an import), which is no symbol of the file, and never the module's
// namesake. Parameters and other locals are bound by BlockScopeStack.
// `global name` hands the name back to the module. A
// class body binds nothing for its methods, as in the language.
class PythonScopeStack {
public:
    explicit PythonScopeStack(const QByteArray& text) : m_text(text) {}

    // The scopes open at a node whose parent saw `depth` of them: those
    // opened deeper are left.
    void leaveTo(int depth) { m_frames.leaveTo(depth); }
    // Opens the scope a function definition makes, with what it binds.
    void enter(TSNode node);
    int depth() const { return m_frames.depth(); }
    // Whether a function around the call binds `name` for itself.
    bool bindsLocally(const QString& name) const;

private:
    void bind(const QString& name, bool local);
    void bindBody(TSNode body);

    const QByteArray& m_text;
    // What an open binding of a name is: a local, or the module's (`global`).
    enum class Binding : unsigned char { Local, Module };
    ScopeFrames<Binding> m_frames;
};

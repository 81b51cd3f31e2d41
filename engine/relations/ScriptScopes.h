#pragma once

#include <QByteArray>
#include <QHash>
#include <QPair>
#include <QString>

#include <tree_sitter/api.h>

#include "relations/Relations.h"
#include "syntax/ScopeFrames.h"

class RelationLinkTable;

// The names a script binds in its lexical scopes, kept along a pre-order
// walk: a bare call reaches the binding of the innermost scope that declares
// its name (a nested function, a const, a parameter, an import), never a
// property method of the same name (module.addBulk = ...), which no bare
// name can reach. A binding declares the file symbol made from the same
// declaration, or none (a parameter, an import, a local the file lists no
// symbol for).
class ScriptScopeStack {
public:
    ScriptScopeStack(RelationLinkTable& table, const SymbolKeyIndex& keyIndex,
                     const QByteArray& text);

    // The scopes open at a node whose parent saw `depth` of them: those
    // opened deeper are left.
    void leaveTo(int depth) { m_frames.leaveTo(depth); }
    // Opens the scope `node` makes, if it makes one, with what it declares.
    void enter(TSNode node);
    int depth() const { return m_frames.depth(); }
    // Whether `name` is bound in an open scope; `target` is then the slot
    // of the symbol the binding declares, or -1.
    bool lookUp(const QString& name, int* target) const;

private:
    void bind(const QString& name, int target);
    // Opens the scope of a loop or catch that binds names of its own.
    bool bindsConstruct(TSNode node);
    // Every name a parameter list binds, to nothing of the file.
    void bindParameterPattern(TSNode pattern);
    void bindDeclaration(TSNode declaration);
    void bindDeclarator(TSNode declarator);
    void bindImport(TSNode import);
    void bindParameters(TSNode function);
    // The slot of the file's symbol named `name` on `line`, or -1.
    int symbolOn(const QString& name, int line);

    RelationLinkTable& m_table;
    const SymbolKeyIndex& m_keyIndex;
    const QByteArray& m_text;
    // By name and line, the best call target among the file's symbols;
    // filled on first use.
    bool m_symbolsRead = false;
    QHash<QPair<QString, int>, QString> m_keyByNameAndLine;
    // Per name, the slot of the symbol each open binding declares, or -1.
    ScopeFrames<int> m_frames;
};

#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

#include <cstdint>

#include <tree_sitter/api.h>

#include "syntax/ScopeFrames.h"

// The names the blocks and functions of a lexically scoped language bind for
// themselves, kept along a pre-order walk: a bare call reaches the innermost
// binding of its name, never a file-level or another file's namesake. A
// block binds its locals and nested functions; a function or closure binds
// its parameters; a loop, a catch, a match arm, an if-let, a comprehension
// binds the names its pattern writes for itself. A local value is seen from
// the end of its declaration on, a nested function from its start (its own
// body calls it), a Rust item and a script declaration in the whole block;
// a Python function binds every name it assigns for the whole of it.
enum class BlockScopeLanguage { None, Go, Rust, Swift, Script, Python, CSharp, Cpp };

BlockScopeLanguage blockScopeLanguageOf(const QString& language);

struct BlockBinding {
    uint32_t visibleFrom = 0; // the first byte the binding covers
    // The line of the nested function that binds the name, for the file's
    // symbol made from it; 0 for a parameter or a local value.
    int functionLine = 0;
    // Bound by an import written in the function: the call goes where the
    // import leads.
    bool imported = false;
    // A script's nested declaration, which the file lists as a symbol: the
    // call keeps its site, which reaches that symbol first.
    bool fileSymbol = false;
    uint32_t visibleTo = UINT32_MAX; // the byte after the last one it covers
};

class BlockScopeStack {
public:
    BlockScopeStack(BlockScopeLanguage language, const QByteArray& text)
        : m_language(language), m_text(text)
    {}

    bool active() const { return m_language != BlockScopeLanguage::None; }
    // The scopes open at a node whose parent saw `depth` of them: those
    // opened deeper are left.
    void leaveTo(int depth) { m_frames.leaveTo(depth); }
    // Opens the scope `node` makes, if it makes one, with what it binds.
    void enter(TSNode node);
    int depth() const { return m_frames.depth(); }
    // The binding a bare call of `name` starting at byte `at` reaches, or
    // null when no open scope binds the name there.
    const BlockBinding* lookUp(const QString& name, uint32_t at) const;
    // Whether `name` is imported only inside functions, with nothing of the
    // module's binding it: a function that binds it no way of its own
    // reaches nothing through those imports (Python, Rust).
    bool importedInFunctionsOnly(const QString& name) const
    {
        return m_functionImports.contains(name) && !m_moduleNames.contains(name);
    }

private:
    void bindBlock(TSNode block);
    void bindStatement(TSNode statement);
    void bindParameters(TSNode function);
    // The names a loop, catch, match arm or other construct binds for itself.
    void bindConstruct(TSNode construct);
    // Every name a pattern (a destructuring, a parameter, a loop variable)
    // binds.
    void bindPattern(TSNode pattern, uint32_t visibleFrom);
    void bindCppDeclarator(TSNode declarator, uint32_t visibleFrom, bool prototypes);
    void bindCSharpDesignations(TSNode statement);
    void bindPythonBody(TSNode body);
    // The names a Python module binds outside its functions, and those its
    // functions import for themselves.
    void readPythonModule(TSNode module);
    // The same of a Rust file: its items and uses outside functions, and
    // the uses of its functions.
    void readRustModule(TSNode module);
    void bindName(TSNode name, uint32_t visibleFrom, int functionLine = 0);
    // While an if-let binds: where its names stop being seen (the end of
    // the branch they hold in), else 0.
    uint32_t m_visibleTo = 0;

    BlockScopeLanguage m_language;
    const QByteArray& m_text;
    ScopeFrames<BlockBinding> m_frames;
    // While a Python function binds its names: those `global` or
    // `nonlocal` hand back, which it leaves out.
    const QSet<QString>* m_handedBack = nullptr;
    QSet<QString> m_moduleNames;
    QSet<QString> m_functionImports;
};

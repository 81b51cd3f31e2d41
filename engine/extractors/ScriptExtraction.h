#pragma once

#include <QByteArray>
#include <QDir>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QVector>

#include <optional>

#include <tree_sitter/api.h>

#include "links/LinkRecords.h"
#include "relations/AstCallLinkers.h"
#include "relations/CallLinkWalk.h"
#include "syntax/AstNodes.h"
#include "syntax/FunctionSpans.h"

// What every walk of one JavaScript / TypeScript extraction reads and writes.
// One per extractor call; records are kept in walk order.
struct ScriptExtractionState {
    QByteArray utf8;  // every node text and snippet is cut from these bytes
    QString text;     // the text as passed, for line excerpts
    QString path;     // the analysed file, or the page of an inline block
    QString language; // "script", "jsx", "ts" or "tsx"
    bool jsxOrTsx = false;
    bool testFile = false; // isScriptTestFile of path
    // Inside a `declare` body or a declaration file (.d.ts), where bodiless
    // function signatures are the declarations themselves.
    bool ambient = false;
    // Browser code (by its folder or its use of window, document or $):
    // a route there needs a server receiver or a request handler.
    bool browserScript = false;
    // Receivers bound to a server library's app or router (`const r =
    // express.Router()`), as written on the left of the binding.
    QSet<QString> serverObjects;
    // "METHOD|path|line" of every verb call with a path literal that the
    // tree judged, route or not: the text scan must not bring one back.
    QSet<QString> judgedRouteKeys;
    QVariantList symbols;
    // Positions in `symbols` of each top-level name, in list order, so that
    // merging by name stays cheap in files of thousands of declarations.
    // Kept by appendScriptSymbol; names of listed entries never change.
    QHash<QString, QVector<int>> symbolPositions;
    // The module's own names an `export { … }` clause lists.
    QSet<QString> exportedNames;
    // Member names of the entries that addMemberToOwner filed members under,
    // by position in `symbols`; read from the entry on first use.
    QHash<int, QSet<QString>> ownerMemberNames;
    QVariantList dependencies;
    // "type|target" of every dependency from the tree -> its position in
    // `dependencies`, where a repeat's bindings are merged.
    QHash<QString, int> seenDependencyKeys;
    DependencyBindingsMerge dependencyBindings;
    QVariantList routes;
    // Start byte of a function node -> key of the symbol that owns its calls.
    FunctionStartKeys functionOwnerKeys;
    // The folder of `path`, where import targets are looked for; made on
    // the first import.
    std::optional<QDir> pathFolder;
};

// Node helpers shared by the walks.

// A string-like node's value: trimmed text less one pair of equal quotes or backticks.
QString nodeValueText(TSNode node, const QByteArray& utf8);
// "hook" for names starting with "use", "component" for capitalised names in
// JSX / TSX, otherwise "function".
QString scriptCallableKind(const QString& name, bool jsxOrTsx);
// Arrow functions, functions and function expressions; not generators.
bool isPlainFunctionValue(const QString& type);
// Strips up to four levels of parentheses, unary operators and awaits.
TSNode unwrapScriptExpression(TSNode node);

// Statement walk: the named children of `node`, no deeper than depth 4.
void walkScriptStatements(ScriptExtractionState& state, TSNode node, int depth);
// Marks the declarations an `export { … }` clause of the module lists.
void markListedExports(ScriptExtractionState& state);
// Walks a function's statement-block body one level deeper.
void walkScriptFunctionBody(ScriptExtractionState& state, TSNode function, int depth);
// Assignments and call statements.
void handleScriptExpressionStatement(ScriptExtractionState& state, TSNode statement, int depth);

// Members of object literals, class bodies and function bodies.
QVariantList objectLiteralMembers(const ScriptExtractionState& state, TSNode object);
QVariantList classBodyMembers(const ScriptExtractionState& state, TSNode body);
QVariantList functionBodyMembers(ScriptExtractionState& state, TSNode function);
// Appends a top-level symbol as it is (no merge).
void appendScriptSymbol(ScriptExtractionState& state, const QVariantMap& symbol);
// Positions in `symbols` of the top-level entries named `name`, in list order.
QVector<int> scriptSymbolPositions(const ScriptExtractionState& state, const QString& name);
// Appends a top-level symbol, or merges its detail into the first entry of the
// same name (and kind, when given).
void pushScriptSymbol(ScriptExtractionState& state, const QVariantMap& symbol);
// Files a member under the first top-level entry named `ownerName`, creating
// the owner when none is listed.
void addMemberToOwner(ScriptExtractionState& state, const QString& ownerName,
                      const QVariantMap& member, const QString& ownerKind,
                      const QString& ownerDetail, int line, const QString& snippet);

// One dependency record per type and target, the target without query or fragment.
void addScriptDependency(ScriptExtractionState& state, const QString& rawTarget,
                         const QString& type, int line, const QString& snippet,
                         const QVariantList& bindings);

// A describe / it / hook call as a test symbol, or an empty map.
QVariantMap testBlockSymbol(ScriptExtractionState& state, TSNode call, int depth);
// Records a test block or an event-handler registration; true when it did.
bool eventHandlerOrTestBlock(ScriptExtractionState& state, TSNode call, int depth);
// Loader, ready and load-listener calls whose callbacks hold module code.
bool isWrapperCall(TSNode call, const QByteArray& utf8);
// The file's outermost function bodies, less those that hold module code: an
// immediately invoked function and a wrapper call's callbacks.
FunctionSpans scriptFunctionSpans(TSNode root, const QByteArray& utf8);
// True when every part is a plain identifier.
bool allIdentifierParts(const QStringList& parts);

// Whether the file is test code by its name or its nearest folders
// (users.test.ts, __tests__/users.ts, test/api/users.js).
bool isScriptTestFile(const QString& path);
// Fills browserScript and serverObjects; before any route is judged.
void readScriptRouteEvidence(ScriptExtractionState& state);
// Whether a call with a path literal first can register a route on
// `receiver`: a server object or a handler that takes a request always can;
// browser code and client-named receivers (api, client) need one of those; a
// test file's requests to a server pass a body or nothing after the path,
// while a registration passes a handler.
bool mayRegisterRoute(const ScriptExtractionState& state, TSNode call, const QString& receiver);
// Server route registrations anywhere in the tree, skipping keys already seen.
void collectServerRoutes(ScriptExtractionState& state, TSNode root, QSet<QString>& seenRouteKeys);
// A route item of the extractor's file for the registration `call`, with the
// handler it names.
QVariantMap makeScriptRoute(const ScriptExtractionState& state, TSNode call, int line,
                            const QString& snippet, const QString& owner, const QString& method,
                            const QString& path);

/*
 * Turns one JavaScript or TypeScript expression statement into symbols, members, dependencies and
 * routes, all gathered in the shared ScriptExtractionState. handleScriptExpressionStatement sends
 * an assignment to handleAssignment, which tries the dotted-path rules before the CommonJS export
 * rules. A call goes through event or test blocks, object extension, walked function bodies and
 * finally requires and route registrations, and an early match ends the chain. Function nodes that
 * become symbols here are often also recorded by start byte in functionOwnerKeys, which ties the
 * node to its symbol's key.
 */
#include "extractors/ScriptExtraction.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/SymbolParser.h"
#include "links/ScriptDependencies.h"
#include "syntax/AstFrame.h"

#include <QRegularExpression>

namespace {

// The members of every object literal among a call's arguments, in order.
QVariantList objectArgumentMembers(const ScriptExtractionState& state, TSNode call)
{
    QVariantList members;
    for (const TSNode argument : namedChildrenOf(fieldOf(call, "arguments"))) {
        if (isNodeType(argument, "object"))
            members += objectLiteralMembers(state, argument);
    }
    return members;
}

// Object literal entries of kind "function" become "method" once they belong to an owner; entries
// of any other kind pass through unchanged. The list is taken by value, so the caller's copy keeps
// its kinds.
QVariantList asMethods(QVariantList members)
{
    for (QVariant& entry : members) {
        QVariantMap member = entry.toMap();
        if (member.value(QStringLiteral("kind")).toString() == QLatin1String("function")) {
            member.insert(QStringLiteral("kind"), QStringLiteral("method"));
            // toMap() returns a copy, so the changed map has to be stored back or the new kind
            // would be lost.
            entry = member;
        }
    }
    return members;
}

// Pushes each member again at the top level with the given detail.
void pushExportedMembers(ScriptExtractionState& state, const QVariantList& members,
                         const QString& detail)
{
    for (const QVariant& entry : members) {
        QVariantMap member = entry.toMap();
        // Only this copy gets the new detail; the same member nested in its module symbol keeps
        // the detail it was built with.
        member.insert(QStringLiteral("detail"), detail);
        pushScriptSymbol(state, member);
    }
}

// Functions and classes put on dotted paths: inline handlers, globals,
// prototype methods and object members. True when the statement is done.
bool handleDottedAssignment(ScriptExtractionState& state, TSNode statement, TSNode assignment,
                            const QStringList& parts, bool exportsPath)
{
    static const QSet<QString> globalObjects{QStringLiteral("window"), QStringLiteral("global"),
                                             QStringLiteral("globalThis"), QStringLiteral("self")};
    const TSNode right = fieldOf(assignment, "right");
    const QString rightType = typeOf(right);
    const int line = lineOf(assignment);
    const QString snippet = nodeSnippet(statement, state.utf8, 10);
    const QString last = parts.last();

    // Applies to all-lowercase names such as onload; onClick fails the comparison and is treated
    // as an ordinary member below. At least three characters are required so that something
    // remains after "on" is cut. This test runs before the export and this checks, so this.onload
    // = function () {} is also a handler.
    if (last.startsWith(QLatin1String("on")) && last.size() >= 3 && last == last.toLower()
        && isScriptFunctionType(rightType)) {
        // The owner path and the event are joined for display: el.body.onclick becomes "el.body ·
        // click".
        const QString name = QStringLiteral("%1 · %2").arg(
            parts.mid(0, parts.size() - 1).join(QLatin1Char('.')), last.mid(2));
        const QVariantMap handler = withEndLine(
            SymbolParser::makeSymbol(QStringLiteral("handler"), name, line,
                                     QStringLiteral("event handler"), QVariantList(), snippet),
            assignment);
        // The start byte of the function node, not of the statement, is the key, so the entry
        // stays tied to the function itself even though the symbol's line comes from the
        // assignment.
        state.functionOwnerKeys.insert(ts_node_start_byte(right), symbolKey(handler));
        pushScriptSymbol(state, handler);
        return true;
    }
    // Returning false for an export path lets handleAssignment go on to the export rules. For a
    // path on this, no later rule applies, so nothing is filed: the text names no owner to file it
    // under.
    if (exportsPath || parts.first() == QLatin1String("this"))
        return false;

    // Three parts are the minimum for an owner, the word prototype and a method name, as in
    // Shape.prototype.area.
    const bool onPrototype =
        parts.size() >= 3 && parts.at(parts.size() - 2) == QLatin1String("prototype");
    // Replacing the whole prototype, as in Shape.prototype = { area() {} }, files each entry of
    // the literal under Shape. This must come before the function and class test below, which
    // would reject an object on the right.
    if (parts.size() == 2 && parts.at(1) == QLatin1String("prototype")
        && rightType == QLatin1String("object")) {
        for (const QVariant& member : asMethods(objectLiteralMembers(state, right)))
            addMemberToOwner(state, parts.first(), member.toMap(), QStringLiteral("class"),
                             QStringLiteral("prototype"), line, snippet);
        return false;
    }
    const bool isClass = rightType == QLatin1String("class");
    if (!isScriptFunctionType(rightType) && !isClass)
        return false;
    // Drops the member name, and prototype with it where present: Shape.prototype.area has 3
    // parts, 3 - 2 leaves Shape; app.util.run has 3 parts, 3 - 1 leaves app.util.
    const QString owner = parts.mid(0, parts.size() - (onPrototype ? 2 : 1)).join(QLatin1Char('.'));
    // The whole owner must be a global object. window.start = function () {} becomes a top-level
    // symbol named start, while window.app.start has the owner window.app and is filed as its
    // member.
    if (globalObjects.contains(owner)) {
        const QVariantMap symbol = withEndLine(
            SymbolParser::makeSymbol(scriptCallableKind(last, state.jsxOrTsx), last, line,
                                     QStringLiteral("global"), QVariantList(), snippet),
            assignment);
        state.functionOwnerKeys.insert(ts_node_start_byte(right), symbolKey(symbol));
        pushScriptSymbol(state, symbol);
        return false;
    }
    const QVariantMap member =
        withEndLine(SymbolParser::makeSymbol(
                        isClass ? QStringLiteral("class") : QStringLiteral("method"), last, line,
                        onPrototype ? QStringLiteral("prototype") : QStringLiteral("assigned"),
                        QVariantList(), snippet),
                    assignment);
    state.functionOwnerKeys.insert(ts_node_start_byte(right), symbolKey(member));
    addMemberToOwner(
        state, owner, member, onPrototype ? QStringLiteral("class") : QStringLiteral("variable"),
        onPrototype ? QStringLiteral("prototype") : QStringLiteral("object"), line, snippet);
    return false;
}

// `module.exports = ...`.
void handleModuleExports(ScriptExtractionState& state, TSNode statement, TSNode assignment,
                         int depth)
{
    const TSNode right = fieldOf(assignment, "right");
    const QString rightType = typeOf(right);
    const QString rightText = trimmedTextOf(right, state.utf8);
    const int line = lineOf(assignment);
    const QString snippet = nodeSnippet(statement, state.utf8, 10);
    const QString name = QStringLiteral("module.exports");

    // A call that starts with require( is kept out here so that the next branch reports it as a
    // re-export. That branch looks at the text alone, so require("./a").b, which is not a call
    // node, lands there too.
    if (rightType == QLatin1String("call_expression")
        && !rightText.startsWith(QLatin1String("require("))) {
        pushScriptSymbol(state,
                         withEndLine(SymbolParser::makeSymbol(
                                         QStringLiteral("module"), name, line,
                                         simplifiedTextOf(fieldOf(right, "function"), state.utf8)
                                             + QStringLiteral("(...)"),
                                         objectArgumentMembers(state, right), snippet),
                                     assignment));
    } else if (rightText.startsWith(QLatin1String("require("))) {
        pushScriptSymbol(
            state, withEndLine(SymbolParser::makeSymbol(QStringLiteral("re-export"), name, line,
                                                        simplifiedTextOf(right, state.utf8),
                                                        QVariantList(), snippet),
                               assignment));
    } else if (isScriptFunctionType(rightType)) {
        // A named function expression is listed under its own name; an anonymous one or an arrow
        // function falls back to "module.exports".
        QString functionName = trimmedTextOf(fieldOf(right, "name"), state.utf8);
        if (functionName.isEmpty())
            functionName = name;
        const QVariantMap symbol = withEndLine(
            SymbolParser::makeSymbol(QStringLiteral("function"), functionName, line,
                                     QStringLiteral("CommonJS export"), QVariantList(), snippet),
            assignment);
        state.functionOwnerKeys.insert(ts_node_start_byte(right), symbolKey(symbol));
        pushScriptSymbol(state, symbol);
        // The body is walked after its symbol is pushed, so the exported function precedes
        // whatever its body adds.
        walkScriptFunctionBody(state, right, depth);
    } else if (rightType == QLatin1String("object")) {
        const QVariantList members = objectLiteralMembers(state, right);
        pushScriptSymbol(
            state, withEndLine(SymbolParser::makeSymbol(QStringLiteral("module"), name, line,
                                                        QStringLiteral("CommonJS export object"),
                                                        members, snippet),
                               assignment));
        // The members are listed twice on purpose of lookup: nested in the module symbol and again
        // at the top level, where the detail tells how they are exported.
        pushExportedMembers(state, members, QStringLiteral("exported via module.exports"));
    }
}

// `exports.name = ...` and `module.exports.name = ...`.
void handleNamedExport(ScriptExtractionState& state, TSNode statement, TSNode assignment,
                       const QString& left)
{
    // An unfinished path such as "exports." would give an empty name after the last dot.
    if (left.endsWith(QLatin1Char('.')))
        return;
    const TSNode right = fieldOf(assignment, "right");
    const QString rightType = typeOf(right);
    // Only the last part names the symbol: module.exports.parse and exports.parse both give parse.
    const QString name = left.mid(left.lastIndexOf(QLatin1Char('.')) + 1);
    // The fallback for values that are neither a listed function type nor an object literal, for
    // instance exports.limit = 5.
    QString kind = QStringLiteral("variable");
    QString detail = QStringLiteral("CommonJS export");
    QVariantList members;
    if (rightType == QLatin1String("arrow_function") || rightType == QLatin1String("function")
        || rightType == QLatin1String("function_expression")) {
        kind = QStringLiteral("function");
    } else if (rightType == QLatin1String("object")) {
        kind = QStringLiteral("module");
        detail = QStringLiteral("CommonJS export object");
        members = objectLiteralMembers(state, right);
    }
    pushScriptSymbol(
        state, withEndLine(SymbolParser::makeSymbol(kind, name, lineOf(assignment), detail, members,
                                                    nodeSnippet(statement, state.utf8, 10)),
                           assignment));
    if (!members.isEmpty())
        pushExportedMembers(state, members, QStringLiteral("exported via %1").arg(left));
}

// Classifies by the text of the left side. A single name such as x = 1 matches neither the dotted
// rules nor an export path and files nothing.
void handleAssignment(ScriptExtractionState& state, TSNode statement, TSNode assignment, int depth)
{
    const QString left = trimmedTextOf(fieldOf(assignment, "left"), state.utf8);
    const QStringList parts = left.split(QLatin1Char('.'));
    // The trailing dots keep names like exportsCache.x from counting as exports, and a bare
    // exports = ... is not an export path either.
    const bool exportsPath = left == QLatin1String("module.exports")
                             || left.startsWith(QLatin1String("module.exports."))
                             || left.startsWith(QLatin1String("exports."));
    if (parts.size() > 1 && allIdentifierParts(parts)
        && handleDottedAssignment(state, statement, assignment, parts, exportsPath))
        return;
    if (left == QLatin1String("module.exports"))
        handleModuleExports(state, statement, assignment, depth);
    else if (exportsPath)
        handleNamedExport(state, statement, assignment, left);
}

// Members added by `X.extend({...})` or `Object.assign(X, {...})`. True when
// at least one member was filed.
bool handleExtendCall(ScriptExtractionState& state, TSNode statement, TSNode call)
{
    // The owner must read as a plain dotted name. This turns away Object.assign({}, a), whose
    // first argument is a literal, and calls such as make().extend(...).
    static const QRegularExpression ownerPattern(QStringLiteral("^[A-Za-z_$][\\w$.]*$"));
    const QString function = trimmedTextOf(fieldOf(call, "function"), state.utf8);
    const TSNode arguments = fieldOf(call, "arguments");
    QString owner;
    // Up to two dots are accepted, so $.fn.extend passes: its 11 characters less the 7 of
    // ".extend" leave the owner $.fn. A longer path such as a.b.c.extend is ignored.
    if (function.endsWith(QLatin1String(".extend")) && function.count(QLatin1Char('.')) <= 2)
        owner = function.left(function.size() - 7);
    else if (function == QLatin1String("Object.assign") && namedChildCount(arguments) > 1)
        owner = trimmedTextOf(firstNamedChild(arguments), state.utf8);
    if (owner.isEmpty() || !ownerPattern.match(owner).hasMatch())
        return false;
    bool filed = false;
    const QString snippet = nodeSnippet(statement, state.utf8, 10);
    // For Object.assign the target is visited too, but it matched the name pattern and so is no
    // object literal; it is skipped here.
    for (const TSNode argument : namedChildrenOf(arguments)) {
        if (!isNodeType(argument, "object"))
            continue;
        for (const QVariant& member : asMethods(objectLiteralMembers(state, argument))) {
            addMemberToOwner(state, owner, member.toMap(), QStringLiteral("variable"),
                             QStringLiteral("extended object"), lineOf(call), snippet);
            filed = true;
        }
    }
    // Stays false when no literal had members, as in Object.assign(a, b), so the caller still
    // tries its remaining rules on the call.
    return filed;
}

// Immediately invoked functions and wrapper callbacks: their bodies hold
// module code and are walked like the top level.
void walkCallBodies(ScriptExtractionState& state, TSNode call, int depth)
{
    // Unwrapping reaches the function inside the parentheses of (function () { ... })().
    const TSNode callee = unwrapScriptExpression(fieldOf(call, "function"));
    if (isScriptFunctionType(typeOf(callee)))
        walkScriptFunctionBody(state, callee, depth);
    else if (!isWrapperCall(call, state.utf8))
        return;
    // Reached for invoked functions as well as wrapper calls, so in (function (root, factory) {
    // ... })(this, function () { ... }) both bodies are walked.
    for (const TSNode argument : namedChildrenOf(fieldOf(call, "arguments"))) {
        if (isScriptFunctionType(typeOf(argument)))
            walkScriptFunctionBody(state, argument, depth);
    }
}

// Side-effect requires and Express-style registrations written as statements.
void handleStatementCall(ScriptExtractionState& state, TSNode statement, TSNode call)
{
    static const QSet<QString> methods{QStringLiteral("GET"),     QStringLiteral("POST"),
                                       QStringLiteral("PUT"),     QStringLiteral("PATCH"),
                                       QStringLiteral("DELETE"),  QStringLiteral("USE"),
                                       QStringLiteral("OPTIONS"), QStringLiteral("HEAD")};
    const QString function = textOf(fieldOf(call, "function"), state.utf8);
    const TSNode arguments = fieldOf(call, "arguments");
    const bool hasArgument = namedChildCount(arguments) > 0;
    if (function == QLatin1String("require")) {
        if (hasArgument)
            addScriptDependency(state, nodeValueText(firstNamedChild(arguments), state.utf8),
                                QStringLiteral("require"), lineOf(call),
                                nodeSnippet(call, state.utf8, 1),
                                parseRequireBindingsFromStatement(textOf(statement, state.utf8)));
        // A require without an argument also stops here and adds no dependency.
        return;
    }
    if (!function.contains(QLatin1String("app.")) && !function.contains(QLatin1String("router.")))
        return;
    // app.get gives GET, which is in the set; app.listen gives LISTEN, which is not, and is
    // dropped.
    const QString method = function.mid(function.lastIndexOf(QLatin1Char('.')) + 1).toUpper();
    if (!methods.contains(method) || !hasArgument)
        return;
    // Without a path literal first (app.use(middleware)) the call mounts
    // middleware and declares no route.
    const TSNode first = firstNamedChild(arguments);
    if (!isNodeType(first, "string") && !isNodeType(first, "template_string"))
        return;
    const QString path = nodeValueText(first, state.utf8);
    // An interpolated path (`/b/${id}`) is known only in part.
    if (path.contains(QLatin1String("${")))
        return;
    state.judgedRouteKeys.insert(QStringLiteral("%1|%2|%3").arg(method, path).arg(lineOf(call)));
    const QString receiver =
        trimmedTextOf(fieldOf(fieldOf(call, "function"), "object"), state.utf8);
    if (!mayRegisterRoute(state, call, receiver))
        return;
    state.routes.append(makeScriptRoute(state, call, lineOf(call), nodeSnippet(call, state.utf8, 2),
                                        function.left(function.indexOf(QLatin1Char('.'))), method,
                                        path));
}

} // namespace

void handleScriptExpressionStatement(ScriptExtractionState& state, TSNode statement, int depth)
{
    // Guards the firstNamedChild call below, which needs a child to return.
    if (namedChildCount(statement) == 0)
        return;
    const TSNode expression = firstNamedChild(statement);
    if (isNodeType(expression, "assignment_expression")) {
        handleAssignment(state, statement, expression, depth);
        return;
    }
    const TSNode call = unwrapScriptExpression(expression);
    if (isNodeType(call, "call_expression")) {
        // The order matters: an event handler, test block or filed extension ends the statement
        // here, so its function arguments are not walked a second time as module code.
        if (eventHandlerOrTestBlock(state, call, depth))
            return;
        if (handleExtendCall(state, statement, call))
            return;
        walkCallBodies(state, call, depth);
    }
    // Tests the expression as written, not its unwrapped form, so a require or route counts only
    // when the call is itself the statement. It also runs after walkCallBodies, which does not end
    // the statement.
    if (isNodeType(expression, "call_expression"))
        handleStatementCall(state, statement, expression);
}

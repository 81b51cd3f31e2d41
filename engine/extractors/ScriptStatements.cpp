#include "extractors/ScriptExtraction.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/SymbolParser.h"
#include "links/LinkRecords.h"
#include "links/ScriptDependencies.h"
#include "syntax/AstFrame.h"
#include "syntax/AstNodes.h"

#include <utility>
#include <vector>

namespace {

// Statements nested deeper than this below the program are not visited.
const int kMaxStatementDepth = 4;

QString exportedDetail(bool exported)
{
    return exported ? QStringLiteral("exported") : QString();
}

void addReExport(ScriptExtractionState& state, TSNode statement)
{
    const QString target = nodeValueText(fieldOf(statement, "source"), state.utf8);
    const int line = lineOf(statement);

    // Each name on the line it is written on: a clause may span many lines.
    // The names a clause hands on bind as an import's would, the name it
    // hands out to the one it takes (`export { B as Mid }` binds Mid to B),
    // so that what imports Mid reaches B; `export *` binds nothing and hands
    // on the whole module.
    std::vector<std::pair<QString, int>> names;
    QVariantList bindings;
    for (const TSNode child : namedChildrenOf(statement)) {
        if (isNodeType(child, "export_clause")) {
            for (const TSNode specifier : namedChildrenOf(child)) {
                const TSNode original = fieldOf(specifier, "name");
                TSNode named = fieldOf(specifier, "alias");
                QString name = trimmedTextOf(named, state.utf8);
                if (name.isEmpty()) {
                    named = original;
                    name = trimmedTextOf(named, state.utf8);
                }
                if (!name.isEmpty()) {
                    names.emplace_back(name, lineOf(named));
                    bindings << makeImportBinding(name, trimmedTextOf(original, state.utf8));
                }
            }
        } else if (isNodeType(child, "namespace_export")) {
            names.emplace_back(simplifiedTextOf(child, state.utf8), lineOf(child));
        }
    }
    addScriptDependency(state, target, QStringLiteral("export"), line,
                        nodeSnippet(statement, state.utf8, 1), bindings);
    if (names.empty())
        names.emplace_back(QStringLiteral("* from %1").arg(target), line);
    const QString snippet = nodeSnippet(statement, state.utf8, 3);
    for (const auto& [name, nameLine] : names)
        pushScriptSymbol(
            state, withEndLine(SymbolParser::makeSymbol(QStringLiteral("re-export"), name, nameLine,
                                                        QStringLiteral("from %1").arg(target),
                                                        QVariantList(), snippet),
                               statement));
}

// `export default <object or call>`: a "default" variable with the object members.
void addDefaultExport(ScriptExtractionState& state, TSNode statement, TSNode value)
{
    QVariantList members;
    if (isNodeType(value, "object")) {
        members = objectLiteralMembers(state, value);
    } else if (isNodeType(value, "call_expression")) {
        for (const TSNode argument : namedChildrenOf(fieldOf(value, "arguments"))) {
            if (isNodeType(argument, "object"))
                members += objectLiteralMembers(state, argument);
        }
    }
    pushScriptSymbol(state, withEndLine(SymbolParser::makeSymbol(
                                            QStringLiteral("variable"), QStringLiteral("default"),
                                            lineOf(statement), QStringLiteral("default export"),
                                            members, nodeSnippet(statement, state.utf8, 10)),
                                        statement));
}

// `export default class extends Base {…}`, `export default function (…) {…}` and
// `export default () => …`: the value has no name of its own, so it is listed
// under "default" with the members of its body.
void addAnonymousDefaultExport(ScriptExtractionState& state, TSNode statement, TSNode value,
                               const QString& decorators)
{
    const QString detail = decorators.isEmpty() ? QStringLiteral("default export")
                                                : QStringLiteral("default export, ") + decorators;
    const QString snippet = nodeSnippet(statement, state.utf8, 10);
    if (isNodeType(value, "class")) {
        pushScriptSymbol(
            state,
            withEndLine(SymbolParser::makeSymbol(
                            QStringLiteral("class"), QStringLiteral("default"), lineOf(statement),
                            detail, classBodyMembers(state, fieldOf(value, "body")), snippet),
                        statement));
        return;
    }
    const QString name = QStringLiteral("default");
    const QVariantMap symbol = withEndLine(
        SymbolParser::makeSymbol(scriptCallableKind(name, state.jsxOrTsx), name, lineOf(statement),
                                 detail, functionBodyMembers(state, value), snippet),
        value);
    // The body's calls belong to this function, not to the file's top level.
    state.functionOwnerKeys.insert(ts_node_start_byte(value), symbolKey(symbol));
    pushScriptSymbol(state, symbol);
}

// The decorators written before a class (`@Injectable({ providedIn: 'root' })`),
// on the export statement or on the declaration, white space simplified and
// each cut to a readable length; joined by ", ".
QString decoratorText(const ScriptExtractionState& state, TSNode statement, TSNode declaration)
{
    static const int kMaxDecoratorLength = 80;
    QStringList texts;
    const auto collect = [&](TSNode owner) {
        for (const TSNode child : namedChildrenOf(owner)) {
            if (!isNodeType(child, "decorator"))
                continue;
            QString text = simplifiedTextOf(child, state.utf8);
            if (text.size() > kMaxDecoratorLength)
                text = text.left(kMaxDecoratorLength) + QStringLiteral("...");
            texts << text;
        }
    };
    if (!ts_node_eq(statement, declaration))
        collect(statement);
    collect(declaration);
    return texts.join(QStringLiteral(", "));
}

// The body of `namespace N {…}` or `module M {…}`, as written alone, exported or
// declared (`declare namespace N {…}`), and of `declare global {…}`; a null node
// for any other statement.
TSNode namespaceBody(TSNode declaration)
{
    TSNode module = declaration;
    if (isNodeType(declaration, "expression_statement")
        || isNodeType(declaration, "ambient_declaration"))
        module = firstNamedChild(declaration);
    if (isNodeType(declaration, "ambient_declaration") && isNodeType(module, "statement_block"))
        return module;
    if (!isNodeType(module, "internal_module") && !isNodeType(module, "module"))
        return TSNode{};
    const TSNode body = fieldOf(module, "body");
    return isNodeType(body, "statement_block") ? body : TSNode{};
}

// `declare namespace N {…}`, `declare module 'x' {…}` and `declare global {…}`: one
// symbol whose members are the declarations of its body, walked as the file's own
// would be; `kind` stays empty for any other ambient declaration.
TSNode ambientContainerBody(TSNode inner, QString* kind)
{
    if (isNodeType(inner, "statement_block")) {
        *kind = QStringLiteral("namespace");
        return inner;
    }
    if (!isNodeType(inner, "internal_module") && !isNodeType(inner, "module"))
        return TSNode{};
    *kind = isNodeType(inner, "module") ? QStringLiteral("module") : QStringLiteral("namespace");
    return fieldOf(inner, "body");
}

void addAmbientContainer(ScriptExtractionState& state, TSNode inner, TSNode body,
                         const QString& kind, bool exported, int depth)
{
    const QString name = isNodeType(inner, "statement_block")
                             ? QStringLiteral("global")
                             : nodeValueText(fieldOf(inner, "name"), state.utf8);
    // The body's declarations are collected apart and become the members.
    QVariantList outerSymbols;
    QHash<QString, QVector<int>> outerPositions;
    QHash<int, QSet<QString>> outerOwners;
    outerSymbols.swap(state.symbols);
    outerPositions.swap(state.symbolPositions);
    outerOwners.swap(state.ownerMemberNames);
    const bool outerAmbient = state.ambient;
    state.ambient = true;
    if (isNodeType(body, "statement_block"))
        walkScriptStatements(state, body, depth + 1);
    state.ambient = outerAmbient;
    QVariantList members;
    members.swap(state.symbols);
    state.symbols.swap(outerSymbols);
    state.symbolPositions.swap(outerPositions);
    state.ownerMemberNames.swap(outerOwners);
    pushScriptSymbol(state, withEndLine(SymbolParser::makeSymbol(
                                            kind, name, lineOf(inner), exportedDetail(exported),
                                            members, nodeSnippet(inner, state.utf8, 10)),
                                        inner));
}

QString joinedDetail(const QString& first, const QString& second)
{
    if (first.isEmpty())
        return second;
    return second.isEmpty() ? first : first + QStringLiteral(", ") + second;
}

// `export name;`: marks an earlier symbol, or lists the name as a variable.
void markExportedName(ScriptExtractionState& state, TSNode identifier)
{
    const QString name = textOf(identifier, state.utf8);
    const QVector<int> listed = scriptSymbolPositions(state, name);
    if (!listed.isEmpty()) {
        const int i = listed.first();
        QVariantMap entry = state.symbols.at(i).toMap();
        const QString detail = entry.value(QStringLiteral("detail")).toString();
        if (!detail.contains(QLatin1String("exported"))) {
            entry.insert(QStringLiteral("detail"), detail.isEmpty()
                                                       ? QStringLiteral("exported")
                                                       : detail + QStringLiteral(", exported"));
            state.symbols[i] = entry;
        }
        return;
    }
    pushScriptSymbol(state, withEndLine(SymbolParser::makeSymbol(
                                            QStringLiteral("variable"), name, lineOf(identifier),
                                            QStringLiteral("exported"), QVariantList(),
                                            nodeSnippet(identifier, state.utf8, 10)),
                                        identifier));
}

// One declarator as a declaration of its own ("const b = require('b')" for the
// second declarator of `const a = require('a'), b = require('b')`), so that a
// require binds the name of its own declarator only.
QString ownDeclaration(const ScriptExtractionState& state, TSNode declaration, TSNode declarator)
{
    const QString keyword = textOf(ts_node_child(declaration, 0), state.utf8);
    return keyword + QLatin1Char(' ') + textOf(declarator, state.utf8);
}

bool isComponentFactory(const QString& callee)
{
    return callee.endsWith(QLatin1String(".extend"))
           || callee.endsWith(QLatin1String("createClass"))
           || callee == QLatin1String("defineComponent")
           || callee.endsWith(QLatin1String(".component"));
}

// The one function or arrow function among a call's arguments, as in
// `asyncHandler(async (req, res) => ...)` or `memo(function Card() ...)`; a
// null node when the arguments hold none or several.
TSNode wrappedFunction(TSNode call)
{
    TSNode found{};
    for (const TSNode argument : namedChildrenOf(fieldOf(call, "arguments"))) {
        if (!isPlainFunctionValue(typeOf(argument)))
            continue;
        if (!ts_node_is_null(found))
            return TSNode{};
        found = argument;
    }
    return found;
}

// The names a destructuring pattern binds, each with the element that binds it
// (`b: c` binds c, `d = 1` binds d, `...e` binds e), in written order. A key,
// a computed key or a default value binds nothing. Walked with an explicit
// stack: patterns may nest without limit.
std::vector<std::pair<TSNode, TSNode>> patternBindings(TSNode pattern)
{
    std::vector<std::pair<TSNode, TSNode>> bound;
    // (node, the element it belongs to; null while none encloses it)
    std::vector<std::pair<TSNode, TSNode>> pending{{pattern, TSNode{}}};
    const auto pushReversed = [&](const std::vector<TSNode>& nodes, TSNode element) {
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
            pending.emplace_back(*it, element);
    };
    while (!pending.empty()) {
        const auto [node, element] = pending.back();
        pending.pop_back();
        if (isNodeType(node, "identifier")
            || isNodeType(node, "shorthand_property_identifier_pattern")) {
            bound.emplace_back(node, ts_node_is_null(element) ? node : element);
        } else if (isNodeType(node, "object_pattern") || isNodeType(node, "array_pattern")) {
            pushReversed(namedChildrenOf(node), TSNode{});
        } else if (isNodeType(node, "pair_pattern")) {
            pending.emplace_back(fieldOf(node, "value"), node);
        } else if (isNodeType(node, "assignment_pattern")
                   || isNodeType(node, "object_assignment_pattern")) {
            pending.emplace_back(fieldOf(node, "left"), node);
        } else if (isNodeType(node, "rest_pattern")) {
            pushReversed(namedChildrenOf(node), node);
        }
    }
    return bound;
}

bool isDestructuringPattern(TSNode node)
{
    return isNodeType(node, "object_pattern") || isNodeType(node, "array_pattern");
}

// `const { a, b: c } = value` declares a and c: each bound name is a variable
// on its own line. Its snippet is the element that binds it, so that the
// calls of the value are not repeated for every name it is split into.
void addPatternNames(ScriptExtractionState& state, TSNode declarator, TSNode pattern, bool exported)
{
    for (const auto& [name, element] : patternBindings(pattern)) {
        pushScriptSymbol(
            state, withEndLine(SymbolParser::makeSymbol(QStringLiteral("variable"),
                                                        textOf(name, state.utf8), lineOf(name),
                                                        exportedDetail(exported), QVariantList(),
                                                        nodeSnippet(element, state.utf8, 10)),
                               declarator));
    }
}

// `snippet` is the whole declaration's, shared by its declarators.
void addDeclarator(ScriptExtractionState& state, TSNode declaration, TSNode declarator,
                   bool exported, const QString& snippet)
{
    const QString name = textOf(fieldOf(declarator, "name"), state.utf8);
    const TSNode value = fieldOf(declarator, "value");
    const QString valueType = typeOf(value);
    const bool isCall = valueType == QLatin1String("call_expression");
    const QString callee =
        isCall ? trimmedTextOf(fieldOf(value, "function"), state.utf8) : QString();
    const QString valueText = trimmedTextOf(value, state.utf8);

    if (!valueText.startsWith(QLatin1String("require("))
        && isDestructuringPattern(fieldOf(declarator, "name"))) {
        addPatternNames(state, declarator, fieldOf(declarator, "name"), exported);
    } else if (!valueText.startsWith(QLatin1String("require("))) {
        QString kind = QStringLiteral("variable");
        QString detail = exportedDetail(exported);
        QVariantList members;
        const bool factory = isComponentFactory(callee);
        const TSNode wrapped = isCall && !factory ? wrappedFunction(value) : TSNode{};
        if (factory) {
            kind = QStringLiteral("class");
            detail = QStringLiteral("%1(...)").arg(callee);
            for (const TSNode argument : namedChildrenOf(fieldOf(value, "arguments"))) {
                if (isNodeType(argument, "object")) {
                    members += objectLiteralMembers(state, argument);
                } else if (isScriptFunctionType(typeOf(argument))) {
                    const QVariantMap constructor = withEndLine(
                        SymbolParser::makeSymbol(QStringLiteral("constructor"), name,
                                                 lineOf(argument), QString(), QVariantList(),
                                                 nodeSnippet(argument, state.utf8, 10)),
                        argument);
                    state.functionOwnerKeys.insert(ts_node_start_byte(argument),
                                                   symbolKey(constructor));
                    members.append(constructor);
                }
            }
        } else if (isPlainFunctionValue(valueType)) {
            kind = scriptCallableKind(name, state.jsxOrTsx);
            if (valueType == QLatin1String("function_expression"))
                detail = QStringLiteral("function expression");
            members = functionBodyMembers(state, value);
        } else if (!ts_node_is_null(wrapped)) {
            // A wrapped function is the callable it wraps, and owns the calls
            // of its body rather than the file's top level.
            kind = scriptCallableKind(name, state.jsxOrTsx);
            if (isNodeType(wrapped, "function_expression"))
                detail = QStringLiteral("function expression");
            members = functionBodyMembers(state, wrapped);
        } else if (valueType == QLatin1String("class")
                   || valueType == QLatin1String("class_expression")) {
            kind = QStringLiteral("class");
            detail = exported ? QStringLiteral("exported class expression")
                              : QStringLiteral("class expression");
            members = classBodyMembers(state, fieldOf(value, "body"));
        } else if (valueType == QLatin1String("object")) {
            detail = exported ? QStringLiteral("exported object") : QStringLiteral("object");
            members = objectLiteralMembers(state, value);
        }
        const QVariantMap symbol = withEndLine(
            SymbolParser::makeSymbol(kind, name, lineOf(declarator), detail, members, snippet),
            declarator);
        if (!ts_node_is_null(wrapped))
            state.functionOwnerKeys.insert(ts_node_start_byte(wrapped), symbolKey(symbol));
        pushScriptSymbol(state, symbol);
    }

    const TSNode arguments = fieldOf(value, "arguments");
    if (isCall && textOf(fieldOf(value, "function"), state.utf8) == QLatin1String("require")
        && namedChildCount(arguments) > 0) {
        addScriptDependency(
            state, nodeValueText(firstNamedChild(arguments), state.utf8), QStringLiteral("require"),
            lineOf(value), nodeSnippet(value, state.utf8, 1),
            parseRequireBindingsFromStatement(ownDeclaration(state, declaration, declarator)));
    }
}

// A `return` below the top level: the value a module factory hands out.
void addModuleValue(ScriptExtractionState& state, TSNode statement)
{
    const TSNode value = unwrapScriptExpression(firstNamedChild(statement));
    const QVariantList members =
        isNodeType(value, "object") ? objectLiteralMembers(state, value) : QVariantList();
    pushScriptSymbol(
        state, withEndLine(SymbolParser::makeSymbol(
                               QStringLiteral("module"), QStringLiteral("module value"),
                               lineOf(statement), simplifiedTextOf(value, state.utf8).left(60),
                               members, nodeSnippet(statement, state.utf8, 10)),
                           statement));
}

// The members of a TypeScript enum body, in order: a bare name or a name
// with its value (`Up = 1`); a quoted name (`"on-hold" = 2`) without its
// quotes.
QVariantList scriptEnumMembers(const ScriptExtractionState& state, TSNode body)
{
    QVariantList members;
    for (const TSNode child : namedChildrenOf(body)) {
        const bool assigned = isNodeType(child, "enum_assignment");
        const TSNode nameNode = assigned ? fieldOf(child, "name") : child;
        if (!assigned && !isNodeType(child, "property_identifier") && !isNodeType(child, "string"))
            continue;
        QString name = textOf(nameNode, state.utf8);
        if (isNodeType(nameNode, "string") && name.size() >= 2)
            name = name.mid(1, name.size() - 2);
        if (name.isEmpty())
            continue;
        members.append(withEndLine(
            SymbolParser::makeSymbol(
                QStringLiteral("enum member"), name, lineOf(child),
                assigned ? simplifiedTextOf(fieldOf(child, "value"), state.utf8) : QString(),
                QVariantList(), nodeSnippet(child, state.utf8, 1)),
            child));
    }
    return members;
}

} // namespace

void markListedExports(ScriptExtractionState& state)
{
    for (const QString& name : qAsConst(state.exportedNames)) {
        for (const int i : scriptSymbolPositions(state, name)) {
            QVariantMap entry = state.symbols.at(i).toMap();
            const QString detail = entry.value(QStringLiteral("detail")).toString();
            if (detail.contains(QLatin1String("exported")))
                continue;
            entry.insert(QStringLiteral("detail"),
                         joinedDetail(detail, QStringLiteral("exported")));
            state.symbols[i] = entry;
        }
    }
}

void walkScriptFunctionBody(ScriptExtractionState& state, TSNode function, int depth)
{
    const TSNode body = fieldOf(function, "body");
    if (isNodeType(body, "statement_block"))
        walkScriptStatements(state, body, depth + 1);
}

void walkScriptStatements(ScriptExtractionState& state, TSNode node, int depth)
{
    if (depth > kMaxStatementDepth)
        return;
    for (const TSNode statement : namedChildrenOf(node)) {
        const bool exported = isNodeType(statement, "export_statement");
        TSNode declaration = statement;
        if (exported) {
            // Decorators come before the declaration they belong to and are
            // passed over like comments.
            for (const TSNode child : namedChildrenOf(statement)) {
                if (!isNodeType(child, "comment") && !isNodeType(child, "decorator")) {
                    declaration = child;
                    break;
                }
            }
        }
        // `declare …` and `export declare …` are read as the declaration they wrap.
        bool ambient = state.ambient;
        if (isNodeType(declaration, "ambient_declaration")) {
            ambient = true;
            TSNode inner{};
            for (const TSNode child : namedChildrenOf(declaration)) {
                if (!isNodeType(child, "comment")) {
                    inner = child;
                    break;
                }
            }
            QString containerKind;
            const TSNode body = ambientContainerBody(inner, &containerKind);
            // `declare module 'x';` has no body and is still a module of its own.
            if (!containerKind.isEmpty()) {
                addAmbientContainer(state, inner, body, containerKind, exported, depth);
                continue;
            }
            if (ts_node_is_null(inner))
                continue;
            declaration = inner;
        }
        const QString type = typeOf(declaration);

        if (isNodeType(statement, "import_statement")) {
            const TSNode source = fieldOf(statement, "source");
            if (!ts_node_is_null(source))
                addScriptDependency(
                    state, nodeValueText(source, state.utf8), QStringLiteral("import"),
                    lineOf(statement), nodeSnippet(statement, state.utf8, 1),
                    parseScriptImportBindingsFromStatement(textOf(statement, state.utf8)));
            continue;
        }
        if (exported && !ts_node_is_null(fieldOf(statement, "source"))) {
            addReExport(state, statement);
            continue;
        }
        // `export { a, b as c };` exports declarations of the module itself,
        // written before or after it.
        if (exported && type == QLatin1String("export_clause")) {
            for (const TSNode specifier : namedChildrenOf(declaration)) {
                const QString name = trimmedTextOf(fieldOf(specifier, "name"), state.utf8);
                if (!name.isEmpty())
                    state.exportedNames.insert(name);
            }
            continue;
        }
        if (type == QLatin1String("function_declaration")
            || type == QLatin1String("generator_function_declaration")) {
            const QString name = textOf(fieldOf(declaration, "name"), state.utf8);
            const QVariantList members = functionBodyMembers(state, declaration);
            pushScriptSymbol(state,
                             withEndLine(SymbolParser::makeSymbol(
                                             scriptCallableKind(name, state.jsxOrTsx), name,
                                             lineOf(declaration), exportedDetail(exported), members,
                                             nodeSnippet(declaration, state.utf8, 10)),
                                         declaration));
            continue;
        }
        if (ambient && type == QLatin1String("function_signature")) {
            const QString name = textOf(fieldOf(declaration, "name"), state.utf8);
            pushScriptSymbol(state,
                             withEndLine(SymbolParser::makeSymbol(
                                             scriptCallableKind(name, state.jsxOrTsx), name,
                                             lineOf(declaration), exportedDetail(exported),
                                             scriptEnumMembers(state, fieldOf(declaration, "body")),
                                             nodeSnippet(declaration, state.utf8, 10)),
                                         declaration));
            continue;
        }
        if (exported) {
            const TSNode value = fieldOf(statement, "value");
            const QString valueType = typeOf(value);
            if (!ts_node_is_null(value) && valueType != QLatin1String("identifier")
                && !isScriptFunctionType(valueType) && valueType != QLatin1String("class")) {
                addDefaultExport(state, statement, value);
                continue;
            }
            if (!ts_node_is_null(value) && valueType != QLatin1String("identifier")) {
                addAnonymousDefaultExport(state, statement, value,
                                          decoratorText(state, statement, value));
                continue;
            }
            if (type == QLatin1String("identifier")) {
                markExportedName(state, declaration);
                continue;
            }
        }
        if (type == QLatin1String("class_declaration")
            || type == QLatin1String("abstract_class_declaration")
            || type == QLatin1String("interface_declaration")
            || type == QLatin1String("type_alias_declaration")) {
            const bool isClass = type.endsWith(QLatin1String("class_declaration"));
            const QString kind = isClass ? QStringLiteral("class")
                                 : type == QLatin1String("interface_declaration")
                                     ? QStringLiteral("interface")
                                     : QStringLiteral("type");
            const QVariantList members =
                isClass ? classBodyMembers(state, fieldOf(declaration, "body")) : QVariantList();
            const QString detail = isClass
                                       ? joinedDetail(exportedDetail(exported),
                                                      decoratorText(state, statement, declaration))
                                       : exportedDetail(exported);
            QVariantMap symbol = withEndLine(
                SymbolParser::makeSymbol(kind, textOf(fieldOf(declaration, "name"), state.utf8),
                                         lineOf(declaration), detail, members,
                                         nodeSnippet(declaration, state.utf8, 10)),
                declaration);
            setTypeParameterCount(symbol, typeParameterCount(declaration));
            pushScriptSymbol(state, symbol);
            continue;
        }
        if (type == QLatin1String("enum_declaration")) {
            pushScriptSymbol(state,
                             withEndLine(SymbolParser::makeSymbol(
                                             QStringLiteral("enum"),
                                             textOf(fieldOf(declaration, "name"), state.utf8),
                                             lineOf(declaration), exportedDetail(exported),
                                             scriptEnumMembers(state, fieldOf(declaration, "body")),
                                             nodeSnippet(declaration, state.utf8, 10)),
                                         declaration));
            continue;
        }
        // A namespace's declarations are listed as the file's own, as those of
        // a block are.
        const TSNode namespaceBlock = namespaceBody(declaration);
        if (!ts_node_is_null(namespaceBlock)) {
            walkScriptStatements(state, namespaceBlock, depth + 1);
            continue;
        }
        if (type == QLatin1String("lexical_declaration")
            || type == QLatin1String("variable_declaration")) {
            // One declarator shows the whole declaration. Of several, each
            // shows its own: the snippet is what a symbol's calls are read
            // from, and a shared one would give every name every call of the
            // declaration.
            std::vector<TSNode> declarators;
            for (const TSNode child : namedChildrenOf(declaration)) {
                if (isNodeType(child, "variable_declarator"))
                    declarators.push_back(child);
            }
            const QString shared =
                declarators.size() == 1 ? nodeSnippet(declaration, state.utf8, 10) : QString();
            const QString keyword = textOf(ts_node_child(declaration, 0), state.utf8);
            for (const TSNode declarator : declarators) {
                addDeclarator(state, declaration, declarator, exported,
                              declarators.size() == 1
                                  ? shared
                                  : keyword + QLatin1Char(' ')
                                        + nodeSnippet(declarator, state.utf8, 10));
            }
            continue;
        }
        if (type == QLatin1String("expression_statement")) {
            handleScriptExpressionStatement(state, declaration, depth);
            continue;
        }
        if (type == QLatin1String("return_statement")) {
            if (depth > 0 && namedChildCount(declaration) > 0)
                addModuleValue(state, declaration);
            continue;
        }
        if (type == QLatin1String("if_statement")) {
            const TSNode consequence = fieldOf(declaration, "consequence");
            if (isNodeType(consequence, "statement_block"))
                walkScriptStatements(state, consequence, depth + 1);
            const TSNode branch = firstNamedChild(fieldOf(declaration, "alternative"));
            if (isNodeType(branch, "statement_block"))
                walkScriptStatements(state, branch, depth + 1);
            continue;
        }
        if (type == QLatin1String("statement_block"))
            walkScriptStatements(state, declaration, depth + 1);
    }
}

#include "extractors/CppExtraction.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/SymbolParser.h"
#include "links/LinkRecords.h"
#include "relations/Relations.h"
#include "syntax/AstFrame.h"
#include "syntax/AstNodes.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Folders searched for a quoted include: the file's own and this many above it.
constexpr int kIncludeParentLevels = 3;

const QString& nameKey()
{
    static const QString key = QStringLiteral("name");
    return key;
}

const QString& membersKey()
{
    static const QString key = QStringLiteral("members");
    return key;
}

const QString& detailKey()
{
    static const QString key = QStringLiteral("detail");
    return key;
}

// The first existing regular file for a quoted include, or an empty path.
QString probeInclude(const QString& analysedPath, const QString& target)
{
    QDir folder = QFileInfo(analysedPath).absoluteDir();
    for (int level = 0; level <= kIncludeParentLevels; ++level) {
        for (const QString& candidate :
             {folder.filePath(target), folder.filePath(QStringLiteral("include/") + target),
              folder.filePath(QStringLiteral("src/") + target)}) {
            const QString cleaned = QDir::cleanPath(QFileInfo(candidate).absoluteFilePath());
            if (QFileInfo(cleaned).isFile())
                return cleaned;
        }
        if (!folder.cdUp())
            break;
    }
    return QString();
}

// The include line itself. The node ends with its line feed, so cutting it
// to one line would append an ellipsis to every include.
QString includeSnippet(TSNode node, const QByteArray& utf8)
{
    QString line = textOf(node, utf8);
    const int feed = line.indexOf(QLatin1Char('\n'));
    if (feed >= 0)
        line.truncate(feed);
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    return line;
}

void addInclude(CppExtractionState& state, TSNode node)
{
    const QString written = trimmedTextOf(fieldOf(node, "path"), state.utf8);
    const QString target = written.mid(1, written.size() - 2);
    const bool system = written.startsWith(QLatin1Char('<'));
    const QString resolved = system ? QString() : probeInclude(state.path, target);
    const QVariantMap context = makeSourceContextItem(
        state.path, QStringLiteral("cpp"), lineOf(node), includeSnippet(node, state.utf8),
        QStringLiteral("include dependency"), QStringLiteral("line_excerpt"),
        QStringLiteral("none"));
    state.dependencies.append(makeDependencyItem(
        context, target, system ? QStringLiteral("system include") : QStringLiteral("include"),
        target, resolved, system || !resolved.isEmpty()));
}

void addFunctionDefinition(CppExtractionState& state, TSNode node, const QString& scope)
{
    const CppDeclaratorInfo info = cppUnwrapDeclarator(fieldOf(node, "declarator"), state.utf8);
    if (ts_node_is_null(info.functionDeclarator))
        return;
    const QVariantMap symbol = buildCppFunctionSymbol(
        node, fieldOf(node, "type"), info, QStringLiteral("function"), scope, true, state.utf8);
    state.startKeys.insert(ts_node_start_byte(node), pushCppSymbol(state, symbol));
}

void addEnum(CppExtractionState& state, TSNode node, TSNode specifier, const QString& typedefName,
             const QString& scope)
{
    QVariantList members;
    for (const TSNode child : astChildrenThroughBranches(fieldOf(specifier, "body"))) {
        if (!isNodeType(child, "enumerator"))
            continue;
        members.append(SymbolParser::makeSymbol(
            QStringLiteral("enum member"), textOf(fieldOf(child, "name"), state.utf8),
            lineOf(child), simplifiedTextOf(fieldOf(child, "value"), state.utf8), QVariantList(),
            nodeSnippet(child, state.utf8, 1)));
    }
    QString name = simplifiedTextOf(fieldOf(specifier, "name"), state.utf8);
    if (name.isEmpty())
        name = typedefName;
    if (name.isEmpty())
        name = QStringLiteral("(anonymous enum)");
    appendCppSymbol(state,
                    SymbolParser::makeSymbol(QStringLiteral("enum"), name, lineOf(node), scope,
                                             members, nodeSnippet(node, state.utf8, 10)));
}

void addDeclarators(CppExtractionState& state, TSNode node, TSNode specifier, const QString& scope,
                    bool takesVariables)
{
    const QString functionDetail =
        scope.isEmpty() ? QStringLiteral("declaration") : QStringLiteral("declaration · ") + scope;
    // Cut once for every declarator of the declaration.
    QString functionSnippet;
    QString variableSnippet;
    QString typeText;
    bool typeRead = false;
    for (const TSNode declarator : fieldChildren(node, "declarator")) {
        const CppDeclaratorInfo info = cppUnwrapDeclarator(declarator, state.utf8);
        if (!ts_node_is_null(info.functionDeclarator)) {
            if (functionSnippet.isEmpty())
                functionSnippet = nodeSnippet(node, state.utf8, 10);
            pushCppSymbol(state, buildCppFunctionSymbol(node, specifier, info,
                                                        QStringLiteral("function"), functionDetail,
                                                        false, state.utf8, functionSnippet));
            continue;
        }
        if (!takesVariables)
            continue;
        const QString name = cppDeclaratorName(declarator, state.utf8);
        if (name.isEmpty())
            continue;
        if (variableSnippet.isEmpty())
            variableSnippet = nodeSnippet(node, state.utf8, 2);
        if (!typeRead) {
            typeText = simplifiedTextOf(specifier, state.utf8);
            typeRead = true;
        }
        // Each declarator on its own line: `robj *ok,\n *err;` gives err the
        // line it is named on.
        appendCppSymbol(state, SymbolParser::makeSymbol(
                                   QStringLiteral("variable"), name, lineOf(declarator),
                                   typeText + info.pointerSuffix, QVariantList(), variableSnippet));
    }
}

// The names a typedef gives a type it declares with a body, `typedef struct
// Foo_ {…} Foo, *FooRef;`: each one the type's own name does not already
// list, at the line it is written on.
void addTypedefNames(CppExtractionState& state, TSNode node, TSNode specifier)
{
    const QString typeName = simplifiedTextOf(fieldOf(specifier, "name"), state.utf8);
    if (typeName.isEmpty())
        return;
    const QString keyword = textOf(ts_node_child(specifier, 0), state.utf8);
    const QString detail = (keyword + QLatin1Char(' ') + typeName).left(60);
    const QString snippet = nodeSnippet(node, state.utf8, 2);
    for (const TSNode declarator : fieldChildren(node, "declarator")) {
        const QString name = cppDeclaratorName(declarator, state.utf8);
        if (name.isEmpty() || name == typeName)
            continue;
        appendCppSymbol(state, SymbolParser::makeSymbol(QStringLiteral("typedef"), name,
                                                        lineOf(declarator), detail, QVariantList(),
                                                        snippet));
    }
}

// `using Name = Type;`, which names a type as a typedef does.
void addAlias(CppExtractionState& state, TSNode node, const QString& scope)
{
    const QString name = textOf(fieldOf(node, "name"), state.utf8);
    if (name.isEmpty())
        return;
    QString detail = simplifiedTextOf(fieldOf(node, "type"), state.utf8).left(60);
    if (!scope.isEmpty())
        detail = detail.isEmpty() ? scope : detail + QStringLiteral(", ") + scope;
    appendCppSymbol(state,
                    SymbolParser::makeSymbol(QStringLiteral("typedef"), name, lineOf(node), detail,
                                             QVariantList(), nodeSnippet(node, state.utf8, 2)));
}

void addDeclaration(CppExtractionState& state, TSNode node, const QString& scope,
                    bool takesVariables)
{
    const bool typeDefinition = isNodeType(node, "type_definition");
    const TSNode specifier =
        isNodeType(node, "declaration") || typeDefinition ? fieldOf(node, "type") : node;
    const bool hasBody = !ts_node_is_null(fieldOf(specifier, "body"));
    const QString typedefName =
        typeDefinition ? cppDeclaratorName(fieldOf(node, "declarator"), state.utf8) : QString();

    if (hasBody
        && (isNodeType(specifier, "class_specifier") || isNodeType(specifier, "struct_specifier")
            || isNodeType(specifier, "union_specifier"))) {
        const QString fallbackName =
            textOf(fieldOf(specifier, "name"), state.utf8).isEmpty() ? typedefName : QString();
        QVariantMap symbol = makeCppTypeSymbol(state, specifier, fallbackName);
        if (!scope.isEmpty()) {
            const QString detail = symbol.value(detailKey()).toString();
            symbol.insert(detailKey(),
                          detail.isEmpty() ? scope : detail + QStringLiteral(", ") + scope);
        }
        appendCppSymbol(state, symbol);
        if (typeDefinition)
            addTypedefNames(state, node, specifier);
        return;
    }
    if (hasBody && isNodeType(specifier, "enum_specifier")) {
        addEnum(state, node, specifier, typedefName, scope);
        if (typeDefinition)
            addTypedefNames(state, node, specifier);
        return;
    }
    if (typeDefinition) {
        // Every name it gives: `typedef struct Panel_ Panel, *PanelRef;`.
        QString detail;
        QString snippet;
        for (const TSNode declarator : fieldChildren(node, "declarator")) {
            const QString name = cppDeclaratorName(declarator, state.utf8);
            if (name.isEmpty())
                continue;
            if (snippet.isEmpty()) {
                detail = simplifiedTextOf(specifier, state.utf8).left(60);
                snippet = nodeSnippet(node, state.utf8, 2);
            }
            appendCppSymbol(state,
                            SymbolParser::makeSymbol(QStringLiteral("typedef"), name, lineOf(node),
                                                     detail, QVariantList(), snippet));
        }
        return;
    }
    if (isNodeType(node, "declaration"))
        addDeclarators(state, node, specifier, scope, takesVariables);
}

bool isWalkedItself(TSNode node)
{
    const char* type = ts_node_type(node);
    return qstrncmp(type, "preproc_if", 10) == 0 || qstrcmp(type, "preproc_else") == 0
           || qstrcmp(type, "preproc_elif") == 0
           // #elifdef and #elifndef branches are read like #elif ones.
           || qstrcmp(type, "preproc_elifdef") == 0 || qstrcmp(type, "template_declaration") == 0
           || qstrcmp(type, "declaration_list") == 0;
}

bool isDeclarationNode(TSNode node)
{
    const char* type = ts_node_type(node);
    return qstrcmp(type, "declaration") == 0 || qstrcmp(type, "type_definition") == 0
           || qstrcmp(type, "class_specifier") == 0 || qstrcmp(type, "struct_specifier") == 0
           || qstrcmp(type, "union_specifier") == 0 || qstrcmp(type, "enum_specifier") == 0;
}

// One container being walked: its named children and the next one to handle.
struct WalkFrame {
    QVector<TSNode> children;
    int next = 0;
    QString scope;
    bool atRoot = false;
};

// The declared members of an owner by name, read from it the first time a
// definition is placed under it.
QHash<QString, QVector<int>>& declaredMembersOf(CppExtractionState& state, int ownerPosition,
                                                const QVariantList& members)
{
    auto found = state.declaredMembers.find(ownerPosition);
    if (found != state.declaredMembers.end())
        return found.value();
    QHash<QString, QVector<int>> byName;
    for (int i = 0; i < members.size(); ++i) {
        const QVariantMap member = members.at(i).toMap();
        if (member.value(detailKey()).toString().contains(QLatin1String("declaration")))
            byName[member.value(nameKey()).toString()].append(i);
    }
    return state.declaredMembers.insert(ownerPosition, byName).value();
}

// Files a definition (or a stray qualified declaration) under the listed
// symbol named like its owner, or under a placeholder for an owner declared
// elsewhere.
void placeUnderOwner(CppExtractionState& state, const QString& owner, QVariantMap symbol)
{
    const int cut = owner.lastIndexOf(QLatin1String("::"));
    QString ownerName = cut < 0 ? owner : owner.mid(cut + 2);
    ownerName = ownerName.left(ownerName.indexOf(QLatin1Char('<'))); // left(-1) keeps it whole

    const int position = state.firstByName.value(ownerName, -1);
    if (position < 0) {
        // No entry of that name is listed: a placeholder owner holds it.
        appendCppSymbol(
            state,
            SymbolParser::makeSymbol(
                QStringLiteral("scope"), ownerName, symbol.value(QStringLiteral("line")).toInt(),
                QStringLiteral("%1:: definitions; declared elsewhere").arg(owner),
                QVariantList{symbol}, symbol.value(QStringLiteral("snippet")).toString()));
        if (symbol.value(detailKey()).toString().contains(QLatin1String("declaration")))
            state.declaredMembers[state.symbols.size() - 1][symbol.value(nameKey()).toString()]
                .append(0);
        return;
    }
    // Take the entry out of the list so that its members list is not shared
    // while it changes: growing a class of thousands of members stays linear.
    QVariantMap entry = state.symbols.at(position).toMap();
    state.symbols[position] = QVariant();
    QVariantList members = entry.take(membersKey()).toList();
    QVector<int>& declared =
        declaredMembersOf(state, position, members)[symbol.value(nameKey()).toString()];
    if (!declared.isEmpty()) {
        const int at = declared.takeFirst();
        QString detail = members.at(at).toMap().value(detailKey()).toString();
        detail.remove(QStringLiteral("declaration"));
        symbol.insert(detailKey(), detail.trimmed());
        members[at] = symbol;
    } else {
        if (symbol.value(detailKey()).toString().contains(QLatin1String("declaration")))
            declared.append(members.size());
        members.append(symbol);
    }
    entry.insert(membersKey(), members);
    state.symbols[position] = entry;
}

// Whether a function's name reads as a name: an identifier, possibly
// qualified, templated or a destructor; an operator; or a parenthesized
// declarator (`(*fp)`). Error recovery can hand over the text of a call
// (`strlen ((const char *)`) as a declarator; that is no name.
bool isWellFormedFunctionName(const QString& name)
{
    if (name.startsWith(QLatin1String("operator")) || name.contains(QLatin1String("::operator"))
        || name.contains(QLatin1String(":: operator")))
        return true;
    int depth = 0;
    for (const QChar c : name) {
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')') && --depth < 0)
            return false;
    }
    return depth == 0 && (!name.contains(QLatin1Char('(')) || name.startsWith(QLatin1Char('(')));
}

} // namespace

void appendCppSymbol(CppExtractionState& state, const QVariantMap& symbol)
{
    const QString name = symbol.value(nameKey()).toString();
    const int position = state.symbols.size();
    state.symbols.append(symbol);
    if (!state.firstByName.contains(name))
        state.firstByName.insert(name, position);
    if (isCallableSymbolKind(symbol.value(QStringLiteral("kind")).toString())
        && !state.firstCallableByName.contains(name))
        state.firstCallableByName.insert(name, position);
}

QString pushCppSymbol(CppExtractionState& state, QVariantMap symbol)
{
    const QString owner = symbol.take(QStringLiteral("_owner")).toString();
    const bool definition = symbol.take(QStringLiteral("_definition")).toBool();
    const QString key = symbolKey(symbol);
    if (!isWellFormedFunctionName(symbol.value(nameKey()).toString()))
        return key;
    if (!owner.isEmpty()) {
        placeUnderOwner(state, owner, symbol);
        return key;
    }
    const int position = state.firstCallableByName.value(symbol.value(nameKey()).toString(), -1);
    if (position < 0) {
        appendCppSymbol(state, symbol);
        return key;
    }
    const QVariantMap listed = state.symbols.at(position).toMap();
    if (definition
        && listed.value(detailKey()).toString().startsWith(QLatin1String("declaration"))) {
        state.symbols[position] = symbol;
        return key;
    }
    // The first definition of a name wins; the calls of a later overload are
    // counted as the kept one's rather than lost.
    return symbolKey(listed);
}

void walkCppDeclarations(CppExtractionState& state, TSNode container, const QString& scope)
{
    // An explicit stack: namespaces, linkage blocks, conditional blocks and
    // templates may nest as deep as a generated file likes.
    QVector<WalkFrame> stack;
    stack.append({astChildren(container, true), 0, scope, ts_node_eq(container, state.root)});
    while (!stack.isEmpty()) {
        WalkFrame& frame = stack.last();
        if (frame.next >= frame.children.size()) {
            stack.removeLast();
            continue;
        }
        const TSNode child = frame.children.at(frame.next++);
        const QString currentScope = frame.scope; // the frame may move when the stack grows
        const bool atRoot = frame.atRoot;
        const auto walk = [&stack, &state](TSNode next, const QString& nextScope) {
            stack.append({astChildren(next, true), 0, nextScope, ts_node_eq(next, state.root)});
        };

        if (isNodeType(child, "preproc_include")) {
            if (!state.symbolsOnly)
                addInclude(state, child);
        } else if (isNodeType(child, "namespace_definition")) {
            const QString name = simplifiedTextOf(fieldOf(child, "name"), state.utf8);
            walk(fieldOf(child, "body"), name.isEmpty()
                                             ? QStringLiteral("in anonymous namespace")
                                             : QStringLiteral("in namespace %1").arg(name));
        } else if (isNodeType(child, "linkage_specification")) {
            const TSNode body = fieldOf(child, "body");
            walk(isNodeType(body, "declaration_list") ? body : child, currentScope);
        } else if (isWalkedItself(child)) {
            walk(child, currentScope);
        } else if (isNodeType(child, "function_definition")) {
            addFunctionDefinition(state, child, currentScope);
        } else if (isDeclarationNode(child)) {
            addDeclaration(state, child, currentScope, atRoot || !currentScope.isEmpty());
        } else if (isNodeType(child, "alias_declaration")) {
            addAlias(state, child, currentScope);
        }
    }
}

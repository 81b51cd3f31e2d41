#include "relations/AstCallLinkers.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "analysis/AnalysisRecords.h"
#include "analysis/BaseTypeNames.h"
#include "analysis/FactsOnly.h"
#include "analysis/TextHelpers.h"
#include "relations/CallLinkWalk.h"
#include "relations/LocalFunctionTargets.h"
#include "relations/RelationLinkTable.h"
#include "relations/RelationPasses.h"
#include "relations/PythonScopes.h"
#include "relations/ScriptScopes.h"
#include "relations/SnippetRelations.h"
#include "syntax/AstCallSites.h"
#include "syntax/AstFrame.h"
#include "syntax/CallArguments.h"
#include "syntax/AstNodes.h"
#include "syntax/BlockScopes.h"
#include "syntax/NodeTypeMemo.h"
#include "syntax/SwiftDeclarations.h"

namespace {

// The key of the symbol the declaration `node` makes, found under its symbol
// key `key`, inside the caller of slot `inherited` (-1: none).
QString declaredKeyOf(RelationLinkPass& pass, const QString& key, TSNode node, int inherited)
{
    if (key.isEmpty())
        return key;
    return pass.declaredKeyAt(key, ts_node_start_byte(node),
                              inherited >= 0 ? pass.linkTable().keyOf(inherited) : QString());
}

// The first of `kinds` under which the extractor recorded (name, line).
QString firstKnownKey(const RelationLinkPass& pass, const QStringList& kinds, const QString& name,
                      int line)
{
    for (const QString& kind : kinds) {
        const QString key = symbolKey(kind, name, line);
        if (pass.keyIndex.contains(key))
            return key;
    }
    return QString();
}

// The callee named by the first non-empty field text, else by the first
// named child's text: its last identifier, through the receiver written
// before it.
CallName calleeFromFields(TSNode call, std::initializer_list<const char*> fields,
                          const QByteArray& text)
{
    for (const char* field : fields) {
        const QString callee = fieldText(call, field, text);
        if (!callee.isEmpty())
            return callNameFromCalleeText(callee);
    }
    if (ts_node_named_child_count(call) == 0)
        return CallName();
    return callNameFromCalleeText(textOf(ts_node_named_child(call, 0), text));
}

// A call whose callee is named by the `name` field and made on the `object`
// field, when there is one (Java method invocations, PHP member calls).
CallName calleeOnObject(TSNode call, const QByteArray& text)
{
    const QString name = lastIdentifier(fieldText(call, "name", text));
    if (name.isEmpty())
        return CallName();
    const TSNode object = childByFieldName(call, "object");
    if (ts_node_is_null(object))
        return bareCallName(name);
    return callNameThrough(name, textOf(object, text));
}

// A PHP Class::method() call: through self or static it is the own class's,
// through parent as a bare call, through any other class that class's.
CallName phpScopedCallee(TSNode call, const QByteArray& text)
{
    const QString name = calleeFromFields(call, {"name"}, text).name;
    if (name.isEmpty())
        return CallName();
    const QString scope = fieldText(call, "scope", text);
    const QString lowered = scope.toLower();
    if (lowered == QLatin1String("self") || lowered == QLatin1String("static"))
        return callNameThrough(name, QStringLiteral("self"));
    const QString type = scope.section(QLatin1Char('\\'), -1).trimmed();
    if (lowered == QLatin1String("parent") || type.isEmpty() || type.startsWith(QLatin1Char('$')))
        return bareCallName(name);
    return callNameThroughPath(name, type);
}

bool hasFunctionValue(TSNode node, const char* field)
{
    const TSNode value = childByFieldName(node, field);
    return isNodeType(value, "arrow_function") || isNodeType(value, "function")
           || isNodeType(value, "function_expression");
}

QString scriptCallableKind(const QString& name, bool jsx)
{
    if (name.startsWith(QLatin1String("use")))
        return QStringLiteral("hook");
    if (jsx && !name.isEmpty() && name.at(0).category() == QChar::Letter_Uppercase)
        return QStringLiteral("component");
    return QStringLiteral("function");
}

// The bytes of a field's node when they are all ASCII, else false: their
// text is then the very same characters, so names can be read from the bytes
// without decoding them. A missing field or an empty range gives true and an
// empty view, as its text is empty.
bool asciiFieldBytes(TSNode node, const char* field, const QByteArray& text,
                     std::string_view& bytes)
{
    bytes = std::string_view();
    const TSNode child = childByFieldName(node, field);
    if (ts_node_is_null(child))
        return true;
    const uint32_t start = ts_node_start_byte(child);
    const uint32_t end = ts_node_end_byte(child);
    if (start >= end || end > uint32_t(text.size()))
        return true;
    const std::string_view view(text.constData() + start, end - start);
    for (const char c : view) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    bytes = view;
    return true;
}

bool isAsciiWordByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isAsciiDigitByte(char c)
{
    return c >= '0' && c <= '9';
}

bool isAsciiSpaceByte(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// firstIdentifier of ASCII text: from its first letter or underscore over
// the word characters that follow.
std::string_view firstIdentifierOf(std::string_view text)
{
    size_t start = 0;
    while (start < text.size() && (!isAsciiWordByte(text[start]) || isAsciiDigitByte(text[start])))
        ++start;
    size_t end = start;
    while (end < text.size() && isAsciiWordByte(text[end]))
        ++end;
    return text.substr(start, end - start);
}

// The name firstIdentifier(fieldText(node, field, text)) gives.
QString fieldFirstIdentifier(TSNode node, const char* field, const QByteArray& text)
{
    std::string_view bytes;
    if (!asciiFieldBytes(node, field, text, bytes))
        return firstIdentifier(fieldText(node, field, text));
    const std::string_view name = firstIdentifierOf(bytes);
    return QString::fromLatin1(name.data(), int(name.size()));
}

std::string_view trimmedAsciiBytes(std::string_view bytes)
{
    while (!bytes.empty() && isAsciiSpaceByte(bytes.front()))
        bytes.remove_prefix(1);
    while (!bytes.empty() && isAsciiSpaceByte(bytes.back()))
        bytes.remove_suffix(1);
    return bytes;
}

// What calleeFromFields(call, {"function", "constructor"}, text) gives, as
// views of ASCII bytes: the name, and when it is made on a receiver, the
// receiver's text; false when only the decoded text can tell.
bool scriptCalleeBytes(TSNode call, const QByteArray& text, std::string_view& callee,
                       bool& throughReceiver, std::string_view& receiver)
{
    for (const char* field : {"function", "constructor"}) {
        std::string_view bytes;
        if (!asciiFieldBytes(call, field, text, bytes))
            return false;
        bytes = trimmedAsciiBytes(bytes);
        if (bytes.empty())
            continue;
        // lastIdentifier: the trailing run of word characters, from its
        // first letter or underscore on.
        size_t start = bytes.size();
        while (start > 0 && isAsciiWordByte(bytes[start - 1]))
            --start;
        while (start < bytes.size() && isAsciiDigitByte(bytes[start]))
            ++start;
        callee = bytes.substr(start);
        // Made on a receiver when a ".", "->" or "?." stands before the name.
        size_t before = start;
        while (before > 0 && isAsciiSpaceByte(bytes[before - 1]))
            --before;
        const bool twoByteSeparator =
            before >= 2
            && (bytes.substr(before - 2, 2) == "->" || bytes.substr(before - 2, 2) == "?.");
        throughReceiver = before > 0 && (bytes[before - 1] == '.' || twoByteSeparator);
        receiver = throughReceiver
                       ? trimmedAsciiBytes(bytes.substr(0, before - (twoByteSeparator ? 2 : 1)))
                       : std::string_view();
        return true;
    }
    return false;
}

// calleeOnObject of a Java method invocation, its name read from the bytes
// when they are ASCII (as nearly every name is): a call of a large file is
// then named without decoding and trimming its text.
CallName javaInvocationCallee(TSNode call, const QByteArray& text)
{
    std::string_view bytes;
    if (!asciiFieldBytes(call, "name", text, bytes))
        return calleeOnObject(call, text);
    // lastIdentifier of the trimmed text: the trailing run of word
    // characters, from its first letter or underscore on.
    while (!bytes.empty() && isAsciiSpaceByte(bytes.back()))
        bytes.remove_suffix(1);
    size_t start = bytes.size();
    while (start > 0 && isAsciiWordByte(bytes[start - 1]))
        --start;
    while (start < bytes.size() && isAsciiDigitByte(bytes[start]))
        ++start;
    if (start >= bytes.size())
        return CallName();
    const QString name = QString::fromLatin1(bytes.data() + start, int(bytes.size() - start));
    const TSNode object = childByFieldName(call, "object");
    if (ts_node_is_null(object))
        return bareCallName(name);
    return callNameThrough(name, textOf(object, text));
}

// The key of the symbol the extractor would have made of a callable
// declaration node, known or not; empty for any other node.
QString jsCallableKeyForNode(TSNode node, const QByteArray& text, bool jsx)
{
    // Read as the grammar's own text: this runs for every node of the tree.
    const char* type = ts_node_type(node);
    const auto is = [type](const char* other) { return qstrcmp(type, other) == 0; };
    QString kind;
    QString name;
    if (is("function_declaration") || is("generator_function_declaration")) {
        name = fieldFirstIdentifier(node, "name", text);
        kind = scriptCallableKind(name, jsx);
    } else if (is("method_definition")) {
        name = fieldFirstIdentifier(node, "name", text);
        kind = QStringLiteral("method");
    } else if (is("variable_declarator") && hasFunctionValue(node, "value")) {
        name = fieldFirstIdentifier(node, "name", text);
        kind = scriptCallableKind(name, jsx);
    } else if (is("pair") && hasFunctionValue(node, "value")) {
        name = fieldFirstIdentifier(node, "key", text);
        kind = QStringLiteral("function");
    } else if (is("assignment_expression") && hasFunctionValue(node, "right")) {
        const QString left = fieldText(node, "left", text);
        if (!left.startsWith(QLatin1String("module.exports."))
            && !left.startsWith(QLatin1String("exports.")))
            return QString();
        name = left.mid(left.lastIndexOf(QLatin1Char('.')) + 1);
        kind = QStringLiteral("function");
    } else {
        return QString();
    }
    return symbolKey(kind, name, lineOf(node));
}

// Functions, protocol functions, initialisers and deinitialisers call; their
// kind and name come from the extractor's own rules.
QString swiftCallableKeyForNode(TSNode node, const QByteArray& text, const RelationLinkPass& pass)
{
    if (!isNodeType(node, "function_declaration")
        && !isNodeType(node, "protocol_function_declaration")
        && !isNodeType(node, "init_declaration") && !isNodeType(node, "deinit_declaration"))
        return QString();
    return firstKnownKey(pass, {swiftDeclarationKind(node, text)}, swiftDeclarationName(node, text),
                         lineOf(node));
}

// The key of a Python function definition the extractor recorded: a method
// (or property) within a class, else a function. `nearestClass` and
// `nearestDecorated` are the nearest such nodes above it, or null.
QString pythonCallableKeyForNode(TSNode node, TSNode nearestClass, TSNode nearestDecorated,
                                 const QByteArray& text, const RelationLinkPass& pass)
{
    QStringList kinds;
    if (!ts_node_is_null(nearestClass)) {
        if (!ts_node_is_null(nearestDecorated)
            && textOf(nearestDecorated, text).contains(QLatin1String("@property")))
            kinds << QStringLiteral("property");
        kinds << QStringLiteral("method");
    }
    kinds << QStringLiteral("function");
    return firstKnownKey(pass, kinds, firstIdentifier(fieldText(node, "name", text)), lineOf(node));
}

// The role a table gives a node type, `none` when it names no such type.
template <typename Role, std::size_t N>
Role roleNamed(const char* type, const std::pair<const char*, Role> (&roles)[N], Role none)
{
    for (const auto& role : roles) {
        if (qstrcmp(type, role.first) == 0)
            return role.second;
    }
    return none;
}

// What a node is to the Python linker, answered once per node type.
enum class PythonLinkRole { None, Function, Class, Decorated, Call };

PythonLinkRole pythonLinkRoleOfType(const char* type)
{
    static const std::pair<const char*, PythonLinkRole> roles[] = {
        {"function_definition", PythonLinkRole::Function},
        {"class_definition", PythonLinkRole::Class},
        {"decorated_definition", PythonLinkRole::Decorated},
        {"call", PythonLinkRole::Call},
    };
    return roleNamed(type, roles, PythonLinkRole::None);
}

PythonLinkRole pythonLinkRoleOf(TSNode node)
{
    if (ts_node_is_null(node))
        return PythonLinkRole::None;
    return memoizedNodeTypeValue<PythonLinkRole, pythonLinkRoleOfType>(node);
}

// `parent` and `grandparent`: the named nodes above it, null when there are none.
QString rustCallableKeyForNode(TSNode node, TSNode parent, TSNode grandparent,
                               const QByteArray& text, const RelationLinkPass& pass)
{
    if (!isNodeType(node, "function_item"))
        return QString();
    QStringList kinds;
    if (isNodeType(parent, "declaration_list")) {
        if (isNodeType(grandparent, "impl_item") || isNodeType(grandparent, "trait_item")
            || isNodeType(grandparent, "mod_item"))
            kinds << QStringLiteral("method");
    }
    kinds << QStringLiteral("function");
    return firstKnownKey(pass, kinds, fieldText(node, "name", text), lineOf(node));
}

// Java and C#: methods and constructors named by their whole "name" field.
QString methodOrConstructorKeyForNode(TSNode node, const QByteArray& text,
                                      const RelationLinkPass& pass)
{
    QString kind;
    if (isNodeType(node, "method_declaration"))
        kind = QStringLiteral("method");
    else if (isNodeType(node, "constructor_declaration"))
        kind = QStringLiteral("constructor");
    else
        return QString();
    return firstKnownKey(pass, {kind}, fieldText(node, "name", text), lineOf(node));
}

// The type an object creation makes, named without its type arguments
// (Box<int>, Map.Entry<K, V>), with the count of the arguments it writes.
CallName createdTypeCallee(TSNode creation, const QByteArray& text)
{
    const TSNode type = childByFieldName(creation, "type");
    const QString written = textOf(type, text);
    QString bare;
    bare.reserve(written.size());
    int depth = 0;
    for (const QChar c : written) {
        if (c == QLatin1Char('<'))
            ++depth;
        else if (c == QLatin1Char('>'))
            depth = qMax(0, depth - 1);
        else if (depth == 0)
            bare.append(c);
    }
    CallName callee = bareCallName(lastIdentifier(bare.trimmed()));
    if (!callee.name.isEmpty())
        callee.typeArguments = typeArgumentCount(type);
    return callee;
}

// Whether a call names its callee by a plain name: no receiver, no path.
bool callsPlainName(TSNode call)
{
    TSNode callee = childByFieldName(call, "function");
    if (ts_node_is_null(callee))
        callee = firstNamedChild(call);
    return isNodeType(callee, "identifier") || isNodeType(callee, "simple_identifier");
}

// The shared walk for the linkers of typed languages, with callers held as
// the pass's slots: it runs for every named node. Only nodes of the types
// `IsLinkType` accepts can declare a caller or be a call; `ownKey(node,
// parent, grandparent)` gives a known symbol key or nothing, with the nodes
// the walk passed on the way down (null above the start), and
// `calleeOf(node)` the call a node makes, if any.
template <bool (*IsLinkType)(const char* type), typename OwnKey, typename CalleeOf>
void linkThroughSlots(TSNode node, const QString& callerKey, const QByteArray& text,
                      RelationLinkPass& pass, OwnKey ownKey, CalleeOf calleeOf,
                      BlockScopeLanguage scoped = BlockScopeLanguage::None)
{
    if (ts_node_is_null(node))
        return;
    RelationLinkTable& table = pass.linkTable();
    AstCallSiteWalk* const alongside = pass.callSitesAlongside;
    // A bare call reaches the binding of its name in the innermost scope
    // that declares it, when one does.
    BlockScopeStack scopes(scoped, text);
    LocalFunctionTargets locals(pass);
    // `call`: the call node, or null for a call a macro's tokens write
    // (whose path the tokens may not tell).
    const auto link = [&](int caller, const CallName& callee, TSNode call) {
        pass.noteTreeCall(table.keyOf(caller), callee.name);
        const BlockBinding* bound =
            scopes.active() && !ts_node_is_null(call) && callsPlainName(call)
                ? scopes.lookUp(callee.name, ts_node_start_byte(call))
                : nullptr;
        if (!bound) {
            if (pass.heldTreeLinks)
                pass.heldTreeLinks->push_back({caller, callee, -1});
            else
                table.linkCallThrough(pass, caller, callee, false);
            return;
        }
        const int target = locals.slotOf(callee.name, bound->functionLine);
        if (target >= 0 && pass.heldTreeLinks)
            pass.heldTreeLinks->push_back({caller, callee, target});
        else if (target >= 0)
            table.linkCallTo(pass, caller, target, false);
        else
            pass.locallyBoundCalls.insert(qMakePair(table.keyOf(caller), callee.name));
    };
    struct Handed {
        int caller;
        TSNode parent;
        TSNode grandparent;
        AstCallSiteState sites; // the walk taken along
        int scopes;             // open at the node's parent
    };
    const Handed root{callerKey.isEmpty() ? -1 : table.slotFor(callerKey), TSNode{}, TSNode{},
                      alongside ? alongside->rootState() : AstCallSiteState{}, 0};
    walkNamedPreOrder(node, root, [&](TSNode n, const Handed& handed) {
        const int inherited = handed.caller;
        const AstCallSiteState sites = alongside ? alongside->visit(n, handed.sites) : handed.sites;
        if (scopes.active()) {
            scopes.leaveTo(handed.scopes);
            scopes.enter(n);
        }
        const int open = scopes.depth();
        if (!memoizedNodeTypeTest<IsLinkType>(n)) {
            if (inherited >= 0 && isCommentOrStringNode(n))
                noteNoiseCallNames(n, text, table.keyOf(inherited), pass);
            else if (inherited >= 0 && isTokenTreeNode(n))
                forEachTokenTreeCall(
                    n, text, [&](const CallName& callee) { link(inherited, callee, TSNode{}); });
            return Handed{inherited, n, handed.parent, sites, open};
        }
        int caller = inherited;
        const QString own =
            declaredKeyOf(pass, ownKey(n, handed.parent, handed.grandparent), n, inherited);
        if (!own.isEmpty()) {
            caller = table.slotFor(own);
            if (caller != inherited)
                pass.treeCallers.insert(own);
        }
        if (caller >= 0) {
            const CallName callee = calleeOf(n);
            if (!callee.name.isEmpty())
                link(caller, callee, n);
        }
        return Handed{caller, n, handed.parent, sites, open};
    });
}

// Whether a Java or C# node can declare a caller or be a call.
bool isMethodLinkTypeName(const char* type)
{
    static const char* const types[] = {
        "method_declaration",    "constructor_declaration",    "method_invocation",
        "invocation_expression", "object_creation_expression",
    };
    for (const char* other : types) {
        if (qstrcmp(type, other) == 0)
            return true;
    }
    return false;
}

// Java and C#: method invocations (callee from `invocationCallee`) and object
// creations (callee from the "type" field), callers by methodOrConstructorKeyForNode.
void linkMethodInvocations(TSNode node, const QString& callerKey, const QByteArray& text,
                           RelationLinkPass& pass, const char* invocationType,
                           const std::function<CallName(TSNode)>& invocationCallee)
{
    linkThroughSlots<isMethodLinkTypeName>(
        node, callerKey, text, pass,
        [&](TSNode n, TSNode, TSNode) { return methodOrConstructorKeyForNode(n, text, pass); },
        [&](TSNode n) {
            const char* type = ts_node_type(n);
            if (qstrcmp(type, invocationType) == 0)
                return invocationCallee(n);
            if (qstrcmp(type, "object_creation_expression") == 0)
                return createdTypeCallee(n, text);
            return CallName();
        },
        // A C# local or parameter hides a method of its name; a Java one
        // does not, as methods and variables are apart there.
        qstrcmp(invocationType, "invocation_expression") == 0 ? BlockScopeLanguage::CSharp
                                                              : BlockScopeLanguage::None);
}

// Whether a Swift node can declare a caller or be a call.
bool isSwiftLinkTypeName(const char* type)
{
    static const char* const types[] = {
        "function_declaration", "protocol_function_declaration",
        "init_declaration",     "deinit_declaration",
        "call_expression",
    };
    for (const char* other : types) {
        if (qstrcmp(type, other) == 0)
            return true;
    }
    return false;
}

// The argument labels a Swift call writes; left unknown where they cannot be
// read.
void readSwiftCallLabels(TSNode call, const QByteArray& text, CallName& callee)
{
    QStringList labels;
    bool trailingClosure = false;
    if (!readSwiftArgumentLabels(call, text, &labels, &trailingClosure))
        return;
    callee.labelsKnown = true;
    callee.argumentLabels = labels;
    callee.trailingClosure = trailingClosure;
}

// Whether a Rust node can declare a caller or be a call.
bool isRustLinkTypeName(const char* type)
{
    return qstrcmp(type, "function_item") == 0 || qstrcmp(type, "call_expression") == 0;
}

// The type of the file's types each type extends, as `language` names it in
// the type's header: what `base` or `super` stands for in its members.
void collectBaseTypes(RelationLinkPass& pass, const QString& language, const QString& baseWord)
{
    static const QSet<QString> classKinds = {QStringLiteral("class"), QStringLiteral("struct"),
                                             QStringLiteral("record")};
    pass.scopes.baseWord = baseWord;
    // In key order, so that a type declared twice (partial classes) takes
    // the same base in every run.
    QStringList keys = pass.keyIndex.keys();
    std::sort(keys.begin(), keys.end());
    for (const QString& key : qAsConst(keys)) {
        const QVariantMap& symbol = pass.keyIndex[key];
        if (!classKinds.contains(symbol.value(QStringLiteral("kind")).toString()))
            continue;
        const QString type = pass.scopes.ownTypeOf.value(key);
        if (type.isEmpty() || pass.scopes.baseOf.contains(type))
            continue;
        const QString base =
            baseTypeName(language, symbol.value(QStringLiteral("snippet")).toString());
        if (!base.isEmpty())
            pass.scopes.baseOf.insert(type, base);
    }
}

bool isScriptFunctionTypeName(const char* type)
{
    return qstrcmp(type, "arrow_function") == 0 || qstrcmp(type, "function") == 0
           || qstrcmp(type, "function_expression") == 0 || qstrcmp(type, "generator_function") == 0;
}

// What a node is to the script linker, answered once per node type: the
// linker asks it of every named node of the tree.
enum class ScriptLinkRole {
    None,
    Noise,         // a comment or string, scanned for names written as calls
    StringLiteral, // noise whose parts (fragments, escapes) hold nothing else
    FunctionValue, // may be a caller the extractor knows by its start
    Declaration,   // may declare a caller
    Call,
    Scope, // a block whose declarations bind names for the whole of it
};

ScriptLinkRole scriptLinkRoleOfType(const char* type)
{
    static const char* const declarations[] = {
        "function_declaration",
        "generator_function_declaration",
        "method_definition",
        "variable_declarator",
        "pair",
        "assignment_expression",
    };
    if (isScriptFunctionTypeName(type))
        return ScriptLinkRole::FunctionValue;
    if (qstrcmp(type, "program") == 0 || qstrcmp(type, "statement_block") == 0
        || qstrcmp(type, "class_static_block") == 0 || qstrcmp(type, "for_in_statement") == 0
        || qstrcmp(type, "for_statement") == 0 || qstrcmp(type, "catch_clause") == 0)
        return ScriptLinkRole::Scope;
    for (const char* other : declarations) {
        if (qstrcmp(type, other) == 0)
            return ScriptLinkRole::Declaration;
    }
    if (qstrcmp(type, "call_expression") == 0 || qstrcmp(type, "new_expression") == 0)
        return ScriptLinkRole::Call;
    if (qstrcmp(type, "string") == 0)
        return ScriptLinkRole::StringLiteral;
    return isCommentOrStringTypeName(type) ? ScriptLinkRole::Noise : ScriptLinkRole::None;
}

// What a node is to the PHP linker, answered once per node type: the
// linker asks it of every named node of the tree.
enum class PhpLinkRole { None, Function, Method, MemberCall, ScopedCall, FunctionCall };

PhpLinkRole phpLinkRoleOfType(const char* type)
{
    static const std::pair<const char*, PhpLinkRole> roles[] = {
        {"function_definition", PhpLinkRole::Function},
        {"method_declaration", PhpLinkRole::Method},
        {"member_call_expression", PhpLinkRole::MemberCall},
        {"scoped_call_expression", PhpLinkRole::ScopedCall},
        {"function_call_expression", PhpLinkRole::FunctionCall},
    };
    return roleNamed(type, roles, PhpLinkRole::None);
}

PhpLinkRole phpLinkRoleOf(TSNode node)
{
    if (ts_node_is_null(node))
        return PhpLinkRole::None;
    return memoizedNodeTypeValue<PhpLinkRole, phpLinkRoleOfType>(node);
}

} // namespace

bool isScriptFunctionType(const QString& type)
{
    return type == QLatin1String("arrow_function") || type == QLatin1String("function")
           || type == QLatin1String("function_expression")
           || type == QLatin1String("generator_function");
}

void linkScriptCalls(TSNode node, const QString& callerKey, const QByteArray& text,
                     RelationLinkPass& pass, const FunctionStartKeys& startMap, bool jsx)
{
    // The shared walk's rules, with callers held as the pass's slots: this
    // runs for every named node of the tree.
    if (ts_node_is_null(node))
        return;
    pass.scopes.hostGlobals = true;
    pass.scopes.membersNeedReceiver = true;
    RelationLinkTable& table = pass.linkTable();
    pass.treeLinked = true;
    const int rootCaller = callerKey.isEmpty() ? -1 : table.slotFor(callerKey);
    // Call targets by callee name, the names viewed in `text`: most calls of
    // a large file repeat a few names, which are then neither decoded nor
    // looked up again.
    std::unordered_map<std::string_view, int> targets;
    const auto targetOf = [&](std::string_view name) {
        const auto cached = targets.find(name);
        if (cached != targets.end())
            return cached->second;
        const int target =
            name.empty() ? -1 : table.targetFor(QString::fromLatin1(name.data(), int(name.size())));
        targets.emplace(name, target);
        return target;
    };
    // A bare call reaches the binding of its name in the innermost scope
    // that declares it, when one does.
    ScriptScopeStack scopes(table, pass.keyIndex, text);
    const auto linkBare = [&](int caller, const QString& name, const auto& byName) {
        const QString& key = table.keyOf(caller);
        pass.noteTreeCall(key, name);
        int bound = -1;
        if (scopes.lookUp(name, &bound)) {
            pass.noteScopedCall(name, bound >= 0 ? table.keyOf(bound) : QString());
            table.linkCallTo(pass, caller, bound, false);
        } else {
            table.linkCallTo(pass, caller, byName(), false);
        }
    };
    struct Handed {
        int caller;
        int scopes; // open at the node's parent
    };
    walkNamedPreOrderPruning(
        node, Handed{rootCaller, 0}, [&](TSNode n, const Handed& handed, bool& descend) {
            const int inherited = handed.caller;
            const ScriptLinkRole role =
                memoizedNodeTypeValue<ScriptLinkRole, scriptLinkRoleOfType>(n);
            if (role == ScriptLinkRole::None)
                return handed;
            if (role == ScriptLinkRole::Noise || role == ScriptLinkRole::StringLiteral) {
                if (inherited >= 0)
                    noteNoiseCallNames(n, text, table.keyOf(inherited), pass);
                // An error-free string holds its fragments and escapes alone, or a
                // comment whose names the string's own scan has just noted.
                if (role == ScriptLinkRole::StringLiteral && !ts_node_has_error(n))
                    descend = false;
                return handed;
            }
            scopes.leaveTo(handed.scopes);
            scopes.enter(n);
            if (role == ScriptLinkRole::Scope)
                return Handed{inherited, scopes.depth()};
            int caller = -1;
            // Function values the extractor made symbols of (test callbacks,
            // handlers, ...) are known by their start byte.
            if (role == ScriptLinkRole::FunctionValue) {
                const auto mapped = startMap.constFind(ts_node_start_byte(n));
                if (mapped != startMap.constEnd() && !mapped->isEmpty())
                    caller = table.indexedSlotFor(declaredKeyOf(pass, *mapped, n, inherited));
            }
            // A method written inside a caller (of an object literal or a class
            // in a function body) is declared there, not called: `inner(b) {`
            // reads like a call to the snippet pass, which the tree knows better.
            if (role == ScriptLinkRole::Declaration && inherited >= 0
                && qstrcmp(ts_node_type(n), "method_definition") == 0) {
                const TSNode name = childByFieldName(n, "name");
                if (isNodeType(name, "property_identifier"))
                    pass.noteTreeNoise(table.keyOf(inherited), textOf(name, text));
            }
            // Only a declaration node has a key of its own.
            if (caller < 0 && role == ScriptLinkRole::Declaration) {
                const QString own = jsCallableKeyForNode(n, text, jsx);
                if (!own.isEmpty())
                    caller = table.indexedSlotFor(declaredKeyOf(pass, own, n, inherited));
            }
            if (caller < 0)
                caller = inherited;
            else if (caller != inherited)
                pass.treeCallers.insert(table.keyOf(caller));
            if (caller >= 0 && role == ScriptLinkRole::Call) {
                std::string_view callee;
                std::string_view receiver;
                bool throughReceiver = false;
                // new List<string>() reaches only a type declared with type parameters.
                const bool typeArguments = !ts_node_is_null(childByFieldName(n, "type_arguments"));
                const bool ascii =
                    !typeArguments && scriptCalleeBytes(n, text, callee, throughReceiver, receiver);
                if (ascii && !throughReceiver) {
                    linkBare(caller, QString::fromLatin1(callee.data(), int(callee.size())),
                             [&] { return targetOf(callee); });
                } else if (ascii) {
                    // As calleeFromFields reads it, without decoding the callee's
                    // whole text (a long chain of calls) at every call of the chain.
                    const CallName call =
                        callee.empty()
                            ? CallName()
                            : CallName(QString::fromLatin1(callee.data(), int(callee.size())),
                                       QString::fromLatin1(receiver.data(), int(receiver.size())));
                    pass.noteTreeCall(table.keyOf(caller), call.name);
                    table.linkCallThrough(pass, caller, call, false);
                } else {
                    CallName call = calleeFromFields(n, {"function", "constructor"}, text);
                    if (typeArguments)
                        call.typeArguments = typeArgumentCount(n);
                    // A call writing type arguments is left to the rule that
                    // weighs them.
                    if (!call.throughReceiver && !call.name.isEmpty() && !typeArguments) {
                        linkBare(caller, call.name,
                                 [&] { return table.targetThrough(caller, call); });
                    } else {
                        pass.noteTreeCall(table.keyOf(caller), call.name);
                        table.linkCallThrough(pass, caller, call, false);
                    }
                }
            }
            return Handed{caller, scopes.depth()};
        });
}

namespace {

// Callers numbered as the link table's slots, for the walk that links.
struct TableCallers {
    RelationLinkTable& table;
    int slotFor(const QString& key) { return table.slotFor(key); }
    const QString& keyOf(int slot) const { return table.keyOf(slot); }
};

// Callers numbered by key alone, for a walk that only notes its calls: the
// link table would describe every symbol of the file for nothing.
class NumberedCallers {
public:
    int slotFor(const QString& key)
    {
        const auto found = m_ids.constFind(key);
        if (found != m_ids.constEnd())
            return found.value();
        const int id = int(m_keys.size());
        m_ids.insert(key, id);
        m_keys.push_back(key);
        return id;
    }
    const QString& keyOf(int id) const { return m_keys[size_t(id)]; }

private:
    QHash<QString, int> m_ids;
    std::vector<QString> m_keys;
};

// The Python walk, which hands each call it finds, with its caller's number
// in `table` and whether a function around it binds the bare name for itself,
// to `reach` (which notes and links it, or keeps it for later).
template <typename Callers, typename Reach>
void walkPythonCalls(TSNode node, const QString& callerKey, const QByteArray& text,
                     RelationLinkPass& pass, Callers& table, Reach reach)
{
    // The shared walk's rules, with callers held by number and the nearest
    // class and decorated definition above each node handed down in place of
    // the whole path: this runs for every named node of the tree.
    if (ts_node_is_null(node))
        return;
    struct Handed {
        int caller = -1;
        TSNode nearestClass{};
        TSNode nearestDecorated{};
        int scopes = 0;      // open at the node's parent
        int boundScopes = 0; // of `bound`, open at the node's parent
    };
    PythonScopeStack scopes(text);
    // The names a function, lambda or comprehension binds by assignment,
    // parameter, loop, with, except, match or walrus: no function of the
    // file's is called through them.
    BlockScopeStack bound(BlockScopeLanguage::Python, text);
    const auto below = [](TSNode n, PythonLinkRole role, Handed handed) {
        if (role == PythonLinkRole::Class)
            handed.nearestClass = n;
        else if (role == PythonLinkRole::Decorated)
            handed.nearestDecorated = n;
        return handed;
    };
    Handed rootHanded;
    rootHanded.caller = callerKey.isEmpty() ? -1 : table.slotFor(callerKey);
    // The walk's root may lie below the tree's: what stands above it counts.
    for (TSNode above = ts_tree_root_node(node.tree);
         !ts_node_is_null(above) && !ts_node_eq(above, node);
         above = ts_node_child_with_descendant(above, node))
        rootHanded = below(above, pythonLinkRoleOf(above), rootHanded);
    walkNamedPreOrder(node, rootHanded, [&](TSNode n, const Handed& handed) {
        const PythonLinkRole role = pythonLinkRoleOf(n);
        Handed next = below(n, role, handed);
        scopes.leaveTo(handed.scopes);
        bound.leaveTo(handed.boundScopes);
        bound.enter(n);
        next.boundScopes = bound.depth();
        if (role == PythonLinkRole::Function) {
            scopes.enter(n);
            next.scopes = scopes.depth();
            const QString own = pythonCallableKeyForNode(n, handed.nearestClass,
                                                         handed.nearestDecorated, text, pass);
            if (!own.isEmpty())
                next.caller = table.slotFor(pass.declaredKeyAt(
                    own, ts_node_start_byte(n),
                    handed.caller >= 0 ? table.keyOf(handed.caller) : QString()));
        }
        const int caller = next.caller;
        if (caller < 0)
            return next;
        if (caller != handed.caller)
            pass.treeCallers.insert(table.keyOf(caller));
        if (isCommentOrStringNode(n))
            noteNoiseCallNames(n, text, table.keyOf(caller), pass);
        if (role == PythonLinkRole::Call) {
            const CallName callee = calleeFromFields(n, {"function"}, text);
            if (!callee.name.isEmpty())
                reach(caller, callee,
                      !callee.throughReceiver
                          && (scopes.bindsLocally(callee.name)
                              || bound.lookUp(callee.name, ts_node_start_byte(n))));
        }
        return next;
    });
}

// A call the Python walk found, to be linked once the tree is gone.
struct HeldPythonCall {
    QString callerKey;
    CallName callee;
    bool local = false;
};

// Links a call of the Python walk: one a function around it binds for itself
// reaches nothing of the file, and the snippet pass does not link its name.
void linkPythonCall(RelationLinkPass& pass, int caller, const CallName& callee, bool local)
{
    RelationLinkTable& table = pass.linkTable();
    pass.noteTreeCall(table.keyOf(caller), callee.name);
    if (local)
        pass.locallyBoundCalls.insert(qMakePair(table.keyOf(caller), callee.name));
    else
        table.linkCallThrough(pass, caller, callee, false);
}

} // namespace

void linkPythonCalls(TSNode node, const QString& callerKey, const QByteArray& text,
                     RelationLinkPass& pass)
{
    pass.scopes.callConstructs = true;
    pass.scopes.membersNeedReceiver = true;
    RelationLinkTable& table = pass.linkTable();
    TableCallers callers{table};
    walkPythonCalls(node, callerKey, text, pass, callers,
                    [&](int caller, const CallName& callee, bool local) {
                        linkPythonCall(pass, caller, callee, local);
                    });
}

void linkPhpCalls(TSNode node, const QString& callerKey, const QByteArray& text,
                  RelationLinkPass& pass)
{
    // The shared walk's rules, with callers held as the pass's slots: this
    // runs for every named node of the tree.
    if (ts_node_is_null(node))
        return;
    pass.scopes.membersNeedReceiver = true;
    RelationLinkTable& table = pass.linkTable();
    const int rootCaller = callerKey.isEmpty() ? -1 : table.slotFor(callerKey);
    walkNamedPreOrder(node, rootCaller, [&](TSNode n, int inherited) {
        const PhpLinkRole role = phpLinkRoleOf(n);
        int caller = inherited;
        if (role == PhpLinkRole::Function || role == PhpLinkRole::Method) {
            const QString kind = role == PhpLinkRole::Function ? QStringLiteral("function")
                                                               : QStringLiteral("method");
            const QString own =
                firstKnownKey(pass, {kind}, firstIdentifier(fieldText(n, "name", text)), lineOf(n));
            if (!own.isEmpty())
                caller = table.slotFor(declaredKeyOf(pass, own, n, inherited));
        }
        if (caller < 0)
            return caller;
        if (caller != inherited)
            pass.treeCallers.insert(table.keyOf(caller));
        if (isCommentOrStringNode(n))
            noteNoiseCallNames(n, text, table.keyOf(caller), pass);
        CallName callee;
        switch (role) {
        case PhpLinkRole::MemberCall: callee = calleeOnObject(n, text); break;
        case PhpLinkRole::ScopedCall: callee = phpScopedCallee(n, text); break;
        case PhpLinkRole::FunctionCall:
            // $helper() calls the closure the variable holds, no function
            // of that name, and the snippet must not take it for one.
            if (isNodeType(fieldOf(n, "function"), "variable_name")) {
                const QString variable = textOf(fieldOf(n, "function"), text).mid(1).trimmed();
                pass.locallyBoundCalls.insert(qMakePair(table.keyOf(caller), variable));
                break;
            }
            // Functions name no receiver.
            callee = bareCallName(calleeFromFields(n, {"function", "name"}, text).name);
            break;
        default: return caller;
        }
        if (!callee.name.isEmpty()) {
            pass.noteTreeCall(table.keyOf(caller), callee.name);
            table.linkCallThrough(pass, caller, callee, false);
        }
        return caller;
    });
}

void linkJavaCalls(TSNode node, const QString& callerKey, const QByteArray& text,
                   RelationLinkPass& pass)
{
    pass.scopes.implicitSelf = true;
    pass.scopes.typeArity = typeArityOf(QStringLiteral("java"));
    collectBaseTypes(pass, QStringLiteral("java"), QStringLiteral("super"));
    linkMethodInvocations(node, callerKey, text, pass, "method_invocation", [&](TSNode n) {
        const CallName callee = javaInvocationCallee(n, text);
        // Without a name the callee is read from the object, as before.
        return callee.name.isEmpty() ? bareCallName(calleeFromFields(n, {"object"}, text).name)
                                     : callee;
    });
}

void linkCSharpCalls(TSNode node, const QString& callerKey, const QByteArray& text,
                     RelationLinkPass& pass)
{
    pass.scopes.implicitSelf = true;
    pass.scopes.typeArity = typeArityOf(QStringLiteral("csharp"));
    collectBaseTypes(pass, QStringLiteral("csharp"), QStringLiteral("base"));
    linkMethodInvocations(node, callerKey, text, pass, "invocation_expression", [&](TSNode n) {
        return calleeFromFields(n, {"function", "expression"}, text);
    });
}

void linkRustCalls(TSNode node, const QString& callerKey, const QByteArray& text,
                   RelationLinkPass& pass)
{
    pass.scopes.membersNeedReceiver = true;
    linkThroughSlots<isRustLinkTypeName>(
        node, callerKey, text, pass,
        [&](TSNode n, TSNode parent, TSNode grandparent) {
            return rustCallableKeyForNode(n, parent, grandparent, text, pass);
        },
        [&](TSNode n) {
            if (!isNodeType(n, "call_expression"))
                return CallName();
            return calleeFromFields(n, {"function"}, text);
        },
        BlockScopeLanguage::Rust);
}

void linkSwiftCalls(TSNode node, const QString& callerKey, const QByteArray& text,
                    RelationLinkPass& pass)
{
    // Inside a type's member a call without receiver is made on self.
    pass.scopes.implicitSelf = true;
    pass.scopes.callConstructs = true;
    linkThroughSlots<isSwiftLinkTypeName>(
        node, callerKey, text, pass,
        [&](TSNode n, TSNode, TSNode) { return swiftCallableKeyForNode(n, text, pass); },
        [&](TSNode n) {
            if (!isNodeType(n, "call_expression"))
                return CallName();
            // The called expression is always the first named child.
            CallName callee = calleeFromFields(n, {}, text);
            if (!callee.name.isEmpty())
                readSwiftCallLabels(n, text, callee);
            return callee;
        },
        BlockScopeLanguage::Swift);
}

QVariantList linkTreeThenSnippetCalls(QVariantList symbols, AstDocument& document,
                                      const QByteArray& text, AstCallLinker linker,
                                      AstCallSiteWalk* callSites)
{
    if (symbols.isEmpty() || !linkingCallsInFile()) {
        if (callSites)
            callSites->finishWalk(document.root());
        document.release();
        return symbols;
    }
    RelationLinkPass pass;
    collectSymbolsByKey(symbols, pass.keyIndex, pass.nameIndex);
    collectSymbolScopes(symbols, pass);
    pass.treeLinked = true;
    pass.callSitesAlongside = callSites;
    // With the call sites read on the same walk, nothing after it reads the
    // tree: the links wait until it is freed.
    std::vector<RelationLinkPass::HeldTreeLink> held;
    if (callSites)
        pass.heldTreeLinks = &held;
    linker(document.root(), QString(), text, pass);
    pass.callSitesAlongside = nullptr;
    pass.heldTreeLinks = nullptr;
    if (callSites)
        callSites->finishWalk(document.root());
    document.release();
    if (!held.empty()) {
        releaseKeptTreeEarly();
        RelationLinkTable& table = pass.linkTable();
        for (const RelationLinkPass::HeldTreeLink& link : held) {
            if (link.target < 0)
                table.linkCallThrough(pass, link.caller, link.callee, false);
            else
                table.linkCallTo(pass, link.caller, link.target, false);
        }
        std::vector<RelationLinkPass::HeldTreeLink>().swap(held);
    }
    return finishSnippetCallRelations(std::move(symbols), pass);
}

QVariantList linkPythonTreeThenSnippetCalls(QVariantList symbols, AstDocument& document,
                                            const QByteArray& text)
{
    if (symbols.isEmpty() || !isLinkingDeferred() || !linkingCallsInFile())
        return linkTreeThenSnippetCalls(std::move(symbols), document, text, linkPythonCalls);
    // What the walk saw is kept: the callers, the names their calls and their
    // comments hold, and every call in walk order, so that linking later makes
    // the links this walk would have made, in the same order.
    // The walk reads only which keys there are.
    RelationLinkPass seen;
    collectSymbolsByKey(symbols, seen.keyIndex, seen.nameIndex);
    seen.nameIndex.clear();
    auto calls = std::make_shared<std::vector<HeldPythonCall>>();
    NumberedCallers callers;
    walkPythonCalls(document.root(), QString(), text, seen, callers,
                    [&](int caller, const CallName& callee, bool local) {
                        calls->push_back({callers.keyOf(caller), callee, local});
                    });
    document.release();
    deferLinking([calls, callers = std::move(seen.treeCallers),
                  noise = std::move(seen.treeNoise)](QVariantList unlinked) {
        RelationLinkPass pass;
        collectSymbolsByKey(unlinked, pass.keyIndex, pass.nameIndex);
        collectSymbolScopes(unlinked, pass);
        pass.scopes.callConstructs = true;
        pass.scopes.membersNeedReceiver = true;
        pass.treeLinked = true;
        pass.treeCallers = callers;
        pass.treeNoise = noise;
        RelationLinkTable& links = pass.linkTable();
        for (const HeldPythonCall& call : *calls)
            linkPythonCall(pass, links.slotFor(call.callerKey), call.callee, call.local);
        // Linked: not held through the relations still to be written.
        calls->clear();
        calls->shrink_to_fit();
        return finishSnippetCallRelations(std::move(unlinked), pass);
    });
    return symbols;
}

#include "extractors/CppExtraction.h"

#include "analysis/SymbolParser.h"
#include "syntax/AstFrame.h"
#include "syntax/AstNodes.h"
#include "syntax/SignatureParts.h"

#include <QStringList>

namespace {

// Declarators nest this deep only in damaged or generated code; the walk gives
// up there instead of following them further.
constexpr int kMaxDeclaratorSteps = 12;

TSNode lastNamedChild(TSNode node)
{
    const uint32_t count = namedChildCount(node);
    return count > 0 ? ts_node_named_child(node, count - 1) : TSNode{};
}

// The last "::" section of a name.
QString lastScopeSection(const QString& text)
{
    const int at = text.lastIndexOf(QLatin1String("::"));
    return at < 0 ? text : text.mid(at + 2);
}

// Texts of the node's "type_qualifier" children that come before `before`.
// Qualifiers lead the type, so the scan stops at it: a declaration of
// thousands of declarators is not read once per declarator.
QStringList leadingQualifiers(TSNode node, TSNode before, const QByteArray& utf8)
{
    QStringList qualifiers;
    if (ts_node_is_null(node) || ts_node_is_null(before))
        return qualifiers;
    const uint32_t limit = ts_node_start_byte(before);
    TSTreeCursor cursor = ts_tree_cursor_new(node);
    if (ts_tree_cursor_goto_first_child(&cursor)) {
        do {
            const TSNode child = ts_tree_cursor_current_node(&cursor);
            if (ts_node_start_byte(child) >= limit)
                break;
            if (ts_node_is_named(child) && isNodeType(child, "type_qualifier"))
                qualifiers.append(textOf(child, utf8));
        } while (ts_tree_cursor_goto_next_sibling(&cursor));
    }
    ts_tree_cursor_delete(&cursor);
    return qualifiers;
}

QVariantMap parameterFrom(TSNode parameter, const QByteArray& utf8, bool& skip)
{
    skip = false;
    const TSNode typeNode = fieldOf(parameter, "type");
    QString type = simplifiedTextOf(typeNode, utf8);
    // Each qualifier met is put in front, so "const volatile int" reads
    // "volatile const int"; the order of the words is kept as it always was.
    for (const QString& qualifier : leadingQualifiers(parameter, typeNode, utf8))
        type = qualifier + QLatin1Char(' ') + type;
    const TSNode declarator = fieldOf(parameter, "declarator");
    const CppDeclaratorInfo info = cppUnwrapDeclarator(declarator, utf8);
    const QString name = cppDeclaratorName(declarator, utf8);
    if (type == QLatin1String("void") && name.isEmpty() && info.pointerSuffix.isEmpty()) {
        skip = true; // the (void) list
        return QVariantMap();
    }
    // A parameter pack (`T... xs`) takes any number of arguments.
    const QString pack =
        isNodeType(parameter, "variadic_parameter_declaration") ? QStringLiteral("...") : QString();
    QVariantMap record = makeSignatureParameter(name.isEmpty() ? QStringLiteral("_") : name,
                                                type + info.pointerSuffix + pack);
    const QString defaultValue = simplifiedTextOf(fieldOf(parameter, "default_value"), utf8);
    if (!defaultValue.isEmpty())
        record.insert(QStringLiteral("default"), defaultValue);
    return record;
}

QVariantList parametersOf(TSNode functionDeclarator, const QByteArray& utf8)
{
    QVariantList parameters;
    // Anonymous children too: the C ellipsis is a bare "..." token of the list.
    for (const TSNode child : astChildren(fieldOf(functionDeclarator, "parameters"), false)) {
        if (!ts_node_is_named(child)) {
            if (qstrcmp(ts_node_type(child), "...") == 0)
                parameters.append(makeSignatureParameter(QStringLiteral("..."), QString()));
            continue;
        }
        if (!isNodeType(child, "parameter_declaration")
            && !isNodeType(child, "optional_parameter_declaration")
            && !isNodeType(child, "variadic_parameter_declaration"))
            continue;
        bool skip = false;
        const QVariantMap record = parameterFrom(child, utf8, skip);
        if (!skip)
            parameters.append(record);
    }
    return parameters;
}

// Where white space, comments and preprocessor lines after `from` end,
// looking no further than `to`.
int skipBlankText(const QByteArray& utf8, int from, int to)
{
    int i = from;
    bool lineStart = false;
    while (i < to) {
        const char c = utf8.at(i);
        const char next = i + 1 < to ? utf8.at(i + 1) : '\0';
        if (c == '\n') {
            lineStart = true;
            ++i;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
        } else if (c == '/' && next == '*') {
            const int close = utf8.indexOf("*/", i + 2);
            i = close < 0 || close + 2 > to ? to : close + 2;
        } else if ((c == '/' && next == '/') || (lineStart && c == '#')) {
            const int feed = utf8.indexOf('\n', i);
            i = feed < 0 || feed > to ? to : feed;
        } else {
            break;
        }
    }
    return i;
}

// The line a function's head starts on. Error recovery may give a function
// the text of what stands before it as its type: a class head and its body
// (`class Limiter { ... void Release() {`) or whole statements. When the
// text between the node's start and the name closes a declaration or holds
// a brace, the head starts after the last of those; otherwise at the node.
int functionHeadLine(TSNode node, TSNode nameNode, const QByteArray& utf8)
{
    const TSPoint start = ts_node_start_point(node);
    if (ts_node_is_null(nameNode) || ts_node_start_point(nameNode).row == start.row)
        return int(start.row) + 1;
    const int from = int(ts_node_start_byte(node));
    const int to = qMin(int(ts_node_start_byte(nameNode)), utf8.size());
    int resume = -1;
    int i = from;
    while (i < to) {
        const char c = utf8.at(i);
        const char next = i + 1 < to ? utf8.at(i + 1) : '\0';
        if (c == '/' && next == '*') {
            const int close = utf8.indexOf("*/", i + 2);
            i = close < 0 || close + 2 > to ? to : close + 2;
        } else if (c == '/' && next == '/') {
            const int feed = utf8.indexOf('\n', i);
            i = feed < 0 || feed > to ? to : feed;
        } else if (c == '"' || c == '\'') {
            ++i;
            while (i < to && utf8.at(i) != c && utf8.at(i) != '\n')
                i += utf8.at(i) == '\\' ? 2 : 1;
            ++i;
        } else {
            if (c == ';' || c == '{' || c == '}')
                resume = i + 1;
            ++i;
        }
    }
    if (resume < 0)
        return int(start.row) + 1;
    const int head = skipBlankText(utf8, resume, to);
    int row = int(start.row);
    for (int k = from; k < head; ++k) {
        if (utf8.at(k) == '\n')
            ++row;
    }
    return row + 1;
}

} // namespace

CppDeclaratorInfo cppUnwrapDeclarator(TSNode declarator, const QByteArray& utf8)
{
    CppDeclaratorInfo info;
    TSNode current = declarator;
    for (int step = 0; step < kMaxDeclaratorSteps; ++step) {
        if (ts_node_is_null(current)) {
            info.nameDeclarator = TSNode{};
            return info;
        }
        const char* type = ts_node_type(current);
        if (qstrcmp(type, "function_declarator") == 0) {
            info.functionDeclarator = current;
            info.nameDeclarator = fieldOf(current, "declarator");
            // `int (lua_gettop) (lua_State *L)`: a name in parentheses, which
            // keeps a function-like macro of that name from expanding, is
            // the function's own; a pointer in them makes a function pointer.
            while (isNodeType(info.nameDeclarator, "parenthesized_declarator")
                   && namedChildCount(info.nameDeclarator) == 1) {
                const TSNode inner = lastNamedChild(info.nameDeclarator);
                if (!isNodeType(inner, "identifier") && !isNodeType(inner, "field_identifier")
                    && !isNodeType(inner, "qualified_identifier"))
                    break;
                info.nameDeclarator = inner;
            }
            return info;
        }
        const bool pointer = qstrcmp(type, "pointer_declarator") == 0
                             || qstrcmp(type, "abstract_pointer_declarator") == 0;
        const bool reference = qstrcmp(type, "reference_declarator") == 0
                               || qstrcmp(type, "abstract_reference_declarator") == 0;
        // Unnamed parameters carry their marks on abstract declarators:
        // f(char*) takes a char*, and f(void*) is no (void) list.
        if (pointer)
            info.pointerSuffix += QLatin1Char('*');
        else if (reference)
            info.pointerSuffix += trimmedTextOf(current, utf8).startsWith(QLatin1String("&&"))
                                      ? QStringLiteral("&&")
                                      : QStringLiteral("&");
        TSNode next = fieldOf(current, "declarator");
        if (ts_node_is_null(next) && namedChildCount(current) > 0) {
            if (pointer || reference || qstrcmp(type, "parenthesized_declarator") == 0) {
                next = lastNamedChild(current);
            } else {
                info.nameDeclarator = current;
                return info;
            }
        }
        if (ts_node_is_null(next)) {
            info.nameDeclarator = current;
            return info;
        }
        current = next;
    }
    info.nameDeclarator = current;
    return info;
}

QString cppDeclaratorName(TSNode declarator, const QByteArray& utf8)
{
    TSNode current = declarator;
    for (int step = 0; step < kMaxDeclaratorSteps; ++step) {
        if (ts_node_is_null(current))
            return QString();
        if (isNodeType(current, "identifier") || isNodeType(current, "field_identifier")
            || isNodeType(current, "type_identifier"))
            return textOf(current, utf8);
        TSNode next = fieldOf(current, "declarator");
        if (ts_node_is_null(next))
            next = lastNamedChild(current);
        if (ts_node_is_null(next))
            return QString();
        current = next;
    }
    return QString();
}

QVariantMap buildCppFunctionSymbol(TSNode node, TSNode typeNode, const CppDeclaratorInfo& info,
                                   const QString& kind, const QString& detail, bool definition,
                                   const QByteArray& utf8, const QString& snippet)
{
    QString name = simplifiedTextOf(info.nameDeclarator, utf8);
    QString qualifier;
    if (isNodeType(info.nameDeclarator, "qualified_identifier")) {
        qualifier = simplifiedTextOf(fieldOf(info.nameDeclarator, "scope"), utf8);
        name = simplifiedTextOf(fieldOf(info.nameDeclarator, "name"), utf8);
        if (name.contains(QLatin1String("::"))) {
            QStringList sections = name.split(QStringLiteral("::"));
            name = sections.takeLast();
            qualifier = (QStringList{qualifier} + sections).join(QStringLiteral("::"));
        }
    }
    QString ownerBase = lastScopeSection(qualifier);
    ownerBase = ownerBase.left(ownerBase.indexOf(QLatin1Char('<'))); // left(-1) keeps it whole

    QString symbolKind = kind;
    if (name.startsWith(QLatin1Char('~')))
        symbolKind = QStringLiteral("destructor");
    else if (!ownerBase.isEmpty() && name == ownerBase)
        symbolKind = QStringLiteral("constructor");
    else if (kind == QLatin1String("method") && ts_node_is_null(typeNode)
             && !name.startsWith(QLatin1String("operator")))
        symbolKind = QStringLiteral("constructor");
    else if (!qualifier.isEmpty() && kind == QLatin1String("function"))
        symbolKind = QStringLiteral("method");

    QVariantMap symbol = SymbolParser::makeSymbol(
        symbolKind, name, functionHeadLine(node, info.nameDeclarator, utf8), detail, QVariantList(),
        snippet.isEmpty() ? nodeSnippet(node, utf8, 10) : snippet);
    symbol.insert(QStringLiteral("endLine"), int(ts_node_end_point(node).row) + 1);
    symbol.insert(QStringLiteral("parameters"), parametersOf(info.functionDeclarator, utf8));

    QString returnText = simplifiedTextOf(typeNode, utf8);
    if (!returnText.isEmpty()) {
        const QStringList qualifiers = leadingQualifiers(node, typeNode, utf8);
        if (!qualifiers.isEmpty())
            returnText = qualifiers.join(QLatin1Char(' ')) + QLatin1Char(' ') + returnText;
        returnText += info.pointerSuffix;
    }
    const bool noReturn = symbolKind == QLatin1String("constructor")
                          || symbolKind == QLatin1String("destructor") || returnText.isEmpty()
                          || returnText == QLatin1String("void");
    QVariantMap returned;
    returned.insert(QStringLiteral("text"), noReturn ? QStringLiteral("none") : returnText);
    symbol.insert(QStringLiteral("returns"), QVariantList{returned});
    symbol.insert(QStringLiteral("signatureSource"), QStringLiteral("ast"));
    symbol.insert(QStringLiteral("_owner"), qualifier);
    symbol.insert(QStringLiteral("_definition"), definition);
    return symbol;
}

CallName cppCallee(TSNode call, const QByteArray& utf8)
{
    // Scopes nested deeper than this (a::b::c::...::f) are read as a bare call.
    constexpr int kMaxScopeNesting = 16;
    const TSNode function = fieldOf(call, "function");
    if (isNodeType(function, "field_expression"))
        return callNameThrough(textOf(fieldOf(function, "field"), utf8),
                               textOf(fieldOf(function, "argument"), utf8));
    const QString name = cppBareCalleeName(function, utf8);
    if (name.isEmpty() || !isNodeType(function, "qualified_identifier"))
        return bareCallName(name);
    // X::m() is made through the scope right before the name: a type or a
    // namespace, which the linker tells apart by the file's types.
    TSNode path = function;
    for (int depth = 0; depth < kMaxScopeNesting; ++depth) {
        const TSNode inner = fieldOf(path, "name");
        if (!isNodeType(inner, "qualified_identifier"))
            break;
        path = inner;
    }
    TSNode scope = fieldOf(path, "scope");
    if (isNodeType(scope, "template_type"))
        scope = fieldOf(scope, "name");
    const QString scopeName = textOf(scope, utf8).trimmed();
    if (scopeName.isEmpty() || isNodeType(fieldOf(path, "name"), "qualified_identifier"))
        return bareCallName(name);
    return callNameThroughPath(name, scopeName);
}

QString cppBareCalleeName(TSNode function, const QByteArray& utf8)
{
    if (isNodeType(function, "identifier"))
        return textOf(function, utf8);
    if (isNodeType(function, "qualified_identifier"))
        return lastScopeSection(textOf(fieldOf(function, "name"), utf8));
    if (isNodeType(function, "template_function"))
        return textOf(fieldOf(function, "name"), utf8);
    return QString();
}

/*
 * Recognises the syntax-tree nodes that declare callables, works out the name a callable goes by,
 * and reads its parameters into records. astParameters is the way in for parameters: Swift and
 * Rust have readers of their own, while the other dialects go child by child through one function
 * that sorts each child into name, type, default and prefix. Its dialect argument is expected in
 * the form astSignatureDialect returns. Names come from the node itself or from the code around
 * it, so a function value can take the name of the variable, field, key or assignment target that
 * holds it. Null nodes and absent fields mostly come through as empty text, which the callers read
 * as "not there".
 */
#include "syntax/AstCallables.h"

#include "syntax/AstFrame.h"
#include "syntax/AstReturnTypes.h"
#include "syntax/NodeTypeMemo.h"
#include "syntax/SignatureParts.h"

#include <QSet>
#include <QVariantMap>

#include <cstring>

namespace {

// Counted in QString characters after white space is collapsed; a longer default is cut here
// without an ellipsis.
constexpr int kMaxDefaultLength = 60;

// Working form of one parameter before it becomes a record. The prefix holds modifiers such as
// "ref " or "private " with their trailing space, so that it can be put straight in front of the
// type.
struct ParameterParts {
    QString name;
    QString type;
    QString defaultText;
    QString prefix;
};

// The "default" key is left out when there is no default text, so its absence means that none was
// read.
QVariantMap parameterRecord(const QString& name, const QString& type, const QString& defaultText)
{
    QVariantMap parameter = makeSignatureParameter(name, type);
    if (!defaultText.isEmpty())
        parameter.insert(QStringLiteral("default"), defaultText.left(kMaxDefaultLength));
    return parameter;
}

// A null node matches no type, which lets callers test the result of a field or parent lookup
// without checking it first.
bool isType(TSNode node, const char* type)
{
    return !ts_node_is_null(node) && std::strcmp(ts_node_type(node), type) == 0;
}

// Parameters are direct children of the callable here, and a default value is a later sibling of
// its parameter rather than a part of it. For `func move(to point: CGPoint = .zero)` the record is
// named "to point", has the type "CGPoint" and then receives the default ".zero".
QVariantList swiftParameters(TSNode node, const QByteArray& bytes)
{
    QVariantList parameters;
    // A cursor is used because it also tells the field each child sits in, which is how a default
    // value is recognised.
    TSTreeCursor cursor = ts_tree_cursor_new(node);
    if (ts_tree_cursor_goto_first_child(&cursor)) {
        do {
            const TSNode child = ts_tree_cursor_current_node(&cursor);
            const char* field = ts_tree_cursor_current_field_name(&cursor);
            if (field && std::strcmp(field, "default_value") == 0) {
                // The default belongs to the parameter recorded just before it, so that record is
                // taken off the list, completed and put back.
                if (!parameters.isEmpty()) {
                    QVariantMap last = parameters.takeLast().toMap();
                    last.insert(QStringLiteral("default"),
                                astSimplifiedText(child, bytes).left(kMaxDefaultLength));
                    parameters.append(last);
                }
                // In a do-while, continue still evaluates the condition, so the cursor moves on to
                // the next sibling.
                continue;
            }
            if (!isType(child, "parameter"))
                continue;
            const QString external = astFieldText(child, "external_name", bytes).trimmed();
            const TSNode localNode = astField(child, "name");
            const QString local = textOf(localNode, bytes).trimmed();
            QString type;
            // The type is cut as everything between the end of the local name and the end of the
            // parameter, which keeps attributes or keywords written in front of the type proper.
            // The range is checked against the bytes before it is read.
            if (!ts_node_is_null(localNode)) {
                const uint32_t from = ts_node_end_byte(localNode);
                const uint32_t to = ts_node_end_byte(child);
                if (from < to && to <= uint32_t(bytes.size()))
                    type = QString::fromUtf8(bytes.constData() + from, int(to - from)).simplified();
            }
            // The cut starts right after the name, so it normally opens with the colon: ":
            // CGPoint" becomes "CGPoint".
            if (type.startsWith(QLatin1Char(':')))
                type = type.mid(1).trimmed();
            // Reached when there is no name node or nothing follows the name.
            if (type.isEmpty())
                type = astSimplifiedText(astField(child, "type"), bytes);
            if (textOf(child, bytes).contains(QStringLiteral("..."))
                && !type.endsWith(QStringLiteral("...")))
                type += QStringLiteral("...");
            // Modifiers held in a node of their own go in front of the type, unless the text cut
            // above already contains them.
            for (const TSNode& modifier : astChildren(child, true)) {
                if (!isType(modifier, "parameter_modifiers"))
                    continue;
                const QString text = astSimplifiedText(modifier, bytes);
                if (!type.contains(text))
                    type = text + QLatin1Char(' ') + type;
            }
            // A label is kept only where it differs from the local name.
            const QString name = external.isEmpty() || external == local
                                     ? local
                                     : external + QLatin1Char(' ') + local;
            parameters.append(makeSignatureParameter(name, type));
        } while (ts_tree_cursor_goto_next_sibling(&cursor));
    }
    ts_tree_cursor_delete(&cursor);
    return parameters;
}

// Children of other types, such as a self receiver, add nothing to the list.
QVariantList rustParameters(TSNode node, const QByteArray& bytes)
{
    QVariantList parameters;
    for (const TSNode& child : astChildren(astField(node, "parameters"), true)) {
        if (isType(child, "parameter")) {
            parameters.append(
                makeSignatureParameter(astSimplifiedText(astField(child, "pattern"), bytes),
                                       astSimplifiedText(astField(child, "type"), bytes)));
        } else if (isType(child, "variadic_parameter")) {
            parameters.append(makeSignatureParameter(QStringLiteral("..."), QString()));
        }
    }
    return parameters;
}

// Name, type, default and prefix of one child of a parameter list in the
// C#, Java, PHP and script grammars; an empty name means "not a parameter".
ParameterParts listParameterParts(TSNode child, const QByteArray& bytes, const QString& dialect)
{
    // Starts out empty, so a child that no branch recognises, or a dialect without a branch, comes
    // back as "not a parameter".
    ParameterParts p;
    const QString type = typeOf(child);
    if (dialect == QLatin1String("csharp")) {
        if (type != QLatin1String("parameter"))
            return p;
        const TSNode nameNode = astField(child, "name");
        p.name = textOf(nameNode, bytes);
        p.type = astSimplifiedText(astField(child, "type"), bytes);
        // Zero stands for a missing name here; the null test in the loop below keeps it from being
        // taken as a real position.
        const uint32_t nameEnd = ts_node_is_null(nameNode) ? 0 : ts_node_end_byte(nameNode);
        // The default is found by position: a part that starts at or after the end of the name.
        // The type stands before the name and so is passed over. `ref int x = 5` gives the prefix
        // "ref ", the type "int" and the default "5".
        for (const TSNode& part : astChildren(child, true)) {
            const QString partType = typeOf(part);
            if (partType == QLatin1String("modifier")) {
                p.prefix += textOf(part, bytes) + QLatin1Char(' ');
            } else if (partType != QLatin1String("identifier")
                       && partType != QLatin1String("attribute_list") && !ts_node_is_null(nameNode)
                       && ts_node_start_byte(part) >= nameEnd) {
                QString text = astSimplifiedText(part, bytes);
                if (text.startsWith(QLatin1Char('=')))
                    text = text.mid(1).trimmed();
                p.defaultText = text;
            }
        }
    } else if (dialect == QLatin1String("java")) {
        // Array brackets may follow the name in Java, so `int a[]` is recorded with the type
        // "int[]".
        if (type == QLatin1String("formal_parameter")) {
            p.name = astFieldText(child, "name", bytes);
            p.type = astSimplifiedText(astField(child, "type"), bytes)
                     + astFieldText(child, "dimensions", bytes);
        } else if (type == QLatin1String("spread_parameter")) {
            // The name sits inside a declarator and the type is a plain child, so `String... args`
            // gives "args" and "String...".
            for (const TSNode& part : astChildren(child, true)) {
                const QString partType = typeOf(part);
                if (partType == QLatin1String("variable_declarator"))
                    p.name = astFieldText(part, "name", bytes);
                else if (partType != QLatin1String("modifiers"))
                    p.type = astSimplifiedText(part, bytes) + QStringLiteral("...");
            }
        }
    } else if (dialect == QLatin1String("php")) {
        const bool variadic = type == QLatin1String("variadic_parameter");
        if (type != QLatin1String("simple_parameter") && !variadic
            && type != QLatin1String("property_promotion_parameter"))
            return p;
        p.name = astFieldText(child, "name", bytes);
        // The dots are added only to a name that was found; otherwise they would turn an empty
        // name into a parameter.
        if (variadic && !p.name.isEmpty())
            p.name.prepend(QStringLiteral("..."));
        p.type = astSimplifiedText(astField(child, "type"), bytes);
        p.defaultText = astSimplifiedText(astField(child, "default_value"), bytes);
        if (type == QLatin1String("property_promotion_parameter"))
            p.prefix = astFieldText(child, "visibility", bytes) + QLatin1Char(' ');
    } else if (dialect == QLatin1String("ts")) {
        if (type == QLatin1String("required_parameter")
            || type == QLatin1String("optional_parameter")) {
            // The name is looked for in the "pattern" field first and in "name" when that is
            // absent.
            TSNode nameNode = astField(child, "pattern");
            if (ts_node_is_null(nameNode))
                nameNode = astField(child, "name");
            p.name = astSimplifiedText(nameNode, bytes);
            if (type == QLatin1String("optional_parameter"))
                p.name += QLatin1Char('?');
            p.type = stripTypeAnnotation(astFieldText(child, "type", bytes));
            p.defaultText = astSimplifiedText(astField(child, "value"), bytes);
            for (const TSNode& part : astChildren(child, true)) {
                if (isType(part, "accessibility_modifier"))
                    p.prefix = textOf(part, bytes) + QLatin1Char(' ');
            }
        } else if (type == QLatin1String("assignment_pattern")) {
            p.name = astSimplifiedText(astField(child, "left"), bytes);
            p.defaultText = astSimplifiedText(astField(child, "right"), bytes);
        } else if (type == QLatin1String("identifier") || type == QLatin1String("rest_pattern")
                   || type == QLatin1String("object_pattern")
                   || type == QLatin1String("array_pattern")) {
            // Rest and destructuring patterns have no single name, so their whole text serves as
            // one.
            p.name = astSimplifiedText(child, bytes);
        }
    }
    return p;
}

// Generator functions are not counted as function values here, although isAstCallableNode accepts
// them.
bool isScriptFunctionValue(TSNode node)
{
    return isType(node, "arrow_function") || isType(node, "function")
           || isType(node, "function_expression");
}

} // namespace

// Climbs exactly three levels: arguments, call, declarator. In `const f = a(b(() => 1))` the inner
// call's parent is another argument list, so no declarator is returned.
TSNode astWrappingDeclarator(TSNode node)
{
    if (!isScriptFunctionValue(node))
        return TSNode{};
    const TSNode arguments = ts_node_parent(node);
    if (!isType(arguments, "arguments"))
        return TSNode{};
    const TSNode call = ts_node_parent(arguments);
    const TSNode declarator = isType(call, "call_expression") ? ts_node_parent(call) : TSNode{};
    if (!isType(declarator, "variable_declarator"))
        return TSNode{};
    // Other arguments do not matter, only the number of functions: `wrap(() => 1, [x])` has one
    // and yields the declarator, while `pipe(() => 1, () => 2)` has two, and neither could claim
    // the variable's name.
    int functions = 0;
    for (const TSNode& argument : astChildren(arguments, true))
        functions += isScriptFunctionValue(argument) ? 1 : 0;
    return functions == 1 ? declarator : TSNode{};
}

// A null node is handed back as it is, so lookups can be chained.
TSNode astField(TSNode node, const char* field)
{
    if (ts_node_is_null(node))
        return node;
    return childByFieldName(node, field);
}

QString astFieldText(TSNode node, const char* field, const QByteArray& bytes)
{
    return textOf(astField(node, field), bytes);
}

// Collapses line breaks and runs of blanks, so that text spread over several lines becomes one
// line.
QString astSimplifiedText(TSNode node, const QByteArray& bytes)
{
    return textOf(node, bytes).simplified();
}

bool isAstCallableNode(const char* type)
{
    if (!type)
        return false;
    static const QSet<QByteArray> types = {"function_declaration",
                                           "generator_function_declaration",
                                           "method_definition",
                                           "method_signature",
                                           "abstract_method_signature",
                                           "function_signature",
                                           "function_expression",
                                           "function",
                                           "arrow_function",
                                           "generator_function",
                                           "method_declaration",
                                           "constructor_declaration",
                                           "local_function_statement",
                                           "operator_declaration",
                                           "delegate_declaration",
                                           "destructor_declaration",
                                           "function_definition",
                                           "anonymous_function",
                                           "anonymous_function_creation_expression",
                                           "function_item",
                                           "function_signature_item",
                                           "init_declaration",
                                           "protocol_function_declaration"};
    // fromRawData wraps the characters without copying them, which is enough because the key is
    // needed only during the lookup.
    return types.contains(QByteArray::fromRawData(type, int(std::strlen(type))));
}

bool isAstCallableNode(TSNode node)
{
    // The cast picks the overload that takes a type name. Since answers are remembered by type,
    // that test must depend on nothing but the type.
    return memoizedNodeTypeTest<static_cast<bool (*)(const char*)>(isAstCallableNode)>(node);
}

QString astCallableName(TSNode node, const QByteArray& bytes)
{
    // A Swift initialiser is named by its keyword.
    if (isNodeType(node, "init_declaration"))
        return QStringLiteral("init");
    // Asked before the node's own name, so in `const f = wrap(function g() {})` the callable is
    // called "f", not "g".
    const TSNode declarator = astWrappingDeclarator(node);
    if (!ts_node_is_null(declarator))
        return astFieldText(declarator, "name", bytes).trimmed();
    const QString own = astFieldText(node, "name", bytes).trimmed();
    if (!own.isEmpty())
        return own;
    // A function value without a name is named by its direct parent only.
    const TSNode parent = ts_node_is_null(node) ? node : ts_node_parent(node);
    const QString parentType = typeOf(parent);
    if (parentType == QLatin1String("variable_declarator")
        || parentType == QLatin1String("public_field_definition")
        || parentType == QLatin1String("field_definition"))
        return astFieldText(parent, "name", bytes).trimmed();
    if (parentType == QLatin1String("pair"))
        return astFieldText(parent, "key", bytes).trimmed();
    if (parentType == QLatin1String("assignment_expression")) {
        const QString target = astFieldText(parent, "left", bytes).trimmed();
        // `module.exports.run = () => 1` gives "run". Without a dot lastIndexOf returns -1, so the
        // cut starts at 0 and keeps the whole target.
        return target.mid(target.lastIndexOf(QLatin1Char('.')) + 1);
    }
    return QString();
}

// The parameter rules compare against "ts" alone, so a script language id passed to them unmapped
// would match no branch and yield no parameters.
QString astSignatureDialect(const QString& language)
{
    if (language == QLatin1String("tsx") || language == QLatin1String("ts")
        || language == QLatin1String("script") || language == QLatin1String("jsx"))
        return QStringLiteral("ts");
    return language;
}

QVariantList astParameters(TSNode node, const QByteArray& bytes, const QString& dialect)
{
    if (dialect == QLatin1String("swift"))
        return swiftParameters(node, bytes);
    if (dialect == QLatin1String("rust"))
        return rustParameters(node, bytes);

    QVariantList parameters;
    const TSNode list = astField(node, "parameters");
    // An arrow function written without parentheses, `x => x`, has one "parameter" field instead
    // of a list; its text is the name and it has no type.
    if (ts_node_is_null(list)) {
        const TSNode single = astField(node, "parameter");
        if (!ts_node_is_null(single))
            parameters.append(makeSignatureParameter(textOf(single, bytes), QString()));
        return parameters;
    }
    for (const TSNode& child : astChildren(list, true)) {
        const QString type = typeOf(child);
        if (type == QLatin1String("comment") || type == QLatin1String("attribute_list"))
            continue;
        const ParameterParts p = listParameterParts(child, bytes, dialect);
        // Prefix and type are joined and trimmed, so "ref " and "int" give "ref int", and a prefix
        // without a type leaves no trailing space.
        if (!p.name.isEmpty())
            parameters.append(
                parameterRecord(p.name, (p.prefix + p.type).trimmed(), p.defaultText));
    }
    if (dialect == QLatin1String("csharp")) {
        // The C# grammar keeps a params array out of the parameter nodes: its
        // name and type are fields of the list itself, and it comes last.
        const QString name = astFieldText(list, "name", bytes);
        if (!name.isEmpty())
            parameters.append(makeSignatureParameter(
                name,
                QStringLiteral("params ") + astSimplifiedText(astField(list, "type"), bytes)));
    }
    return parameters;
}

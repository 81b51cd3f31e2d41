/*
 * Turns one Swift syntax node into two strings, its kind and its name, by looking at the node's
 * type first and at its source text only where the type is not enough. The two lookups do not call
 * each other and share no state but compiled patterns, so a caller may ask for either alone. Both
 * cut text out of `utf8` by the node's position, so these must be the bytes the tree was parsed
 * from. A null node has the kind "symbol", and an unknown node type gets the same answer.
 */
#include "syntax/SwiftDeclarations.h"

#include <QRegularExpression>

#include "analysis/TextHelpers.h"
#include "syntax/AstFrame.h"
#include "syntax/AstNodes.h"

namespace {

bool isSwiftPropertyType(TSNode node)
{
    // Both node types take the same route to a name, but only the first can be a "constant" in
    // swiftDeclarationKind.
    return isNodeType(node, "property_declaration")
           || isNodeType(node, "protocol_property_declaration");
}

// A type's constant: a property bound with `let` and marked `static` or
// `class`.
bool isSwiftTypeConstant(TSNode node, const QByteArray& utf8)
{
    // The two marks sit in sibling children, so each is noted on its own and joined at the end:
    // `static var x` and a plain `let x` both stay properties.
    bool typeLevel = false;
    bool let = false;
    for (const TSNode child : astChildren(node, true)) {
        if (isNodeType(child, "modifiers")) {
            for (const TSNode modifier : astChildren(child, true)) {
                const QString word = trimmedTextOf(modifier, utf8);
                // The `||` keeps an earlier hit: in `static private let x`, the later `private`
                // must not clear what `static` set.
                typeLevel =
                    typeLevel
                    || (isNodeType(modifier, "property_modifier")
                        && (word == QLatin1String("static") || word == QLatin1String("class")));
            }
        } else if (isNodeType(child, "value_binding_pattern")) {
            let = trimmedTextOf(fieldOf(child, "mutability"), utf8) == QLatin1String("let");
        }
    }
    return typeLevel && let;
}

} // namespace

QString swiftDeclarationKind(TSNode node, const QByteArray& utf8)
{
    // This has to come before ts_node_type, which reads through the node.
    if (ts_node_is_null(node))
        return QStringLiteral("symbol");
    const char* type = ts_node_type(node);
    const auto is = [type](const char* wanted) { return qstrcmp(type, wanted) == 0; };
    if (is("protocol_declaration"))
        return QStringLiteral("protocol");
    if (is("typealias_declaration"))
        return QStringLiteral("typealias");
    if (is("associatedtype_declaration"))
        return QStringLiteral("associatedtype");
    if (is("init_declaration"))
        return QStringLiteral("initializer");
    if (is("deinit_declaration"))
        return QStringLiteral("deinitializer");
    if (is("function_declaration") || is("protocol_function_declaration"))
        return QStringLiteral("function");
    if (is("property_declaration"))
        return isSwiftTypeConstant(node, utf8) ? QStringLiteral("constant")
                                               : QStringLiteral("property");
    if (is("protocol_property_declaration"))
        return QStringLiteral("property");
    if (is("macro_declaration"))
        return QStringLiteral("macro");
    if (is("class_declaration")) {
        // Structs, enums, actors and extensions share this node type with classes, so only the
        // keyword's text tells them apart.
        const QString keyword = trimmedTextOf(fieldOf(node, "declaration_kind"), utf8).toLower();
        return keyword.isEmpty() ? QStringLiteral("type") : keyword;
    }
    return QStringLiteral("symbol");
}

QString swiftDeclarationName(TSNode node, const QByteArray& utf8)
{
    if (isNodeType(node, "init_declaration"))
        return QStringLiteral("init");
    if (isNodeType(node, "deinit_declaration"))
        return QStringLiteral("deinit");
    // `public macro Foo(…) = #externalMacro(…)` names the macro in its first
    // identifier after the modifiers; the grammar gives it no field.
    if (isNodeType(node, "macro_declaration")) {
        for (const TSNode child : astChildren(node, true)) {
            if (isNodeType(child, "simple_identifier"))
                return trimmedTextOf(child, utf8);
        }
        // An empty name ends the search here. Going on to the whole node text could offer a
        // modifier such as `public` as the macro's name.
        return QString();
    }
    const bool property = isSwiftPropertyType(node);
    TSNode nameNode = fieldOf(node, "name");
    // An extension names the type it extends, which may be nested:
    // `extension NSColor.Name` extends Name inside NSColor, not NSColor.
    if (isNodeType(node, "class_declaration")
        && trimmedTextOf(fieldOf(node, "declaration_kind"), utf8) == QLatin1String("extension")) {
        static const QRegularExpression dotted(
            QStringLiteral("^[A-Za-z_]\\w*(?:\\.[A-Za-z_]\\w*)+$"));
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        // Generic arguments and inner blanks go before the match: `Outer . Inner<Int>` becomes
        // `Outer.Inner`. The pattern asks for at least one dot, so `extension Outer` is left to
        // the general route below.
        QString extended = trimmedTextOf(nameNode, utf8).section(QLatin1Char('<'), 0, 0);
        extended.remove(blanks);
        if (dotted.match(extended).hasMatch())
            return extended;
    }
    // This grammar's protocol property names read "var size": the pattern's
    // bound identifier is the name itself.
    if (property) {
        const TSNode bound = fieldOf(nameNode, "bound_identifier");
        if (!ts_node_is_null(bound))
            nameNode = bound;
    }
    QString source = trimmedTextOf(nameNode, utf8);
    // `static func == (lhs: A, rhs: A)`: an operator function is named by its
    // operator, which holds no identifier.
    static const QRegularExpression operatorName(QStringLiteral("^[-/=+!*%<>&|^~?.]+$"));
    if (isNodeType(node, "function_declaration") && operatorName.match(source).hasMatch())
        return source;
    if (source.isEmpty())
        source = textOf(node, utf8);
    if (property) {
        const QString variable = firstVariableName(source);
        if (!variable.isEmpty())
            return variable;
    }
    return firstIdentifier(source);
}

QString firstVariableName(const QString& text)
{
    // A letter or underscore must follow the dollar sign, so in `$0 + $item` the closure argument
    // is passed over and the result is `$item`.
    static const QRegularExpression pattern(QStringLiteral("\\$([A-Za-z_][A-Za-z0-9_]*)"));
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? QLatin1Char('$') + match.captured(1) : QString();
}

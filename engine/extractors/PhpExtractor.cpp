#include "analysis/LanguageGrammars.h"
#include "analysis/SymbolParser.h"
#include "relations/AstCallLinkers.h"
#include "syntax/AstFrame.h"
#include "syntax/AstNodes.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

// One "constant" per element of a `const` declaration, named as written
// (`const Wild = "W", MAX = 2;` gives Wild and MAX); all of them share the
// declaration's line and snippet.
void appendConstants(QVariantList& symbols, TSNode declaration, const QByteArray& utf8)
{
    const int line = lineOf(declaration);
    QString snippet;
    for (const TSNode element : astChildren(declaration, true)) {
        if (!isNodeType(element, "const_element"))
            continue;
        const TSNode name = firstNamedChild(element);
        if (!isNodeType(name, "name"))
            continue;
        if (snippet.isNull())
            snippet = nodeSnippet(declaration, utf8, 10);
        symbols.append(
            withEndLine(SymbolParser::makeSymbol(QStringLiteral("constant"), textOf(name, utf8),
                                                 line, QString(), QVariantList(), snippet),
                        element));
    }
}

// A file-level `define('NAME', value);` declares a constant as `const` does;
// so does one under a file-level `if`, as in `if (!defined('X')) define('X', 1);`.
// A name built at run time (`define($name, 1)`) declares nothing a reader sees.
void appendDefinedConstant(QVariantList& symbols, TSNode statement, const QByteArray& utf8)
{
    static const QRegularExpression literalName(
        QStringLiteral(R"(^(['"])([A-Za-z_][A-Za-z0-9_]*)\1$)"));
    const TSNode call = firstNamedChild(statement);
    if (!isNodeType(call, "function_call_expression")
        || textOf(fieldOf(call, "function"), utf8)
                   .compare(QLatin1String("define"), Qt::CaseInsensitive)
               != 0)
        return;
    const TSNode first = firstNamedChild(fieldOf(call, "arguments"));
    const QRegularExpressionMatch name = literalName.match(trimmedTextOf(first, utf8));
    if (!name.hasMatch())
        return;
    symbols.append(withEndLine(
        SymbolParser::makeSymbol(QStringLiteral("constant"), name.captured(2), lineOf(statement),
                                 QString(), QVariantList(), nodeSnippet(statement, utf8, 2)),
        statement));
}

void appendDefinedConstantsUnderIf(QVariantList& symbols, TSNode statement, const QByteArray& utf8)
{
    const TSNode body = fieldOf(statement, "body");
    if (isNodeType(body, "expression_statement")) {
        appendDefinedConstant(symbols, body, utf8);
        return;
    }
    for (const TSNode child : astChildren(body, true)) {
        if (isNodeType(child, "expression_statement"))
            appendDefinedConstant(symbols, child, utf8);
    }
}

// One symbol per match of `pattern` in the declaration's whole text; all of
// them share the declaration's line and snippet.
void appendMatches(QVariantList& symbols, const QRegularExpression& pattern, const QString& prefix,
                   const QString& kind, TSNode declaration, const QByteArray& utf8)
{
    const QString text = textOf(declaration, utf8);
    const int line = lineOf(declaration);
    QString snippet;
    QRegularExpressionMatchIterator matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (snippet.isNull())
            snippet = nodeSnippet(declaration, utf8, 10);
        symbols.append(SymbolParser::makeSymbol(kind, prefix + match.captured(1), line, QString(),
                                                QVariantList(), snippet));
    }
}

void appendProperties(QVariantList& symbols, TSNode declaration, const QByteArray& utf8)
{
    static const QRegularExpression propertyName(QStringLiteral("\\$([A-Za-z_]\\w*+)"));
    appendMatches(symbols, propertyName, QStringLiteral("$"), QStringLiteral("property"),
                  declaration, utf8);
}

QVariantMap declarationSymbol(const QString& kind, TSNode declaration, const QVariantList& members,
                              const QByteArray& utf8)
{
    return withEndLine(SymbolParser::makeSymbol(kind, textOf(fieldOf(declaration, "name"), utf8),
                                                lineOf(declaration), QString(), members,
                                                nodeSnippet(declaration, utf8, 10)),
                       declaration);
}

// Anonymous classes nested deeper than this (a class created in a method of
// a class created in a method ...) are not listed.
constexpr int kMaxAnonymousNesting = 16;

QVariantList anonymousClassesIn(TSNode body, const QByteArray& utf8, int depth);

// Methods, properties and constants of a class, interface or trait body; a
// method lists the anonymous classes its body creates.
QVariantList classMembers(TSNode body, const QByteArray& utf8, int depth = 0)
{
    QVariantList members;
    for (const TSNode child : astChildren(body, true)) {
        if (isNodeType(child, "method_declaration"))
            members.append(
                declarationSymbol(QStringLiteral("method"), child,
                                  anonymousClassesIn(fieldOf(child, "body"), utf8, depth), utf8));
        else if (isNodeType(child, "property_declaration"))
            appendProperties(members, child, utf8);
        else if (isNodeType(child, "const_declaration"))
            appendConstants(members, child, utf8);
        else if (isNodeType(child, "enum_case"))
            members.append(declarationSymbol(QStringLiteral("case"), child, QVariantList(), utf8));
    }
    return members;
}

QString classLikeKind(TSNode node)
{
    if (isNodeType(node, "class_declaration"))
        return QStringLiteral("class");
    if (isNodeType(node, "interface_declaration"))
        return QStringLiteral("interface");
    if (isNodeType(node, "trait_declaration"))
        return QStringLiteral("trait");
    if (isNodeType(node, "enum_declaration"))
        return QStringLiteral("enum");
    return QString();
}

// The anonymous classes a top-level statement creates where it assigns,
// passes or returns them (`return new class extends Migration { … };`,
// `$job = new class extends BaseJob { … };`, `register(new class { … });`):
// the class PHP itself calls "class@anonymous". Closures, function bodies and
// the classes' own bodies are not entered.
QVector<TSNode> createdAnonymousClasses(TSNode statement)
{
    QVector<TSNode> found;
    if (!isNodeType(statement, "expression_statement")
        && !isNodeType(statement, "return_statement"))
        return found;
    walkNamedTreePreorder(statement, [&](TSNode node, int) {
        if (isNodeType(node, "anonymous_class")) {
            found.append(node);
            return false;
        }
        return !isNodeType(node, "anonymous_function") && !isNodeType(node, "arrow_function")
               && !isNodeType(node, "compound_statement");
    });
    return found;
}

QVariantMap anonymousClassSymbol(TSNode anonymous, const QByteArray& utf8, int depth = 0)
{
    QString detail;
    TSNode body{};
    for (const TSNode child : astChildren(anonymous, true)) {
        if (isNodeType(child, "base_clause") || isNodeType(child, "class_interface_clause"))
            detail += (detail.isEmpty() ? QString() : QStringLiteral(" "))
                      + simplifiedTextOf(child, utf8);
        else if (isNodeType(child, "declaration_list"))
            body = child;
    }
    return withEndLine(
        SymbolParser::makeSymbol(QStringLiteral("class"), QStringLiteral("class@anonymous"),
                                 lineOf(anonymous), detail, classMembers(body, utf8, depth + 1),
                                 nodeSnippet(anonymous, utf8, 10)),
        anonymous);
}

// The anonymous classes a function or method body creates anywhere in it
// (`return new class … {}`, `$job = new class {…}`), closures included; the
// classes' own bodies are read as their members, not here.
QVariantList anonymousClassesIn(TSNode body, const QByteArray& utf8, int depth)
{
    QVariantList classes;
    if (ts_node_is_null(body) || depth >= kMaxAnonymousNesting)
        return classes;
    QVector<TSNode> found;
    walkNamedTreePreorder(body, [&](TSNode node, int) {
        if (isNodeType(node, "anonymous_class")) {
            found.append(node);
            return false;
        }
        return !isNodeType(node, "class_declaration");
    });
    for (const TSNode anonymous : qAsConst(found))
        classes.append(anonymousClassSymbol(anonymous, utf8, depth));
    return classes;
}

// Only the root's own children are read: declarations inside braced
// namespaces, functions or control flow stay out.
QVariantList topLevelPhpSymbols(TSNode root, const QByteArray& utf8)
{
    QVariantList symbols;
    for (const TSNode child : astChildren(root, true)) {
        const QString kind = classLikeKind(child);
        if (!kind.isEmpty())
            symbols.append(
                declarationSymbol(kind, child, classMembers(fieldOf(child, "body"), utf8), utf8));
        else if (isNodeType(child, "function_definition"))
            symbols.append(declarationSymbol(QStringLiteral("function"), child,
                                             anonymousClassesIn(fieldOf(child, "body"), utf8, 0),
                                             utf8));
        else if (isNodeType(child, "const_declaration"))
            appendConstants(symbols, child, utf8);
        else {
            if (isNodeType(child, "expression_statement"))
                appendDefinedConstant(symbols, child, utf8);
            else if (isNodeType(child, "if_statement"))
                appendDefinedConstantsUnderIf(symbols, child, utf8);
            for (const TSNode anonymous : createdAnonymousClasses(child))
                symbols.append(anonymousClassSymbol(anonymous, utf8));
        }
    }
    return symbols;
}

} // namespace

QVariantMap SymbolParser::parsePhpTreeSitter(const QString& path, const QString& text) const
{
    const QString language = QStringLiteral("php");
    const QByteArray utf8 = text.toUtf8();
    QVariantMap result = makeResultSkeleton(path, QFileInfo(path).fileName(), language);
    AstDocument document(languageForName(language), astParseBytes(utf8));
    if (!document.ok())
        return result;
    const TSNode root = document.root();
    QVariantList symbols = topLevelPhpSymbols(root, utf8);
    if (countOnlyExtraction(document))
        return countedSymbolsResult(result, symbols);
    symbols = linkTreeThenSnippetCalls(std::move(symbols), document, utf8, linkPhpCalls);
    result.insert(QStringLiteral("analysisHasAstErrors"), document.hasError());
    result.insert(QStringLiteral("symbols"), symbols);
    result.insert(QStringLiteral("summary"),
                  QStringLiteral("%1 top-level symbols").arg(symbols.size()));
    return result;
}

#include "analysis/LanguageGrammars.h"
#include "analysis/SymbolParser.h"
#include "relations/AstCallLinkers.h"
#include "syntax/AstFrame.h"
#include "syntax/AstNodes.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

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

void appendConstants(QVariantList& symbols, TSNode declaration, const QByteArray& utf8)
{
    static const QRegularExpression constantName(QStringLiteral("\\b([A-Z_][A-Z0-9_]*+)\\b"));
    appendMatches(symbols, constantName, QString(), QStringLiteral("constant"), declaration, utf8);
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
    return SymbolParser::makeSymbol(kind, textOf(fieldOf(declaration, "name"), utf8),
                                    lineOf(declaration), QString(), members,
                                    nodeSnippet(declaration, utf8, 10));
}

// Methods, properties and constants of a class, interface or trait body.
QVariantList classMembers(TSNode body, const QByteArray& utf8)
{
    QVariantList members;
    for (const TSNode child : astChildren(body, true)) {
        if (isNodeType(child, "method_declaration"))
            members.append(
                declarationSymbol(QStringLiteral("method"), child, QVariantList(), utf8));
        else if (isNodeType(child, "property_declaration"))
            appendProperties(members, child, utf8);
        else if (isNodeType(child, "const_declaration"))
            appendConstants(members, child, utf8);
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

// `return new class extends Migration { … };`, the whole of a Laravel migration
// or a config object: the anonymous class PHP itself calls "class@anonymous",
// with its base clause as detail.
TSNode returnedAnonymousClass(TSNode statement)
{
    if (!isNodeType(statement, "return_statement"))
        return TSNode{};
    const TSNode creation = firstNamedChild(statement);
    if (!isNodeType(creation, "object_creation_expression"))
        return TSNode{};
    const TSNode anonymous = firstNamedChild(creation);
    return isNodeType(anonymous, "anonymous_class") ? anonymous : TSNode{};
}

QVariantMap anonymousClassSymbol(TSNode anonymous, const QByteArray& utf8)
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
    return SymbolParser::makeSymbol(QStringLiteral("class"), QStringLiteral("class@anonymous"),
                                    lineOf(anonymous), detail, classMembers(body, utf8),
                                    nodeSnippet(anonymous, utf8, 10));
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
            symbols.append(
                declarationSymbol(QStringLiteral("function"), child, QVariantList(), utf8));
        else if (isNodeType(child, "const_declaration"))
            appendConstants(symbols, child, utf8);
        else if (const TSNode anonymous = returnedAnonymousClass(child);
                 !ts_node_is_null(anonymous))
            symbols.append(anonymousClassSymbol(anonymous, utf8));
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

#include "analysis/AnalysisRecords.h"
#include "analysis/SymbolParser.h"
#include "extractors/TypedDeclarations.h"
#include "relations/AstCallLinkers.h"
#include "syntax/AstNodes.h"

namespace {

const QString kCSharp = QStringLiteral("csharp");

// Visibility (at most one), then static, then abstract; a "modifier" child is
// one keyword, compared whole.
QString csharpModifierDetail(TSNode node, const QByteArray& utf8)
{
    return modifierDetail(node, utf8,
                          {"modifier",
                           false,
                           {"public", "protected", "private", "internal"},
                           {"static", "abstract"}});
}

// The kind word of a type declaration node, empty for anything else.
QString csharpTypeKind(TSNode node)
{
    static const char* const kinds[][2] = {
        {"class_declaration", "class"},   {"interface_declaration", "interface"},
        {"struct_declaration", "struct"}, {"record_declaration", "record"},
        {"enum_declaration", "enum"},     {"delegate_declaration", "delegate"},
    };
    for (const auto& kind : kinds) {
        if (isNodeType(node, kind[0]))
            return QLatin1String(kind[1]);
    }
    return QString();
}

// Whether a field is declared `const`.
bool isCSharpConstant(TSNode field, const QByteArray& utf8)
{
    for (const TSNode& child : astChildren(field, true)) {
        if (isNodeType(child, "modifier") && trimmedTextOf(child, utf8) == QLatin1String("const"))
            return true;
    }
    return false;
}

// One "property" member per named declarator of a field declaration, or one
// "constant" for a `const` field; they share the declaration's detail and
// snippet.
void appendCSharpFieldMembers(TSNode field, const QByteArray& utf8, QVariantList& members)
{
    const QString kind =
        isCSharpConstant(field, utf8) ? QStringLiteral("constant") : QStringLiteral("property");
    QString detail;
    QString snippet;
    bool described = false;
    for (const TSNode& declaration : astChildren(field, true)) {
        if (!isNodeType(declaration, "variable_declaration"))
            continue;
        for (const TSNode& declarator : astChildren(declaration, true)) {
            if (!isNodeType(declarator, "variable_declarator"))
                continue;
            const QString name = textOf(fieldOf(declarator, "name"), utf8);
            if (name.isEmpty())
                continue;
            if (!described) {
                detail = csharpModifierDetail(field, utf8);
                snippet = nodeSnippet(field, utf8, 10);
                described = true;
            }
            members.append(withEndLine(SymbolParser::makeSymbol(kind, name, lineOf(declarator),
                                                                detail, QVariantList(), snippet),
                                       declarator));
        }
    }
}

bool isPreprocessorBranch(TSNode node)
{
    return isNodeType(node, "preproc_if") || isNodeType(node, "preproc_elif")
           || isNodeType(node, "preproc_else");
}

// Types nested deeper than this keep their symbol but list no members; real
// sources nest a handful of levels, damaged ones can nest thousands.
constexpr int kMaxTypeNesting = 64;

// The members of a type body, nested types with their own at any depth;
// events, indexers, operators and the like are not listed.
QVariantList csharpTypeMembers(TSNode body, const QByteArray& utf8, int depth = 0)
{
    QVariantList members;
    for (const TSNode& child : astChildrenThroughBranches(body)) {
        if (isNodeType(child, "field_declaration")) {
            appendCSharpFieldMembers(child, utf8, members);
            continue;
        }
        if (isNodeType(child, "enum_member_declaration")) {
            members.append(withEndLine(
                SymbolParser::makeSymbol(QStringLiteral("enum member"),
                                         textOf(fieldOf(child, "name"), utf8), lineOf(child),
                                         simplifiedTextOf(fieldOf(child, "value"), utf8),
                                         QVariantList(), nodeSnippet(child, utf8, 1)),
                child));
            continue;
        }
        QString kind;
        bool type = false;
        if (isNodeType(child, "method_declaration")) {
            kind = QStringLiteral("method");
        } else if (isNodeType(child, "constructor_declaration")) {
            kind = QStringLiteral("constructor");
        } else if (isNodeType(child, "property_declaration")) {
            kind = QStringLiteral("property");
        } else {
            kind = csharpTypeKind(child);
            type = true;
        }
        if (kind.isEmpty())
            continue;
        // A delegate is a type without a body.
        const TSNode body = fieldOf(child, "body");
        const QVariantList own = type && depth < kMaxTypeNesting && !ts_node_is_null(body)
                                     ? csharpTypeMembers(body, utf8, depth + 1)
                                     : QVariantList();
        QVariantMap member =
            withEndLine(SymbolParser::makeSymbol(kind, textOf(fieldOf(child, "name"), utf8),
                                                 lineOf(child), csharpModifierDetail(child, utf8),
                                                 own, nodeSnippet(child, utf8, 10)),
                        child);
        if (type)
            setTypeParameterCount(member, typeParameterCount(child));
        members.append(member);
    }
    return members;
}

// The used name of a using directive: without the leading keyword and the
// closing semicolon. Static, alias and global directives keep their words.
QString csharpUsingName(const QString& directive)
{
    QString name = directive.trimmed();
    if (name.startsWith(QLatin1String("using ")))
        name.remove(0, 6);
    if (name.endsWith(QLatin1Char(';')))
        name.chop(1);
    return name.trimmed();
}

// Usings and types at any depth of namespace nesting, in source order. An
// explicit stack keeps deeply nested namespaces off the call stack.
void csharpDeclarationWalker(TSNode root, const QString& path, const QByteArray& utf8,
                             TypedDeclarations& out)
{
    QVector<TSNode> pending;
    const auto pushChildren = [&pending](TSNode container) {
        const QVector<TSNode> children = astChildren(container, true);
        for (auto child = children.crbegin(); child != children.crend(); ++child)
            pending.append(*child);
    };
    pushChildren(root);
    while (!pending.isEmpty()) {
        const TSNode child = pending.takeLast();
        if (isNodeType(child, "using_directive")) {
            out.addDependency(path, kCSharp, child, utf8, QStringLiteral("using"),
                              csharpUsingName(textOf(child, utf8)));
            continue;
        }
        if (isNodeType(child, "namespace_declaration")
            || isNodeType(child, "file_scoped_namespace_declaration")
            || isNodeType(child, "declaration_list") || isPreprocessorBranch(child)) {
            pushChildren(child);
            continue;
        }
        const QString kind = csharpTypeKind(child);
        if (kind.isEmpty())
            continue;
        const TSNode body = fieldOf(child, "body");
        out.addType(kind, child, utf8, csharpModifierDetail(child, utf8),
                    ts_node_is_null(body) ? QVariantList() : csharpTypeMembers(body, utf8));
    }
}

} // namespace

QVariantMap SymbolParser::parseCSharpTreeSitter(const QString& path, const QString& text) const
{
    return typedLanguageResult(path, text, kCSharp, csharpDeclarationWalker, linkCSharpCalls,
                               extractCSharpDependencies, [&](QVariantMap& result) {
                                   result.insert(QStringLiteral("routes"),
                                                 extractAspNetRoutes(path, text));
                               });
}

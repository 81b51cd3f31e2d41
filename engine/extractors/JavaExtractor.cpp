#include "analysis/AnalysisRecords.h"
#include "analysis/SymbolParser.h"
#include "extractors/TypedDeclarations.h"
#include "relations/AstCallLinkers.h"
#include "syntax/AstNodes.h"

namespace {

const QString kJava = QStringLiteral("java");

// Visibility (at most one), then abstract, then static. A substring test: an
// annotation written among the modifiers counts.
QString javaModifierDetail(TSNode node, const QByteArray& utf8)
{
    return modifierDetail(
        node, utf8,
        {"modifiers", true, {"public", "protected", "private"}, {"abstract", "static"}});
}

// One member per named variable declarator; they share the declaration's
// detail and snippet.
QVariantList javaFieldSymbols(TSNode declaration, const QString& kind, const QByteArray& utf8)
{
    QVariantList members;
    QString detail;
    QString snippet;
    for (const TSNode& child : astChildren(declaration, true)) {
        if (!isNodeType(child, "variable_declarator"))
            continue;
        const QString name = textOf(fieldOf(child, "name"), utf8);
        if (name.isEmpty())
            continue;
        if (members.isEmpty()) {
            detail = javaModifierDetail(declaration, utf8);
            snippet = nodeSnippet(declaration, utf8, 10);
        }
        members.append(withEndLine(
            SymbolParser::makeSymbol(kind, name, lineOf(child), detail, QVariantList(), snippet),
            child));
    }
    return members;
}

// A class constant: a field declared both static and final. The words are
// the modifier list's own tokens, so an annotation that mentions them does
// not count.
bool isJavaConstantField(TSNode declaration)
{
    bool isStatic = false;
    bool isFinal = false;
    for (const TSNode& child : astChildren(declaration, true)) {
        if (!isNodeType(child, "modifiers"))
            continue;
        for (const TSNode& word : astChildren(child, false)) {
            isStatic = isStatic || isNodeType(word, "static");
            isFinal = isFinal || isNodeType(word, "final");
        }
    }
    return isStatic && isFinal;
}

// The kind word of a type declaration node, empty for anything else.
QString javaTypeKind(TSNode node)
{
    if (isNodeType(node, "class_declaration"))
        return QStringLiteral("class");
    if (isNodeType(node, "interface_declaration"))
        return QStringLiteral("interface");
    if (isNodeType(node, "enum_declaration"))
        return QStringLiteral("enum");
    if (isNodeType(node, "record_declaration"))
        return QStringLiteral("record");
    return QString();
}

// Types nested deeper than this keep their symbol but list no members; real
// sources nest a handful of levels, damaged ones can nest thousands.
constexpr int kMaxTypeNesting = 64;

// The members of a type body, nested types with their own at any depth. The
// declarations after an enum's constants stand in one enum_body_declarations
// node and are read like the rest of the body.
QVariantList javaTypeMembers(TSNode body, const QByteArray& utf8, int depth = 0)
{
    QVariantList members;
    for (const TSNode& child : astChildren(body, true)) {
        const auto memberOf = [&](const QString& kind, const QString& detail,
                                  const QVariantList& own = QVariantList(),
                                  int typeParameters = 0) {
            QVariantMap member = withEndLine(
                SymbolParser::makeSymbol(kind, textOf(fieldOf(child, "name"), utf8), lineOf(child),
                                         detail, own, nodeSnippet(child, utf8, 10)),
                child);
            setTypeParameterCount(member, typeParameters);
            members.append(member);
        };
        if (isNodeType(child, "method_declaration")) {
            memberOf(QStringLiteral("method"), javaModifierDetail(child, utf8));
        } else if (isNodeType(child, "constructor_declaration")) {
            memberOf(QStringLiteral("constructor"), javaModifierDetail(child, utf8));
        } else if (isNodeType(child, "field_declaration")) {
            members.append(javaFieldSymbols(child,
                                            isJavaConstantField(child) ? QStringLiteral("constant")
                                                                       : QStringLiteral("property"),
                                            utf8));
        } else if (isNodeType(child, "constant_declaration")) {
            members.append(javaFieldSymbols(child, QStringLiteral("constant"), utf8));
        } else if (isNodeType(child, "enum_constant")) {
            memberOf(QStringLiteral("variant"), QString());
        } else if (isNodeType(child, "enum_body_declarations")) {
            members.append(javaTypeMembers(child, utf8, depth));
        } else {
            const QString kind = javaTypeKind(child);
            if (!kind.isEmpty())
                memberOf(kind, javaModifierDetail(child, utf8),
                         depth < kMaxTypeNesting
                             ? javaTypeMembers(fieldOf(child, "body"), utf8, depth + 1)
                             : QVariantList(),
                         typeParameterCount(child));
        }
    }
    return members;
}

// The imported name of an import declaration: without the keywords "import"
// and "static" and the closing semicolon.
QString javaImportName(const QString& declaration)
{
    QString name = declaration.trimmed();
    if (name.startsWith(QLatin1String("import ")))
        name.remove(0, 7);
    if (name.startsWith(QLatin1String("static ")))
        name.remove(0, 7);
    if (name.endsWith(QLatin1Char(';')))
        name.chop(1);
    return name.trimmed();
}

void walkJavaRoot(TSNode root, const QString& path, const QByteArray& utf8, TypedDeclarations& out)
{
    for (const TSNode& child : astChildren(root, true)) {
        if (isNodeType(child, "import_declaration")) {
            out.addDependency(path, kJava, child, utf8, QStringLiteral("import"),
                              javaImportName(textOf(child, utf8)));
            continue;
        }
        const QString kind = javaTypeKind(child);
        if (!kind.isEmpty())
            out.addType(kind, child, utf8, javaModifierDetail(child, utf8),
                        javaTypeMembers(fieldOf(child, "body"), utf8));
    }
}

} // namespace

QVariantMap SymbolParser::parseJavaTreeSitter(const QString& path, const QString& text) const
{
    return typedLanguageResult(path, text, kJava, walkJavaRoot, linkJavaCalls,
                               extractJavaDependencies);
}

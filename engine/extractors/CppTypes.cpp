/*
 * Builds the symbol of a class, struct or union together with its member symbols. Control runs
 * from the type to its body, from there to each declaration in it, and back to the start for a
 * type defined inside, with a nesting count that ends the recursion. The members are returned by
 * value inside the type's symbol, while the start bytes of methods defined in the body go straight
 * into the shared extraction state, where call linking finds them later.
 */
#include "extractors/CppExtraction.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/SymbolParser.h"
#include "syntax/AstFrame.h"
#include "syntax/AstNodes.h"

namespace {

// Types nested deeper than this inside one another are listed without their
// members, so that generated or hostile nesting cannot exhaust the stack.
constexpr int kMaxTypeNesting = 64;

QString typeKindWord(TSNode specifier)
{
    if (isNodeType(specifier, "struct_specifier"))
        return QStringLiteral("struct");
    if (isNodeType(specifier, "union_specifier"))
        return QStringLiteral("union");
    return QStringLiteral("class");
}

bool isRecordSpecifier(TSNode node)
{
    return isNodeType(node, "class_specifier") || isNodeType(node, "struct_specifier")
           || isNodeType(node, "union_specifier");
}

// Drops the placement keys a method symbol carries; members are placed here.
QVariantMap placedMember(QVariantMap symbol, const QString& className, TSNode nameDeclarator,
                         const QByteArray& utf8)
{
    // These keys serve to find an owner for a function seen on its own; here the enclosing body
    // already is the owner.
    symbol.remove(QStringLiteral("_owner"));
    symbol.remove(QStringLiteral("_definition"));
    // An unqualified constructor is recognised earlier only by its missing type. When something
    // before the name was parsed as a type, the kind is still "method" here, and the match with
    // the class name corrects it. `~Limiter` differs from `Limiter`, so a destructor keeps its
    // kind.
    if (textOf(nameDeclarator, utf8) == className)
        symbol.insert(QStringLiteral("kind"), QStringLiteral("constructor"));
    return symbol;
}

// Holds references into the extraction state, so it must not outlive that state. The access word,
// class name and depth travel as arguments, which keeps a nested type from disturbing the type
// around it.
class TypeBuilder {
public:
    explicit TypeBuilder(CppExtractionState& state) : m_state(state), m_utf8(state.utf8) {}

    QVariantMap build(TSNode node, const QString& givenName, int nesting)
    {
        const QString kind = typeKindWord(node);
        QString name = givenName;
        // A name from the caller wins over the one written in the specifier; with neither, a
        // struct is listed as "(anonymous struct)".
        if (name.isEmpty())
            name = simplifiedTextOf(fieldOf(node, "name"), m_utf8);
        if (name.isEmpty())
            name = QStringLiteral("(anonymous %1)").arg(kind);

        QString detail;
        for (const TSNode child : astChildren(node, true)) {
            if (!isNodeType(child, "base_class_clause"))
                continue;
            detail = simplifiedTextOf(child, m_utf8);
            // The clause text includes its colon: ": public Base" becomes "inherits public Base".
            if (detail.startsWith(QLatin1Char(':')))
                detail = QStringLiteral("inherits ") + detail.mid(1).trimmed();
        }

        QVariantList members;
        // The outermost type has nesting 0, so members are read down to nesting 63; a type at 64
        // still gets its own symbol, with an empty member list.
        if (nesting < kMaxTypeNesting)
            members = membersOf(fieldOf(node, "body"), name, kind, nesting);
        QVariantMap symbol = SymbolParser::makeSymbol(kind, name, lineOf(node), detail, members,
                                                      nodeSnippet(node, m_utf8, 10));
        symbol.insert(QStringLiteral("endLine"), int(ts_node_end_point(node).row) + 1);
        setTypeParameterCount(symbol, typeParameterCount(node));
        return symbol;
    }

private:
    QVariantList membersOf(TSNode body, const QString& className, const QString& kind, int nesting)
    {
        QVariantList members;
        // The access in force is running state: it starts at the language's default for the kind
        // and holds until the next access word, so the children must be visited in source order.
        QString access =
            kind == QLatin1String("class") ? QStringLiteral("private") : QStringLiteral("public");
        // Declarations under #if and #ifdef belong to the type like the rest.
        for (const TSNode child : astChildrenThroughBranches(body)) {
            if (isNodeType(child, "access_specifier")) {
                access = simplifiedTextOf(child, m_state.parsed);
                continue;
            }
            TSNode decl = child;
            if (isNodeType(child, "template_declaration")) {
                // The template's parameter list is a named child too, so the declaration is picked
                // out by type. Line, snippet and start byte are then those of the inner
                // declaration, without the `template <...>` before it.
                decl = TSNode{};
                for (const TSNode inner : astChildren(child, true)) {
                    if (isNodeType(inner, "function_definition") || isNodeType(inner, "declaration")
                        || isNodeType(inner, "field_declaration"))
                        decl = inner;
                }
            }
            if (isNodeType(decl, "function_definition"))
                addDefinedMethod(members, decl, className, access);
            else if (isNodeType(decl, "field_declaration") || isNodeType(decl, "declaration"))
                addDeclarationMembers(members, decl, className, access, nesting);
            else if (isNodeType(decl, "type_definition") || isNodeType(decl, "alias_declaration"))
                addTypeNames(members, decl, access);
        }
        return members;
    }

    void addDefinedMethod(QVariantList& members, TSNode decl, const QString& className,
                          const QString& access)
    {
        const CppDeclaratorInfo info = cppUnwrapDeclarator(fieldOf(decl, "declarator"), m_utf8);
        if (ts_node_is_null(info.functionDeclarator))
            return;
        const QVariantMap symbol =
            placedMember(buildCppFunctionSymbol(decl, fieldOf(decl, "type"), info,
                                                QStringLiteral("method"), access, true, m_utf8),
                         className, info.nameDeclarator, m_utf8);
        // The key is taken from the finished member, after its kind may have changed to
        // constructor, so that it is made from the same symbol that is listed.
        m_state.startKeys.insert(ts_node_start_byte(decl), symbolKey(symbol));
        members.append(symbol);
    }

    // The names a member `typedef` or `using Name = Type;` gives a type.
    void addTypeNames(QVariantList& members, TSNode decl, const QString& access)
    {
        const TSNode type = fieldOf(decl, "type");
        const QString snippet = nodeSnippet(decl, m_utf8, 2);
        const QString typeText = simplifiedTextOf(type, m_utf8).left(60);
        const auto add = [&](const QString& name, TSNode at) {
            if (!name.isEmpty())
                members.append(SymbolParser::makeSymbol(
                    QStringLiteral("typedef"), name, lineOf(at),
                    QStringLiteral("%1 %2").arg(access, typeText), QVariantList(), snippet));
        };
        if (isNodeType(decl, "alias_declaration")) {
            add(textOf(fieldOf(decl, "name"), m_utf8), decl);
            return;
        }
        // One typedef can give several names: `typedef int A, *B;` in a public section adds A and
        // B, both with the detail "public int" and the same snippet.
        for (const TSNode declarator : fieldChildren(decl, "declarator"))
            add(cppDeclaratorName(declarator, m_utf8), declarator);
    }

    void addDeclarationMembers(QVariantList& members, TSNode decl, const QString& className,
                               const QString& access, int nesting)
    {
        const TSNode type = fieldOf(decl, "type");
        // Only a specifier with a body defines a type here. `struct Node* next;` merely mentions
        // one and goes on to the declarator loop as a field.
        if (isRecordSpecifier(type) && !ts_node_is_null(fieldOf(type, "body"))) {
            members.append(build(type, QString(), nesting + 1));
            return;
        }
        if (isNodeType(type, "enum_specifier") && !ts_node_is_null(fieldOf(type, "body"))) {
            members.append(SymbolParser::makeSymbol(
                QStringLiteral("enum"), textOf(fieldOf(type, "name"), m_utf8), lineOf(type), access,
                QVariantList(), nodeSnippet(type, m_utf8, 10)));
            return;
        }
        // Cut once for every declarator of the declaration.
        QString methodSnippet;
        // An empty snippet means it has not been cut yet. The type text has its own flag, since it
        // can be empty even after it was read.
        QString fieldSnippet;
        QString typeText;
        bool typeRead = false;
        for (const TSNode declarator : fieldChildren(decl, "declarator")) {
            const CppDeclaratorInfo info = cppUnwrapDeclarator(declarator, m_utf8);
            // In `int (*cb)(int)` the name part stays a parenthesized declarator, which marks a
            // field. For `int (f)(int)` the unwrapping has already removed the parentheses, so it
            // counts as a method.
            const bool functionPointer =
                !ts_node_is_null(info.functionDeclarator)
                && isNodeType(info.nameDeclarator, "parenthesized_declarator");
            if (!ts_node_is_null(info.functionDeclarator) && !functionPointer) {
                if (methodSnippet.isEmpty())
                    methodSnippet = nodeSnippet(decl, m_utf8, 10);
                members.append(
                    placedMember(buildCppFunctionSymbol(decl, type, info, QStringLiteral("method"),
                                                        access + QStringLiteral(" declaration"),
                                                        false, m_utf8, methodSnippet),
                                 className, info.nameDeclarator, m_utf8));
                continue;
            }
            const QString name =
                cppDeclaratorName(functionPointer ? info.nameDeclarator : declarator, m_utf8);
            if (name.isEmpty())
                continue;
            if (fieldSnippet.isEmpty())
                fieldSnippet = nodeSnippet(decl, m_utf8, 2);
            QString detail;
            if (functionPointer) {
                detail = QStringLiteral("%1 function pointer").arg(access);
            } else {
                if (!typeRead) {
                    typeText = simplifiedTextOf(type, m_utf8);
                    typeRead = true;
                }
                // The marks belong to the declarator, not the type: a private `int *a, b;` gives
                // "private int*" for a and "private int" for b.
                detail = QStringLiteral("%1 %2%3").arg(access, typeText, info.pointerSuffix);
            }
            // Each declarator on the line it is named on.
            members.append(SymbolParser::makeSymbol(QStringLiteral("field"), name,
                                                    lineOf(declarator), detail, QVariantList(),
                                                    fieldSnippet));
        }
    }

    CppExtractionState& m_state;
    const QByteArray& m_utf8;
};

} // namespace

// The returned symbol is not added to the state's list; that is left to the caller. The start keys
// of its methods are already entered by then.
QVariantMap makeCppTypeSymbol(CppExtractionState& state, TSNode specifier, const QString& givenName)
{
    return TypeBuilder(state).build(specifier, givenName, 0);
}

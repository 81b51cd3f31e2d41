/*
 * Parses Swift source into a result map of nested declaration symbols, dependencies, related files
 * and a summary. Two lambdas that call each other build the symbols: one makes the symbol of a
 * declaration, the other reads a type's body and hands each member back to the first. When calls
 * within the file are to be linked, the finished symbols are indexed and then linked by the syntax
 * tree and by their snippets. All work on nodes has to end before the document goes out of scope.
 */
#include "analysis/LanguageGrammars.h"
#include "analysis/FactsOnly.h"
#include "analysis/SymbolParser.h"
#include "syntax/SwiftDeclarations.h"
#include "relations/AstCallLinkers.h"
#include "relations/CallbackRelations.h"
#include "relations/Relations.h"
#include "relations/SnippetRelations.h"
#include "syntax/AstFrame.h"
#include "syntax/AstNodes.h"

#include <QFileInfo>

#include <functional>

namespace {

// Types nested deeper than this keep their symbol but list no members; real
// sources nest a handful of levels, damaged ones can nest thousands.
constexpr int kMaxTypeNesting = 64;

// Enum entries are missing here because one entry can give several symbols; swiftTypeMembers sends
// them to appendSwiftEnumCases instead.
bool isSwiftMemberType(TSNode node)
{
    static const char* const memberTypes[] = {
        "class_declaration",     "protocol_declaration",
        "function_declaration",  "protocol_function_declaration",
        "init_declaration",      "deinit_declaration",
        "property_declaration",  "protocol_property_declaration",
        "typealias_declaration", "associatedtype_declaration",
    };
    for (const char* type : memberTypes) {
        if (isNodeType(node, type))
            return true;
    }
    return false;
}

// The cases of one `case` line of an enum, each with its own name: `case
// square, triangle` gives two.
void appendSwiftEnumCases(TSNode entry, const QByteArray& utf8, QVariantList& members)
{
    // The cases of one entry share its snippet and its end line, while each keeps the line of its
    // own name.
    const QString snippet = nodeSnippet(entry, utf8, 2);
    for (const TSNode name : fieldChildren(entry, "name")) {
        const QString text = trimmedTextOf(name, utf8);
        if (!text.isEmpty())
            members.append(
                withEndLine(SymbolParser::makeSymbol(QStringLiteral("case"), text, lineOf(name),
                                                     QString(), QVariantList(), snippet),
                            entry));
    }
}

// Narrower than the member test: initializers, deinitializers and protocol requirements count only
// inside a type body.
bool isSwiftTopLevelType(TSNode node)
{
    return isNodeType(node, "class_declaration") || isNodeType(node, "protocol_declaration")
           || isNodeType(node, "function_declaration") || isNodeType(node, "property_declaration")
           || isNodeType(node, "typealias_declaration") || isNodeType(node, "macro_declaration");
}

// Functions are left out on purpose of the walk: what is declared inside a function body gets no
// symbol.
bool hasSwiftBody(TSNode node)
{
    return isNodeType(node, "class_declaration") || isNodeType(node, "protocol_declaration");
}

} // namespace

QVariantMap SymbolParser::parseSwiftTreeSitter(const QString& path, const QString& text) const
{
    const QString language = QStringLiteral("swift");
    const QString fileName = QFileInfo(path).fileName();
    const QByteArray utf8 = text.toUtf8();
    QVariantMap result = makeResultSkeleton(path, fileName, language);

    // The members of a type or protocol body, nested types with their own.
    std::function<QVariantList(TSNode, int)> swiftTypeMembers;
    // Declared before swiftTypeMembers has a value; the capture is by reference, so the function
    // assigned below is the one called. A top-level declaration has depth 0 and its members depth
    // 1, so a type at depth 64 is the first to list none.
    const auto makeDeclaration = [&](TSNode node, int depth) {
        const QVariantList members = hasSwiftBody(node) && depth < kMaxTypeNesting
                                         ? swiftTypeMembers(fieldOf(node, "body"), depth + 1)
                                         : QVariantList();
        return withEndLine(makeSymbol(swiftDeclarationKind(node, utf8),
                                      swiftDeclarationName(node, utf8), lineOf(node), QString(),
                                      members, nodeSnippet(node, utf8, 10)),
                           node);
    };
    swiftTypeMembers = [&](TSNode body, int depth) {
        QVariantList members;
        for (const TSNode child : astChildren(body, true)) {
            if (isSwiftMemberType(child))
                members.append(makeDeclaration(child, depth));
            else if (isNodeType(child, "enum_entry"))
                appendSwiftEnumCases(child, utf8, members);
        }
        return members;
    };

    QVariantList symbols;
    {
        AstDocument document(languageForName(language), astParseBytes(utf8));
        // The skeleton goes back as it is, without symbols, dependencies or a summary.
        if (!document.ok())
            return result;
        const TSNode root = document.root();
        result.insert(QStringLiteral("analysisHasAstErrors"), document.hasError());
        for (const TSNode child : astChildren(root, true)) {
            if (isSwiftTopLevelType(child))
                symbols.append(makeDeclaration(child, 0));
        }
        // The count is taken from the symbols already built, so this test comes after the loop but
        // before the costlier linking.
        if (countOnlyExtraction(document))
            return countedSymbolsResult(result, symbols);
        if (!symbols.isEmpty() && linkingCallsInFile()) {
            RelationLinkPass pass;
            // The linkers look symbols up by key, name and scope, so the pass has to be filled
            // from the complete list before linkSwiftCalls runs.
            collectSymbolsByKey(symbols, pass.keyIndex, pass.nameIndex);
            collectSymbolScopes(symbols, pass);
            // The tree tells which names stand in strings and comments only.
            pass.treeLinked = true;
            linkSwiftCalls(root, QString(), utf8, pass);
            // Callback registrations, then the calls the snippets show.
            symbols = finishNamedCallPasses(std::move(symbols), pass,
                                            {phpCallbackCalleeNames(), snippetCallNamesOf});
        }
    }

    // From here on only values are used, no nodes: the tree went away with the block above.
    result.insert(QStringLiteral("symbols"), symbols);
    result.insert(QStringLiteral("dependencies"), extractDependencyLinks(path, text));
    result.insert(QStringLiteral("relatedFiles"), findRelatedFiles(path));
    // Counts the outer list alone: a file with one class of ten methods reads "1 top-level
    // symbols".
    result.insert(QStringLiteral("summary"),
                  QStringLiteral("%1 top-level symbols").arg(symbols.size()));
    return result;
}

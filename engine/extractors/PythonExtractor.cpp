#include "analysis/AnalysisRecords.h"
#include "analysis/LanguageGrammars.h"
#include "analysis/SymbolParser.h"
#include "extractors/PythonSignatures.h"
#include "relations/AstCallLinkers.h"
#include "syntax/AstFrame.h"
#include "syntax/AstNodes.h"
#include "syntax/FunctionSpans.h"

#include <QFileInfo>
#include <QSet>

namespace {

// The top-level symbols of one run, with the keys already listed so that the
// duplicate test stays linear.
struct PythonExtraction {
    QByteArray utf8;
    QVariantList symbols;
    QSet<QString> listedKeys;
    // Off when only the symbols are counted.
    bool signatures = true;
};

// The decorators of a decorated definition, each trimmed, joined by ", ".
QString pythonDecoratorText(TSNode decorated, const QByteArray& utf8)
{
    QStringList decorators;
    for (const TSNode child : astChildren(decorated, true))
        if (isNodeType(child, "decorator"))
            decorators.append(trimmedTextOf(child, utf8));
    return decorators.isEmpty() ? QStringLiteral("decorated")
                                : decorators.join(QStringLiteral(", "));
}

// Classes nested deeper than this in classes give no members of their own.
constexpr int kMaxClassNesting = 8;
// Definitions under more nested module-level compound statements than this are not read.
constexpr int kMaxStatementNesting = 4;

// Methods, properties and nested classes (Django's `class Meta:`) of a class
// body; other statements give nothing.
QVariantList pythonClassMembers(TSNode body, const QByteArray& utf8, bool signatures,
                                int nesting = 0)
{
    QVariantList members;
    for (const TSNode child : astChildren(body, true)) {
        QString detail;
        TSNode member = child;
        if (isNodeType(child, "decorated_definition")) {
            detail = pythonDecoratorText(child, utf8);
            member = fieldOf(child, "definition");
        }
        if (isNodeType(member, "class_definition")) {
            const QString name = textOf(fieldOf(member, "name"), utf8);
            if (name.isEmpty())
                continue;
            const QVariantList inner =
                nesting < kMaxClassNesting
                    ? pythonClassMembers(fieldOf(member, "body"), utf8, signatures, nesting + 1)
                    : QVariantList();
            members.append(
                withEndLine(SymbolParser::makeSymbol(QStringLiteral("class"), name, lineOf(member),
                                                     detail, inner, nodeSnippet(child, utf8, 10)),
                            member));
            continue;
        }
        if (!isNodeType(member, "function_definition"))
            continue;
        const QString name = textOf(fieldOf(member, "name"), utf8);
        if (name.isEmpty())
            continue;
        const QString kind = detail.contains(QLatin1String("@property"))
                                 ? QStringLiteral("property")
                                 : QStringLiteral("method");
        const QVariantMap symbol =
            withEndLine(SymbolParser::makeSymbol(kind, name, lineOf(member), detail, QVariantList(),
                                                 nodeSnippet(child, utf8, 10)),
                        member);
        members.append(signatures ? withPythonSignature(symbol, member, utf8, true) : symbol);
    }
    return members;
}

// The symbol of a top-level class or function; `outer` is the decorated
// definition when there is one, so the snippet starts at the decorators.
QVariantMap pythonDefinitionSymbol(const PythonExtraction& run, TSNode definition, TSNode outer,
                                   const QString& detail)
{
    const QByteArray& utf8 = run.utf8;
    const QString name = textOf(fieldOf(definition, "name"), utf8);
    const int line = lineOf(definition);
    const QString snippet = nodeSnippet(outer, utf8, 10);
    if (isNodeType(definition, "class_definition"))
        return withEndLine(SymbolParser::makeSymbol(QStringLiteral("class"), name, line, detail,
                                                    pythonClassMembers(fieldOf(definition, "body"),
                                                                       utf8, run.signatures),
                                                    snippet),
                           definition);
    if (isNodeType(definition, "function_definition")) {
        const QVariantMap symbol =
            withEndLine(SymbolParser::makeSymbol(QStringLiteral("function"), name, line, detail,
                                                 QVariantList(), snippet),
                        definition);
        return run.signatures ? withPythonSignature(symbol, definition, utf8, false) : symbol;
    }
    return QVariantMap();
}

// Appends the symbol unless one of the same kind, name and line is listed.
void pushPythonSymbol(PythonExtraction& run, const QVariantMap& symbol)
{
    if (symbol.isEmpty())
        return;
    const QString key = symbolKey(symbol);
    if (run.listedKeys.contains(key))
        return;
    run.listedKeys.insert(key);
    run.symbols.append(symbol);
}

bool isBranchClause(TSNode node)
{
    return isNodeType(node, "elif_clause") || isNodeType(node, "else_clause")
           || isNodeType(node, "except_clause") || isNodeType(node, "except_group_clause")
           || isNodeType(node, "finally_clause") || isNodeType(node, "case_clause");
}

bool isModuleLevelCompound(TSNode node)
{
    return isNodeType(node, "if_statement") || isNodeType(node, "try_statement")
           || isNodeType(node, "with_statement") || isNodeType(node, "for_statement")
           || isNodeType(node, "while_statement") || isNodeType(node, "match_statement");
}

// The root's own definitions, and those in the blocks and branches of
// module-level compound statements: if and try (`try: import x` / `except
// ImportError: def x(): …`), with, for, while and the cases of match (whose
// block holds the case clauses); definitions inside other definitions give
// no symbols.
void walkPythonStatements(PythonExtraction& run, TSNode block, int nesting)
{
    for (const TSNode child : astChildren(block, true)) {
        if (isNodeType(child, "class_definition") || isNodeType(child, "function_definition")) {
            pushPythonSymbol(run, pythonDefinitionSymbol(run, child, child, QString()));
        } else if (isNodeType(child, "decorated_definition")) {
            pushPythonSymbol(run, pythonDefinitionSymbol(run, fieldOf(child, "definition"), child,
                                                         pythonDecoratorText(child, run.utf8)));
        } else if (isBranchClause(child) && nesting < kMaxStatementNesting) {
            // A case clause, the one branch a block holds.
            for (const TSNode inner : astChildren(child, true))
                if (isNodeType(inner, "block"))
                    walkPythonStatements(run, inner, nesting + 1);
        } else if (isModuleLevelCompound(child) && nesting < kMaxStatementNesting) {
            for (const TSNode part : astChildren(child, true)) {
                if (isNodeType(part, "block")) {
                    walkPythonStatements(run, part, nesting + 1);
                } else if (isBranchClause(part)) {
                    for (const TSNode inner : astChildren(part, true))
                        if (isNodeType(inner, "block"))
                            walkPythonStatements(run, inner, nesting + 1);
                }
            }
        }
    }
}

} // namespace

QVariantMap SymbolParser::parsePythonTreeSitter(const QString& path, const QString& text) const
{
    const QString language = QStringLiteral("python");
    PythonExtraction run;
    run.utf8 = text.toUtf8();
    QVariantMap result = makeResultSkeleton(path, QFileInfo(path).fileName(), language);
    AstDocument document(languageForName(language), astParseBytes(run.utf8));
    if (!document.ok())
        return result;
    const TSNode root = document.root();
    const bool countOnly = countOnlyExtraction(document);
    run.signatures = !countOnly;
    walkPythonStatements(run, root, 0);
    if (countOnly)
        return countedSymbolsResult(result, run.symbols);
    // Read before the linker lets the tree go.
    const FunctionSpans functions = FunctionSpans::collect(
        root, [](TSNode node) { return isNodeType(node, "function_definition"); });
    const QVariantList symbols =
        linkPythonTreeThenSnippetCalls(std::move(run.symbols), document, run.utf8);
    result.insert(QStringLiteral("analysisHasAstErrors"), document.hasError());
    result.insert(QStringLiteral("symbols"), symbols);
    result.insert(QStringLiteral("dependencies"),
                  extractPythonDependencies(path, text, &functions));
    result.insert(QStringLiteral("routes"), extractPythonRoutes(path, text));
    result.insert(QStringLiteral("relatedFiles"), findRelatedFiles(path));
    result.insert(QStringLiteral("summary"),
                  QStringLiteral("%1 top-level symbols").arg(symbols.size()));
    return result;
}

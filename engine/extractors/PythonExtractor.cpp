#include "analysis/AnalysisRecords.h"
#include "analysis/LanguageGrammars.h"
#include "analysis/SymbolParser.h"
#include "extractors/PythonSignatures.h"
#include "relations/AstCallLinkers.h"
#include "syntax/AstFrame.h"
#include "syntax/AstNodes.h"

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

// Methods and properties of a class body; nested classes and other statements
// give nothing.
QVariantList pythonClassMembers(TSNode body, const QByteArray& utf8, bool signatures)
{
    QVariantList members;
    for (const TSNode child : astChildren(body, true)) {
        QString detail;
        TSNode member = child;
        if (isNodeType(child, "decorated_definition")) {
            detail = pythonDecoratorText(child, utf8);
            member = fieldOf(child, "definition");
        }
        if (!isNodeType(member, "function_definition"))
            continue;
        const QString name = textOf(fieldOf(member, "name"), utf8);
        if (name.isEmpty())
            continue;
        const QString kind = detail.contains(QLatin1String("@property"))
                                 ? QStringLiteral("property")
                                 : QStringLiteral("method");
        const QVariantMap symbol = SymbolParser::makeSymbol(
            kind, name, lineOf(member), detail, QVariantList(), nodeSnippet(child, utf8, 10));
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
        return SymbolParser::makeSymbol(
            QStringLiteral("class"), name, line, detail,
            pythonClassMembers(fieldOf(definition, "body"), utf8, run.signatures), snippet);
    if (isNodeType(definition, "function_definition")) {
        const QVariantMap symbol = SymbolParser::makeSymbol(QStringLiteral("function"), name, line,
                                                            detail, QVariantList(), snippet);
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

// Only the root's own definitions: those under if, try, with or loops, and
// definitions nested in definitions, give no symbols.
void walkPythonRoot(PythonExtraction& run, TSNode root)
{
    for (const TSNode child : astChildren(root, true)) {
        if (isNodeType(child, "class_definition") || isNodeType(child, "function_definition")) {
            pushPythonSymbol(run, pythonDefinitionSymbol(run, child, child, QString()));
        } else if (isNodeType(child, "decorated_definition")) {
            pushPythonSymbol(run, pythonDefinitionSymbol(run, fieldOf(child, "definition"), child,
                                                         pythonDecoratorText(child, run.utf8)));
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
    walkPythonRoot(run, root);
    if (countOnly)
        return countedSymbolsResult(result, run.symbols);
    const QVariantList symbols =
        linkTreeThenSnippetCalls(run.symbols, root, run.utf8, linkPythonCalls);
    result.insert(QStringLiteral("analysisHasAstErrors"), document.hasError());
    result.insert(QStringLiteral("symbols"), symbols);
    result.insert(QStringLiteral("dependencies"), extractPythonDependencies(path, text));
    result.insert(QStringLiteral("routes"), extractPythonRoutes(path, text));
    result.insert(QStringLiteral("relatedFiles"), findRelatedFiles(path));
    result.insert(QStringLiteral("summary"),
                  QStringLiteral("%1 top-level symbols").arg(symbols.size()));
    return result;
}

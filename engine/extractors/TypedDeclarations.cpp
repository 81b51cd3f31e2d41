/*
 * Holds the frame that extractors of typed languages share: parse the text, let a language's
 * walker collect types and dependencies, link the calls, and fill the result map. The walker
 * reports through addDependency and addType, which drop repeats by means of the two `seen` sets.
 * Linking needs the live tree, so it happens inside the document's scope, while the remaining keys
 * are added after it. modifierDetail is a helper that puts a declaration's modifiers into a fixed
 * order.
 */
#include "extractors/TypedDeclarations.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/LanguageGrammars.h"
#include "analysis/SymbolParser.h"
#include "links/LinkRecords.h"
#include "syntax/AstCallSites.h"
#include "syntax/AstNodes.h"

#include <QFileInfo>

#include <algorithm>
#include <memory>

void TypedDeclarations::addDependency(const QString& path, const QString& language, TSNode node,
                                      const QByteArray& utf8, const QString& type,
                                      const QString& name)
{
    // The name alone decides: a second item of the same name is dropped even when its type or line
    // differs, and the first one keeps its place.
    if (name.isEmpty() || seenDependencies.contains(name))
        return;
    seenDependencies.insert(name);
    dependencies.append(makeNamedDependencyItem(path, language, lineOf(node),
                                                nodeSnippet(node, utf8, 2), type, name));
}

void TypedDeclarations::addType(const QString& kind, TSNode node, const QByteArray& utf8,
                                const QString& detail, const QVariantList& members)
{
    const QString name = textOf(fieldOf(node, "name"), utf8);
    const int line = lineOf(node);
    const QString key = QStringLiteral("%1|%2|%3").arg(kind, name).arg(line);
    if (name.isEmpty() || seenTypes.contains(key))
        return;
    seenTypes.insert(key);
    QVariantMap symbol = withEndLine(
        SymbolParser::makeSymbol(kind, name, line, detail, members, nodeSnippet(node, utf8, 10)),
        node);
    setTypeParameterCount(symbol, typeParameterCount(node));
    symbols.append(symbol);
}

QVariantMap typedLanguageResult(const QString& path, const QString& text, const QString& language,
                                TypedDeclarationWalker walk, AstCallLinker linker,
                                TextDependencyScan textDependencies,
                                const std::function<void(QVariantMap&)>& finish)
{
    const QByteArray utf8 = text.toUtf8();
    QVariantMap result =
        SymbolParser::makeResultSkeleton(path, QFileInfo(path).fileName(), language);
    TypedDeclarations declarations;
    // The call sites and signatures, when read by the linker's walk.
    std::unique_ptr<AstCallSiteWalk> callSites;
    {
        AstDocument document(languageForName(language), astParseBytes(utf8));
        if (!document.ok())
            return result;
        result.insert(QStringLiteral("analysisHasAstErrors"), document.hasError());
        walk(document.root(), path, utf8, declarations);
        // The walk has to come first, as the count is read from the symbols it collected.
        if (countOnlyExtraction(document))
            return countedSymbolsResult(result, declarations.symbols);
        // A damaged tree takes its post step after the repairs.
        if (!document.hasError() && takeCallSitesInExtraction(language, astParseBytes(utf8)))
            callSites = std::make_unique<AstCallSiteWalk>(declarations.symbols, astParseBytes(utf8),
                                                          language);
        declarations.symbols = linkTreeThenSnippetCalls(std::move(declarations.symbols), document,
                                                        utf8, linker, callSites.get());
    }
    result.insert(QStringLiteral("symbols"), declarations.symbols);
    // The text scan runs only when the walker listed no dependency at all; the two lists are never
    // mixed.
    result.insert(QStringLiteral("dependencies"), declarations.dependencies.isEmpty()
                                                      ? textDependencies(text)
                                                      : declarations.dependencies);
    result.insert(QStringLiteral("relatedFiles"), SymbolParser::findRelatedFiles(path));
    result.insert(QStringLiteral("summary"),
                  QStringLiteral("%1 top-level symbols").arg(declarations.symbols.size()));
    // Runs on a result that already has its symbols, dependencies and summary, but before the call
    // sites are applied.
    if (finish)
        finish(result);
    if (callSites)
        return callSites->apply(std::move(result));
    return result;
}

QString modifierDetail(TSNode node, const QByteArray& utf8, const ModifierWords& words)
{
    // The modifier texts are read once; a declaration has a few at most.
    QStringList texts;
    // Looks at direct children only, so modifiers of nested declarations do not count.
    forEachAstChild(node, true, [&](TSNode child) {
        if (isNodeType(child, words.childType))
            texts << textOf(child, utf8);
    });
    const auto has = [&](const char* word) {
        return std::any_of(texts.cbegin(), texts.cend(), [&](const QString& text) {
            return words.substring ? text.contains(QLatin1String(word))
                                   : text == QLatin1String(word);
        });
    };
    QStringList detail;
    // The order of the word lists decides, not that of the source: with visibilities {public,
    // private} and others {static, final}, `final static private` reads "private, static, final".
    for (const char* visibility : words.visibilities) {
        if (has(visibility)) {
            detail << QLatin1String(visibility);
            break;
        }
    }
    for (const char* word : words.others) {
        if (has(word))
            detail << QLatin1String(word);
    }
    return detail.join(QStringLiteral(", "));
}

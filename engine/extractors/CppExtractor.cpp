/*
 * Turns the text of one C or C++ source into a result map with its symbols, dependencies and
 * related files. The declaration walk fills a shared state with the symbols and the start bytes of
 * function definitions, and call linking then reads both, so the walk has to come first. A
 * count-only request leaves between the two steps.
 */
#include "extractors/CppExtraction.h"

#include "analysis/LanguageGrammars.h"
#include "analysis/SymbolParser.h"
#include "relations/PositionalCallRelations.h"
#include "syntax/AstFrame.h"

#include <QFileInfo>

QVariantMap SymbolParser::parseCppTreeSitter(const QString& path, const QString& text) const
{
    const QString language = QStringLiteral("cpp");
    QVariantMap result = makeResultSkeleton(path, QFileInfo(path).fileName(), language);
    CppExtractionState state;
    state.utf8 = text.toUtf8();
    state.path = path;
    {
        state.parsed = astParseBytes(state.utf8);
        AstDocument document(languageForName(language), state.parsed);
        if (!document.ok())
            return result;
        state.root = document.root();
        state.symbolsOnly = countOnlyExtraction(document);
        walkCppDeclarations(state, state.root, QString());
        if (state.symbolsOnly)
            return countedSymbolsResult(result, state.symbols);
        const QByteArray& utf8 = state.utf8;
        // The root node points into the tree that `document` owns, so linking has to finish inside
        // this block; after it only plain Qt values are read.
        state.symbols = applyPositionalCallRelations(
            std::move(state.symbols), state.root, state.startKeys,
            {QStringLiteral("call_expression")},
            [&utf8](TSNode call) { return cppCallee(call, utf8); }, true, true, {},
            BlockScopeLanguage::Cpp, &utf8);
        result.insert(QStringLiteral("analysisHasAstErrors"), document.hasError());
    }
    result.insert(QStringLiteral("symbols"), state.symbols);
    result.insert(QStringLiteral("dependencies"), state.dependencies);
    result.insert(QStringLiteral("relatedFiles"), findRelatedFiles(path));
    result.insert(QStringLiteral("summary"),
                  QStringLiteral("%1 top-level symbols").arg(state.symbols.size()));
    return result;
}

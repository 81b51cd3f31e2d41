#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

class FunctionSpans;

// Analyses one source file into a FileAnalysis map. The const members are the
// per-language parsers and extractors; each lives in its subsystem's folder.
class SymbolParser : public QObject {
    Q_OBJECT
public:
    explicit SymbolParser(QObject* parent = nullptr);

    // Record builders shared by every producer of a FileAnalysis.
    static QVariantMap makeResultSkeleton(const QString& path, const QString& fileName,
                                          const QString& language);
    static QVariantMap makeSymbol(const QString& kind, const QString& name, int line,
                                  const QString& detail, const QVariantList& members,
                                  const QString& snippet);
    static QVariantMap makeSymbolPublic(const QString& kind, const QString& name, int line,
                                        const QString& detail, const QVariantList& members,
                                        const QString& snippet);

    // Language detection and gates.
    static QString detectLanguage(const QString& path);
    static QString formatByteSize(qint64 bytes);
    static QVariantMap makeOversizedFileResult(const QString& path, const QString& language,
                                               qint64 size, qint64 limit);

    // The file pipeline.
    QVariantMap parseFile(const QString& path) const;
    QVariantMap parseFileAnalysis(const QString& path) const;
    QVariantMap debugAst(const QString& path) const;

    // C/C++ bytes with unknown-to-the-grammar macros blanked (same length).
    static QByteArray cppPrepassed(const QByteArray& source);

    // Syntax-tree extractors.
    QVariantMap parseScriptLikeTreeSitter(const QString& path, const QString& text,
                                          const QString& language) const;
    QVariantMap parsePhpTreeSitter(const QString& path, const QString& text) const;
    QVariantMap parsePythonTreeSitter(const QString& path, const QString& text) const;
    QVariantMap parseCssTreeSitter(const QString& path, const QString& text) const;
    QVariantMap parseCppTreeSitter(const QString& path, const QString& text) const;
    QVariantMap parseGoTreeSitter(const QString& path, const QString& text) const;
    QVariantMap parseJavaTreeSitter(const QString& path, const QString& text) const;
    QVariantMap parseCSharpTreeSitter(const QString& path, const QString& text) const;
    QVariantMap parseRustTreeSitter(const QString& path, const QString& text) const;
    QVariantMap parseSwiftTreeSitter(const QString& path, const QString& text) const;

    // Regex parsers and the regex fallbacks of the syntax-tree languages.
    QVariantMap parseScriptLike(const QString& path, const QString& text, bool jsx) const;
    QVariantMap parsePhp(const QString& path, const QString& text) const;
    QVariantMap parsePython(const QString& path, const QString& text) const;
    QVariantMap parseCppLike(const QString& path, const QString& text,
                             const QString& language) const;
    QVariantMap parseJava(const QString& path, const QString& text) const;
    QVariantMap parseCSharp(const QString& path, const QString& text) const;
    QVariantMap parseRust(const QString& path, const QString& text) const;
    QVariantMap parseObjectiveC(const QString& path, const QString& text,
                                const QString& language) const;
    QVariantMap parseSql(const QString& path, const QString& text) const;
    // Members of a class body ("js" or "php") and of a script object literal.
    static QVariantList parseClassMembers(const QString& body, const QString& mode);
    static QVariantList parseObjectMembers(const QString& body);

    // Markup, stylesheet and data-file parsers.
    QVariantMap parseHtml(const QString& path, const QString& text) const;
    QVariantMap parseCss(const QString& path, const QString& text) const;
    // parseCss with neighbouring occurrences of one name folded as the
    // recovery merge folds them; for a sheet whose tree could not be built.
    QVariantMap parseCssMerged(const QString& path, const QString& text) const;
    // How many symbols parseCss lists, without building them.
    static int countCssPatternSymbols(const QString& text);
    QVariantMap parseStylesheetDialect(const QString& path, const QString& text,
                                       const QString& language) const;
    QVariantMap parseJson(const QString& path, const QString& text) const;
    QVariantMap parseQml(const QString& path, const QString& text) const;
    void enrichCssAnalysisWithHtmlUsage(QVariantMap& result, const QString& path,
                                        const QString& text) const;
    // A pattern reading's answer around its symbols: every key a tree result
    // carries, the related files and the pages' usage.
    QVariantMap cssPatternResult(const QString& path, const QString& text,
                                 QVariantList symbols) const;
    static QStringList extractCssClasses(const QString& text);
    // The distinct class names of a page's class attributes (comments,
    // scripts and style blocks left out), sorted ignoring case.
    static QStringList extractHtmlClasses(const QString& text);
    QVariantList findHtmlConsumersForAsset(const QString& assetPath,
                                           const QString& assetKind) const;

    // Line parsers.
    QVariantMap parseShell(const QString& path, const QString& text) const;
    QVariantMap parseRuby(const QString& path, const QString& text) const;
    QVariantMap parseKotlin(const QString& path, const QString& text) const;
    QVariantMap parseVbNet(const QString& path, const QString& text) const;

    // Dependencies, routes, package summaries and related files.
    static QVariantList findRelatedFiles(const QString& path);
    static QVariantList findRelatedFilesPublic(const QString& path);
    static QVariantList extractDependencyLinks(const QString& path, const QString& text);
    static QVariantList extractExpressRoutes(const QString& text);
    static QVariantMap extractPackageSummary(const QString& path, const QString& text);
    // With `spans`, an import inside a function notes the function's lines
    // (noteDependencyScope).
    static QVariantList extractPythonDependencies(const QString& path, const QString& text,
                                                  const FunctionSpans* spans = nullptr);
    static QVariantList extractPythonRoutes(const QString& path, const QString& text);
    static QVariantList extractAspNetRoutes(const QString& path, const QString& text);
    // Include, import, using and use lines read from the text, one entry per
    // distinct name; C-family includes are probed beside the file.
    static QVariantList extractCppDependencies(const QString& path, const QString& text);
    static QVariantList extractObjectiveCDependencies(const QString& path, const QString& text);
    static QVariantList extractJavaDependencies(const QString& text);
    static QVariantList extractCSharpDependencies(const QString& text);
    static QVariantList extractRustDependencies(const QString& text);
};

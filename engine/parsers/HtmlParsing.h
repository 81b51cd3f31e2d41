#pragma once

#include "analysis/TextHelpers.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

class SymbolParser;

// The analyses of a WebForms page's code-behind files. They run through the
// file pipeline, which can lead back into the page parser (a page naming
// itself, two pages naming each other), so every thread keeps the pages being
// analysed: a file among them, or one asked for deeper than a few nested
// pages, is not analysed. Each file is analysed once while the outermost page
// is being parsed.
struct CodeBehindAnalysis {
    QString language;
    QVariantList symbols;
    QHash<QString, QVariantMap> callables; // name -> first callable, depth first
};

class CodeBehindAnalyses {
public:
    explicit CodeBehindAnalyses(const SymbolParser& parser) : m_parser(parser) {}
    // The file's analysis; empty when it is cut off.
    CodeBehindAnalysis analysisOf(const QString& path) const;
    // The relation from a handler to the first code-behind file of `files`
    // that defines a callable `name`; empty when none does.
    QVariantMap handlerRelation(const QStringList& files, const QString& name) const;

private:
    const SymbolParser& m_parser;
};

// Marks a page as being analysed on this thread for as long as it lives.
class PageAnalysisScope {
public:
    explicit PageAnalysisScope(const QString& pagePath);
    ~PageAnalysisScope();
    PageAnalysisScope(const PageAnalysisScope&) = delete;
    PageAnalysisScope& operator=(const PageAnalysisScope&) = delete;
};

// What the WebForms markup scan shares with the rest of one page analysis.
struct WebFormsPageState {
    WebFormsPageState(const QString& pageText, const QString& directory)
        : text(pageText), pageDirectory(directory), lines(pageText)
    {}

    const QString& text;
    QString pageDirectory;
    TextLines lines;

    QVariantList symbols;
    QStringList codeBehindFiles;    // existing files, first named first
    QSet<QString> controlIdKeys;    // "line|id" of server controls
    QSet<QString> controlEventKeys; // "line|event" of their event attributes
    QSet<QString> handlerNames;     // methods the markup binds
    QSet<QString> symbolKeysSeen;

    // Appends a symbol unless its name is empty or its kind, name and line
    // were appended before.
    void appendUniqueSymbol(const QString& kind, const QString& name, int line,
                            const QString& detail, const QString& snippet);
    // 1-based line of the first tag with this ID, or 0; one search per id.
    int lineOfControlId(const QString& id);

private:
    QHash<QString, int> m_controlLines;
};

// Directives, server controls with their event attributes, server script
// blocks and inline code of a WebForms page, appended to `state`.
void scanWebFormsMarkup(WebFormsPageState& state, const CodeBehindAnalyses& codeBehinds);

// Appends to `state.symbols` one "event" symbol per control.event pair of the
// Handles clauses of a code-behind file's callables, except for methods the
// markup already binds.
void collectHandlesClauseEvents(WebFormsPageState& state, const QVariantList& symbols,
                                const QString& codeBehindPath, const QString& codeBehindLanguage);

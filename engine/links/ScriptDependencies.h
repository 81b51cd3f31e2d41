#pragma once

#include <QDir>
#include <QHash>
#include <QString>
#include <QVariantList>

#include "syntax/FunctionSpans.h"

// Names bound by one CommonJS declaration that receives a require call, such
// as `const { a, b: c } = require(...)` or `const x = require(...)`; only the
// first declaration of the text is read.
QVariantList parseRequireBindingsFromStatement(const QString& statement);

// Names bound by one ES import statement: named imports first (aliases bind
// the alias), then a namespace import ("*") or default imports ("default").
QVariantList parseScriptImportBindingsFromStatement(const QString& statement);

// Which files a relative module specifier may name. The syntax-tree extractor
// tries a short list of script files; the text-level scan also tries the
// other languages' sources and package index files.
enum class ScriptTargetCandidates { SyntaxTree, TextScan };

// Where a dependency target points. A relative specifier ("./", "../") is
// joined to `folder`, cleaned, and resolved to the first candidate that is an
// existing file, else kept as that base path; `exists` then says whether
// anything is there, and `label` is the file name (`labelFallback` when that
// is empty). Any other target is looked up through the nearest tsconfig or
// jsconfig (scriptAliasBases): a file it maps to is found like a relative
// target's; a pattern of the project that maps to nothing keeps its first
// base with `exists` false; the rest name packages: no path, exists, labelled
// as is.
struct ScriptTargetLocation {
    QString path;
    bool exists = true;
    QString label;
};
ScriptTargetLocation locateScriptTarget(const QDir& folder, const QString& target,
                                        ScriptTargetCandidates candidates,
                                        const QString& labelFallback);

// The text-level scan's dependencies (as SymbolParser::extractDependencyLinks
// lists them) less those whose "type|target" key is in `listed`: the syntax
// tree found those already, and their files are not looked for again. Every
// require entry, those in `listedEntries` (at the positions `listed` gives)
// too, notes where its calls stand (noteDependencyScope): a require inside a
// function binds there only.
QVariantList textDependencyLinksNotListed(const QString& path, const QString& text,
                                          const QHash<QString, int>& listed,
                                          const FunctionSpans& spans, QVariantList& listedEntries);

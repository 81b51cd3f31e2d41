#pragma once

#include "relations/AstCallLinkers.h"
#include "syntax/AstFrame.h"

#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <initializer_list>

// What the Java and C# trees give: top-level types and import/using
// dependencies, each listed once.
struct TypedDeclarations {
    QVariantList symbols;
    QSet<QString> seenTypes;
    QVariantList dependencies;
    QSet<QString> seenDependencies;

    // A dependency item of `type` ("import", "using") for `name`, unless that
    // name is listed already.
    void addDependency(const QString& path, const QString& language, TSNode node,
                       const QByteArray& utf8, const QString& type, const QString& name);
    // A type symbol, unless one of the same kind, name and line is listed.
    void addType(const QString& kind, TSNode node, const QByteArray& utf8, const QString& detail,
                 const QVariantList& members);
};

// How a Java or C# declaration's modifiers read in its detail: the first of
// `visibilities` it has, then each of `others` it has, joined by ", ". A word
// is had when the text of a child of type `childType` holds it (`substring`)
// or is it.
struct ModifierWords {
    const char* childType;
    bool substring;
    std::initializer_list<const char*> visibilities;
    std::initializer_list<const char*> others;
};
QString modifierDetail(TSNode node, const QByteArray& utf8, const ModifierWords& words);

using TypedDeclarationWalker = void (*)(TSNode root, const QString& path, const QByteArray& utf8,
                                        TypedDeclarations& out);
using TextDependencyScan = QVariantList (*)(const QString& text);

// The result of a Java or C# file: the walker's types linked by the tree then
// the snippets, its dependencies (or, in a tree without any, such as a
// damaged file, the text scan's), related files and the summary; `finish`
// adds the language's own keys. A file whose tree could not be built gets
// the bare skeleton.
QVariantMap typedLanguageResult(const QString& path, const QString& text, const QString& language,
                                TypedDeclarationWalker walk, AstCallLinker linker,
                                TextDependencyScan textDependencies,
                                const std::function<void(QVariantMap&)>& finish = {});

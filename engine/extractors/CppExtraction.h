#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QVector>

#include <tree_sitter/api.h>

#include "relations/CallReceivers.h"

// What one C / C++ extraction reads and writes. One per extractor call.
struct CppExtractionState {
    QByteArray utf8; // every node text and snippet is cut from these bytes
    // The bytes that were parsed (macro-blanked or repaired, same length). Only
    // access words are read from them: the macro pre-pass writes "public" over
    // Qt's "signals", and the original bytes under that range read "signal".
    QByteArray parsed;
    QString path;              // the analysed file: include probing and dependency sources
    TSNode root{};             // variables are taken only directly under it or inside a scope
    QVariantList symbols;      // top-level symbols in the order they are added
    QVariantList dependencies; // one entry per include line
    // Only the symbols are asked for (their count): include lines are not
    // probed on disk for dependencies nobody reads.
    bool symbolsOnly = false;
    // Start byte of a function definition -> key of the symbol that owns its calls.
    QHash<quint32, QString> startKeys;
    // Positions in `symbols`: the first entry of each name, and the first entry
    // of a callable kind of each name, so that placing a function stays cheap in
    // files of thousands of declarations. Names and kinds of listed entries do
    // not change once they are listed.
    QHash<QString, int> firstByName;
    QHash<QString, int> firstCallableByName;
    // Per owner position: member name -> positions of its members still marked
    // as declarations, in member order. Built from the owner on first use.
    QHash<int, QHash<QString, QVector<int>>> declaredMembers;
};

// A declarator unwrapped to the function declarator inside it.
struct CppDeclaratorInfo {
    TSNode functionDeclarator{}; // null when none was reached
    QString pointerSuffix;       // "*", "&" and "&&" marks, outermost first
    TSNode
        nameDeclarator{}; // the function declarator's own declarator, else where unwrapping stopped
};

// Follows a declarator down (at most 12 steps) to its function declarator,
// collecting pointer and reference marks, those of unnamed parameters too.
CppDeclaratorInfo cppUnwrapDeclarator(TSNode declarator, const QByteArray& utf8);

// The name a declarator declares (at most 12 steps down), empty when none.
QString cppDeclaratorName(TSNode declarator, const QByteArray& utf8);

// A function, method, constructor or destructor symbol with its signature and
// the private keys "_owner" and "_definition", which the caller takes out.
// `snippet` lets callers that build several symbols from one declaration cut
// its snippet once; when empty it is cut here.
QVariantMap buildCppFunctionSymbol(TSNode node, TSNode typeNode, const CppDeclaratorInfo& info,
                                   const QString& kind, const QString& detail, bool definition,
                                   const QByteArray& utf8, const QString& snippet = QString());

// A class, struct or union symbol with its members; methods defined in the
// body enter the start-byte table.
QVariantMap makeCppTypeSymbol(CppExtractionState& state, TSNode specifier,
                              const QString& givenName);

// Walks a container's declarations into the state's lists, without recursion.
void walkCppDeclarations(CppExtractionState& state, TSNode container, const QString& scope);

// Places a function symbol: under its owner, merged with an earlier
// declaration, or appended. Returns the key of the symbol that now stands for
// it (the kept one when this one is dropped).
QString pushCppSymbol(CppExtractionState& state, QVariantMap symbol);

// Appends a top-level symbol as it is and indexes it by name.
void appendCppSymbol(CppExtractionState& state, const QVariantMap& symbol);

// The callee of a call node for positional linking, with the object a
// member is called on (obj.f(), ptr->f()); an empty name when none.
CallName cppCallee(TSNode call, const QByteArray& utf8);
// The name a callee other than a member access names (f, ns::f, f<T>).
QString cppBareCalleeName(TSNode function, const QByteArray& utf8);

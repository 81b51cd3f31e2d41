/*
 * Describes source symbols as a tree of records: a SymbolItem nests further items as members,
 * holds its call relations in both directions and may carry a signature with parameters. The codec
 * reaches all of them from the outermost record by following the fields() lists. Optional members
 * may be absent from the JSON and are left out when empty, while the others must be present even
 * where the struct gives them a default.
 */
#pragma once

#include "model/JsonCodec.h"

namespace corvalt::app {

struct ParameterInfo : Record<ParameterInfo> {
    QString name;
    // No value means the key was absent or null, which stays distinct from an empty string.
    std::optional<QString> type;
    std::optional<QString> defaultValue;
    // The default serves code that builds a parameter; decoding still throws if the key is
    // missing.
    bool isVariadic = false;
    bool isOptional = false;

    template <class F>
    static void fields(F&& field)
    {
        field("name", &ParameterInfo::name);
        field("type", &ParameterInfo::type);
        field("defaultValue", &ParameterInfo::defaultValue);
        field("isVariadic", &ParameterInfo::isVariadic);
        field("isOptional", &ParameterInfo::isOptional);
    }
};

struct SignatureInfo : Record<SignatureInfo> {
    // Faults inside an element carry its position, such as parameters[0].name below the
    // signature's own path.
    QVector<ParameterInfo> parameters;
    std::optional<QString> returnType;
    bool isAsync = false;
    bool isThrows = false;
    QVector<QString> typeParameters;

    template <class F>
    static void fields(F&& field)
    {
        field("parameters", &SignatureInfo::parameters);
        field("returnType", &SignatureInfo::returnType);
        field("isAsync", &SignatureInfo::isAsync);
        field("isThrows", &SignatureInfo::isThrows);
        field("typeParameters", &SignatureInfo::typeParameters);
    }
};

// The other end of one call of a symbol.
struct SymbolRelationItem : Record<SymbolRelationItem> {
    // Random for a relation built in code, replaced by the stored id on decoding. It takes part in
    // equality and hashing.
    QUuid id = QUuid::createUuid();
    QString kind;
    QString name;
    qint64 line = 0;
    QString detail;
    QString snippet;
    std::optional<QString> path;
    std::optional<QString> language;
    std::optional<QString> snippetKind;
    std::optional<QString> diagnosticsMode;

    template <class F>
    static void fields(F&& field)
    {
        field("id", &SymbolRelationItem::id);
        field("kind", &SymbolRelationItem::kind);
        field("name", &SymbolRelationItem::name);
        field("line", &SymbolRelationItem::line);
        field("detail", &SymbolRelationItem::detail);
        field("snippet", &SymbolRelationItem::snippet);
        field("path", &SymbolRelationItem::path);
        field("language", &SymbolRelationItem::language);
        field("snippetKind", &SymbolRelationItem::snippetKind);
        field("diagnosticsMode", &SymbolRelationItem::diagnosticsMode);
    }
};

// One declaration with its nested members, relations and signature.
struct SymbolItem : Record<SymbolItem> {
    QUuid id = QUuid::createUuid();
    QString kind;
    QString name;
    qint64 line = 0;
    QString detail;
    // The type contains itself here, which works because QVector keeps its elements on the heap.
    // Decoding, encoding, hashing and comparing all recurse once per nesting level. A symbol
    // without members still needs an empty array in the JSON.
    QVector<SymbolItem> members;
    QString snippet;
    std::optional<QString> path;
    std::optional<QString> language;
    std::optional<QString> sourcePath;
    std::optional<QString> sourceLanguage;
    std::optional<QString> snippetKind;
    std::optional<QString> diagnosticsMode;
    bool skipDiagnostics = false;
    QVector<SymbolRelationItem> calls;
    QVector<SymbolRelationItem> calledBy;
    // How many callers there are when calledBy lists only the first of them.
    std::optional<qint64> calledByTotal;
    // Stays empty for a symbol without a signature; if present, the object must hold all of its
    // own required keys.
    std::optional<SignatureInfo> signature;
    // Only decoding fills these two.
    std::optional<QString> sourceMode;
    std::optional<QString> confidence;

    // A new member must be added to this list as well, or it drops out of JSON, equality and
    // hashing alike. The order decides which fault is reported first: with both kind and name
    // missing, the error names kind.
    template <class F>
    static void fields(F&& field)
    {
        field("id", &SymbolItem::id);
        field("kind", &SymbolItem::kind);
        field("name", &SymbolItem::name);
        field("line", &SymbolItem::line);
        field("detail", &SymbolItem::detail);
        field("members", &SymbolItem::members);
        field("snippet", &SymbolItem::snippet);
        field("path", &SymbolItem::path);
        field("language", &SymbolItem::language);
        field("sourcePath", &SymbolItem::sourcePath);
        field("sourceLanguage", &SymbolItem::sourceLanguage);
        field("snippetKind", &SymbolItem::snippetKind);
        field("diagnosticsMode", &SymbolItem::diagnosticsMode);
        field("skipDiagnostics", &SymbolItem::skipDiagnostics);
        field("calls", &SymbolItem::calls);
        field("calledBy", &SymbolItem::calledBy);
        field("calledByTotal", &SymbolItem::calledByTotal);
        field("signature", &SymbolItem::signature);
        field("sourceMode", &SymbolItem::sourceMode);
        field("confidence", &SymbolItem::confidence);
    }
};

} // namespace corvalt::app

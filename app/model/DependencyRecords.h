#pragma once

#include "model/JsonCodec.h"
#include "model/SymbolRecords.h"

namespace corvalt::app {

// One import, include, using or use statement of a file.
struct DependencyItem : Record<DependencyItem> {
    QUuid id = QUuid::createUuid();
    QString type;
    QString label;
    QString target;
    qint64 line = 0;
    QString snippet;
    QString detail;
    std::optional<QString> path;
    bool exists = false;
    std::optional<QString> snippetKind;
    std::optional<QString> diagnosticsMode;

    template <class F>
    static void fields(F&& field)
    {
        field("id", &DependencyItem::id);
        field("type", &DependencyItem::type);
        field("label", &DependencyItem::label);
        field("target", &DependencyItem::target);
        field("line", &DependencyItem::line);
        field("snippet", &DependencyItem::snippet);
        field("detail", &DependencyItem::detail);
        field("path", &DependencyItem::path);
        field("exists", &DependencyItem::exists);
        field("snippetKind", &DependencyItem::snippetKind);
        field("diagnosticsMode", &DependencyItem::diagnosticsMode);
    }
};

// One web route a file declares; path is the URL pattern, not a file.
struct RouteItem : Record<RouteItem> {
    QUuid id = QUuid::createUuid();
    QString method;
    QString path;
    qint64 line = 0;
    QString label;
    QString snippet;
    QString detail;
    std::optional<QString> snippetKind;
    std::optional<QString> diagnosticsMode;
    // The HTTP calls of the project that reach the route, when the engine knows
    // them: each names the calling symbol, its file and the call's line.
    std::optional<QVector<SymbolRelationItem>> calledFrom;

    template <class F>
    static void fields(F&& field)
    {
        field("id", &RouteItem::id);
        field("method", &RouteItem::method);
        field("path", &RouteItem::path);
        field("line", &RouteItem::line);
        field("label", &RouteItem::label);
        field("snippet", &RouteItem::snippet);
        field("detail", &RouteItem::detail);
        field("snippetKind", &RouteItem::snippetKind);
        field("diagnosticsMode", &RouteItem::diagnosticsMode);
        field("calledFrom", &RouteItem::calledFrom);
    }
};

} // namespace corvalt::app

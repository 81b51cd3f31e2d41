/*
 * Carries the hits of a symbol search to and from JSON, as a response record around a vector of
 * results. All listed keys are required, so an answer without hits still needs an empty results
 * array.
 */
#pragma once

#include "model/JsonCodec.h"

namespace corvalt::app {

// One search hit; its identity is computed from path, kind, name and line.
struct SymbolSearchResult : Record<SymbolSearchResult> {
    QString name;
    QString kind;
    QString path;
    qint64 line = 0;
    QString language;
    qint64 score = 0;

    QString id() const
    {
        return path + QLatin1Char('|') + kind + QLatin1Char('|') + name + QLatin1Char('|')
               + QString::number(line);
    }

    template <class F>
    static void fields(F&& field)
    {
        field("name", &SymbolSearchResult::name);
        field("kind", &SymbolSearchResult::kind);
        field("path", &SymbolSearchResult::path);
        field("line", &SymbolSearchResult::line);
        field("language", &SymbolSearchResult::language);
        field("score", &SymbolSearchResult::score);
    }
};

// The search answer: {"results": [...]}.
struct SymbolSearchResponse : Record<SymbolSearchResponse> {
    QVector<SymbolSearchResult> results;

    template <class F>
    static void fields(F&& field)
    {
        field("results", &SymbolSearchResponse::results);
    }
};

} // namespace corvalt::app

/*
 * Pairs a tag with a payload so that what is inspected can be stored and compared as one value.
 * The factories set both together, which keeps the payload's type in step with the tag; a
 * default-built value means the whole file and carries an empty payload.
 */
#pragma once

#include "model/FileAnalysis.h"

#include <utility>
#include <variant>

namespace corvalt::app {

// What the detail and code panes inspect: one item of the analysis on show, or
// the file as a whole. Equal when the case and the carried item are equal.
struct InspectionSelection {
    enum class Case {
        Symbol,
        Member,
        Dependency,
        Route,
        QuickLink,
        Relation,
        CrossFileCall,
        File,
        HttpCall
    };
    using Payload =
        std::variant<std::monostate, SymbolItem, DependencyItem, RouteItem, QuickLinkItem,
                     SymbolRelationItem, std::pair<QString, QString>, HttpCallItem>;

    // The factories fill these two by position, so their order matters.
    Case kind = Case::File;
    Payload payload;

    static InspectionSelection file() { return {}; }
    static InspectionSelection symbol(const SymbolItem& item) { return {Case::Symbol, item}; }
    // Carries the same payload type as symbol(), so the tag alone tells the two apart.
    static InspectionSelection member(const SymbolItem& item) { return {Case::Member, item}; }
    static InspectionSelection dependency(const DependencyItem& item)
    {
        return {Case::Dependency, item};
    }
    static InspectionSelection route(const RouteItem& item) { return {Case::Route, item}; }
    static InspectionSelection quickLink(const QuickLinkItem& item)
    {
        return {Case::QuickLink, item};
    }
    static InspectionSelection relation(const SymbolRelationItem& item)
    {
        return {Case::Relation, item};
    }
    static InspectionSelection httpCall(const HttpCallItem& item) { return {Case::HttpCall, item}; }

    friend bool operator==(const InspectionSelection& a, const InspectionSelection& b)
    {
        // Payloads holding different types compare unequal without their contents being looked at.
        return a.kind == b.kind && a.payload == b.payload;
    }
    friend bool operator!=(const InspectionSelection& a, const InspectionSelection& b)
    {
        return !(a == b);
    }
};

} // namespace corvalt::app

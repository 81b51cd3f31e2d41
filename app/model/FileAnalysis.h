/*
 * Holds the result of analysing one file: FileAnalysis is the root, and the smaller records are
 * the items in its lists. Each record names its coded members in a static fields() template, which
 * hands a visitor the JSON key and a member pointer, so one list serves any code that walks the
 * record. A new member must be added there too, or such code passes over it. FileAnalysis also
 * carries the raw answer bytes outside that list, which is why it has its own equality and hash.
 */
#pragma once

#include "model/DependencyRecords.h"
#include "model/SummaryRecords.h"
#include "model/SymbolRecords.h"

#include <QByteArray>

namespace corvalt::app {

// A message tied to a line and column; FileAnalysis uses it for its analysisNotices.
struct DiagnosticItem : Record<DiagnosticItem> {
    // Random for each newly built item, while a copy keeps it. As id is also in fields(), two
    // items built separately with the same text still differ in a field.
    QUuid id = QUuid::createUuid();
    QString severity;
    QString message;
    qint64 line = 0;
    qint64 column = 0;

    // The visitor is called once per member with differing member types, so it has to be a generic
    // callable.
    template <class F>
    static void fields(F&& field)
    {
        field("id", &DiagnosticItem::id);
        field("severity", &DiagnosticItem::severity);
        field("message", &DiagnosticItem::message);
        field("line", &DiagnosticItem::line);
        field("column", &DiagnosticItem::column);
    }
};

// One call from a file into another. The id is derived once, when the edge is made.
struct CallEdge : Record<CallEdge> {
    // Must stay the first member: members are initialised in declaration order, and the
    // constructor builds id from strings it then moves into the members below. Confidence and
    // evidence are not part of it, so edges that differ only in those share an id.
    QString id;
    QString from;
    QString to;
    QString fromName;
    QString toName;
    QString confidence;
    QString evidence;
    qint64 line = 0;

    // Leaves id empty, and filling in the other members later does not derive it. Use the other
    // constructor when an edge needs its id computed.
    CallEdge() = default;
    CallEdge(QString from, QString to, QString fromName, QString toName, QString confidence,
             QString evidence, qint64 line);

    template <class F>
    static void fields(F&& field)
    {
        // Coded like the rest, so a stored id is carried along and not worked out again from the
        // ends.
        field("id", &CallEdge::id);
        field("from", &CallEdge::from);
        field("to", &CallEdge::to);
        field("fromName", &CallEdge::fromName);
        field("toName", &CallEdge::toName);
        field("confidence", &CallEdge::confidence);
        field("evidence", &CallEdge::evidence);
        field("line", &CallEdge::line);
    }
};

// One HTTP request the file makes (a fetch, a client call, a form's submission),
// with the routes of the project it reaches. The calling symbol is named when the
// request is made inside one; a request at the top level of a script or page has
// none.
struct HttpCallItem : Record<HttpCallItem> {
    QUuid id = QUuid::createUuid();
    QString method;
    QString url;
    qint64 line = 0;
    QString via;
    std::optional<QString> fromName;
    std::optional<QString> fromKind;
    std::optional<qint64> fromLine;
    // Relations of kind "route" into the files that declare them.
    QVector<SymbolRelationItem> routes;

    template <class F>
    static void fields(F&& field)
    {
        field("id", &HttpCallItem::id);
        field("method", &HttpCallItem::method);
        field("url", &HttpCallItem::url);
        field("line", &HttpCallItem::line);
        field("via", &HttpCallItem::via);
        field("fromName", &HttpCallItem::fromName);
        field("fromKind", &HttpCallItem::fromKind);
        field("fromLine", &HttpCallItem::fromLine);
        field("routes", &HttpCallItem::routes);
    }
};

// Refers to another file by path; exists starts false, so whoever fills the item has to set it.
struct RelatedFileItem : Record<RelatedFileItem> {
    QUuid id = QUuid::createUuid();
    QString type;
    QString label;
    QString path;
    bool exists = false;

    template <class F>
    static void fields(F&& field)
    {
        field("id", &RelatedFileItem::id);
        field("type", &RelatedFileItem::type);
        field("label", &RelatedFileItem::label);
        field("path", &RelatedFileItem::path);
        field("exists", &RelatedFileItem::exists);
    }
};

struct QuickLinkItem : Record<QuickLinkItem> {
    QUuid id = QUuid::createUuid();
    QString type;
    QString label;
    QString target;
    bool exists = false;
    qint64 line = 0;
    QString snippet;
    QString detail;
    // Optional, unlike target: an absent source stays distinct from an empty string.
    std::optional<QString> sourcePath;
    std::optional<QString> sourceLanguage;

    template <class F>
    static void fields(F&& field)
    {
        field("id", &QuickLinkItem::id);
        field("type", &QuickLinkItem::type);
        field("label", &QuickLinkItem::label);
        field("target", &QuickLinkItem::target);
        field("exists", &QuickLinkItem::exists);
        field("line", &QuickLinkItem::line);
        field("snippet", &QuickLinkItem::snippet);
        field("detail", &QuickLinkItem::detail);
        field("sourcePath", &QuickLinkItem::sourcePath);
        field("sourceLanguage", &QuickLinkItem::sourceLanguage);
    }
};

// One definition, import or call site for the app-side index.
struct IndexFact : Record<IndexFact> {
    QString kind;
    QString name;
    // Absent when the fact has none. Owner, receiver and binding are optional because definitions,
    // imports and call sites share this one type.
    std::optional<QString> owner;
    QString file;
    qint64 line = 0;
    std::optional<QString> receiver;
    std::optional<QString> binding;

    template <class F>
    static void fields(F&& field)
    {
        field("kind", &IndexFact::kind);
        field("name", &IndexFact::name);
        field("owner", &IndexFact::owner);
        field("file", &IndexFact::file);
        field("line", &IndexFact::line);
        field("receiver", &IndexFact::receiver);
        field("binding", &IndexFact::binding);
    }
};

// The three lists hold the same type, so the list a fact sits in matters as well as its kind.
// ProjectIndex has lists of the same names for many files.
struct IndexFacts : Record<IndexFacts> {
    QVector<IndexFact> definitions;
    QVector<IndexFact> imports;
    QVector<IndexFact> callSites;

    template <class F>
    static void fields(F&& field)
    {
        field("definitions", &IndexFacts::definitions);
        field("imports", &IndexFacts::imports);
        field("callSites", &IndexFacts::callSites);
    }
};

// Everything the engine says about one file, plus the answer bytes as received.
struct FileAnalysis : RecordTag {
    QString path;
    QString fileName;
    QString language;
    QVector<SymbolItem> symbols;
    QVector<QuickLinkItem> quickLinks;
    QVector<DependencyItem> dependencies;
    QVector<RouteItem> routes;
    QVector<RelatedFileItem> relatedFiles;
    PackageSummary packageSummary;
    CSSSummary cssSummary;
    QString summary;
    // This default and the confidence of 1.0 below also hold for a skeleton, so they do not show
    // that an analysis has run.
    QString analysisSourceMode = QStringLiteral("ast");
    double analysisConfidence = 1.0;
    QVector<qint64> analysisDamagedLines;
    // No value means no facts were given, which differs from a value whose three lists are empty.
    std::optional<IndexFacts> indexFacts;
    QVector<CallEdge> callEdges;
    QString analysisConfidenceLabel;
    bool analysisHasAstErrors = false;
    bool analysisPartial = false;
    QVector<DiagnosticItem> analysisNotices;
    // The file's HTTP requests, when the engine found any.
    std::optional<QVector<HttpCallItem>> httpCalls;
    // Not coded: neither read from nor written to JSON.
    std::optional<QByteArray> engineJSON;

    // The empty placeholder shown before and between analyses.
    static FileAnalysis skeleton(const QString& path, const QString& fileName,
                                 const QString& language);

    // Leaves out engineJSON on purpose. Code that relies on this list alone does not see those
    // bytes, so equality and hashing add them by hand.
    template <class F>
    static void fields(F&& field)
    {
        field("path", &FileAnalysis::path);
        field("fileName", &FileAnalysis::fileName);
        field("language", &FileAnalysis::language);
        field("symbols", &FileAnalysis::symbols);
        field("quickLinks", &FileAnalysis::quickLinks);
        field("dependencies", &FileAnalysis::dependencies);
        field("routes", &FileAnalysis::routes);
        field("relatedFiles", &FileAnalysis::relatedFiles);
        field("packageSummary", &FileAnalysis::packageSummary);
        field("cssSummary", &FileAnalysis::cssSummary);
        field("summary", &FileAnalysis::summary);
        field("analysisSourceMode", &FileAnalysis::analysisSourceMode);
        field("analysisConfidence", &FileAnalysis::analysisConfidence);
        field("analysisDamagedLines", &FileAnalysis::analysisDamagedLines);
        field("indexFacts", &FileAnalysis::indexFacts);
        field("callEdges", &FileAnalysis::callEdges);
        field("analysisConfidenceLabel", &FileAnalysis::analysisConfidenceLabel);
        field("analysisHasAstErrors", &FileAnalysis::analysisHasAstErrors);
        field("analysisPartial", &FileAnalysis::analysisPartial);
        field("analysisNotices", &FileAnalysis::analysisNotices);
        field("httpCalls", &FileAnalysis::httpCalls);
    }
};

// Two analyses with equal fields still differ if their answer bytes differ, or if only one of them
// has any.
bool operator==(const FileAnalysis& a, const FileAnalysis& b);
inline bool operator!=(const FileAnalysis& a, const FileAnalysis& b)
{
    return !(a == b);
}
// Has to cover no more than equality does, so that equal analyses get equal hashes for the same
// seed; change the two together.
uint qHash(const FileAnalysis& value, uint seed = 0);

} // namespace corvalt::app

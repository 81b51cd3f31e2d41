#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <memory>

#include <tree_sitter/api.h>

// Parses `source` again and records every call as {name, line, qualifier}:
// in the "callSites" of the callable symbol whose node encloses it, or in the
// result's "moduleCallSites" outside every callable. At most 200 distinct
// sites per symbol and 300 for the module; a repeated qualifier and name is
// recorded once. Unchanged when the language has no grammar. With `parsed`
// (bytes of the same length) the tree is that of `parsed`, and every text is
// still cut from `source`.
QVariantMap applyAstCallSites(QVariantMap result, const QByteArray& source, const QString& language,
                              const QByteArray* parsed = nullptr);

// applyAstSignatures then applyAstCallSites, both read from one walk of one
// tree: for the languages that take both steps.
QVariantMap applyAstSignaturesAndCallSites(QVariantMap result, const QByteArray& source,
                                           const QString& language,
                                           const QByteArray* parsed = nullptr);

// The steps of both (indexCallSiteOwners, collectAstCallSites,
// writeSymbolCallSites, and the signature steps read from the same walk) are
// file-private: they share working tables keyed by symbol and node numbers.

// Where a node stands in the chain variable_declarator > call_expression >
// arguments, as the call-site walk hands it down. Only a function that
// receives the whole chain can be a wrapped one, so the parents are climbed
// for those alone; one byte per level, as the walk keeps a state per level of
// depth.
enum class AstWrapStage : unsigned char { None, BelowDeclarator, BelowCall, BelowArguments };

// What the call-site walk hands from a node to its children.
struct AstCallSiteState {
    int owner;
    bool inBody; // below a callable node that no symbol owns
    AstWrapStage wrapStage;
    int parentLine;     // of the node whose children receive this state; 0 for none
    int returnsOf;      // the callable whose body holds these nodes, or -1
    int bodyOf;         // for the children of a callable: its number, else -1
    int scopes;         // the block scopes open at the node's parent
    const void* bodyId; // and the id of the callable's body node
};

struct AstCallSiteWalkData;

// applyAstSignaturesAndCallSites read while another walk of the same tree
// visits its nodes (a call linker's), so that the tree is walked once: that
// walk hands every node it visits to visit(), in pre-order over the named
// nodes from the root, with the state visit() gave its parent (rootState()
// for the root). finishWalk() then reads the signatures while the tree is
// still held (and walks the tree alone if nothing was visited); apply() writes
// the call sites and signatures into the result, whose symbols must be the
// ones given here, in the same order, with any keys added.
class AstCallSiteWalk {
public:
    AstCallSiteWalk(const QVariantList& symbols, const QByteArray& source, const QString& language);
    ~AstCallSiteWalk();
    AstCallSiteWalk(const AstCallSiteWalk&) = delete;
    AstCallSiteWalk& operator=(const AstCallSiteWalk&) = delete;

    AstCallSiteState rootState() const;
    AstCallSiteState visit(TSNode node, AstCallSiteState state);
    void finishWalk(TSNode root);
    QVariantMap apply(QVariantMap result);

private:
    std::unique_ptr<AstCallSiteWalkData> m_data;
};

// While one is open on a thread, the first extractor of `language` that can
// read the call sites and signatures of `source` in its own walk of its tree
// (AstCallSiteWalk) does so and takes the scope: the post step, which would
// read the same tree again, is then left out. Only for languages whose post
// step is applyAstSignaturesAndCallSites.
class CallSitesInExtractionScope {
public:
    CallSitesInExtractionScope(const QString& language, const QByteArray& source);
    ~CallSitesInExtractionScope();
    CallSitesInExtractionScope(const CallSitesInExtractionScope&) = delete;
    CallSitesInExtractionScope& operator=(const CallSitesInExtractionScope&) = delete;

    // Whether an extractor read them.
    bool taken() const { return m_taken; }

private:
    friend bool takeCallSitesInExtraction(const QString& language, const QByteArray& parsed);
    CallSitesInExtractionScope* m_saved;
    const QString m_language;
    const QByteArray m_source;
    bool m_taken = false;
};

// Whether an open scope awaits the call sites of `language` read from the
// tree of `parsed`; if so it is taken, and the caller must write them into
// its result.
bool takeCallSitesInExtraction(const QString& language, const QByteArray& parsed);

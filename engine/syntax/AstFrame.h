#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <tree_sitter/api.h>

#include <chrono>

// Repaired or macro-blanked bytes for the next extractor call on this thread.
// Only the file-analysis driver sets it; extractors read it through
// astParseBytes(). Null by default.
extern thread_local const QByteArray* t_astSourceOverride;

// The bytes an extractor parses: the override when it has exactly the size of
// the UTF-8 text (so every offset still means the same place), else the text.
const QByteArray& astParseBytes(const QByteArray& utf8);

// Every parse in the engine goes through parseWithBudget, so that no input can
// make tree-sitter work for minutes or take gigabytes. The limits count work,
// never time, so that the same file gets the same answer on any machine under
// any load: each parse's allocations and the bytes it holds at once, checked
// at each allocation, and the parser operations and lexed bytes that all
// parses of one file share (those inside the outermost ParseBudgetScope, else
// each parse alone), an allowance that grows with the file's size. The last
// resort is the thread's processor time, far more than that work takes; a
// parse it stops says so through parseTimeGuardReached().

// The default allowance, in allocations, for a source of `byteCount` bytes.
qint64 parseBudgetFor(qint64 byteCount);

// Parses `bytes` with the parser's grammar, giving up once the parse would
// make more than `budget` allocations, would hold too many bytes or the
// file's parse time runs out. The parse runs on a parser of its own, so
// `parser` only lends its grammar and is never left half-way through a parse.
// A parse given up (or not started because that time is spent) yields null
// and marks the budget as run out on this thread.
TSTree* parseWithBudget(TSParser* parser, const QByteArray& bytes, qint64 budget);
TSTree* parseWithBudget(TSParser* parser, const QByteArray& bytes);

// The same parse of `bytes`, reusing the unchanged subtrees of `editedTree`
// when it is not null: an earlier tree of the same grammar on which
// ts_tree_edit has recorded every change that turns its bytes into `bytes`.
// The caller still owns it. With `stopAtError` a parse that can no longer end
// without a syntax error stops there and yields null, without marking the
// budget as run out.
TSTree* reparseWithBudget(TSParser* parser, const QByteArray& bytes, const TSTree* editedTree,
                          bool stopAtError = false);

// reparseWithBudget once more, to build again a tree that a parse of the same
// bytes from the same edited tree already built and the file paid for: the
// parse has the whole allowance of a file of its size, takes nothing from
// the file's and marks nothing as run out. Null if it fails all the same.
TSTree* rebuildWithBudget(TSParser* parser, const QByteArray& bytes, const TSTree* editedTree,
                          bool stopAtError = false);

// Whether `tree` holds so much memory that it is better built again when
// next needed than held beside other trees as large.
bool heavyParsedTree(const TSTree* tree);

// Whether telling `tree` of a change to the bytes from `startByte` to
// `endByte` copies few of its nodes. An edit copies every node that reaches
// into the changed stretch, outside any parse's memory ceiling; where that is
// most of a large tree (rows blanked from the top to the bottom of a file), a
// parse from scratch, which its ceiling bounds, takes its place.
bool treeEditStaysSmall(const TSTree* tree, uint32_t startByte, uint32_t endByte);

// reparseWithBudget of `bytes` from `oldTree`, the tree of `oldBytes`: when
// both texts have one length and the same line breaks (blanked or
// overwritten bytes), a copy of `oldTree` is told of each changed stretch and
// lends the parse everything outside them; otherwise a parse from scratch.
TSTree* reparseChangedBytes(TSParser* parser, const QByteArray& oldBytes, const TSTree* oldTree,
                            const QByteArray& bytes, bool stopAtError = false);

// Makes `tree`, built from `bytes`, the tree the next parse of those bytes
// reuses, as if it had been the last one built.
void keepParsedTree(const QByteArray& bytes, const TSTree* tree);

// Frees the tree kept for the next parse when it was built from `bytes`. A
// caller that holds every tree it still needs, and throws the others away,
// then does not leave the last of them, with all the memory its parse took,
// held beside the next parse.
void forgetParsedTree(const QByteArray& bytes);

// Whether a parse on this thread ran out of budget since the innermost open
// ParseBudgetScope began.
bool parseBudgetExhausted();

// Whether, since the file's outermost ParseBudgetScope began, a parse was
// stopped by the processor-time guard rather than by its work count.
bool parseTimeGuardReached();

// The parse work counted on this thread since the file's outermost
// ParseBudgetScope began: the same on any machine for the same input.
qint64 parseWorkSpent();

// Clears the run-out mark for one file's analysis (or one repair); when it
// closes, the mark it found is put back, still set if a parse ran out inside.
// The outermost scope on a thread also sets the parse work all parses inside
// share (by default from the size of the first parse inside, the file's);
// inner scopes keep what is left of it.
class ParseBudgetScope {
public:
    ParseBudgetScope();
    explicit ParseBudgetScope(qint64 parseWork);
    ~ParseBudgetScope();
    ParseBudgetScope(const ParseBudgetScope&) = delete;
    ParseBudgetScope& operator=(const ParseBudgetScope&) = delete;

    // Frees the kept last tree now rather than when the scope closes, when this
    // scope owns it and no parse inside will come: a large file's tree is then
    // not held through the steps that only rework the records.
    void releaseKeptTree() const;

private:
    bool m_saved;
    bool m_savedTimeGuard;
    bool m_ownsParseTime;
};

// While open on this thread, a step that has read all it needs of the file's
// tree may free the kept last tree at once (releaseKeptTreeEarly): the owner
// opens it only where no later step parses the same bytes again.
class KeptTreeReleaseScope {
public:
    explicit KeptTreeReleaseScope(bool allowed);
    ~KeptTreeReleaseScope();
    KeptTreeReleaseScope(const KeptTreeReleaseScope&) = delete;
    KeptTreeReleaseScope& operator=(const KeptTreeReleaseScope&) = delete;

private:
    bool m_saved;
};

// Frees the kept last tree when an open KeptTreeReleaseScope allows it.
void releaseKeptTreeEarly();

// Holds the tree last built on this thread (the one the next parse of the
// same bytes reuses) so that it can be made the last tree again after other
// parses: a step put off until then parses as cheaply, and as surely, as it
// would have at once.
class HeldParseTree {
public:
    HeldParseTree();
    ~HeldParseTree();
    HeldParseTree(const HeldParseTree&) = delete;
    HeldParseTree& operator=(const HeldParseTree&) = delete;

    // Only inside the budget scope in which the tree was built. A shed tree
    // is built again first, without taking from the file's parse work.
    void restore() const;
    // Frees the held tree once nothing will parse the same bytes again.
    void release();
    // While set, shedHeldParseTree() may free this tree.
    void setSheddable(bool sheddable);

private:
    friend void shedHeldParseTree();
    // Frees a heavy tree (heavyParsedTree) built from scratch; restore()
    // builds it again.
    void shedIfHeavy();

    const TSLanguage* m_language = nullptr;
    QByteArray m_bytes;
    qint64 m_budget = 0;
    bool m_fresh = false; // built from scratch, so shed only then
    mutable TSTree* m_tree = nullptr;
    mutable bool m_shed = false;
};

// Frees the tree of the sheddable HeldParseTree of this thread when it is
// heavy: called by a step that has moved on to a tree built from scratch,
// which shares none of the held tree's memory, so that it is not held beside
// the trees the step builds next.
void shedHeldParseTree();

class AstDocument;

// While this scope is open on the thread, an extractor whose tree has errors
// may return only the symbols, without what cannot change their number (call
// and relation linking, dependencies, routes, related files): the driver
// reads only that number of a damaged tree unless the repair fails, and then
// extracts again. Extractors ask countOnlyExtraction() once their tree is
// parsed.
class DamagedTreeCountScope {
public:
    DamagedTreeCountScope();
    ~DamagedTreeCountScope();
    DamagedTreeCountScope(const DamagedTreeCountScope&) = delete;
    DamagedTreeCountScope& operator=(const DamagedTreeCountScope&) = delete;

    // Whether the extraction inside returned only its symbols.
    bool counted() const;

private:
    bool m_savedOpen;
    bool m_savedCounted;
};

// True when a DamagedTreeCountScope is open on this thread and the document's
// tree has errors; the scope then notes that the result holds only symbols.
bool countOnlyExtraction(const AstDocument& document);

// What a count-only extraction returns: `result` with `symbols`, marked as read
// from a tree with errors.
QVariantMap countedSymbolsResult(QVariantMap result, const QVariantList& symbols);

// Owns one parser and one tree for the length of an extractor call.
class AstDocument {
public:
    // Parses `bytes` with `language`; ok() is false when there is no grammar,
    // the parser refuses it or the parse ran out of budget.
    AstDocument(const TSLanguage* language, const QByteArray& bytes);
    ~AstDocument();
    AstDocument(const AstDocument&) = delete;
    AstDocument& operator=(const AstDocument&) = delete;

    bool ok() const { return m_tree != nullptr; }
    TSNode root() const;
    bool hasError() const;
    // Frees the tree and the parser once nothing reads the tree any more, so
    // that a large file's tree does not live beside the records built from
    // it. Only hasError() still answers, as before.
    void release();

private:
    TSParser* m_parser = nullptr;
    TSTree* m_tree = nullptr;
    bool m_releasedWithError = false;
};

QString typeOf(TSNode node);
QString textOf(TSNode node, const QByteArray& utf8);
QString nodeSnippet(TSNode node, const QByteArray& utf8, int maxLines);

// Files `member` under the first listed symbol named `ownerName` that is not a
// function, or appends a placeholder owner of the given kind and detail.
void attachToOwner(QVariantList& symbols, const QString& ownerName, const QVariantMap& member,
                   const QString& kind, const QString& detail);

// 1-based line of a node.
inline int lineOf(TSNode node)
{
    return int(ts_node_start_point(node).row) + 1;
}

// 1-based line a node ends on.
inline int endLineOf(TSNode node)
{
    return int(ts_node_end_point(node).row) + 1;
}

// The symbol with its `endLine`: the last line of the node it was read from.
inline QVariantMap withEndLine(QVariantMap symbol, TSNode node)
{
    if (!ts_node_is_null(node))
        symbol.insert(QStringLiteral("endLine"), endLineOf(node));
    return symbol;
}

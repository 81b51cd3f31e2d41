#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <tree_sitter/api.h>

// What a call node writes between its parentheses, for the call-site lists.

// The argument labels a Swift call writes ("" for an unlabelled argument),
// and whether a trailing closure follows them; false for a call whose suffix
// is not one argument list (a subscript, several closures).
bool readSwiftArgumentLabels(TSNode call, const QByteArray& text, QStringList* labels,
                             bool* trailingClosure);

struct CallSiteArguments {
    int count = -1; // -1 when not known
    QString labels; // Swift: "label:" or "_:" per argument, then "{}" for a trailing closure
};

// What the language adds to the rules below.
enum class CallArgumentRules {
    Plain,
    CFamily, // a bare upper-case name may be a macro that widens into several
    Go,      // a call whose only argument is a call passes all its results
};

// The arguments of the call node `call`. The count is unknown for a spread
// (`...xs`, `*xs`, `xs...`), a list with syntax errors, a callee without one
// argument list, and where `rules` says so.
CallArgumentRules callArgumentRulesOf(const QString& language);
CallSiteArguments readCallArguments(TSNode call, const QByteArray& text, CallArgumentRules rules);
// readCallArguments with `list`, the call's "arguments" field (null when it
// has none), already found by the caller.
CallSiteArguments readCallArguments(TSNode call, TSNode list, const QByteArray& text,
                                    CallArgumentRules rules);

// readCallArguments in steps, for a walk that meets the arguments itself.
class CallArgumentTally {
public:
    // What readCallArguments gives when the arguments need no listing (none
    // to list, or an answer that does not depend on them): true then, with
    // `result` set. `list` is the call's "arguments" field, null when none.
    static bool readsWithoutListing(TSNode call, TSNode list, const QByteArray& text,
                                    CallSiteArguments* result);

    explicit CallArgumentTally(CallArgumentRules rules) : m_rules(rules) {}
    // Each named child of the list, in order.
    void add(TSNode argument, const QByteArray& text);
    CallSiteArguments result() const;

private:
    CallArgumentRules m_rules;
    int m_count = 0;
    bool m_unknown = false;
    TSNode m_only{};
};

/*
 * Counts the arguments a call writes from its syntax tree, and leaves the count at -1 where the
 * text alone cannot tell it. readCallArguments first asks CallArgumentTally::readsWithoutListing,
 * which settles empty lists, generators, calls with syntax errors and Swift calls; otherwise it
 * feeds the children of the list one by one to a tally and takes the tally's result. A walk that
 * meets the arguments itself has to keep that order. Nodes are told apart by their type names, so
 * grammars of several languages share this code.
 */
#include "syntax/CallArguments.h"

#include "syntax/AstNodes.h"
#include "syntax/NodeTypeMemo.h"

#include <QSet>

#include <cstring>

namespace {

bool isType(TSNode node, const char* type)
{
    return !ts_node_is_null(node) && std::strcmp(ts_node_type(node), type) == 0;
}

// What an argument's type tells of it, remembered per grammar symbol: every
// argument of every call is asked.
enum ArgumentKind : unsigned char {
    kPlainArgument,
    kCommentArgument,
    kSpreadArgument, // spreads a collection over several parameters
    kIdentifierArgument,
};

ArgumentKind argumentKindOfType(const char* type)
{
    static const QSet<QByteArray> spreads = {"spread_element",           "list_splat",
                                             "dictionary_splat",         "variadic_argument",
                                             "parameter_pack_expansion", "variadic_unpacking"};
    if (std::strcmp(type, "comment") == 0)
        return kCommentArgument;
    if (spreads.contains(QByteArray::fromRawData(type, int(std::strlen(type)))))
        return kSpreadArgument;
    return std::strcmp(type, "identifier") == 0 ? kIdentifierArgument : kPlainArgument;
}

ArgumentKind argumentKind(TSNode argument)
{
    return memoizedNodeTypeValue<ArgumentKind, argumentKindOfType>(argument);
}

// What the node in a call's "arguments" field is.
enum ArgumentListKind : unsigned char { kOtherList, kArgumentList, kGeneratorList };

ArgumentListKind argumentListKindOfType(const char* type)
{
    if (std::strcmp(type, "generator_expression") == 0)
        return kGeneratorList;
    return std::strcmp(type, "arguments") == 0 || std::strcmp(type, "argument_list") == 0
               ? kArgumentList
               : kOtherList;
}

// Whether the node's text starts or ends with "...": a spread in PHP, a Go
// or C++ expansion.
bool hasEllipsis(TSNode node, const QByteArray& text)
{
    const uint32_t start = ts_node_start_byte(node);
    const uint32_t end = ts_node_end_byte(node);
    // Fewer than three bytes cannot hold "...", and the test also keeps `end - 3` from falling
    // before `start`.
    if (end > uint32_t(text.size()) || end < start + 3)
        return false;
    const char* data = text.constData();
    return std::memcmp(data + start, "...", 3) == 0 || std::memcmp(data + end - 3, "...", 3) == 0;
}

// The constants that stand for one value everywhere, though written as macros.
bool isValueConstant(const char* name, uint32_t length)
{
    for (const char* constant : {"NULL", "TRUE", "FALSE", "EOF"}) {
        // The name is a slice of the source without a terminator, so its length has to match
        // before the bytes are compared.
        if (std::strlen(constant) == length && std::memcmp(constant, name, length) == 0)
            return true;
    }
    return false;
}

// A bare name of capitals, digits and underscores (a macro, maybe), but not
// the constants that stand for one value everywhere. `node` is an identifier.
bool isMacroLikeName(TSNode node, const QByteArray& text)
{
    const uint32_t start = ts_node_start_byte(node);
    const uint32_t end = ts_node_end_byte(node);
    // A name of one byte, such as N, counts as a plain argument.
    if (end > uint32_t(text.size()) || end < start + 2)
        return false;
    bool letter = false;
    const char* data = text.constData();
    for (uint32_t i = start; i < end; ++i) {
        const char c = data[i];
        if (c >= 'A' && c <= 'Z')
            letter = true;
        else if (!(c >= '0' && c <= '9') && c != '_')
            return false;
    }
    // ARGS passes, Args has already failed at its "r", and _1 fails here for want of a capital.
    return letter && !isValueConstant(data + start, end - start);
}

} // namespace

bool readSwiftArgumentLabels(TSNode call, const QByteArray& text, QStringList* labels,
                             bool* trailingClosure)
{
    TSNode suffix{};
    visitAstChildrenUntil(call, true, [&](TSNode child) {
        if (isNodeType(child, "call_suffix"))
            suffix = child;
        return false;
    });
    if (ts_node_is_null(suffix))
        return false;
    int lists = 0;
    int closures = 0;
    QStringList read;
    visitAstChildrenUntil(suffix, true, [&](TSNode part) {
        if (isNodeType(part, "value_arguments")) {
            ++lists;
            const uint32_t start = ts_node_start_byte(part);
            // Setting two lists makes the check at the end fail, so `a[1]` is refused just as a
            // call with two lists is.
            if (start >= uint32_t(text.size()) || text.at(int(start)) != '(')
                lists = 2; // a subscript
            visitAstChildrenUntil(part, true, [&](TSNode argument) {
                if (isNodeType(argument, "value_argument"))
                    read.append(trimmedTextOf(fieldOf(argument, "name"), text));
                return false;
            });
        } else if (isNodeType(part, "lambda_literal")) {
            ++closures;
        }
        return false;
    });
    // No list at all passes: `run { }` gives no labels and one closure. The outputs are written
    // after this check, so the caller's variables stay as they were when the answer is false.
    if (lists > 1 || closures > 1)
        return false;
    *labels = read;
    *trailingClosure = closures == 1;
    return true;
}

CallSiteArguments readCallArguments(TSNode call, const QByteArray& text, CallArgumentRules rules)
{
    return readCallArguments(call, fieldOf(call, "arguments"), text, rules);
}

bool CallArgumentTally::readsWithoutListing(TSNode call, TSNode list, const QByteArray& text,
                                            CallSiteArguments* result)
{
    *result = CallSiteArguments();
    // True with the count still at -1 means "settled as unknown"; false means that the arguments
    // have yet to be listed.
    if (ts_node_is_null(call) || ts_node_has_error(call))
        return true;
    if (ts_node_is_null(list)) {
        // Swift's arguments sit in a suffix and not in a field. Other node types without a list
        // stay unknown.
        if (!isType(call, "call_expression"))
            return true;
        QStringList labels;
        bool trailingClosure = false;
        if (!readSwiftArgumentLabels(call, text, &labels, &trailingClosure))
            return true;
        // `f(x: 1, 2) { }` gives the labels "x" and "" and a closure: the count is 3 and the
        // labels read "x:_:{}".
        result->count = labels.size() + (trailingClosure ? 1 : 0);
        for (const QString& label : qAsConst(labels))
            result->labels += (label.isEmpty() ? QStringLiteral("_") : label) + QLatin1Char(':');
        if (trailingClosure)
            result->labels += QStringLiteral("{}");
        return true;
    }
    const ArgumentListKind listKind =
        memoizedNodeTypeValue<ArgumentListKind, argumentListKindOfType>(list);
    // `sum(x for x in xs)` passes one generator, whatever number of children its node has.
    if (listKind == kGeneratorList) {
        result->count = 1;
        return true;
    }
    if (listKind != kArgumentList)
        return true;
    // An empty list needs no listing: it has no argument to look at.
    if (ts_node_named_child_count(list) == 0) {
        result->count = 0;
        return true;
    }
    // A list that holds just a comment gets here too: add skips the comment and the count still
    // ends at 0.
    return false;
}

void CallArgumentTally::add(TSNode argument, const QByteArray& text)
{
    const ArgumentKind kind = argumentKind(argument);
    if (kind == kCommentArgument)
        return;
    ++m_count;
    // This is the latest argument so far. result reads it when the count is 1, and then it is the
    // sole one.
    m_only = argument;
    if (kind == kSpreadArgument || hasEllipsis(argument, text)
        || (m_rules == CallArgumentRules::CFamily && kind == kIdentifierArgument
            && isMacroLikeName(argument, text)))
        m_unknown = true;
}

CallSiteArguments CallArgumentTally::result() const
{
    CallSiteArguments result;
    // Go's rule waits until here because a further argument may still follow: `f(g())` is unknown,
    // but `f(g(), 1)` counts 2. The member is left as it is, so adding can go on after a result
    // was taken.
    bool unknown = m_unknown;
    // A Go call of one call passes all of that call's results.
    if (m_rules == CallArgumentRules::Go && m_count == 1 && isType(m_only, "call_expression"))
        unknown = true;
    if (!unknown)
        result.count = m_count;
    return result;
}

CallSiteArguments readCallArguments(TSNode call, TSNode list, const QByteArray& text,
                                    CallArgumentRules rules)
{
    CallSiteArguments result;
    if (CallArgumentTally::readsWithoutListing(call, list, text, &result))
        return result;
    CallArgumentTally tally(rules);
    visitAstChildrenUntil(list, true, [&](TSNode argument) {
        tally.add(argument, text);
        return false;
    });
    return tally.result();
}

CallArgumentRules callArgumentRulesOf(const QString& language)
{
    // Languages not named here get Plain, which still treats spreads as unknown.
    if (language == QLatin1String("cpp") || language == QLatin1String("c")
        || language == QLatin1String("objc"))
        return CallArgumentRules::CFamily;
    return language == QLatin1String("go") ? CallArgumentRules::Go : CallArgumentRules::Plain;
}

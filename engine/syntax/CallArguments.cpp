#include "syntax/CallArguments.h"

#include "syntax/AstNodes.h"

#include <QSet>

#include <cstring>

namespace {

bool isType(TSNode node, const char* type)
{
    return !ts_node_is_null(node) && std::strcmp(ts_node_type(node), type) == 0;
}

// Argument nodes that spread a collection over several parameters.
bool isSpreadNode(const char* type)
{
    static const QSet<QByteArray> types = {"spread_element",           "list_splat",
                                           "dictionary_splat",         "variadic_argument",
                                           "parameter_pack_expansion", "variadic_unpacking"};
    return types.contains(QByteArray::fromRawData(type, int(std::strlen(type))));
}

// Whether the node's text starts or ends with "...": a spread in PHP, a Go
// or C++ expansion.
bool hasEllipsis(TSNode node, const QByteArray& text)
{
    const uint32_t start = ts_node_start_byte(node);
    const uint32_t end = ts_node_end_byte(node);
    if (end > uint32_t(text.size()) || end < start + 3)
        return false;
    const char* data = text.constData();
    return std::memcmp(data + start, "...", 3) == 0 || std::memcmp(data + end - 3, "...", 3) == 0;
}

// A bare name of capitals, digits and underscores (a macro, maybe), but not
// the constants that stand for one value everywhere.
bool isMacroLikeName(TSNode node, const QByteArray& text)
{
    if (!isType(node, "identifier"))
        return false;
    const uint32_t start = ts_node_start_byte(node);
    const uint32_t end = ts_node_end_byte(node);
    if (end > uint32_t(text.size()) || end < start + 2)
        return false;
    bool letter = false;
    for (uint32_t i = start; i < end; ++i) {
        const char c = text.at(int(i));
        if (c >= 'A' && c <= 'Z')
            letter = true;
        else if (!(c >= '0' && c <= '9') && c != '_')
            return false;
    }
    static const QSet<QByteArray> constants = {"NULL", "TRUE", "FALSE", "EOF"};
    return letter && !constants.contains(text.mid(int(start), int(end - start)));
}

} // namespace

bool readSwiftArgumentLabels(TSNode call, const QByteArray& text, QStringList* labels,
                             bool* trailingClosure)
{
    TSNode suffix{};
    forEachAstChild(call, true, [&](TSNode child) {
        if (isNodeType(child, "call_suffix"))
            suffix = child;
    });
    if (ts_node_is_null(suffix))
        return false;
    int lists = 0;
    int closures = 0;
    QStringList read;
    forEachAstChild(suffix, true, [&](TSNode part) {
        if (isNodeType(part, "value_arguments")) {
            ++lists;
            const uint32_t start = ts_node_start_byte(part);
            if (start >= uint32_t(text.size()) || text.at(int(start)) != '(')
                lists = 2; // a subscript
            forEachAstChild(part, true, [&](TSNode argument) {
                if (isNodeType(argument, "value_argument"))
                    read.append(trimmedTextOf(fieldOf(argument, "name"), text));
            });
        } else if (isNodeType(part, "lambda_literal")) {
            ++closures;
        }
    });
    if (lists > 1 || closures > 1)
        return false;
    *labels = read;
    *trailingClosure = closures == 1;
    return true;
}

CallSiteArguments readCallArguments(TSNode call, const QByteArray& text, CallArgumentRules rules)
{
    CallSiteArguments result;
    if (ts_node_is_null(call) || ts_node_has_error(call))
        return result;
    if (isType(call, "call_expression") && ts_node_is_null(fieldOf(call, "arguments"))) {
        QStringList labels;
        bool trailingClosure = false;
        if (!readSwiftArgumentLabels(call, text, &labels, &trailingClosure))
            return result;
        result.count = labels.size() + (trailingClosure ? 1 : 0);
        for (const QString& label : qAsConst(labels))
            result.labels += (label.isEmpty() ? QStringLiteral("_") : label) + QLatin1Char(':');
        if (trailingClosure)
            result.labels += QStringLiteral("{}");
        return result;
    }
    const TSNode list = fieldOf(call, "arguments");
    if (isType(list, "generator_expression")) {
        result.count = 1;
        return result;
    }
    if (!isType(list, "arguments") && !isType(list, "argument_list"))
        return result;
    int count = 0;
    bool unknown = false;
    TSNode only{};
    forEachAstChild(list, true, [&](TSNode argument) {
        const char* type = ts_node_type(argument);
        if (std::strcmp(type, "comment") == 0)
            return;
        ++count;
        only = argument;
        if (isSpreadNode(type) || hasEllipsis(argument, text)
            || (rules == CallArgumentRules::CFamily && isMacroLikeName(argument, text)))
            unknown = true;
    });
    // A Go call of one call passes all of that call's results.
    if (rules == CallArgumentRules::Go && count == 1 && isType(only, "call_expression"))
        unknown = true;
    if (!unknown)
        result.count = count;
    return result;
}

CallArgumentRules callArgumentRulesOf(const QString& language)
{
    if (language == QLatin1String("cpp") || language == QLatin1String("c")
        || language == QLatin1String("objc"))
        return CallArgumentRules::CFamily;
    return language == QLatin1String("go") ? CallArgumentRules::Go : CallArgumentRules::Plain;
}

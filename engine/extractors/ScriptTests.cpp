/*
 * Turns a test call such as `describe(...)`, `it(...)` or `beforeEach(...)` into a symbol, and
 * gives an empty map for a call that is none of these. The callee's base name picks the kind, the
 * arguments give title and callback, and the callback body of a suite goes through the same
 * function again to list its nested blocks as members. Each accepted block also enters its symbol
 * key in the shared extraction state, under the start byte of its callback.
 */
#include "extractors/ScriptExtraction.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/SymbolParser.h"
#include "syntax/AstFrame.h"

namespace {

// Suites read their nested blocks down to this depth.
const int kMaxSuiteDepth = 6;

// The name a test call is made through: `describe.only` and `test.each(...)`
// name the block by their base.
QString testCallee(TSNode function, const QByteArray& utf8)
{
    const QString type = typeOf(function);
    if (type == QLatin1String("member_expression"))
        return trimmedTextOf(fieldOf(function, "object"), utf8);
    if (type == QLatin1String("call_expression")) {
        const QString inner = trimmedTextOf(fieldOf(function, "function"), utf8);
        // The inner callee of `test.each([1, 2])(...)` is `test.each`, cut at its first dot to
        // `test`. Without a dot indexOf gives -1, for which left() returns the whole text.
        return inner.left(inner.indexOf(QLatin1Char('.')));
    }
    return trimmedTextOf(function, utf8);
}

} // namespace

QVariantMap testBlockSymbol(ScriptExtractionState& state, TSNode call, int depth)
{
    static const QSet<QString> suites{QStringLiteral("describe"), QStringLiteral("context"),
                                      QStringLiteral("suite")};
    static const QSet<QString> cases{QStringLiteral("it"), QStringLiteral("test"),
                                     QStringLiteral("specify")};
    static const QSet<QString> hooks{QStringLiteral("beforeEach"), QStringLiteral("afterEach"),
                                     QStringLiteral("beforeAll"),  QStringLiteral("afterAll"),
                                     QStringLiteral("before"),     QStringLiteral("after")};

    const QString callee = testCallee(fieldOf(call, "function"), state.utf8);
    const bool isSuite = suites.contains(callee);
    const bool isHook = hooks.contains(callee);
    if (!isSuite && !isHook && !cases.contains(callee))
        return QVariantMap();

    // The callee stands in until a title is found, so a suite or test that still has it after the
    // loop counts as untitled.
    QString title = callee;
    // A titled block stands on its title's line: `it.each([...])(` puts the
    // table, and a wrapped call the callee, lines before the title.
    int line = lineOf(call);
    TSNode callback{};
    bool hasCallback = false;
    const std::vector<TSNode> arguments = namedChildrenOf(fieldOf(call, "arguments"));
    for (size_t i = 0; i < arguments.size(); ++i) {
        const TSNode argument = arguments.at(i);
        const QString type = typeOf(argument);
        if (i == 0
            && (type == QLatin1String("string") || type == QLatin1String("template_string"))) {
            title = nodeValueText(argument, state.utf8);
            line = lineOf(argument);
        } else if (isScriptFunctionType(type)) {
            // The last function among the arguments wins, so an options object before it does no
            // harm.
            callback = argument;
            hasCallback = true;
        }
    }
    // A hook needs only its callback; a test or suite needs a title as well.
    if (!hasCallback || (!isHook && title == callee))
        return QVariantMap();

    const QString kind = isSuite  ? QStringLiteral("test suite")
                         : isHook ? QStringLiteral("test hook")
                                  : QStringLiteral("test");
    QVariantMap symbol =
        withEndLine(SymbolParser::makeSymbol(kind, title, line, isHook ? QString() : callee,
                                             QVariantList(), nodeSnippet(call, state.utf8, 10)),
                    call);
    state.functionOwnerKeys.insert(ts_node_start_byte(callback), symbolKey(symbol));
    // A suite at depth 6 still gives a symbol, but one without a `members` key, which ends the
    // recursion.
    if (isSuite && depth < kMaxSuiteDepth) {
        QVariantList members;
        for (const TSNode statement : namedChildrenOf(fieldOf(callback, "body"))) {
            if (typeOf(statement) != QLatin1String("expression_statement")
                || namedChildCount(statement) == 0)
                continue;
            const TSNode nested = unwrapScriptExpression(firstNamedChild(statement));
            if (typeOf(nested) != QLatin1String("call_expression"))
                continue;
            // Ordinary calls in the body come back as an empty map and are left out.
            const QVariantMap member = testBlockSymbol(state, nested, depth + 1);
            if (!member.isEmpty())
                members.append(member);
        }
        symbol.insert(QStringLiteral("members"), members);
    }
    return symbol;
}

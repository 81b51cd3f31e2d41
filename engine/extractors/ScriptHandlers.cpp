/*
 * Sorts script calls by what their callbacks mean. A call is first offered to the test-block
 * reader, then matched against event registrations with an inline function; a match becomes a
 * top-level handler symbol, and its callback body is walked so that declarations inside it join
 * the same symbol list. The handler must be in the list before that walk, and its members are
 * compared with the list afterwards. A separate check tells loader and ready calls, whose
 * callbacks count as module code, from ordinary ones.
 */
#include "extractors/ScriptExtraction.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/SymbolParser.h"
#include "syntax/AstFrame.h"

#include <QRegularExpression>

// Each part is matched whole, so "$el" passes while "items[0]" or an empty part fails. An empty
// list returns true, so a caller that needs at least one part must check for that itself.
bool allIdentifierParts(const QStringList& parts)
{
    static const QRegularExpression identifierPattern(QStringLiteral("^[A-Za-z_$][\\w$]*$"));
    for (const QString& part : parts) {
        if (!identifierPattern.match(part).hasMatch())
            return false;
    }
    return true;
}

namespace {

// The walk of a handler's body lists its function declarations as the file's
// own, as it does for any module code: they are not listed again as the
// handler's members.
void dropMembersListedAtTopLevel(ScriptExtractionState& state, int handlerAt)
{
    QVariantMap handler = state.symbols.at(handlerAt).toMap();
    const QVariantList members = handler.value(QStringLiteral("members")).toList();
    QVariantList kept;
    for (const QVariant& entry : members) {
        const QVariantMap member = entry.toMap();
        const QString key = symbolKey(member);
        bool listed = false;
        for (const int i :
             scriptSymbolPositions(state, member.value(QStringLiteral("name")).toString())) {
            // The handler's own position is skipped, or it could count as the listed copy of a
            // member. Keys are compared as well as names, so a member stays when the entry sharing
            // its name has another key.
            if (i != handlerAt && symbolKey(state.symbols.at(i).toMap()) == key) {
                listed = true;
                break;
            }
        }
        if (!listed)
            kept.append(member);
    }
    if (kept.size() == members.size())
        return;
    handler.insert(QStringLiteral("members"), kept);
    state.symbols[handlerAt] = handler;
}

} // namespace

bool eventHandlerOrTestBlock(ScriptExtractionState& state, TSNode call, int depth)
{
    static const QSet<QString> jqueryEvents{QStringLiteral("click"),   QStringLiteral("submit"),
                                            QStringLiteral("change"),  QStringLiteral("keyup"),
                                            QStringLiteral("keydown"), QStringLiteral("ready"),
                                            QStringLiteral("hover"),   QStringLiteral("input")};

    const QVariantMap test = testBlockSymbol(state, call, depth);
    if (!test.isEmpty()) {
        appendScriptSymbol(state, test);
        return true;
    }
    const TSNode function = fieldOf(call, "function");
    if (typeOf(function) != QLatin1String("member_expression"))
        return false;
    const QString property = trimmedTextOf(fieldOf(function, "property"), state.utf8);
    const std::vector<TSNode> arguments = namedChildrenOf(fieldOf(call, "arguments"));
    QString event;
    TSNode callback{};
    if (property == QLatin1String("addEventListener") || property == QLatin1String("on")) {
        event = arguments.empty() ? QString() : nodeValueText(arguments.front(), state.utf8);
        bool found = false;
        // The search starts after the event name and keeps the last inline function, so
        // `on('click', '.row', fn)` with a function literal as `fn` takes the argument at index 2.
        // A callback passed by name is not matched, and the call is then left to the caller.
        for (size_t i = 1; i < arguments.size(); ++i) {
            if (isScriptFunctionType(typeOf(arguments.at(i)))) {
                callback = arguments.at(i);
                found = true;
            }
        }
        if (!found)
            return false;
    } else if (jqueryEvents.contains(property) && arguments.size() == 1
               && isScriptFunctionType(typeOf(arguments.front()))) {
        callback = arguments.front();
        event = property;
    } else {
        return false;
    }
    if (event.isEmpty())
        return false;

    QString receiver = simplifiedTextOf(fieldOf(function, "object"), state.utf8);
    // Keeps 37 characters plus three dots, so a receiver of 50 characters becomes 40 long, while
    // one of exactly 40 stays whole.
    if (receiver.size() > 40)
        receiver = receiver.left(37) + QStringLiteral("...");
    const QVariantMap handler =
        withEndLine(SymbolParser::makeSymbol(
                        QStringLiteral("handler"), QStringLiteral("%1 · %2").arg(receiver, event),
                        lineOf(call), QStringLiteral("event handler"),
                        functionBodyMembers(state, callback), nodeSnippet(call, state.utf8, 10)),
                    call);
    state.functionOwnerKeys.insert(ts_node_start_byte(callback), symbolKey(handler));
    // Read before the append, so it is the handler's own position; whatever the body walk appends
    // comes after it and leaves the position valid.
    const int handlerAt = state.symbols.size();
    appendScriptSymbol(state, handler);
    walkScriptFunctionBody(state, callback, depth);
    dropMembersListedAtTopLevel(state, handlerAt);
    return true;
}

bool isWrapperCall(TSNode call, const QByteArray& utf8)
{
    static const QSet<QString> wrappers{
        QStringLiteral("define"), QStringLiteral("require"), QStringLiteral("requirejs"),
        QStringLiteral("$"),      QStringLiteral("jQuery"),  QStringLiteral("System.register")};
    const QString callee = trimmedTextOf(unwrapScriptExpression(fieldOf(call, "function")), utf8);
    if (wrappers.contains(callee) || callee.endsWith(QLatin1String(".ready")))
        return true;
    if (!callee.endsWith(QLatin1String("addEventListener")))
        return false;
    // Searches the raw text of the whole argument list. The quotes around load are part of the
    // match, so 'loadend' does not count as a load listener.
    const QString arguments = textOf(fieldOf(call, "arguments"), utf8);
    return arguments.contains(QLatin1String("DOMContentLoaded"))
           || arguments.contains(QLatin1String("'load'"))
           || arguments.contains(QLatin1String("\"load\""));
}

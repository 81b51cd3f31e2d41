/*
 * Turns the syntax tree of a script into nested symbol maps and keeps the symbol list they end up
 * in. The three readers take an object literal, a class body or a function body and return a
 * member list; the function reader also records in the shared state which symbol each inner
 * function belongs to. The other functions add to that list through an index from name to
 * positions, which lets them merge repeats and attach late members without scanning. Since the
 * index and the per-owner name sets refer to entries by position, entries must keep their places
 * once appended.
 */
#include "extractors/ScriptExtraction.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/SymbolParser.h"
#include "syntax/AstFrame.h"

#include <functional>

namespace {

// Object literals nested deeper than this give no further members, so a
// generated file cannot exhaust the stack.
const int kMaxObjectNesting = 64;

// Start line, end line and snippet all come from the one node, so pass the whole member (the pair,
// not just its value) or the recorded range shrinks.
QVariantMap memberSymbol(const ScriptExtractionState& state, TSNode node, const QString& kind,
                         const QString& name, const QString& detail = QString(),
                         const QVariantList& members = QVariantList())
{
    return withEndLine(SymbolParser::makeSymbol(kind, name, lineOf(node), detail, members,
                                                nodeSnippet(node, state.utf8, 10)),
                       node);
}

// The "name" field's raw text, else the first named child's. The JavaScript
// grammar calls a class field's name "property", so that field is tried too.
QString memberName(TSNode node, const QByteArray& utf8)
{
    QString name = textOf(fieldOf(node, "name"), utf8);
    if (name.isEmpty())
        name = textOf(fieldOf(node, "property"), utf8);
    // Last resort for nodes with neither field. With no named child the result stays empty, and
    // the callers still list the member under that empty name.
    if (name.isEmpty() && namedChildCount(node) > 0)
        name = textOf(firstNamedChild(node), utf8);
    return name;
}

} // namespace

// Two spellings of a function expression are accepted because grammar releases differ in what they
// call it. Generator functions do not match, so in an object literal they are listed as
// properties. The route code uses this test too, to recognise handlers, so widening it changes
// both.
bool isPlainFunctionValue(const QString& type)
{
    return type == QLatin1String("arrow_function") || type == QLatin1String("function")
           || type == QLatin1String("function_expression");
}

// Children that are neither a pair, a method nor a shorthand name, such as spreads and comments,
// give no member.
QVariantList objectLiteralMembers(const ScriptExtractionState& state, TSNode object)
{
    // A std::function rather than auto, because the lambda has to name itself to recurse. It
    // captures by reference and must not outlive this call.
    const std::function<QVariantList(TSNode, int)> read = [&](TSNode node, int nesting) {
        QVariantList members;
        for (const TSNode child : namedChildrenOf(node)) {
            const QString type = typeOf(child);
            if (type == QLatin1String("pair")) {
                const TSNode value = fieldOf(child, "value");
                const QString valueType = typeOf(value);
                const QString key = textOf(fieldOf(child, "key"), state.utf8);
                if (isPlainFunctionValue(valueType)) {
                    members.append(memberSymbol(state, child, QStringLiteral("function"), key));
                } else if (valueType == QLatin1String("object")) {
                    // The outermost literal is nesting 0. One at nesting 64 is still read, but an
                    // object inside it is listed with an empty member list instead of being
                    // descended into.
                    const QVariantList nested =
                        nesting < kMaxObjectNesting ? read(value, nesting + 1) : QVariantList();
                    members.append(memberSymbol(state, child, QStringLiteral("property"), key,
                                                QStringLiteral("nested object"), nested));
                } else {
                    members.append(memberSymbol(state, child, QStringLiteral("property"), key));
                }
            } else if (type == QLatin1String("method_definition")) {
                members.append(memberSymbol(state, child, QStringLiteral("method"),
                                            memberName(child, state.utf8)));
            } else if (type == QLatin1String("shorthand_property_identifier")) {
                members.append(memberSymbol(state, child, QStringLiteral("property"),
                                            textOf(child, state.utf8)));
            }
        }
        return members;
    };
    return read(object, 0);
}

// Members keep source order, except that an implementation takes the place of its earlier
// signature. Two overload signatures of `find` followed by its body give one member, at the first
// signature's position but with the body's lines and snippet.
QVariantList classBodyMembers(const ScriptExtractionState& state, TSNode body)
{
    QVariantList members;
    // A bodiless signature (a declared class's method, an overload) stands for
    // its method until the implementation of that name comes.
    QHash<QString, int> signatureAt;
    for (const TSNode child : namedChildrenOf(body)) {
        const QString type = typeOf(child);
        if (type == QLatin1String("method_signature")) {
            const QString name = memberName(child, state.utf8);
            if (signatureAt.contains(name))
                continue;
            // The size before the append is the index the new member will get, so this must come
            // first.
            signatureAt.insert(name, members.size());
            members.append(memberSymbol(state, child, QStringLiteral("method"), name));
        } else if (type == QLatin1String("method_definition")
                   || type == QLatin1String("abstract_method_signature")) {
            const QString name = memberName(child, state.utf8);
            const QVariantMap member = memberSymbol(state, child, QStringLiteral("method"), name);
            const auto signature = signatureAt.constFind(name);
            if (signature != signatureAt.constEnd()) {
                // Replacing in place keeps the indexes held for other signatures valid; removing
                // and appending would shift them. The iterator is read here, before the erase
                // invalidates it.
                members[signature.value()] = member;
                // Once its signature is used up, a further definition of the same name is appended
                // as a member of its own.
                signatureAt.erase(signature);
            } else {
                members.append(member);
            }
        } else if (type == QLatin1String("public_field_definition")
                   || type == QLatin1String("field_definition")) {
            members.append(memberSymbol(state, child, QStringLiteral("property"),
                                        memberName(child, state.utf8)));
        }
    }
    return members;
}

// Reads only the direct statements of the body: functions declared inside an if or a loop are not
// listed. Besides returning the members, it writes to state.functionOwnerKeys, keyed by the first
// byte of each function.
QVariantList functionBodyMembers(ScriptExtractionState& state, TSNode function)
{
    QVariantList members;
    const TSNode body = fieldOf(function, "body");
    // An arrow function with an expression body, such as `x => x + 1`, has no statements to read.
    if (typeOf(body) != QLatin1String("statement_block"))
        return members;
    for (const TSNode statement : namedChildrenOf(body)) {
        const QString type = typeOf(statement);
        if (type == QLatin1String("function_declaration")
            || type == QLatin1String("generator_function_declaration")) {
            const QVariantMap member = memberSymbol(state, statement, QStringLiteral("function"),
                                                    textOf(fieldOf(statement, "name"), state.utf8),
                                                    QStringLiteral("inner"));
            state.functionOwnerKeys.insert(ts_node_start_byte(statement), symbolKey(member));
            members.append(member);
        } else if (type == QLatin1String("expression_statement")
                   && namedChildCount(statement) > 0) {
            const TSNode assignment = firstNamedChild(statement);
            if (typeOf(assignment) != QLatin1String("assignment_expression"))
                continue;
            const QString left = trimmedTextOf(fieldOf(assignment, "left"), state.utf8);
            const TSNode right = fieldOf(assignment, "right");
            // Exactly one dot keeps direct members only: `this.save = () => {}` passes,
            // `this.store.save = ...` does not.
            if (!left.startsWith(QLatin1String("this.")) || left.count(QLatin1Char('.')) != 1
                || !isScriptFunctionType(typeOf(right)))
                continue;
            // mid(5) drops the "this." prefix, so `this.save` is listed as `save`.
            const QVariantMap member = withEndLine(
                SymbolParser::makeSymbol(QStringLiteral("method"), left.mid(5), lineOf(assignment),
                                         QStringLiteral("assigned in constructor"), QVariantList(),
                                         nodeSnippet(statement, state.utf8, 10)),
                assignment);
            // Keyed by the start of the function on the right, not of the statement, to match the
            // declarations above, where the function node is the statement itself.
            state.functionOwnerKeys.insert(ts_node_start_byte(right), symbolKey(member));
            members.append(member);
        }
    }
    return members;
}

// Adds without looking for an existing entry, so one name may hold several positions, in ascending
// order. The position is noted before the append, while the size still equals the new index.
void appendScriptSymbol(ScriptExtractionState& state, const QVariantMap& symbol)
{
    state.symbolPositions[symbol.value(QStringLiteral("name")).toString()].append(
        state.symbols.size());
    state.symbols.append(symbol);
}

// An unknown name gives an empty list and leaves the index untouched.
QVector<int> scriptSymbolPositions(const ScriptExtractionState& state, const QString& name)
{
    return state.symbolPositions.value(name);
}

// Merges by name and kind; an empty kind matches an entry of any kind. On a match only the detail
// is carried over: the newcomer's line, snippet and members are dropped and the first entry's
// stay.
void pushScriptSymbol(ScriptExtractionState& state, const QVariantMap& symbol)
{
    const QString name = symbol.value(QStringLiteral("name")).toString();
    const QString kind = symbol.value(QStringLiteral("kind")).toString();
    for (const int i : scriptSymbolPositions(state, name)) {
        QVariantMap entry = state.symbols.at(i).toMap();
        if (!kind.isEmpty() && entry.value(QStringLiteral("kind")).toString() != kind)
            continue;
        const QString newDetail = symbol.value(QStringLiteral("detail")).toString();
        if (newDetail.isEmpty())
            return;
        const QString oldDetail = entry.value(QStringLiteral("detail")).toString();
        // Details are joined once each: "a" then "b" gives "a, b", and a second "b" changes
        // nothing. The check is for a substring, so a detail contained in a longer one already
        // counts as present.
        if (oldDetail.isEmpty())
            entry.insert(QStringLiteral("detail"), newDetail);
        else if (!oldDetail.contains(newDetail))
            entry.insert(QStringLiteral("detail"), oldDetail + QStringLiteral(", ") + newDetail);
        else
            return;
        // The entry is a copy taken out of its QVariant, so the change is lost unless it is stored
        // back.
        state.symbols[i] = entry;
        return;
    }
    appendScriptSymbol(state, symbol);
}

// The kind, detail, line and snippet serve only to create a missing owner; an existing one keeps
// its own, whatever its kind.
void addMemberToOwner(ScriptExtractionState& state, const QString& ownerName,
                      const QVariantMap& member, const QString& ownerKind,
                      const QString& ownerDetail, int line, const QString& snippet)
{
    const QVector<int> owners = scriptSymbolPositions(state, ownerName);
    if (owners.isEmpty()) {
        appendScriptSymbol(state, SymbolParser::makeSymbol(ownerKind, ownerName, line, ownerDetail,
                                                           QVariantList{member}, snippet));
        return;
    }
    // When several symbols share the name, the earliest appended gets the member.
    const int i = owners.first();
    auto names = state.ownerMemberNames.find(i);
    // The set of names is built from the owner's list on the first addition to an existing owner
    // and kept up to date afterwards, so later duplicate checks need no scan of the members.
    if (names == state.ownerMemberNames.end()) {
        QSet<QString> listed;
        const QVariantList members =
            state.symbols.at(i).toMap().value(QStringLiteral("members")).toList();
        for (const QVariant& existing : members)
            listed.insert(existing.toMap().value(QStringLiteral("name")).toString());
        names = state.ownerMemberNames.insert(i, listed);
    }
    const QString memberName = member.value(QStringLiteral("name")).toString();
    // The first member of a name wins; later ones are ignored even if their kind differs.
    if (names->contains(memberName))
        return;
    names->insert(memberName);
    // The entry and its member list are taken out of the symbol list before the
    // append so that neither is copied: an owner may collect thousands of members.
    QVariantMap owner = state.symbols.at(i).toMap();
    // Until the owner is stored back below, this position holds no symbol, so nothing in between
    // may look it up or return early.
    state.symbols[i] = QVariant();
    QVariantList members = owner.take(QStringLiteral("members")).toList();
    members.append(member);
    owner.insert(QStringLiteral("members"), members);
    state.symbols[i] = owner;
}

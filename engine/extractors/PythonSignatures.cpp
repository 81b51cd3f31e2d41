/*
 * Works out the parameters and return types of a Python function from its syntax tree and puts
 * them into the symbol map that describes it. withPythonSignature is the entry that does both. A
 * return annotation settles the answer; without one, the return statements are collected, each
 * returned expression is given a type label, and a check of the last statement tells whether
 * control can run off the end. The labels come from syntax alone, so a name or an unfamiliar call
 * gets a descriptive phrase instead of a type. Recursion through expressions and blocks carries a
 * depth, and past the limit the answer is the vague one.
 */
#include "extractors/PythonSignatures.h"

#include "syntax/AstFrame.h"
#include "syntax/AstNodes.h"
#include "syntax/NodeTypeMemo.h"
#include "syntax/SignatureParts.h"

#include <QHash>
#include <QSet>

namespace {

// Expressions and blocks nested deeper than this are not looked into: their
// type is "expression" and such a block may run off its end. Long left-nested
// operator chains (a sum of thousands of terms) are folded without nesting.
constexpr int kMaxExpressionNesting = 200;
constexpr int kMaxBlockNesting = 200;

// The named children of a node.
QVector<TSNode> namedChildren(TSNode node)
{
    return astChildren(node, true);
}

// Maps a function called by its bare name to the type label of its result. callType looks here
// only when the callee has no dot, so `list(x)` gives list while `repo.list()` does not.
const QHash<QString, QString>& builtins()
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("str"), QStringLiteral("str")},
        {QStringLiteral("repr"), QStringLiteral("str")},
        {QStringLiteral("int"), QStringLiteral("int")},
        {QStringLiteral("len"), QStringLiteral("int")},
        {QStringLiteral("float"), QStringLiteral("float")},
        {QStringLiteral("bool"), QStringLiteral("bool")},
        {QStringLiteral("isinstance"), QStringLiteral("bool")},
        {QStringLiteral("hasattr"), QStringLiteral("bool")},
        {QStringLiteral("list"), QStringLiteral("list")},
        {QStringLiteral("sorted"), QStringLiteral("list")},
        {QStringLiteral("dict"), QStringLiteral("dict")},
        {QStringLiteral("set"), QStringLiteral("set")},
        {QStringLiteral("frozenset"), QStringLiteral("frozenset")},
        {QStringLiteral("tuple"), QStringLiteral("tuple")},
        {QStringLiteral("bytes"), QStringLiteral("bytes")},
        {QStringLiteral("iter"), QStringLiteral("Iterator")},
        {QStringLiteral("format"), QStringLiteral("str")},
        {QStringLiteral("join"), QStringLiteral("str")},
    };
    return table;
}

// Tells a class-like name from a function-like one. The name is decoded to code points first,
// because a letter outside the Basic Multilingual Plane takes two QChars and neither half has a
// letter's category.
bool startsUpperCase(const QString& name)
{
    if (name.isEmpty())
        return false;
    const uint first = name.toUcs4().value(0);
    if (first < 0x80)
        return first >= 'A' && first <= 'Z';
    return QChar::category(first) == QChar::Letter_Uppercase;
}

// Labels a call by the last part of its callee, trying the rules in order: `len(x)` gives int,
// `sep.join(x)` gives str, `models.User()` gives User and `db.load()` gives "result of db.load()".
// The order matters, since each rule is broader than the one before.
QString callType(TSNode call, const QByteArray& utf8)
{
    const QString callee = pythonCallName(call, utf8);
    const int dot = callee.lastIndexOf(QLatin1Char('.'));
    const QString last = dot < 0 ? callee : callee.mid(dot + 1);
    if (dot < 0 && builtins().contains(last))
        return builtins().value(last);
    static const QSet<QString> stringMethods = {
        QStringLiteral("join"),  QStringLiteral("format"), QStringLiteral("strip"),
        QStringLiteral("lower"), QStringLiteral("upper"),  QStringLiteral("replace"),
    };
    // These names count only after a dot, whatever the object before it is, as the receiver's type
    // is not known here.
    if (dot >= 0 && stringMethods.contains(last))
        return QStringLiteral("str");
    if (startsUpperCase(last))
        return last;
    // A callee longer than 40 characters, such as a long chain of calls, is cut to the part after
    // its last dot to keep the label readable.
    return QStringLiteral("result of %1()").arg(callee.size() > 40 ? last : callee);
}

// A string literal is bytes when its prefix (the letters before the first
// quote) holds a b, whatever the order: rb"..." and Br"..." are bytes too.
QString stringType(const QString& text)
{
    for (const QChar c : text) {
        // Stopping at the first quote keeps a b inside the text from counting: `"abc"` is str. For
        // adjacent literals the prefix of the first one decides.
        if (c == QLatin1Char('"') || c == QLatin1Char('\''))
            break;
        if (c == QLatin1Char('b') || c == QLatin1Char('B'))
            return QStringLiteral("bytes");
    }
    return QStringLiteral("str");
}

// Adds the types not yet present and keeps first-seen order, which is the order the labels are
// later shown in.
void mergeTypes(QStringList& into, const QStringList& more)
{
    for (const QString& type : more)
        if (!into.contains(type))
            into.append(type);
}

// Declared ahead because operator chains and expressions call each other.
QStringList expressionTypes(TSNode node, const QByteArray& utf8, int depth);

// The operator rule: both sides of one same simple type keep it.
QStringList combinedOperands(const QStringList& left, const QStringList& right)
{
    static const QSet<QString> kept = {QStringLiteral("str"), QStringLiteral("int"),
                                       QStringLiteral("float"), QStringLiteral("list")};
    // An operand can carry several types, as a conditional expression does, so a single type is
    // required as well as equality. int with int stays int; int with float, or dict with dict,
    // becomes "expression".
    if (left == right && left.size() == 1 && kept.contains(left.first()))
        return left;
    return {QStringLiteral("expression")};
}

// A left-nested chain "a + b + c + ..." is walked down its left spine and
// folded back up, so its length costs no stack.
QStringList binaryOperatorTypes(TSNode node, const QByteArray& utf8, int depth)
{
    QVector<TSNode> rights;
    // For `a + b + c` the outermost operator is met first, so rights becomes [c, b] and node ends
    // at a.
    while (isNodeType(node, "binary_operator")) {
        rights.append(fieldOf(node, "right"));
        node = fieldOf(node, "left");
    }
    QStringList types = expressionTypes(node, utf8, depth + 1);
    // Runs from the back of the list to restore source order: a is combined with b, then that
    // result with c. Every operand gets the same depth, however long the chain is.
    for (int i = rights.size() - 1; i >= 0; --i)
        types = combinedOperands(types, expressionTypes(rights.at(i), utf8, depth + 1));
    return types;
}

// Gives the possible type labels of an expression, more than one only where a conditional
// expression offers a choice. The node's grammar type picks the rule, and whatever no rule matches
// is "expression". A null node counts as None.
QStringList expressionTypes(TSNode node, const QByteArray& utf8, int depth)
{
    const QString type = typeOf(node);
    if (ts_node_is_null(node) || type.isEmpty())
        return {QStringLiteral("None")};
    if (depth > kMaxExpressionNesting)
        return {QStringLiteral("expression")};
    if (type == QLatin1String("parenthesized_expression")) {
        const QVector<TSNode> children = namedChildren(node);
        // A comment inside the parentheses is a named child too, so the inner expression is
        // followed only when it stands alone.
        if (children.size() == 1)
            return expressionTypes(children.first(), utf8, depth + 1);
        return {QStringLiteral("expression")};
    }
    if (type == QLatin1String("none"))
        return {QStringLiteral("None")};
    if (type == QLatin1String("true") || type == QLatin1String("false")
        || type == QLatin1String("comparison_operator") || type == QLatin1String("not_operator"))
        return {QStringLiteral("bool")};
    if (type == QLatin1String("integer"))
        return {QStringLiteral("int")};
    if (type == QLatin1String("float"))
        return {QStringLiteral("float")};
    if (type == QLatin1String("string") || type == QLatin1String("concatenated_string"))
        return {stringType(trimmedTextOf(node, utf8))};
    if (type == QLatin1String("list") || type == QLatin1String("list_comprehension"))
        return {QStringLiteral("list")};
    if (type == QLatin1String("dictionary") || type == QLatin1String("dictionary_comprehension"))
        return {QStringLiteral("dict")};
    if (type == QLatin1String("set") || type == QLatin1String("set_comprehension"))
        return {QStringLiteral("set")};
    if (type == QLatin1String("tuple") || type == QLatin1String("expression_list"))
        return {QStringLiteral("tuple")};
    if (type == QLatin1String("generator_expression"))
        return {QStringLiteral("Generator")};
    if (type == QLatin1String("lambda"))
        return {QStringLiteral("Callable")};
    if (type == QLatin1String("conditional_expression")) {
        QStringList types;
        const QVector<TSNode> children = namedChildren(node);
        // The named children are the value, the condition and the other value, so a step of 2
        // skips the condition: `1 if ok else "a"` gives int and str. A nested conditional in the
        // last place adds its own types.
        for (int i = 0; i < children.size(); i += 2)
            mergeTypes(types, expressionTypes(children.at(i), utf8, depth + 1));
        return types;
    }
    // The label of the awaited expression is passed on unchanged, so `await load()` gives "result
    // of load()".
    if (type == QLatin1String("await")) {
        const TSNode awaited = firstNamedChild(node);
        const QStringList types =
            ts_node_is_null(awaited) ? QStringList() : expressionTypes(awaited, utf8, depth + 1);
        return types.isEmpty() ? QStringList{QStringLiteral("awaited value")} : types;
    }
    if (type == QLatin1String("call"))
        return {callType(node, utf8)};
    if (type == QLatin1String("identifier") || type == QLatin1String("attribute")) {
        const QString text = trimmedTextOf(node, utf8);
        // These two names are kept bare because they say enough as a return label; `return self`
        // shows as self, while `return total` shows as "value of total".
        if (text == QLatin1String("self") || text == QLatin1String("NotImplemented"))
            return {text};
        return {QStringLiteral("value of %1").arg(text)};
    }
    if (type == QLatin1String("subscript")) {
        const QString value = trimmedTextOf(fieldOf(node, "value"), utf8);
        if (value.size() > 40)
            return {QStringLiteral("item")};
        return {QStringLiteral("item of %1").arg(value)};
    }
    // The depth is passed on as it is, since the fold adds one for its operands.
    if (type == QLatin1String("binary_operator"))
        return binaryOperatorTypes(node, utf8, depth);
    return {QStringLiteral("expression")};
}

// Decides from the block's last statement whether control cannot run past its end. False is the
// cautious answer: it makes pythonReturnsForFunction add an implicit None.
bool blockTerminates(TSNode block, int depth)
{
    if (depth > kMaxBlockNesting)
        return false;
    const QVector<TSNode> children = namedChildren(block);
    if (children.isEmpty())
        return false;
    const TSNode last = children.last();
    if (isNodeType(last, "return_statement") || isNodeType(last, "raise_statement"))
        return true;
    if (isNodeType(last, "if_statement")) {
        if (!blockTerminates(fieldOf(last, "consequence"), depth + 1))
            return false;
        // An `if` without an else can be passed over, so even when each of its branches returns,
        // the block may go on. With an else, every elif must terminate as well.
        bool hasElse = false;
        for (const TSNode clause : namedChildren(last)) {
            if (isNodeType(clause, "else_clause")) {
                if (!blockTerminates(fieldOf(clause, "body"), depth + 1))
                    return false;
                hasElse = true;
            } else if (isNodeType(clause, "elif_clause")) {
                if (!blockTerminates(fieldOf(clause, "consequence"), depth + 1))
                    return false;
            }
        }
        return hasElse;
    }
    if (isNodeType(last, "while_statement"))
        return isNodeType(fieldOf(last, "condition"), "true");
    if (isNodeType(last, "try_statement") || isNodeType(last, "with_statement")) {
        const TSNode body = fieldOf(last, "body");
        return !ts_node_is_null(body) && blockTerminates(body, depth + 1);
    }
    return false;
}

// The annotation's text is shown as written. Unlike inferred entries, this one has no "type" or
// "lines" key, so a reader of the map must not expect them.
QVariantList declaredReturns(const QString& annotation)
{
    QVariantMap entry;
    entry.insert(QStringLiteral("text"), annotation);
    entry.insert(QStringLiteral("source"), QStringLiteral("annotation"));
    return {entry};
}

// One entry stands for the whole function: once a yield is found, the values of its return
// statements are not listed.
QVariantList generatorReturns()
{
    QVariantMap entry;
    entry.insert(QStringLiteral("text"), QStringLiteral("Generator (yields)"));
    entry.insert(QStringLiteral("source"), QStringLiteral("inferred"));
    return {entry};
}

// What the search for a function's returns does with a node of a type.
enum class ReturnSearch { Enter, Skip, Return, Yield };

// Depends on the type name alone, which lets collectPythonReturns remember the answer per node
// type instead of comparing strings at every node.
ReturnSearch returnSearchFor(const char* type)
{
    // Nested scopes return for themselves.
    for (const char* scope :
         {"function_definition", "class_definition", "lambda", "decorated_definition"}) {
        if (qstrcmp(type, scope) == 0)
            return ReturnSearch::Skip;
    }
    if (qstrcmp(type, "return_statement") == 0)
        return ReturnSearch::Return;
    if (qstrcmp(type, "yield") == 0)
        return ReturnSearch::Yield;
    return ReturnSearch::Enter;
}

} // namespace

// Gives the callee as written, dots included: `os.path.join(a)` gives "os.path.join".
QString pythonCallName(TSNode call, const QByteArray& utf8)
{
    return trimmedTextOf(fieldOf(call, "function"), utf8);
}

QStringList pythonExpressionTypes(TSNode node, const QByteArray& utf8)
{
    return expressionTypes(node, utf8, 0);
}

bool pythonBlockTerminates(TSNode block)
{
    return blockTerminates(block, 0);
}

// Appends to `returns` in source order and only ever sets `yields` to true, so the caller must
// start it at false and can gather several subtrees into the same pair.
void collectPythonReturns(TSNode node, QVector<TSNode>& returns, bool& yields)
{
    // Named nodes in pre-order, as listing named children would reach them.
    walkTreePreorder(node, [&](TSNode current, int depth) {
        // The keyword token of a yield expression has the type "yield" as well but is unnamed;
        // unnamed nodes are dropped here. The starting node is exempt from the test.
        if (depth > 0 && !ts_node_is_named(current))
            return false;
        switch (memoizedNodeTypeValue<ReturnSearch, returnSearchFor>(current)) {
        case ReturnSearch::Skip: return false;
        // The walk goes on into the returned expression, so the yield in `return (yield x)` is
        // still found.
        case ReturnSearch::Return: returns.append(current); break;
        case ReturnSearch::Yield: yields = true; break;
        case ReturnSearch::Enter: break;
        }
        return true;
    });
}

// Lists the parameters in source order, each with its name and annotation, and a "default" key
// only where a default is written.
QVariantList pythonParametersForFunction(TSNode function, const QByteArray& utf8, bool isMethod)
{
    QVariantList parameters;
    const QVector<TSNode> children = namedChildren(fieldOf(function, "parameters"));
    for (int index = 0; index < children.size(); ++index) {
        const TSNode p = children.at(index);
        TSNode name{};
        TSNode type{};
        TSNode value{};
        if (isNodeType(p, "identifier") || isNodeType(p, "list_splat_pattern")
            || isNodeType(p, "dictionary_splat_pattern")) {
            // The whole node serves as the name, so the stars stay: `*args` and `**kwargs` are
            // listed that way.
            name = p;
        } else if (isNodeType(p, "typed_parameter")) {
            // The grammar gives this node no name field, so the name is its first named child,
            // which for `*args: int` is the starred pattern.
            name = firstNamedChild(p);
            type = fieldOf(p, "type");
        } else if (isNodeType(p, "default_parameter") || isNodeType(p, "typed_default_parameter")) {
            name = fieldOf(p, "name");
            type = fieldOf(p, "type");
            value = fieldOf(p, "value");
        } else {
            // Anything else, such as the bare `*` separator, is not a parameter.
            continue;
        }
        const QString nameText = simplifiedTextOf(name, utf8);
        if (nameText.isEmpty())
            continue;
        // The receiver is dropped only in first place and only for methods; a module-level `def
        // f(self)` keeps it.
        if (isMethod && index == 0
            && (nameText == QLatin1String("self") || nameText == QLatin1String("cls")))
            continue;
        QVariantMap parameter = makeSignatureParameter(nameText, simplifiedTextOf(type, utf8));
        const QString defaultText = simplifiedTextOf(value, utf8);
        if (!defaultText.isEmpty())
            parameter.insert(QStringLiteral("default"), defaultText);
        parameters.append(parameter);
    }
    return parameters;
}

// Tries the sources from strongest to weakest: annotation, then yield, then the types of the
// return statements. Inferred types become one entry each, with the lines they come from. A body
// that has no return but ends in `raise` gives an empty list.
QVariantList pythonReturnsForFunction(TSNode function, const QByteArray& utf8)
{
    const QString annotation = simplifiedTextOf(fieldOf(function, "return_type"), utf8);
    if (!annotation.isEmpty())
        return declaredReturns(annotation);

    const TSNode body = fieldOf(function, "body");
    QVector<TSNode> returns;
    bool yields = false;
    // The search starts from the body's statements, not from the function node, which it would
    // skip at once as a nested scope.
    for (const TSNode child : namedChildren(body))
        collectPythonReturns(child, returns, yields);
    if (yields)
        return generatorReturns();

    // Stands in for a line number when control runs off the end; it is filtered out again before
    // lines are shown.
    constexpr int kOffEnd = -1;
    QStringList order;
    QHash<QString, QList<int>> linesOf;
    // The hash has no stable order, so `order` records when each type was first seen.
    const auto note = [&](const QString& type, int line) {
        if (!linesOf.contains(type))
            order.append(type);
        linesOf[type].append(line);
    };
    for (const TSNode statement : qAsConst(returns)) {
        // A bare `return` has no named child and gives None.
        const TSNode value = firstNamedChild(statement);
        const QStringList types = ts_node_is_null(value) ? QStringList{QStringLiteral("None")}
                                                         : pythonExpressionTypes(value, utf8);
        // One statement can note several types on the same line, yet it counts as a single path
        // below.
        for (const QString& type : types)
            note(type, lineOf(statement));
    }
    const bool terminates = pythonBlockTerminates(body);
    if (returns.isEmpty() && !terminates) {
        // Most functions of a large file return nothing: they all get the
        // same entry, so one list is made and every symbol shares it.
        static const QVariantList noReturn = [] {
            QVariantMap entry;
            entry.insert(QStringLiteral("text"), QStringLiteral("None (no return statement)"));
            entry.insert(QStringLiteral("type"), QStringLiteral("None"));
            entry.insert(QStringLiteral("source"), QStringLiteral("inferred"));
            entry.insert(QStringLiteral("lines"), QVariantList());
            return QVariantList{entry};
        }();
        return noReturn;
    }
    if (!terminates)
        note(QStringLiteral("None"), kOffEnd);
    const int paths = returns.size() + (terminates ? 0 : 1);

    QVariantList entries;
    for (const QString& type : qAsConst(order)) {
        const QList<int> lines = linesOf.value(type);
        QStringList lineTexts;
        QVariantList positiveLines;
        for (const int line : lines) {
            if (line >= 0)
                lineTexts.append(QString::number(line));
            if (line > 0)
                positiveLines.append(line);
        }
        QStringList parts;
        // With a single path the line number would tell the reader nothing, so the text leaves it
        // out; the "lines" list still holds it.
        if (!lineTexts.isEmpty() && paths > 1)
            parts.append(
                lineTexts.size() == 1
                    ? QStringLiteral("line %1").arg(lineTexts.first())
                    : QStringLiteral("lines %1").arg(lineTexts.join(QStringLiteral(", "))));
        if (lines.contains(kOffEnd))
            parts.append(returns.isEmpty() ? QStringLiteral("no return statement")
                                           : QStringLiteral("falls off the end"));
        QVariantMap entry;
        entry.insert(QStringLiteral("text"),
                     parts.isEmpty()
                         ? type
                         : QStringLiteral("%1 (%2)").arg(type, parts.join(QStringLiteral("; "))));
        entry.insert(QStringLiteral("type"), type);
        entry.insert(QStringLiteral("source"), QStringLiteral("inferred"));
        entry.insert(QStringLiteral("lines"), positiveLines);
        entries.append(entry);
    }
    // Two or more types get a heading entry in front, marked by the "summary" key so that it can
    // be told from the entries for single types.
    if (entries.size() >= 2) {
        QVariantMap summary;
        summary.insert(QStringLiteral("text"), QStringLiteral("%1 (%2 return paths)")
                                                   .arg(order.join(QStringLiteral(" | ")))
                                                   .arg(paths));
        summary.insert(QStringLiteral("source"), QStringLiteral("inferred"));
        summary.insert(QStringLiteral("summary"), true);
        entries.prepend(summary);
    }
    return entries;
}

// Works on its own copy of the symbol and returns it, replacing "parameters" and "returns" if they
// were set. `isMethod` affects only the dropping of self or cls.
QVariantMap withPythonSignature(QVariantMap symbol, TSNode function, const QByteArray& utf8,
                                bool isMethod)
{
    symbol.insert(QStringLiteral("parameters"),
                  pythonParametersForFunction(function, utf8, isMethod));
    symbol.insert(QStringLiteral("returns"), pythonReturnsForFunction(function, utf8));
    symbol.insert(QStringLiteral("signatureSource"), QStringLiteral("ast"));
    return symbol;
}

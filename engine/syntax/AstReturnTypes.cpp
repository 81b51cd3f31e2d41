/*
 * Describes what a callable returns as a one-entry list holding a text and, for most results,
 * where that text came from. A type written in the code comes first, read from the field that the
 * dialect's grammar keeps it in. Without one, C#, Java, Swift and Rust callables give "none",
 * while the remaining dialects have their expression body or return statements classified by
 * grammar type and joined into one text. Finished lists go through a per-thread memo, so equal
 * results share one list.
 */
#include "syntax/AstReturnTypes.h"

#include "syntax/AstCallables.h"
#include "syntax/AstFrame.h"
#include "syntax/AstNodes.h"
#include "syntax/NodeTypeMemo.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

#include <utility>

namespace {

// Limits the source text quoted in a result, in QString characters. A value is cut to its first
// 40; a longer callee is reduced to what follows its last dot.
constexpr int kMaxExpressionText = 40;

bool isClassType(const char* type)
{
    return qstrcmp(type, "class_declaration") == 0 || qstrcmp(type, "class") == 0;
}

// Distinct returns remembered per thread; past that the memo starts again.
constexpr int kRememberedReturns = 1024;

// The one-entry returns list, shared by the callables that return the same:
// a file of many small functions repeats a few texts, and each list not
// built is memory not allocated and not touched.
QVariantList returnsList(const QString& text, const QString& source = QString())
{
    // Being per thread, the memo needs no lock. It is keyed by source before text because the same
    // text can need two lists: "none" for a constructor carries no source, "none" for a void
    // method carries "declared".
    thread_local QHash<QString, QHash<QString, QVariantList>> remembered;
    thread_local int count = 0;
    // The clearing has to come before the reference into the outer hash is taken below, which it
    // would otherwise leave dangling. Lists already handed out stay valid, as Qt containers share
    // their data by reference count.
    if (count >= kRememberedReturns) {
        remembered.clear();
        count = 0;
    }
    QHash<QString, QVariantList>& bySource = remembered[source];
    const auto known = bySource.constFind(text);
    if (known != bySource.constEnd())
        return *known;
    QVariantMap entry;
    entry.insert(QStringLiteral("text"), text);
    if (!source.isEmpty())
        entry.insert(QStringLiteral("source"), source);
    const QVariantList list{entry};
    bySource.insert(text, list);
    // Counts lists over all sources together, and only when one is added, so a hit never brings
    // the next clearing closer.
    ++count;
    return list;
}

// The return statements of a body in source order, not entering nested
// callables or classes, whose returns are their own.
QVector<TSNode> collectReturnStatements(TSNode body)
{
    QVector<TSNode> found;
    if (ts_node_is_null(body))
        return found;
    // One cursor over the named nodes in pre-order.
    walkTreePreorder(body, [&found](TSNode node, int depth) {
        // The body itself is exempt from both tests, so it is entered whatever its type is. Below
        // it, returning false passes over a node together with all it holds.
        if (depth > 0) {
            if (!ts_node_is_named(node))
                return false;
            if (!keepsAstReturnStatements(node))
                return false;
        }
        if (qstrcmp(ts_node_type(node), "return_statement") == 0)
            found.append(node);
        return true;
    });
    return found;
}

// Goes by the grammar type of the expression alone and resolves no names, so a call or variable is
// described by its text rather than by its type. The tests run from literals to the catch-all at
// the end.
QString classifyReturnExpression(TSNode node, const QByteArray& bytes, const QString& dialect)
{
    static const QSet<QString> comparisons = {
        QStringLiteral("==="), QStringLiteral("!=="), QStringLiteral("=="),
        QStringLiteral("!="),  QStringLiteral("<"),   QStringLiteral(">"),
        QStringLiteral("<="),  QStringLiteral(">="),  QStringLiteral("instanceof"),
        QStringLiteral("in"),  QStringLiteral("<>")};
    const bool php = dialect == QLatin1String("php");
    const QString boolean = php ? QStringLiteral("bool") : QStringLiteral("boolean");

    // Parentheses and await only wrap the value that decides the class.
    QString type = typeOf(node);
    // Peels as many layers as there are: (await (x)) ends at x and gives "value of x". The child
    // count keeps an empty wrapper from being replaced by a null node.
    while ((type == QLatin1String("parenthesized_expression")
            || type == QLatin1String("await_expression"))
           && ts_node_named_child_count(node) > 0) {
        node = firstNamedChild(node);
        type = typeOf(node);
    }

    if (type.isEmpty())
        return php ? QStringLiteral("null") : QStringLiteral("undefined");
    if (type == QLatin1String("string") || type == QLatin1String("template_string")
        || type == QLatin1String("encapsed_string"))
        return QStringLiteral("string");
    if (type == QLatin1String("number"))
        return QStringLiteral("number");
    if (type == QLatin1String("integer"))
        return QStringLiteral("int");
    if (type == QLatin1String("float"))
        return QStringLiteral("float");
    if (type == QLatin1String("true") || type == QLatin1String("false")
        || type == QLatin1String("boolean"))
        return boolean;
    // For these the grammar's type name is already the wording wanted.
    if (type == QLatin1String("null") || type == QLatin1String("undefined")
        || type == QLatin1String("object") || type == QLatin1String("array"))
        return type;
    if (type == QLatin1String("array_creation_expression"))
        return QStringLiteral("array");
    if (type == QLatin1String("arrow_function") || type == QLatin1String("function_expression")
        || type == QLatin1String("anonymous_function")
        || type == QLatin1String("anonymous_function_creation_expression"))
        return QStringLiteral("function");
    if (type == QLatin1String("new_expression"))
        return astSimplifiedText(astField(node, "constructor"), bytes);
    // The class name is looked for among the named children by type. When it is not written out,
    // as in new $cls, no child matches and the answer is "object".
    if (type == QLatin1String("object_creation_expression")) {
        for (const TSNode& child : astChildren(node, true)) {
            const QString childType = typeOf(child);
            if (childType == QLatin1String("name") || childType == QLatin1String("qualified_name"))
                return textOf(child, bytes);
        }
        return QStringLiteral("object");
    }
    // Only negation is sure to give a boolean: !ok is classified here, while -x falls through to
    // "expression".
    if ((type == QLatin1String("unary_expression") || type == QLatin1String("unary_op_expression"))
        && textOf(node, bytes).trimmed().startsWith(QLatin1Char('!')))
        return boolean;
    // a === b is a boolean, but a + b and a && b are not in the set and end as "expression", since
    // their result depends on the operands.
    if (type == QLatin1String("binary_expression")
        && comparisons.contains(astFieldText(node, "operator", bytes).trimmed()))
        return boolean;
    if (type == QLatin1String("call_expression")
        || type == QLatin1String("function_call_expression")
        || type == QLatin1String("member_call_expression")) {
        // Plain calls keep the callee in "function", PHP member calls keep the method in "name",
        // so $repo->find(1) gives "result of find()".
        QString callee = astSimplifiedText(astField(node, "function"), bytes);
        if (callee.isEmpty())
            callee = astSimplifiedText(astField(node, "name"), bytes);
        // Without a dot lastIndexOf gives -1, mid starts at 0 and the long callee stays whole.
        if (callee.size() > kMaxExpressionText)
            callee = callee.mid(callee.lastIndexOf(QLatin1Char('.')) + 1);
        return QStringLiteral("result of %1()").arg(callee);
    }
    if (type == QLatin1String("identifier") || type == QLatin1String("variable_name")
        || type == QLatin1String("member_expression")
        || type == QLatin1String("member_access_expression")) {
        const QString text = astSimplifiedText(node, bytes);
        // PHP writes $this as an ordinary variable, so it is told apart by its text; a node of
        // type "this" is handled below.
        if (text == QLatin1String("this") || text == QLatin1String("$this"))
            return QStringLiteral("this");
        return QStringLiteral("value of %1").arg(text.left(kMaxExpressionText));
    }
    if (type == QLatin1String("this"))
        return QStringLiteral("this");
    return QStringLiteral("expression");
}

// Only an "async" keyword of the callable itself makes it asynchronous; a name
// that merely begins with those letters does not.
bool isAsyncCallable(TSNode node, const QByteArray& bytes)
{
    // Read from the bytes where they are plain ASCII: this runs for every
    // callable, and copying its whole text only to look at its start is waste.
    if (ts_node_is_null(node))
        return false;
    const uint32_t start = ts_node_start_byte(node);
    const uint32_t end = ts_node_end_byte(node);
    // Rejects empty nodes and ranges that reach past the buffer before any byte is read by index.
    if (start >= end || end > uint32_t(bytes.size()))
        return false; // no text
    const auto isAsciiSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    uint32_t at = start;
    while (at < end && isAsciiSpace(bytes.at(int(at))))
        ++at;
    // A first byte of 0x80 or more may begin a Unicode space that trimmed() removes and the byte
    // loop does not, so that case takes the slower route through a QString.
    if (at < end && uchar(bytes.at(int(at))) < 0x80) {
        const char* keyword = "async";
        for (int i = 0; i < 5; ++i) {
            if (at + uint32_t(i) >= end || bytes.at(int(at) + i) != keyword[i])
                return false;
        }
    } else if (!textOf(node, bytes).trimmed().startsWith(QLatin1String("async"))) {
        return false;
    }
    // The prefix test also lets a method called asyncLoad through; its first child is a name, not
    // the keyword. Unnamed children must be listed, because keywords are unnamed nodes.
    const QVector<TSNode> children = astChildren(node, false);
    return !children.isEmpty() && typeOf(children.first()) == QLatin1String("async");
}

// `collected`: the body's return statements when a walk already found them.
QVariantList inferredReturn(TSNode node, const QByteArray& bytes, const QString& dialect,
                            const AstReturnStatements* collected)
{
    const bool php = dialect == QLatin1String("php");
    QStringList classes;
    int paths = 0;
    const TSNode body = collected ? collected->body : astField(node, "body");
    const QString bodyType = typeOf(body);
    // An arrow function such as x => x.id has the expression itself as its body, which is its one
    // return path. A null body takes the other branch, yields no statements and ends as "none".
    if (!ts_node_is_null(body) && bodyType != QLatin1String("statement_block")
        && bodyType != QLatin1String("compound_statement")) {
        classes.append(classifyReturnExpression(body, bytes, dialect));
        paths = 1;
    } else {
        // Declared out here because `statements` only points into it and is read after the branch
        // that fills it.
        QVector<TSNode> walked;
        AstReturnStatements statements;
        if (collected) {
            statements = *collected;
        } else {
            walked = collectReturnStatements(body);
            statements = {walked.constData(), walked.size()};
        }
        for (int i = 0; i < statements.count; ++i) {
            const TSNode statement = statements.first[i];
            // A bare return counts as a path of its own, with the dialect's empty value as its
            // class.
            const QString cls =
                ts_node_named_child_count(statement) > 0
                    ? classifyReturnExpression(firstNamedChild(statement), bytes, dialect)
                    : (php ? QStringLiteral("null") : QStringLiteral("undefined"));
            // Classes are listed once, in order of first appearance, while paths counts every
            // statement: returning 1, "a" and 2 gives "number | string (3 return paths)".
            if (!classes.contains(cls))
                classes.append(cls);
            ++paths;
        }
    }

    QString text = classes.isEmpty() ? QStringLiteral("none") : classes.join(QStringLiteral(" | "));
    if (!classes.isEmpty() && paths > 1)
        text += QStringLiteral(" (%1 return paths)").arg(paths);
    // Builds the text anew from the classes, so an async callable shows no path count: the same
    // three returns give "Promise<number | string>", and no return at all gives "Promise<void>".
    if (!php && isAsyncCallable(node, bytes))
        text = QStringLiteral("Promise<%1>")
                   .arg(classes.isEmpty() ? QStringLiteral("void")
                                          : classes.join(QStringLiteral(" | ")));
    return returnsList(text, QStringLiteral("inferred"));
}

} // namespace

QString stripTypeAnnotation(const QString& text)
{
    // Simplifying first brings the colon to the front, so ": Foo" becomes "Foo"; text without a
    // colon is only simplified.
    QString out = text.simplified();
    if (out.startsWith(QLatin1Char(':')))
        out = out.mid(1).trimmed();
    return out;
}

bool keepsAstReturnStatements(const char* type)
{
    return !isAstCallableNode(type) && !isClassType(type);
}

// The answer depends on nothing but the type name, which is what allows it to be memoized by node
// type. The cast picks the overload taking a name out of the two.
bool keepsAstReturnStatements(TSNode node)
{
    // A null node is neither a callable nor a class.
    return ts_node_is_null(node)
           || memoizedNodeTypeTest<static_cast<bool (*)(const char*)>(keepsAstReturnStatements)>(
               node);
}

namespace {

QVariantList returnsOf(TSNode node, const QByteArray& bytes, const QString& dialect,
                       const AstReturnStatements* collected)
{
    const QString type = typeOf(node);
    // Tested before any dialect rule, so that constructors and destructors never reach the
    // inference.
    if (type == QLatin1String("constructor_declaration")
        || type == QLatin1String("destructor_declaration"))
        return returnsList(QStringLiteral("none"));

    // Both dialects return from this block, so a missing return type means "none" and the body is
    // never read.
    if (dialect == QLatin1String("swift") || dialect == QLatin1String("rust")) {
        if (type == QLatin1String("init_declaration"))
            return returnsList(QStringLiteral("none"));
        QString text = astSimplifiedText(astField(node, "return_type"), bytes);
        if (text.isEmpty() || text == QLatin1String("()") || text == QLatin1String("Void"))
            text = QStringLiteral("none");
        if (dialect == QLatin1String("swift")) {
            QStringList effects;
            // The effects follow the type in source order: an async throws function returning Int
            // gives "Int (async throws)".
            for (const TSNode& child : astChildren(node, false)) {
                const QString childType = typeOf(child);
                if (childType == QLatin1String("async") || childType == QLatin1String("throws"))
                    effects.append(astSimplifiedText(child, bytes));
            }
            if (!effects.isEmpty())
                text += QStringLiteral(" (%1)").arg(effects.join(QLatin1Char(' ')));
        }
        return returnsList(text, QStringLiteral("declared"));
    }

    QString declared;
    if (dialect == QLatin1String("csharp")) {
        // The C# return type may sit in either field, so "type" is asked only when "returns" is
        // empty.
        declared = astSimplifiedText(astField(node, "returns"), bytes);
        if (declared.isEmpty())
            declared = astSimplifiedText(astField(node, "type"), bytes);
    } else if (dialect == QLatin1String("java")) {
        // Java allows array brackets after the parameter list: int f()[] gives "int" and "[]",
        // joined to "int[]".
        declared = astSimplifiedText(astField(node, "type"), bytes)
                   + astFieldText(node, "dimensions", bytes);
    } else {
        declared = stripTypeAnnotation(astFieldText(node, "return_type", bytes));
    }
    if (!declared.isEmpty()) {
        // A written void reads "none" but keeps the source "declared", unlike the bare "none" of a
        // constructor.
        return returnsList(declared == QLatin1String("void") ? QStringLiteral("none") : declared,
                           QStringLiteral("declared"));
    }
    // These languages require a written return type, so its absence is not a reason to infer one
    // from the body.
    if (dialect == QLatin1String("csharp") || dialect == QLatin1String("java"))
        return returnsList(QStringLiteral("none"));
    return inferredReturn(node, bytes, dialect, collected);
}

} // namespace

QVariantList astReturns(TSNode node, const QByteArray& bytes, const QString& dialect)
{
    // A null pointer makes the inference find the body and walk it itself, should it be needed.
    return returnsOf(node, bytes, dialect, nullptr);
}

// The array behind `statements` must stay alive for the length of this call; nothing keeps a
// pointer to it afterwards.
QVariantList astReturns(TSNode node, const QByteArray& bytes, const QString& dialect,
                        AstReturnStatements statements)
{
    return returnsOf(node, bytes, dialect, &statements);
}

/*
 * Finds the ids, class names and custom elements a script touches in the DOM, by matching the
 * shape of calls and assignments in its syntax tree. walkJs parses the text and hands named nodes
 * to a visitor; ReferenceCollector turns fitting nodes into references, and
 * addCustomElementDefinition pairs tags with class names. Two extractors do one half each, while
 * readScriptDomFacts does both in a single walk. extractScriptDomFacts puts a size-bounded memo,
 * keyed by the whole script text and guarded by cacheMutex(), in front of that walk.
 */
#include "weblinks/HtmlPage.h"
#include "weblinks/PageCacheMutex.h"
#include "weblinks/ScriptWalk.h"

#include "analysis/LanguageGrammars.h"
#include "syntax/AstFrame.h"
#include "syntax/AstNodes.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QVector>

#include <deque>

namespace WebLinks {

namespace {

// Class names come as separate arguments here, so call() loops over the arguments.
const QSet<QString>& classListMethods()
{
    static const QSet<QString> words = {QStringLiteral("add"), QStringLiteral("remove"),
                                        QStringLiteral("toggle"), QStringLiteral("contains"),
                                        QStringLiteral("replace")};
    return words;
}

// These take one string of space-separated classes as first argument, unlike the classList
// methods.
const QSet<QString>& jqueryClassMethods()
{
    static const QSet<QString> words = {QStringLiteral("addClass"), QStringLiteral("removeClass"),
                                        QStringLiteral("toggleClass"), QStringLiteral("hasClass")};
    return words;
}

// Some of these names, such as find, are common on other objects too, so call() looks at the
// argument as well before reading it as a selector.
const QSet<QString>& selectorMethods()
{
    static const QSet<QString> words = {
        QStringLiteral("querySelector"), QStringLiteral("querySelectorAll"),
        QStringLiteral("closest"),       QStringLiteral("matches"),
        QStringLiteral("find"),          QStringLiteral("children")};
    return words;
}

const QRegularExpression& whitespacePattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\s+"));
    return pattern;
}

// Gathers references in the order they are met, without repeats. setBytes() must come before
// call() and assignment(), since both read node texts through the pointer it stores.
class ReferenceCollector {
public:
    // The bytes of the script being walked, for node texts.
    void setBytes(const QByteArray& utf8) { m_utf8 = &utf8; }

    // One entry is kept per kind, value and line. Two lookups of the same id on one line give a
    // single reference with the via and snippet of the first; on different lines both stay.
    void record(const QString& kind, const QString& value, const QString& via, TSNode node)
    {
        if (value.isEmpty())
            return;
        const int line = lineOf(node);
        const QString key =
            kind + QLatin1Char('|') + value + QLatin1Char('|') + QString::number(line);
        if (m_keys.contains(key))
            return;
        m_keys.insert(key);
        m_references.append({kind, value, via, line, firstLine(textOf(node, *m_utf8))});
    }

    // "#nav .item" records id nav and class item, both with the same via and line.
    void recordSelector(const QString& selector, const QString& via, TSNode node)
    {
        for (const QString& id : idsInSelector(selector))
            record(QStringLiteral("id"), id, via, node);
        for (const QString& name : classesInSelector(selector))
            record(QStringLiteral("class"), name, via, node);
    }

    void recordClassWords(const QString& words, const QString& via, TSNode node)
    {
        for (const QString& part : words.split(whitespacePattern(), Qt::SkipEmptyParts))
            record(QStringLiteral("class"), part, via, node);
    }

    void call(TSNode node)
    {
        const TSNode callee = fieldOf(node, "function");
        const TSNode arguments = fieldOf(node, "arguments");
        const QVector<TSNode> args = astChildren(arguments, true);
        // Stays empty when there is no argument or it is not a plain literal. The record functions
        // drop empty values, so several branches below need no check of their own.
        const QString first =
            args.isEmpty() ? QString() : stringLiteralValue(args.first(), *m_utf8);
        QString method;
        QString object;
        // For el.closest(...) the method is "closest" and the object "el". For a bare $(...) the
        // whole callee text is the method.
        if (isNodeType(callee, "member_expression")) {
            method = trimmedTextOf(fieldOf(callee, "property"), *m_utf8);
            object = trimmedTextOf(fieldOf(callee, "object"), *m_utf8);
        } else {
            method = trimmedTextOf(callee, *m_utf8);
        }

        if (method == QLatin1String("getElementById")) {
            record(QStringLiteral("id"), first.trimmed(), method, node);
        } else if (method == QLatin1String("getElementsByClassName")) {
            recordClassWords(first, method, node);
        } else if (selectorMethods().contains(method) && !first.isEmpty()
                   && (method.startsWith(QLatin1String("query")) || first.contains(QLatin1Char('#'))
                       || first.contains(QLatin1Char('.')))) {
            // Names starting with "query" are enough by themselves; the others need a # or a dot
            // in the string, so children("li") records nothing.
            recordSelector(first, method, node);
        } else if ((method == QLatin1String("$") || method == QLatin1String("jQuery"))
                   && !first.isEmpty() && !first.trimmed().startsWith(QLatin1Char('<'))) {
            // A string that begins with "<" makes jQuery build elements instead of searching for
            // them, so it is kept out of this branch.
            recordSelector(first, method, node);
        } else if (classListMethods().contains(method)
                   && object.endsWith(QLatin1String("classList"))) {
            // replace("a", "b") records both names. In toggle("open", flag) the second argument is
            // no literal, reads as empty and is skipped.
            for (const TSNode arg : args) {
                const QString name = stringLiteralValue(arg, *m_utf8).trimmed();
                if (!name.isEmpty() && !name.contains(QLatin1Char(' ')))
                    record(QStringLiteral("class"), name, QStringLiteral("classList.") + method,
                           node);
            }
        } else if (jqueryClassMethods().contains(method)) {
            recordClassWords(first, method, node);
        } else if (method == QLatin1String("setAttribute") && first == QLatin1String("class")
                   && args.size() >= 2) {
            recordClassWords(stringLiteralValue(args.at(1), *m_utf8), method, node);
        } else if (method == QLatin1String("createElement") && first.contains(QLatin1Char('-'))) {
            // The hyphen tells a custom element from a built-in one: "my-card" is recorded, "div"
            // is not.
            record(QStringLiteral("custom-element"), first.trimmed(), method, node);
        }
    }

    void assignment(TSNode node)
    {
        // Compares the text of the left side, so the object before .className may be any
        // expression. A right side that is not a plain literal, such as a concatenation, records
        // nothing.
        if (!trimmedTextOf(fieldOf(node, "left"), *m_utf8).endsWith(QLatin1String(".className")))
            return;
        recordClassWords(stringLiteralValue(fieldOf(node, "right"), *m_utf8),
                         QStringLiteral("className"), node);
    }

    QList<DomReference> references() const { return m_references; }

private:
    // Borrowed from walkJs, whose buffer ends with the walk. references() can still be called
    // afterwards because it does not read these bytes.
    const QByteArray* m_utf8 = nullptr;
    QSet<QString> m_keys;
    QList<DomReference> m_references;
};

} // namespace

// If the text cannot be parsed the visitor is not called, and the extractors built on this return
// empty results. Nodes and bytes passed to the visitor must not be kept after the walk.
void walkJs(const QString& text, const std::function<void(TSNode, const QByteArray&)>& visitor)
{
    const QByteArray utf8 = text.toUtf8();
    AstDocument document(languageForName(QStringLiteral("script")), utf8);
    if (!document.ok())
        return;
    // A walk without recursion: scripts may nest expressions far deeper than
    // the call stack allows. Unnamed nodes and what lies below them are not
    // visited.
    walkNamedTreePreorder(document.root(), [&](TSNode node, int) {
        visitor(node, utf8);
        // Going on into the children lets a call nested in another call's arguments be visited
        // too.
        return true;
    });
}

// Gives the text between the quotes with escapes left as written: the five characters of 'abc'
// become mid(1, 3), abc. Other nodes, and templates with a ${ part whose value is known only at
// run time, give an empty string.
QString stringLiteralValue(TSNode node, const QByteArray& utf8)
{
    const bool plain = isNodeType(node, "string");
    if (!plain && !isNodeType(node, "template_string"))
        return QString();
    const QString text = textOf(node, utf8);
    if (!plain && text.contains(QLatin1String("${")))
        return QString();
    return text.size() >= 2 ? text.mid(1, text.size() - 2) : text;
}

namespace {

void addCustomElementDefinition(TSNode call, const QByteArray& utf8,
                                QHash<QString, QString>& definitions)
{
    // Comparing the end of the callee also accepts window.customElements.define.
    if (!trimmedTextOf(fieldOf(call, "function"), utf8)
             .endsWith(QLatin1String("customElements.define")))
        return;
    const QVector<TSNode> args = astChildren(fieldOf(call, "arguments"), true);
    if (args.size() < 2)
        return;
    const QString tag = stringLiteralValue(args.at(0), utf8).trimmed();
    const TSNode definition = args.at(1);
    // A class written in place gives its own name; another expression, usually an identifier,
    // gives its source text.
    const QString className = isNodeType(definition, "class")
                                  ? trimmedTextOf(fieldOf(definition, "name"), utf8)
                                  : trimmedTextOf(definition, utf8);
    // The length limit keeps a long expression from being stored as a class name. A later
    // definition of the same tag replaces the earlier one.
    if (!tag.isEmpty() && !className.isEmpty() && className.size() < 80)
        definitions.insert(tag, className);
}

} // namespace

QList<DomReference> extractDomReferences(const QString& scriptText)
{
    ReferenceCollector collector;
    walkJs(scriptText, [&](TSNode node, const QByteArray& utf8) {
        collector.setBytes(utf8);
        const char* type = ts_node_type(node);
        if (qstrcmp(type, "call_expression") == 0)
            collector.call(node);
        else if (qstrcmp(type, "assignment_expression") == 0)
            collector.assignment(node);
    });
    return collector.references();
}

QHash<QString, QString> extractCustomElementDefinitions(const QString& scriptText)
{
    QHash<QString, QString> definitions;
    walkJs(scriptText, [&](TSNode node, const QByteArray& utf8) {
        if (isNodeType(node, "call_expression"))
            addCustomElementDefinition(node, utf8, definitions);
    });
    return definitions;
}

namespace {

ScriptDomFacts readScriptDomFacts(const QString& scriptText)
{
    ScriptDomFacts facts;
    ReferenceCollector collector;
    walkJs(scriptText, [&](TSNode node, const QByteArray& utf8) {
        collector.setBytes(utf8);
        const char* type = ts_node_type(node);
        if (qstrcmp(type, "call_expression") == 0) {
            collector.call(node);
            addCustomElementDefinition(node, utf8, facts.customElements);
        } else if (qstrcmp(type, "assignment_expression") == 0) {
            collector.assignment(node);
        }
    });
    facts.references = collector.references();
    return facts;
}

// Script texts and their facts kept at most, counting the texts: copies of
// one script (a site and its bundled documentation set) are read once.
constexpr qint64 kFactsMemoBytes = qint64(8) << 20;

// An estimate, at two bytes per character plus fixed overheads: a script of 1000 characters
// without facts costs 64 + 2000 = 2064. It must give the same result for the same entry, because
// eviction subtracts what insertion added.
qint64 factsBytes(const QString& text, const ScriptDomFacts& facts)
{
    qint64 bytes = 64 + qint64(text.size()) * 2;
    for (const DomReference& reference : facts.references)
        bytes += qint64(sizeof(DomReference)) + 4 * 32
                 + 2
                       * qint64(reference.kind.size() + reference.value.size()
                                + reference.via.size() + reference.snippet.size());
    for (auto it = facts.customElements.cbegin(); it != facts.customElements.cend(); ++it)
        bytes += 96 + 2 * qint64(it.key().size() + it.value().size());
    return bytes;
}

// Guarded by cacheMutex().
struct ScriptFactsMemo {
    // byText and order hold the same texts, and bytes is the sum of their factsBytes(). Change the
    // three together.
    QHash<QString, ScriptDomFacts> byText;
    std::deque<QString> order;
    qint64 bytes = 0;
};

ScriptFactsMemo& scriptFactsMemo()
{
    static ScriptFactsMemo memo;
    return memo;
}

} // namespace

ScriptDomFacts extractScriptDomFacts(const QString& scriptText)
{
    {
        // The lock covers only the lookup; parsing happens after its release, so other users of
        // the mutex do not wait for it.
        QMutexLocker lock(&cacheMutex());
        const auto known = scriptFactsMemo().byText.constFind(scriptText);
        if (known != scriptFactsMemo().byText.constEnd())
            return known.value();
    }
    const ScriptDomFacts facts = readScriptDomFacts(scriptText);
    const qint64 cost = factsBytes(scriptText, facts);
    // A script over the whole budget would empty the memo and still not fit.
    if (cost > kFactsMemoBytes)
        return facts;
    QMutexLocker lock(&cacheMutex());
    ScriptFactsMemo& memo = scriptFactsMemo();
    // Another thread may have stored this text during the parse. A second insert would put it in
    // order twice and count its bytes twice.
    if (memo.byText.contains(scriptText))
        return facts;
    // The entry inserted first leaves first; a hit does not renew its place.
    while (memo.bytes + cost > kFactsMemoBytes && !memo.order.empty()) {
        // A reference into the deque, so pop_front() has to come last.
        const QString& oldest = memo.order.front();
        memo.bytes -= factsBytes(oldest, memo.byText.value(oldest));
        memo.byText.remove(oldest);
        memo.order.pop_front();
    }
    memo.byText.insert(scriptText, facts);
    memo.order.push_back(scriptText);
    memo.bytes += cost;
    return facts;
}

} // namespace WebLinks

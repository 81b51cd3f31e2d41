/*
 * Maps CSS class names to summary entries for a single text, a stylesheet file or a whole page.
 * Text goes through a syntax tree, with a regex standing in for minified sheets and, in
 * extractCssClasses, for trees that give no name. cssClassesForPage merges the cached index of
 * each linked file and then the index of each inline style block. An entry already present is
 * never replaced, so the order of walking and merging decides which definition wins. The cache in
 * cachedCssClassIndex is the only changing state that calls share, and a mutex guards it.
 */
#include "parsers/CssClassIndex.h"

#include "analysis/LanguageDetection.h"
#include "analysis/LanguageGrammars.h"
#include "analysis/SourceText.h"
#include "analysis/SymbolParser.h"
#include "analysis/TextHelpers.h"
#include "syntax/AstFrame.h"
#include "syntax/AstNodes.h"
#include "weblinks/HtmlPage.h"

#include <QCollator>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QVector>

#include <algorithm>
#include <functional>

namespace {

// The size test is strict, so a sheet of exactly this many bytes is still indexed.
constexpr qint64 kMaxIndexedSheetBytes = 524288;

const QRegularExpression& classNamePattern()
{
    // A name cannot begin with a digit: ".btn-primary:hover" captures "btn-primary", while "1.5em"
    // gives nothing.
    static const QRegularExpression pattern(QStringLiteral("\\.([A-Za-z_-][\\w-]*)"));
    return pattern;
}

// Every "class_selector" node in pre-order (node before its named children).
void forEachClassSelector(TSNode root, const std::function<void(TSNode)>& visit)
{
    // The explicit stack keeps deep nesting off the call stack.
    QVector<TSNode> stack{root};
    while (!stack.isEmpty()) {
        const TSNode node = stack.takeLast();
        if (isNodeType(node, "class_selector"))
            visit(node);
        const QVector<TSNode> children = astChildren(node, true);
        // Pushing the last child first makes the first child come off the stack next, which keeps
        // the visits in text order.
        for (int i = children.size() - 1; i >= 0; --i)
            stack.append(children.at(i));
    }
}

struct IndexCacheEntry {
    qint64 size = -1;
    QDateTime modified;
    CssClassIndex index;
};

} // namespace

void sortIgnoringCase(QStringList& names)
{
    // Names that differ only in case compare equal here, and std::sort does not promise to keep
    // their relative order.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
}

QVariantMap makeCssClassSummaryEntry(const QString& name, bool matched, const QString& path,
                                     int line, const QString& snippet)
{
    return {{QStringLiteral("name"), name},
            {QStringLiteral("kind"), QStringLiteral("class")},
            {QStringLiteral("matched"), matched},
            {QStringLiteral("path"), path},
            {QStringLiteral("line"), line},
            {QStringLiteral("snippet"),
             snippet.isEmpty() ? QStringLiteral(".%1 { ... }").arg(name) : snippet}};
}

QString normalizeCssSelectorText(const QString& text)
{
    // A hand scan: the lazy comment pattern rescans from every "/*" of an unclosed comment.
    QString out;
    out.reserve(text.size());
    int from = 0;
    while (from < text.size()) {
        const int open = text.indexOf(QLatin1String("/*"), from);
        if (open < 0)
            break;
        const int close = text.indexOf(QLatin1String("*/"), open + 2);
        // An unclosed comment ends the loop with `from` unmoved, so the final append keeps it and
        // everything after it.
        if (close < 0)
            break;
        out += text.midRef(from, open - from);
        from = close + 2;
    }
    out += text.midRef(from);
    return out;
}

QString cssClassSelectorName(TSNode node, const QByteArray& utf8)
{
    if (ts_node_is_null(node))
        return QString();
    QString name;
    for (const TSNode child : astChildren(node, true)) {
        if (isNodeType(child, "class_name"))
            name = textOf(child, utf8).trimmed();
    }
    if (!name.isEmpty())
        return name;
    // Without a dot lastIndexOf gives -1, and mid(0) returns the whole trimmed text.
    const QString text = textOf(node, utf8).trimmed();
    return text.mid(text.lastIndexOf(QLatin1Char('.')) + 1);
}

QStringList SymbolParser::extractCssClasses(const QString& text)
{
    QStringList names;
    QSet<QString> seen;
    const QByteArray utf8 = text.toUtf8();
    AstDocument document(languageForName(QStringLiteral("css")), utf8);
    if (document.ok()) {
        forEachClassSelector(document.root(), [&](TSNode node) {
            const QString name = cssClassSelectorName(node, utf8);
            // The comparison is case-sensitive, so "Btn" and "btn" are both kept.
            if (!name.isEmpty() && !seen.contains(name)) {
                seen.insert(name);
                names.append(name);
            }
        });
    }
    // The regex runs when parsing failed and also when the tree held no class name, so a sheet
    // without classes is read both ways.
    if (names.isEmpty()) {
        auto it = classNamePattern().globalMatch(normalizeCssSelectorText(text));
        while (it.hasNext()) {
            const QString name = it.next().captured(1);
            if (!seen.contains(name)) {
                seen.insert(name);
                names.append(name);
            }
        }
    }
    sortIgnoringCase(names);
    return names;
}

CssClassIndex buildCssClassIndex(const QString& path, const QString& text)
{
    CssClassIndex index;
    if (looksLikeMinifiedSource(path, QStringLiteral("css"), text)) {
        auto it = classNamePattern().globalMatch(normalizeCssSelectorText(text));
        while (it.hasNext()) {
            const QString name = it.next().captured(1);
            if (!index.contains(name))
                index.insert(name, makeCssClassSummaryEntry(name, true, path, 0, QString()));
        }
        return index;
    }
    const QByteArray utf8 = text.toUtf8();
    AstDocument document(languageForName(QStringLiteral("css")), utf8);
    // A failed parse gives an empty index; there is no regex fallback on this path.
    if (!document.ok())
        return index;
    // The rule of a selector: the enclosing rule set or block, found by carrying
    // the nearest one down the walk instead of climbing from every selector.
    QVector<QPair<TSNode, TSNode>> stack{{document.root(), TSNode{}}};
    while (!stack.isEmpty()) {
        const auto [node, enclosing] = stack.takeLast();
        const bool ruleNode = isNodeType(node, "rule_set") || isNodeType(node, "block");
        // A nested rule or block replaces the outer one for its own subtree only, because each
        // stack item carries its own rule.
        const TSNode rule = ruleNode ? node : enclosing;
        if (isNodeType(node, "class_selector")) {
            const QString name = cssClassSelectorName(node, utf8);
            if (!name.isEmpty() && !index.contains(name)) {
                // The enclosing rule is null until the walk passes a rule set or block; a selector
                // outside both then supplies its own line and snippet.
                const TSNode owner = ts_node_is_null(rule) ? node : rule;
                index.insert(name, makeCssClassSummaryEntry(name, true, path, lineOf(owner),
                                                            nodeSnippet(owner, utf8, 10)));
            }
        }
        const QVector<TSNode> children = astChildren(node, true);
        for (int i = children.size() - 1; i >= 0; --i)
            stack.append({children.at(i), rule});
    }
    return index;
}

CssClassIndex cachedCssClassIndex(const QString& path)
{
    static QHash<QString, IndexCacheEntry> cache;
    static QMutex mutex;
    const QFileInfo info(path);
    if (!info.exists() || (info.isFile() && info.size() > kMaxIndexedSheetBytes))
        return {};
    // The absolute path is the key, so a relative and an absolute spelling of one file share an
    // entry.
    const QString key = info.absoluteFilePath();
    // The stamp is taken before the text is read. If the file changes in between, the entry holds
    // the older stamp and the next call rebuilds it; a stamp taken afterwards could hide the
    // change.
    const qint64 size = info.size();
    const QDateTime modified = info.lastModified();
    {
        QMutexLocker lock(&mutex);
        const auto it = cache.constFind(key);
        if (it != cache.constEnd() && it->size == size && it->modified == modified)
            return it->index;
    }
    // Reading and parsing run without the lock, so a slow sheet does not hold up other threads.
    // Two threads may build the same index, and the later insert replaces the earlier.
    QString text;
    // A failed read is not cached, so the next call tries again.
    if (!readSourceText(key, text))
        return {};
    const CssClassIndex index = buildCssClassIndex(key, text);
    {
        QMutexLocker lock(&mutex);
        cache.insert(key, {size, modified, index});
    }
    return index;
}

CssClassIndex cssClassesForPage(const WebLinks::HtmlPage& page)
{
    CssClassIndex index;
    auto merge = [&index](const CssClassIndex& more) {
        for (auto it = more.cbegin(); it != more.cend(); ++it) {
            if (!index.contains(it.key()))
                index.insert(it.key(), it.value());
        }
    };
    for (const WebLinks::HtmlAsset& asset : page.assets) {
        if (asset.kind == QLatin1String("stylesheet") && asset.local && asset.exists)
            merge(cachedCssClassIndex(asset.resolvedPath));
    }
    for (const WebLinks::HtmlInlineBlock& block : page.inlineBlocks) {
        if (block.kind != QLatin1String("style"))
            continue;
        // Lines are moved to the page's afterwards: padding every block to its
        // line would make a page of many small blocks quadratic.
        CssClassIndex blockIndex = buildCssClassIndex(page.path, block.text);
        for (QVariantMap& entry : blockIndex) {
            const int line = entry.value(QStringLiteral("line")).toInt();
            if (line > 0)
                entry.insert(QStringLiteral("line"), line + block.line - 1);
        }
        merge(blockIndex);
    }
    return index;
}

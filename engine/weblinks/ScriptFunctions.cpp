/*
 * Maps the functions a script defines at its top level to their line numbers and remembers the
 * result per absolute path. A call first looks for an entry with the file's current size and
 * modification time; failing that, it reads and parses the text with the mutex released, then
 * takes the mutex again to store the result.
 */
#include "weblinks/HtmlPage.h"
#include "weblinks/PageCacheMutex.h"

#include "analysis/LanguageGrammars.h"
#include "analysis/SourceText.h"
#include "syntax/AstFrame.h"
#include "syntax/AstNodes.h"

#include <QDateTime>
#include <QFileInfo>

namespace WebLinks {

namespace {

constexpr qint64 kMaxScriptBytes = 524288;
constexpr int kMinifiedFirstLine = 2000;

struct ScriptCacheEntry {
    qint64 size = 0;
    QDateTime modified;
    QHash<QString, int> functions;
};

// Shared by all threads, so hold cacheMutex() for as long as the reference or an iterator into the
// map is in use: an insert may rehash it.
QHash<QString, ScriptCacheEntry>& scriptCache()
{
    static QHash<QString, ScriptCacheEntry> cache;
    return cache;
}

bool isFunctionValue(TSNode node)
{
    return isNodeType(node, "function_expression") || isNodeType(node, "arrow_function")
           || isNodeType(node, "function");
}

// Function declarations, variables holding functions and window.name = function
// assignments among the root's children; the last definition of a name wins.
QHash<QString, int> topLevelFunctions(const QString& text)
{
    QHash<QString, int> functions;
    const QByteArray utf8 = text.toUtf8();
    AstDocument document(languageForName(QStringLiteral("script")), utf8);
    if (!document.ok())
        return functions;
    // Only the root's direct children are looked at, so a function nested in a block or another
    // function is left out.
    for (const TSNode node : astChildren(document.root(), true)) {
        const char* type = ts_node_type(node);
        if (qstrcmp(type, "function_declaration") == 0) {
            functions.insert(textOf(fieldOf(node, "name"), utf8), lineOf(node));
        } else if (qstrcmp(type, "lexical_declaration") == 0
                   || qstrcmp(type, "variable_declaration") == 0) {
            for (const TSNode declarator : astChildren(node, true)) {
                // Each declarator is judged alone: "const a = 1, b = () => {}" adds only b.
                if (isFunctionValue(fieldOf(declarator, "value")))
                    functions.insert(textOf(fieldOf(declarator, "name"), utf8), lineOf(declarator));
            }
        } else if (qstrcmp(type, "expression_statement") == 0) {
            const TSNode assignment = firstNamedChild(node);
            if (!isNodeType(assignment, "assignment_expression"))
                continue;
            const QString target = trimmedTextOf(fieldOf(assignment, "left"), utf8);
            // Exactly one dot is allowed: "window.init" is stored as "init", while
            // "window.app.init" is skipped because it sets no global name.
            if (target.startsWith(QLatin1String("window.")) && target.count(QLatin1Char('.')) == 1
                && isFunctionValue(fieldOf(assignment, "right")))
                functions.insert(target.mid(7), lineOf(assignment));
        }
    }
    functions.remove(QString());
    return functions;
}

void store(const QString& absolutePath, qint64 size, const QDateTime& modified,
           const QHash<QString, int>& functions)
{
    QMutexLocker lock(&cacheMutex());
    scriptCache().insert(absolutePath, {size, modified, functions});
}

} // namespace

QHash<QString, int> globalFunctionsOfScript(const QString& path)
{
    const QFileInfo info(path);
    const QString absolutePath = info.absoluteFilePath();
    if (!info.exists() || !info.isFile() || info.size() > kMaxScriptBytes)
        return {};
    // Taken before the text is read, so a write during the read that changes either value makes
    // the next look-up miss.
    const qint64 size = info.size();
    const QDateTime modified = info.lastModified();
    {
        QMutexLocker lock(&cacheMutex());
        const auto it = scriptCache().constFind(absolutePath);
        if (it != scriptCache().constEnd() && it->size == size && it->modified == modified)
            return it->functions;
    }
    QString text;
    // A failed read stores nothing, so the next call tries again.
    if (!readSourceText(absolutePath, text))
        return {};
    const int feed = text.indexOf(QLatin1Char('\n'));
    // Without a line feed the whole text counts as the first line, so a one-line script of 3000
    // characters is taken as minified.
    const int firstLineLength = feed < 0 ? text.size() : feed;
    if (info.fileName().contains(QLatin1String(".min.")) || firstLineLength > kMinifiedFirstLine) {
        // The empty result is kept too, which spares later calls reading an unchanged minified
        // file.
        store(absolutePath, size, modified, {});
        return {};
    }
    const QHash<QString, int> functions = topLevelFunctions(text);
    store(absolutePath, size, modified, functions);
    return functions;
}

} // namespace WebLinks

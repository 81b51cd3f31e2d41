/*
 * Reports how a file's syntax tree is damaged and what the source repair would do about it,
 * without extracting any symbols. The file is read, C++ macros are blanked, and the resulting
 * bytes are parsed to list the error nodes; the same bytes then go to the repair, of which only
 * the blanked lines and the clean flag are reported. Both steps run under one parse budget. A file
 * that cannot be read or parsed in time gets an "error" text in place of the lists.
 */
#include "analysis/AstFirstDriver.h"
#include "analysis/LanguageGrammars.h"
#include "analysis/SourceText.h"
#include "analysis/SymbolParser.h"
#include "syntax/AstFrame.h"
#include "syntax/CppMacroPrepass.h"
#include "syntax/ParseScoring.h"
#include "syntax/SourceRepair.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

namespace {

// Together these bound the report: at most 40 entries with 12 children each, so 480 child labels.
constexpr int kMaxErrorEntries = 40;
constexpr int kMaxListedChildren = 12;

QString nodeType(TSNode node)
{
    return ts_node_is_null(node) ? QString() : QString::fromUtf8(ts_node_type(node));
}

QVariantMap errorEntry(TSNode node, int depth, const QList<QByteArray>& lines)
{
    // Tree-sitter counts rows from 0, the report counts lines from 1; the raw row is kept to index
    // `lines`.
    const int startRow = int(ts_node_start_point(node).row);
    QVariantMap entry;
    entry.insert(QStringLiteral("kind"),
                 ts_node_is_missing(node) ? QStringLiteral("MISSING") : QStringLiteral("ERROR"));
    entry.insert(QStringLiteral("type"), nodeType(node));
    entry.insert(QStringLiteral("depth"), depth);
    entry.insert(QStringLiteral("startLine"), startRow + 1);
    entry.insert(QStringLiteral("endLine"), int(ts_node_end_point(node).row) + 1);
    // Only the first row of the node is quoted, however many it spans. `lines` must come from the
    // bytes that were parsed, or the rows would not match.
    entry.insert(QStringLiteral("text"), startRow < lines.size()
                                             ? QString::fromUtf8(lines.at(startRow)).trimmed()
                                             : QString());
    entry.insert(QStringLiteral("parent"), nodeType(ts_node_parent(node)));
    QVariantList children;
    const uint32_t count = qMin<uint32_t>(ts_node_child_count(node), kMaxListedChildren);
    for (uint32_t i = 0; i < count; ++i) {
        const TSNode child = ts_node_child(node, i);
        // Type and starting line, such as "identifier@12".
        children.append(
            QStringLiteral("%1@%2").arg(nodeType(child)).arg(ts_node_start_point(child).row + 1));
    }
    entry.insert(QStringLiteral("children"), children);
    return entry;
}

// The ERROR and MISSING nodes of the parse, in pre-order, at most 40; only
// subtrees that hold an error are entered.
QVariantList errorEntries(const TSLanguage* grammar, const QByteArray& source)
{
    QVariantList errors;
    const AstDocument document(grammar, source);
    // An empty list can thus also mean that no tree was built; debugAst checks the budget to tell
    // a parse that ran out from a file without errors.
    if (!document.ok())
        return errors;
    const QList<QByteArray> lines = source.split('\n');
    walkTreePreorder(document.root(), [&](TSNode node, int depth) {
        // Once the list is full, every further node is refused, so the walk enters no more
        // subtrees.
        if (!ts_node_has_error(node) || errors.size() >= kMaxErrorEntries)
            return false;
        if (ts_node_is_error(node) || ts_node_is_missing(node))
            errors.append(errorEntry(node, depth, lines));
        // The children of an ERROR node are visited too, so a nested error gets its own entry at a
        // greater depth.
        return true;
    });
    return errors;
}

} // namespace

QVariantMap SymbolParser::debugAst(const QString& path) const
{
    QVariantMap report;
    const QString language = detectLanguage(path);
    report.insert(QStringLiteral("language"), language);

    const QFileInfo info(path);
    QFile file(path);
    const TSLanguage* grammar = languageForName(language);
    if (!grammar || !openSourceFile(file, info)) {
        report.insert(QStringLiteral("error"),
                      QStringLiteral("unreadable file or no Tree-sitter grammar"));
        return report;
    }
    QByteArray source = file.readAll();
    // From here on the blanked copy stands for the file, so the quoted text in the entries shows
    // spaces where macros were.
    if (language == QLatin1String("cpp"))
        source = blankCppMacros(source);

    // Opened before the first parse and kept to the end, so that the repair draws on the same
    // budget.
    const ParseBudgetScope budgetScope;
    const QVariantList errors = errorEntries(grammar, source);
    // Checked before "errors" is written: a parse cut short would otherwise look like a file with
    // no errors.
    if (parseBudgetExhausted()) {
        report.insert(QStringLiteral("error"), outOfBudgetNotice());
        return report;
    }
    report.insert(QStringLiteral("errors"), errors);

    const AstRepairResult repair =
        repairSourceForAst(source, grammar, language == QLatin1String("python"));
    QVariantList blankedLines;
    for (int line : repair.lines)
        blankedLines.append(line);
    report.insert(QStringLiteral("repairBlankedLines"), blankedLines);
    report.insert(QStringLiteral("repairClean"), repair.clean);
    return report;
}

/*
 * Condenses a file analysis into a small map and prints such a map as plain text. outline cuts the
 * symbol tree to a fixed depth and turns imports, routes and HTTP calls into finished lines;
 * outlineText lays out what it finds, and an absent optional key gives no line. Relations in both
 * symbols and routes pass through relationNames, so targets look alike throughout. The two halves
 * are joined by key names alone, so a key renamed in one must be renamed in the other.
 */
#include "queries/AgentQueries.h"
#include "queries/QueryInternals.h"

#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <QVector>

namespace AgentQueries {

namespace {

// The outline keeps four levels of symbols: the members of depth 3 are left out.
constexpr int kDeepestOutlineLevel = 3;
// A detail of exactly 80 characters is kept; a longer one is left out whole, not cut.
constexpr int kLongestDetail = 80;

// Labels of relation entries: the bare name inside the file, "name @ path:line"
// in another; each label once.
QStringList relationNames(const QVariantList& relations, const QString& filePath,
                          const QString& root)
{
    // Both sides of the comparison below are made absolute, so a relative spelling of the analysed
    // file still counts as the same file. Symbolic links are not resolved.
    const QString ownFile = QFileInfo(filePath).absoluteFilePath();
    QStringList labels;
    QSet<QString> seen;
    for (const QVariant& value : relations) {
        const QVariantMap relation = value.toMap();
        const QString name = relation.value(QStringLiteral("name")).toString();
        const QString path = relation.value(QStringLiteral("path")).toString();
        // A relation without a path counts as local and stays bare, as in "save"; one in another
        // file becomes "save @ src/db.cpp:42".
        const QString label = path.isEmpty() || QFileInfo(path).absoluteFilePath() == ownFile
                                  ? name
                                  : QStringLiteral("%1 @ %2:%3")
                                        .arg(name, detail::relative(root, path),
                                             relation.value(QStringLiteral("line")).toString());
        // The label decides what is a duplicate: two local relations named "save" give one entry,
        // while "save" on two lines of another file gives two.
        if (!seen.contains(label)) {
            seen.insert(label);
            labels << label;
        }
    }
    return labels;
}

// Copies a symbol list level by level, starting at depth 0, and keeps the order of the input.
// Optional keys are added just when they say something, which keeps the outline short.
QVariantList outlineSymbols(const QVariantList& symbols, const QString& filePath,
                            const QString& root, int depth)
{
    QVariantList outlined;
    for (const QVariant& value : symbols) {
        const QVariantMap symbol = value.toMap();
        QVariantMap entry{
            {QStringLiteral("kind"), symbol.value(QStringLiteral("kind"))},
            {QStringLiteral("name"), symbol.value(QStringLiteral("name"))},
            {QStringLiteral("line"), symbol.value(QStringLiteral("line"))},
        };
        // A missing endLine reads as 0 and fails the test, and so does a symbol on a single line:
        // 12 to 12 is left out, 12 to 20 is kept.
        if (symbol.value(QStringLiteral("endLine")).toInt()
            > symbol.value(QStringLiteral("line")).toInt())
            entry.insert(QStringLiteral("endLine"), symbol.value(QStringLiteral("endLine")));
        const QString signature = detail::signatureOf(symbol);
        if (!signature.isEmpty())
            entry.insert(QStringLiteral("signature"), signature);
        const QString symbolDetail = symbol.value(QStringLiteral("detail")).toString();
        if (!symbolDetail.isEmpty() && symbolDetail.size() <= kLongestDetail)
            entry.insert(QStringLiteral("detail"), symbolDetail);
        // The outline uses the same keys as the analysis, but the relation maps under them are
        // replaced by label strings.
        for (const char* key : {"calls", "calledBy"}) {
            const QStringList names =
                relationNames(symbol.value(QLatin1String(key)).toList(), filePath, root);
            if (!names.isEmpty())
                entry.insert(QLatin1String(key), names);
        }
        // Copied even when no "calledBy" label is kept; appendText shows the total only beside a
        // "calledBy" list.
        if (symbol.contains(QStringLiteral("calledByTotal")))
            entry.insert(QStringLiteral("calledByTotal"),
                         symbol.value(QStringLiteral("calledByTotal")));
        // High confidence is treated as the normal case and not written, so an outline without the
        // key means either high or not stated.
        const QString confidence = symbol.value(QStringLiteral("confidence")).toString();
        if (!confidence.isEmpty() && confidence != QLatin1String("high"))
            entry.insert(QStringLiteral("confidence"), confidence);
        // Depths 0, 1 and 2 descend and depth 3 does not, so the recursion is at most four calls
        // deep however deeply the analysis is nested.
        if (depth < kDeepestOutlineLevel) {
            const QVariantList members = outlineSymbols(
                symbol.value(QStringLiteral("members")).toList(), filePath, root, depth + 1);
            if (!members.isEmpty())
                entry.insert(QStringLiteral("members"), members);
        }
        outlined.append(entry);
    }
    return outlined;
}

// A resolved import reads "./db -> src/db.ts"; one without a path shows the target alone.
QString importLine(const QVariantMap& dependency, const QString& root)
{
    const QString path = dependency.value(QStringLiteral("path")).toString();
    const QString target = dependency.value(QStringLiteral("target")).toString();
    return path.isEmpty() ? target : target + QStringLiteral(" -> ") + detail::relative(root, path);
}

QString routeLine(const QVariantMap& route, const QString& filePath, const QString& root)
{
    // The route's own label is preferred; method and path are joined only when it is empty. With a
    // caller the line reads "GET /users  L12  <- loadUsers @ web/api.js:14".
    QString label = route.value(QStringLiteral("label")).toString();
    if (label.isEmpty())
        label = route.value(QStringLiteral("method")).toString() + QLatin1Char(' ')
                + route.value(QStringLiteral("path")).toString();
    label += QStringLiteral("  L") + route.value(QStringLiteral("line")).toString();
    const QStringList callers =
        relationNames(route.value(QStringLiteral("calledFrom")).toList(), filePath, root);
    if (!callers.isEmpty())
        label += QStringLiteral("  <- ") + callers.join(QStringLiteral(", "));
    return label;
}

// Mirrors routeLine from the calling side: the arrow points to the routes the call reaches, and is
// left out when none are known.
QString httpCallLine(const QVariantMap& call, const QString& filePath, const QString& root)
{
    QString label = call.value(QStringLiteral("method")).toString() + QLatin1Char(' ')
                    + call.value(QStringLiteral("url")).toString() + QStringLiteral("  L")
                    + call.value(QStringLiteral("line")).toString();
    const QStringList targets =
        relationNames(call.value(QStringLiteral("routes")).toList(), filePath, root);
    if (!targets.isEmpty())
        label += QStringLiteral("  -> ") + targets.join(QStringLiteral(", "));
    return label;
}

// The lines of a symbol list and its members. Outline maps may come from
// anywhere, so the members are followed with a stack, not by recursion.
void appendText(QStringList& lines, const QVariantList& symbols, int depth)
{
    // Filled from the back, because entries are taken from the end: for A and B the stack holds B,
    // A, and A is printed first.
    QVector<QPair<QVariantMap, int>> stack;
    for (auto it = symbols.crbegin(); it != symbols.crend(); ++it)
        stack.append({it->toMap(), depth});
    while (!stack.isEmpty()) {
        // Taken off as a copy, so the reference to its map stays valid when the members are pushed
        // and the stack reallocates.
        const QPair<QVariantMap, int> top = stack.takeLast();
        const QVariantMap& symbol = top.first;
        const QString indent(2 * top.second, QLatin1Char(' '));
        // Relation lines are set four columns deeper than their symbol: at depth 1 the symbol
        // starts after 2 blanks and its relations after 6. Members start after 4, so the two stay
        // apart.
        const QString relationIndent(2 * top.second + 4, QLatin1Char(' '));
        // The signature follows the name without a blank, and an absent one adds nothing. With all
        // parts a line reads "function save(id)  L12-20  [detail]".
        QString line = indent + symbol.value(QStringLiteral("kind")).toString() + QLatin1Char(' ')
                       + symbol.value(QStringLiteral("name")).toString()
                       + symbol.value(QStringLiteral("signature")).toString()
                       + QStringLiteral("  L") + symbol.value(QStringLiteral("line")).toString();
        if (symbol.contains(QStringLiteral("endLine")))
            line += QLatin1Char('-') + symbol.value(QStringLiteral("endLine")).toString();
        if (symbol.contains(QStringLiteral("detail")))
            line += QStringLiteral("  [") + symbol.value(QStringLiteral("detail")).toString()
                    + QLatin1Char(']');
        lines << line;
        if (symbol.contains(QStringLiteral("calls")))
            lines << relationIndent + QStringLiteral("calls: ")
                         + symbol.value(QStringLiteral("calls"))
                               .toStringList()
                               .join(QStringLiteral(", "));
        // The total is put behind the names, as in "called by: load, sync (7 in total)", since the
        // list may name fewer callers than there are.
        if (symbol.contains(QStringLiteral("calledBy"))) {
            QString callers = relationIndent + QStringLiteral("called by: ")
                              + symbol.value(QStringLiteral("calledBy"))
                                    .toStringList()
                                    .join(QStringLiteral(", "));
            if (symbol.contains(QStringLiteral("calledByTotal")))
                callers += QStringLiteral(" (%1 in total)")
                               .arg(symbol.value(QStringLiteral("calledByTotal")).toInt());
            lines << callers;
        }
        const QVariantList members = symbol.value(QStringLiteral("members")).toList();
        // Members land on top of the symbol's remaining siblings, so the whole subtree is printed
        // before the next sibling.
        for (auto it = members.crbegin(); it != members.crend(); ++it)
            stack.append({it->toMap(), top.second + 1});
    }
}

} // namespace

// The result holds the relative path, but the helpers get the path as the analysis gives it,
// because they compare it with relation paths to tell local targets from others.
QVariantMap outline(const QVariantMap& analysis, const QString& root)
{
    const QString filePath = analysis.value(QStringLiteral("path")).toString();
    QVariantMap result{
        {QStringLiteral("path"), detail::relative(root, filePath)},
        {QStringLiteral("language"), analysis.value(QStringLiteral("language"))},
        {QStringLiteral("summary"), analysis.value(QStringLiteral("summary"))},
        {QStringLiteral("mode"), analysis.value(QStringLiteral("analysisSourceMode"))},
        {QStringLiteral("symbols"),
         outlineSymbols(analysis.value(QStringLiteral("symbols")).toList(), filePath, root, 0)},
    };
    // Tested by presence, not by content, so an empty list in the analysis is passed on as well.
    if (analysis.contains(QStringLiteral("analysisDamagedLines")))
        result.insert(QStringLiteral("damagedLines"),
                      analysis.value(QStringLiteral("analysisDamagedLines")));

    // The three lists are built first and stored only when they have entries, so a reader can test
    // for the key instead of for an empty list.
    QStringList imports;
    for (const QVariant& value : analysis.value(QStringLiteral("dependencies")).toList())
        imports << importLine(value.toMap(), root);
    QStringList routeLines;
    for (const QVariant& value : analysis.value(QStringLiteral("routes")).toList())
        routeLines << routeLine(value.toMap(), filePath, root);
    QStringList httpCalls;
    for (const QVariant& value : analysis.value(QStringLiteral("httpCalls")).toList())
        httpCalls << httpCallLine(value.toMap(), filePath, root);
    if (!imports.isEmpty())
        result.insert(QStringLiteral("imports"), imports);
    if (!routeLines.isEmpty())
        result.insert(QStringLiteral("routes"), routeLines);
    if (!httpCalls.isEmpty())
        result.insert(QStringLiteral("httpCalls"), httpCalls);
    return result;
}

QString outlineText(const QVariantMap& outline)
{
    QStringList lines;
    // The four values are filled in by one arg call; with chained calls a "%1" inside the path or
    // language could be replaced by a later value.
    lines << QStringLiteral("%1 (%2, %3): %4")
                 .arg(outline.value(QStringLiteral("path")).toString(),
                      outline.value(QStringLiteral("language")).toString(),
                      outline.value(QStringLiteral("mode")).toString(),
                      outline.value(QStringLiteral("summary")).toString());
    if (outline.contains(QStringLiteral("damagedLines"))) {
        QStringList damaged;
        for (const QVariant& line : outline.value(QStringLiteral("damagedLines")).toList())
            damaged << line.toString();
        lines << QStringLiteral("damaged lines (repaired around): ")
                     + damaged.join(QStringLiteral(", "));
    }
    appendText(lines, outline.value(QStringLiteral("symbols")).toList(), 0);
    // Fixes the order of the sections. Each starts with its key as a heading, such as "imports:",
    // and indents its items by two blanks; an empty or missing list prints no heading.
    for (const char* key : {"imports", "routes", "httpCalls"}) {
        const QStringList items = outline.value(QLatin1String(key)).toStringList();
        if (items.isEmpty())
            continue;
        lines << QLatin1String(key) + QLatin1Char(':');
        for (const QString& item : items)
            lines << QStringLiteral("  ") + item;
    }
    // Joining puts line feeds between the lines alone, so a caller that appends more text must add
    // its own.
    return lines.join(QLatin1Char('\n'));
}

} // namespace AgentQueries

// Relations between the objects of one SQL script, and its USE and include
// dependencies.

#include "parsers/SqlScript.h"

#include "analysis/AnalysisRecords.h"
#include "relations/Relations.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace {

using ObjectIndex = QHash<QString, int>; // lower-case base name -> object number

// Collects the relations of one script while its statements are walked. The objects are held by
// reference, so the script must outlive the pass, and the numbers used everywhere are positions in
// that vector.
struct SqlRelationPass {
    const QVector<SqlObject>& objects;
    RelationHash forward;
    RelationHash backward;
};

bool isKind(const SqlObject& object, const char* a, const char* b)
{
    return object.kind == QLatin1String(a) || object.kind == QLatin1String(b);
}

// One relation pair between two objects given by number; -1 is no object.
void addSqlObjectRelation(SqlRelationPass& pass, int from, int to, const QString& forwardVerb,
                          const QString& backwardVerb)
{
    // Lookups that miss arrive here as -1 and end quietly, so callers need no check of their own.
    // An object never relates to itself: a recursive function or a table whose foreign key points
    // back at it adds nothing.
    if (from < 0 || to < 0 || from == to)
        return;
    const QVariantMap& source = pass.objects.at(from).symbol;
    const QVariantMap& target = pass.objects.at(to).symbol;
    // Each hash is keyed by the object that will show the relation and holds the one at the other
    // end. If procedure p writes table t, forward gets t under p and backward gets p under t.
    appendUniqueRelation(pass.forward, symbolKey(source), relationFromSymbol(target), forwardVerb);
    appendUniqueRelation(pass.backward, symbolKey(target), relationFromSymbol(source),
                         backwardVerb);
}

// Holds references only, to the static patterns and the caller's indexes, so an entry must not
// outlive the call that builds it.
struct StatementPattern {
    const QRegularExpression& pattern;
    const ObjectIndex& index;
    const char* forward;
    const char* backward;
    bool functionsOnly;
};

// Writes, reads, executions and function calls found in one statement.
void scanStatement(SqlRelationPass& pass, int number, const QString& statement,
                   const ObjectIndex& tables, const ObjectIndex& routines)
{
    // The name must stay capture 1 in all four patterns, because the shared loop below reads that
    // capture; any other group added here has to be non-capturing.
    static const QRegularExpression writePattern = sqlPatternWithName(
        R"(\b(?:INSERT\s+(?:IGNORE\s+)?(?:INTO\s+)?|UPDATE\s+|DELETE\s+FROM\s+|MERGE\s+(?:INTO\s+)?|REPLACE\s+INTO\s+|TRUNCATE\s+TABLE\s+)(%1))",
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression readPattern =
        sqlPatternWithName(R"(\b(?:FROM|JOIN)\s+(%1))", QRegularExpression::CaseInsensitiveOption);
    // The optional part steps over a return variable: EXEC @rc = dbo.Refresh captures dbo.Refresh
    // rather than @rc, which the name pattern would also accept.
    static const QRegularExpression execPattern =
        sqlPatternWithName(R"(\b(?:CALL|EXEC|EXECUTE)\s+(?:@\w+\s*=\s*)?(%1))",
                           QRegularExpression::CaseInsensitiveOption);
    // Never starting inside a word: the same matches, without retrying every
    // tail of a long word.
    static const QRegularExpression callPattern =
        sqlPatternWithName(R"((?<![\w$#@])(%1)\s*\()", QRegularExpression::NoPatternOption);

    const StatementPattern patterns[] = {
        {writePattern, tables, "writes", "written by", false},
        {readPattern, tables, "reads", "read by", false},
        {execPattern, routines, "executes", "executed by", false},
        {callPattern, routines, "calls", "called by", true},
    };
    for (const StatementPattern& entry : patterns) {
        // The routine's own name before its parameter list is no call.
        const int from = entry.functionsOnly ? statement.indexOf(QLatin1Char('(')) + 1 : 0;
        // In CREATE FUNCTION tax(x int) the first parenthesis is at offset 19, so the call scan
        // starts at 20. Without any parenthesis indexOf gives -1 and the scan starts at 0.
        auto it = entry.pattern.globalMatch(statement, from);
        while (it.hasNext()) {
            // Quotes and qualifiers are dropped before the lookup, so [dbo].[Orders] is searched
            // as orders. Names the script does not create, such as built-in functions, give -1.
            const int target =
                entry.index.value(sqlBaseName(sqlUnquote(it.next().captured(1))), -1);
            // A procedure name before a parenthesis is not counted as a call; CALL p(1) is already
            // recorded as an execution by the pattern before.
            if (target < 0
                || (entry.functionsOnly
                    && pass.objects.at(target).kind != QLatin1String("function")))
                continue;
            addSqlObjectRelation(pass, number, target, QLatin1String(entry.forward),
                                 QLatin1String(entry.backward));
        }
    }
}

} // namespace

// Indexes all names first, so that a statement can refer to an object created further down, then
// gathers the relations and finally merges them into the symbols.
QVariantList linkSqlObjects(const SqlScript& script)
{
    const QVector<SqlObject>& objects = script.objects;
    ObjectIndex tables;
    ObjectIndex routines;
    for (int i = 0; i < objects.size(); ++i) {
        // Keys carry no schema, so dbo.Orders and sales.Orders share the key orders and the later
        // object replaces the earlier one.
        const QString key =
            sqlBaseName(objects.at(i).symbol.value(QStringLiteral("name")).toString());
        if (isKind(objects.at(i), "table", "view"))
            tables.insert(key, i);
        else if (isKind(objects.at(i), "procedure", "function"))
            routines.insert(key, i);
    }

    SqlRelationPass pass{objects, {}, {}};
    for (int i = 0; i < objects.size(); ++i) {
        const SqlObject& object = objects.at(i);
        const QVariantMap& symbol = object.symbol;
        if (object.kind == QLatin1String("table")) {
            for (const QVariant& entry : symbol.value(QStringLiteral("members")).toList()) {
                const QString reference =
                    entry.toMap().value(QStringLiteral("references")).toString();
                if (!reference.isEmpty())
                    addSqlObjectRelation(pass, i, tables.value(sqlBaseName(reference), -1),
                                         QStringLiteral("references"),
                                         QStringLiteral("referenced by"));
            }
            // A table's forward relations come from its members alone; its statement is not
            // scanned.
            continue;
        }
        // An index or trigger names its table in a key of its own.
        auto linkNamedTable = [&](const QString& key, const QString& forward,
                                  const QString& backward) {
            // The key is present only if the trigger or index pattern matched the statement, hence
            // the test for an empty name.
            const QString table = symbol.value(key).toString();
            if (!table.isEmpty())
                addSqlObjectRelation(pass, i, tables.value(sqlBaseName(table), -1), forward,
                                     backward);
        };
        if (object.kind == QLatin1String("index")) {
            linkNamedTable(QStringLiteral("indexTable"), QStringLiteral("indexes"),
                           QStringLiteral("indexed by"));
            continue;
        }
        // No continue here, unlike for an index: a trigger's body can read, write and call, so it
        // goes on to the scan.
        if (object.kind == QLatin1String("trigger"))
            linkNamedTable(QStringLiteral("triggerTable"), QStringLiteral("fires on"),
                           QStringLiteral("trigger"));
        scanStatement(pass, i, script.blankedStatement(object), tables, routines);
    }

    // Merging waits until the loop is done, since a later object can add a backward relation to an
    // earlier one.
    QVariantList symbols;
    symbols.reserve(objects.size());
    for (const SqlObject& object : objects)
        symbols.append(object.symbol);
    return applyRelationsToSymbols(symbols, pass.forward, pass.backward);
}

QVariantList sqlScriptDependencies(const SqlScript& script)
{
    static const QRegularExpression usePattern(
        QStringLiteral(R"(^[ \t]*(USE|SOURCE|\\\.|:r)\s+([^\s;]+))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    // Applied to the raw line, because blanking removes the text inside single quotes: SOURCE
    // 'a.sql' keeps only its quotes there. The blanked text still decides whether a directive
    // counts, so one inside a comment is ignored.
    static const QRegularExpression fileName(
        QStringLiteral(R"((?:SOURCE|\\\.|:r)\s+['"]?([^'";\s]+))"),
        QRegularExpression::CaseInsensitiveOption);

    const QDir folder = QFileInfo(script.path).absoluteDir();
    QVariantList dependencies;
    auto it = usePattern.globalMatch(script.blanked);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const bool use = match.captured(1).compare(QLatin1String("USE"), Qt::CaseInsensitive) == 0;
        const int line = script.lineOf(match.capturedStart());
        QString target = match.captured(2);
        if (!use) {
            // Line numbers start at 1 and the list at 0; value() yields an empty string when out
            // of range.
            const QRegularExpressionMatch file = fileName.match(script.lines.value(line - 1));
            target = file.hasMatch() ? file.captured(1) : QString();
        }
        QVariantMap item = makeSourceContextItem(
            script.path, QStringLiteral("sql"), line, snippetFromSqlLines(script.lines, line, line),
            use ? QStringLiteral("database") : QStringLiteral("script dependency"),
            QStringLiteral("line_excerpt"), QStringLiteral("none"));
        const QString name = sqlUnquote(target);
        item.insert(QStringLiteral("target"), name);
        item.insert(QStringLiteral("type"),
                    use ? QStringLiteral("use") : QStringLiteral("include"));
        item.insert(QStringLiteral("label"), name);
        // USE names a database, not a file, so the path stays empty and exists is set without
        // looking at the disk.
        if (use) {
            item.insert(QStringLiteral("path"), QString());
            item.insert(QStringLiteral("exists"), true);
        } else {
            // Relative names resolve against the script's folder, not the working directory:
            // ../shared/a.sql in /db/main.sql becomes /shared/a.sql.
            const QString path = QDir::cleanPath(
                target.isEmpty() ? folder.absolutePath() : folder.absoluteFilePath(target));
            item.insert(QStringLiteral("path"), path);
            item.insert(QStringLiteral("exists"), QFileInfo::exists(path));
        }
        dependencies.append(item);
    }
    return dependencies;
}

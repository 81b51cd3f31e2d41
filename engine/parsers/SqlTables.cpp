// Columns and keys of CREATE TABLE statements.

#include "parsers/SqlScript.h"

#include "analysis/SymbolParser.h"

namespace {

// Limits the text stored as a key's name or a column's detail. Patterns still run on the full
// definition, so a REFERENCES clause beyond this length is found.
constexpr int kMaxDefinitionText = 80;

// One element of a table body: a column definition or a table-level key.
struct SqlTableBody {
    // These references point at the caller's objects, two of them locals of readSqlTableMembers,
    // so a body must not outlive that call.
    const SqlScript& script;
    const SqlObject& table;
    const QString& statement; // blanked
    QVariantList& members;
};

// The element between offsets from (inclusive) and to (exclusive) of the
// statement text; appends at most one member.
void addSqlTableMember(const SqlTableBody& body, int from, int to)
{
    // The closing word boundary keeps a column called key_id from being read as a KEY. An optional
    // "CONSTRAINT name" prefix is skipped, so "CONSTRAINT pk PRIMARY KEY (id)" captures "PRIMARY
    // KEY".
    static const QRegularExpression constraintStart(
        QStringLiteral(
            R"(^(?:CONSTRAINT\s+\S+\s+)?(PRIMARY\s+KEY|FOREIGN\s+KEY|UNIQUE(?:\s+(?:KEY|INDEX))?|KEY|INDEX|CHECK|FULLTEXT|SPATIAL)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression references =
        sqlPatternWithName(R"(REFERENCES\s+(%1))", QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression columnPattern =
        sqlPatternWithName(R"(^(%1)\s+(.+)$)", QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression inlineRef =
        sqlPatternWithName(R"(REFERENCES\s+(%1))", QRegularExpression::CaseInsensitiveOption);

    const QString element = body.statement.mid(from, to - from);
    // Collapsing white space puts a definition spread over several lines on one, which the column
    // pattern needs because its dot does not match line feeds.
    const QString definition = element.simplified();
    if (definition.isEmpty())
        return;
    // An element starts right behind a parenthesis or comma, often with a line feed or a blanked
    // comment. Skipping these gives the line of the definition itself.
    int first = 0;
    while (first < element.size() && element.at(first).isSpace())
        ++first;
    const int line = body.script.lineOf(body.table.start + from + first);

    QString kind;
    QString name;
    QString detail;
    QString referenced;
    const QRegularExpressionMatch constraint = constraintStart.match(definition);
    if (constraint.hasMatch()) {
        const QString word = constraint.captured(1).simplified().toLower();
        kind = word == QLatin1String("foreign key") ? QStringLiteral("foreign key")
                                                    : QStringLiteral("key");
        // A key is named by its own text. "FOREIGN KEY (user_id) REFERENCES users (id)" gets the
        // detail "references users", while "PRIMARY KEY (id)" gets "primary key".
        name = definition.left(kMaxDefinitionText);
        const QRegularExpressionMatch target = references.match(definition);
        if (target.hasMatch()) {
            referenced = sqlUnquote(target.captured(1));
            detail = QStringLiteral("references %1").arg(referenced);
        } else {
            detail = word;
        }
    } else {
        // A column needs a name with something after it; an element without that adds no member.
        const QRegularExpressionMatch column = columnPattern.match(definition);
        if (!column.hasMatch())
            return;
        kind = QStringLiteral("column");
        name = sqlUnquote(column.captured(1));
        // Group 2 is the rest of the definition only as long as the name pattern adds no capturing
        // groups. "user_id INT REFERENCES users (id)" gives the detail "INT REFERENCES users (id)"
        // and the reference "users".
        const QString rest = column.captured(2);
        detail = rest.left(kMaxDefinitionText);
        const QRegularExpressionMatch target = inlineRef.match(rest);
        if (target.hasMatch())
            referenced = sqlUnquote(target.captured(1));
    }

    QVariantMap member =
        SymbolParser::makeSymbol(kind, name, line, detail, QVariantList(),
                                 snippetFromSqlLines(body.script.lines, line, line));
    if (!referenced.isEmpty())
        member.insert(QStringLiteral("references"), referenced);
    body.members.append(member);
}

} // namespace

QVariantList readSqlTableMembers(const SqlScript& script, const SqlObject& table, int createEnd)
{
    QVariantList members;
    const QString statement = script.blankedStatement(table);
    // Starting behind the table name keeps a parenthesis inside a quoted name from opening the
    // body. A statement with none after the name yields an empty list.
    const int open = statement.indexOf(QLatin1Char('('), createEnd);
    if (open < 0)
        return members;
    const SqlTableBody body{script, table, statement, members};
    int depth = 0;
    int elementStart = open + 1;
    // The loop starts on the opening parenthesis, so the body itself is at depth 1. The comma in
    // DECIMAL(10,2) is at depth 2 and does not split.
    for (int i = open; i < statement.size(); ++i) {
        const QChar c = statement.at(i);
        if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            if (--depth == 0) {
                // The last element ends at the closing parenthesis instead of a comma. Table
                // options behind it are not read.
                addSqlTableMember(body, elementStart, i);
                break;
            }
        } else if (c == QLatin1Char(',') && depth == 1) {
            addSqlTableMember(body, elementStart, i);
            elementStart = i + 1;
        }
    }
    return members;
}

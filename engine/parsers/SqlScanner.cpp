// The SQL script parser: blanking, statement cutting and the catalogue of the
// objects a script creates. Tables, routine signatures and relations are read
// by their own files.

#include "parsers/SqlScript.h"

#include "analysis/SymbolParser.h"

#include <QFileInfo>

#include <algorithm>

namespace {

const QChar kLineFeed = QLatin1Char('\n');
const QChar kQuote = QLatin1Char('\'');

bool isWordChar(QChar c)
{
    return c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('_'));
}

// True when the line starting at `position` is a GO or DELIMITER line: such a
// line ends a string left open on the line before it.
bool batchLineStartsAt(const QString& text, int position)
{
    const int n = text.size();
    int i = position;
    while (i < n && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
        ++i;
    for (const QLatin1String word : {QLatin1String("GO"), QLatin1String("DELIMITER")}) {
        const int end = i + word.size();
        if (end <= n && QStringRef(&text, i, word.size()).compare(word, Qt::CaseInsensitive) == 0
            && (end == n || !isWordChar(text.at(end))))
            return true;
    }
    return false;
}

// End of the single-quoted string opened at `quote`: its closing quote, the
// line feed before a batch line, or the text length.
int sqlStringEnd(const QString& text, int quote)
{
    const int n = text.size();
    int j = quote + 1;
    while (j < n) {
        const QChar c = text.at(j);
        if (c == kLineFeed) {
            if (batchLineStartsAt(text, j + 1))
                return j;
            ++j;
        } else if (c == kQuote) {
            if (j + 1 < n && text.at(j + 1) == kQuote)
                j += 2;
            else
                return j;
        } else if (c == QLatin1Char('\\')) {
            j += 2;
        } else {
            ++j;
        }
    }
    return n;
}

// Offsets of the lines that may end a statement, then the text length.
QVector<int> statementBoundaries(const QString& blanked)
{
    static const QRegularExpression boundaryPattern(
        QStringLiteral(R"(^[ \t]*(?:GO\b|DELIMITER\s|(?:CREATE|ALTER|DROP)\s))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    QVector<int> boundaries;
    auto it = boundaryPattern.globalMatch(blanked);
    while (it.hasNext())
        boundaries.append(it.next().capturedStart());
    boundaries.append(blanked.size());
    return boundaries;
}

// The first boundary past the statement's own CREATE line.
int statementEnd(const QVector<int>& boundaries, int start)
{
    const auto it = std::upper_bound(boundaries.cbegin(), boundaries.cend(), start + 1);
    return it == boundaries.cend() ? boundaries.last() : *it;
}

QString objectKind(const QString& word)
{
    const QString kind = word.toLower();
    return kind == QLatin1String("proc") ? QStringLiteral("procedure") : kind;
}

bool isSpaceChar(QChar c)
{
    return c == QLatin1Char(' ') || (c.unicode() >= 9 && c.unicode() <= 13);
}

// "ON t AFTER insert, update AS": the table and the event text. The events
// run over word characters, white space and commas up to the first white
// space followed by AS. Scanned by hand, and a run already scanned in vain
// is not scanned again for a later ON inside it, so long runs stay linear.
bool matchTsqlTrigger(const QString& statement, QString* table, QString* events)
{
    static const QRegularExpression tsqlTriggerHead =
        sqlPatternWithName(R"(\bON\s+(%1)\s+(?:AFTER|FOR|INSTEAD\s+OF)\s+)",
                           QRegularExpression::CaseInsensitiveOption);
    const int n = statement.size();
    auto inEvents = [&](int i) {
        const QChar c = statement.at(i);
        return isWordChar(c) || c == QLatin1Char(',') || isSpaceChar(c);
    };
    auto asFollows = [&](int i) {
        return i + 2 <= n
               && QStringRef(&statement, i, 2).compare(QLatin1String("AS"), Qt::CaseInsensitive)
                      == 0
               && (i + 2 == n || !isWordChar(statement.at(i + 2)));
    };
    int failedFrom = -1;
    int failedStop = -1;
    int from = 0;
    while (from < n) {
        const QRegularExpressionMatch head =
            tsqlTriggerHead.match(statement, from, QRegularExpression::NormalMatch,
                                  QRegularExpression::DontCheckSubjectStringMatchOption);
        if (!head.hasMatch())
            return false;
        from = head.capturedStart() + 1;
        const int start = head.capturedEnd();
        if (start >= failedFrom && start < failedStop)
            continue;
        int i = start;
        for (; i < n && inEvents(i); ++i) {
            if (i == start || !isSpaceChar(statement.at(i)))
                continue;
            int runEnd = i;
            while (runEnd < n && isSpaceChar(statement.at(runEnd)))
                ++runEnd;
            if (asFollows(runEnd)) {
                *table = sqlUnquote(head.captured(1));
                *events = statement.mid(start, i - start);
                return true;
            }
            i = runEnd - 1;
        }
        failedFrom = start;
        failedStop = i;
    }
    return false;
}

// Detail and table of a trigger, from its statement.
void describeTrigger(QVariantMap& symbol, const QString& statement)
{
    static const QRegularExpression triggerPattern = sqlPatternWithName(
        R"(\b(BEFORE|AFTER|INSTEAD\s+OF|FOR)\s+(INSERT|UPDATE|DELETE)(?:\s*,\s*(?:INSERT|UPDATE|DELETE))*\s+ON\s+(%1))",
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = triggerPattern.match(statement);
    if (match.hasMatch()) {
        const QString table = sqlUnquote(match.captured(3));
        symbol.insert(QStringLiteral("detail"),
                      QStringLiteral("%1 %2 on %3")
                          .arg(match.captured(1).toUpper(), match.captured(2).toUpper(), table));
        symbol.insert(QStringLiteral("triggerTable"), table);
        return;
    }
    QString table;
    QString events;
    if (matchTsqlTrigger(statement, &table, &events)) {
        symbol.insert(QStringLiteral("detail"),
                      QStringLiteral("%1 on %2").arg(events.simplified().toUpper(), table));
        symbol.insert(QStringLiteral("triggerTable"), table);
    }
}

void describeIndex(QVariantMap& symbol, const QString& statement)
{
    static const QRegularExpression onTable =
        sqlPatternWithName(R"(\bON\s+(%1))", QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = onTable.match(statement);
    if (match.hasMatch()) {
        const QString table = sqlUnquote(match.captured(1));
        symbol.insert(QStringLiteral("detail"), QStringLiteral("on %1").arg(table));
        symbol.insert(QStringLiteral("indexTable"), table);
    }
}

// The last line of a statement that holds more than white space.
int statementEndLine(const SqlScript& script, int start, int end, int line)
{
    int endLine = script.lineOf(qMax(end - 1, start));
    while (endLine > line && endLine <= script.lines.size()
           && script.lines.at(endLine - 1).trimmed().isEmpty())
        --endLine;
    return endLine;
}

// Every CREATE statement as an object, in text order.
void catalogueObjects(SqlScript& script)
{
    // The kind word is capture 1, IF NOT EXISTS capture 2, the name capture 3.
    static const QRegularExpression createPattern = sqlPatternWithName(
        R"(^[ \t]*CREATE\s+(?:OR\s+(?:REPLACE|ALTER)\s+)?(?:DEFINER\s*=\s*\S+\s+)?(?:ALGORITHM\s*=\s*\w+\s+)?(?:SQL\s+SECURITY\s+\w+\s+)?(?:TEMPORARY\s+|TEMP\s+)?(?:UNIQUE\s+|CLUSTERED\s+|NONCLUSTERED\s+)*(TABLE|VIEW|PROCEDURE|PROC|FUNCTION|TRIGGER|INDEX|TYPE|SEQUENCE|SCHEMA|DATABASE)\s+(?:(IF\s+NOT\s+EXISTS)\s+)?(%1))",
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);

    const QVector<int> boundaries = statementBoundaries(script.blanked);
    const int length = script.blanked.size();
    int position = 0;
    while (position < length) {
        // The text comes from a UTF-8 decoder and is valid UTF-16: checking it
        // again on every call would make the loop quadratic.
        const QRegularExpressionMatch match =
            createPattern.match(script.blanked, position, QRegularExpression::NormalMatch,
                                QRegularExpression::DontCheckSubjectStringMatchOption);
        if (!match.hasMatch())
            break;
        const int start = match.capturedStart();
        const int end = statementEnd(boundaries, start);
        const int line = script.lineOf(start);

        // A temporary table (#t) is blanked as a comment, so the pattern took
        // its name from a later line: such a statement defines nothing, and
        // neither does one whose name lies past its own statement.
        int afterKind = match.capturedEnd(2) >= 0 ? match.capturedEnd(2) : match.capturedEnd(1);
        while (afterKind < length && script.raw.at(afterKind).isSpace())
            ++afterKind;
        const bool temporary = afterKind < length && script.raw.at(afterKind) == QLatin1Char('#');
        if (temporary || match.capturedStart(3) >= end) {
            position =
                line < script.lineTable.count() ? script.lineTable.startOf(line + 1) : length;
            continue;
        }
        position = match.capturedEnd();

        SqlObject object;
        object.start = start;
        object.end = end;
        object.kind = objectKind(match.captured(1));
        const int endLine = statementEndLine(script, start, end, line);
        QVariantMap& symbol = object.symbol;
        symbol = SymbolParser::makeSymbol(object.kind, sqlUnquote(match.captured(3)), line,
                                          QString(), QVariantList(),
                                          snippetFromSqlLines(script.lines, line, endLine));
        symbol.insert(QStringLiteral("endLine"), endLine);

        const int nameEnd = match.capturedEnd(3) - start;
        QVariantList members;
        if (object.kind == QLatin1String("table"))
            members = readSqlTableMembers(script, object, nameEnd);
        else if (object.kind == QLatin1String("procedure")
                 || object.kind == QLatin1String("function"))
            applySqlRoutineSignature(script, object, nameEnd);
        else if (object.kind == QLatin1String("trigger"))
            describeTrigger(symbol, script.blankedStatement(object));
        else if (object.kind == QLatin1String("index"))
            describeIndex(symbol, script.blankedStatement(object));
        symbol.insert(QStringLiteral("members"), members);
        script.objects.append(object);
    }
}

QString objectSummary(const QVector<SqlObject>& objects)
{
    int tables = 0;
    int routines = 0;
    for (const SqlObject& object : objects) {
        if (object.kind == QLatin1String("table"))
            ++tables;
        else if (object.kind == QLatin1String("procedure")
                 || object.kind == QLatin1String("function"))
            ++routines;
    }
    return QStringLiteral("%1 objects (%2 tables, %3 routines)")
        .arg(objects.size())
        .arg(tables)
        .arg(routines);
}

} // namespace

SqlScript::SqlScript(const QString& path, const QString& raw)
    : path(path), raw(raw), blanked(blankSqlCommentsAndStrings(raw)), lines(raw.split(kLineFeed)),
      lineTable(raw)
{}

QString blankSqlCommentsAndStrings(const QString& text)
{
    QString blanked = text;
    const int n = text.size();
    int i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        const QChar next = i + 1 < n ? text.at(i + 1) : QChar();
        if ((c == QLatin1Char('-') && next == QLatin1Char('-')) || c == QLatin1Char('#')) {
            int end = text.indexOf(kLineFeed, i);
            if (end < 0)
                end = n;
            blankRange(blanked, i, end);
            i = end;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const int close = text.indexOf(QLatin1String("*/"), i + 2);
            const int end = close < 0 ? n : close + 2;
            blankRange(blanked, i, end);
            i = end;
        } else if (c == kQuote) {
            const int end = sqlStringEnd(text, i);
            blankRange(blanked, i + 1, qMin(end, n));
            i = end + 1;
        } else {
            ++i;
        }
    }
    return blanked;
}

QString sqlNamePattern()
{
    // Possessive inner runs: every use follows a name with something that
    // cannot continue it, and they keep long words from backtracking.
    static const QString pattern = QStringLiteral(
        R"((?:(?:`[^`]++`|\[[^\]]++\]|"[^"]++"|[A-Za-z_@#][\w$#@]*+)\s*\.\s*)*(?:`[^`]++`|\[[^\]]++\]|"[^"]++"|[A-Za-z_@#][\w$#@]*+))");
    return pattern;
}

QRegularExpression sqlPatternWithName(const char* pattern,
                                      QRegularExpression::PatternOptions options)
{
    return QRegularExpression(QString::fromLatin1(pattern).arg(sqlNamePattern()), options);
}

QString sqlUnquote(const QString& name)
{
    QStringList parts = name.trimmed().split(QLatin1Char('.'));
    for (QString& part : parts) {
        part = part.trimmed();
        if (part.size() >= 2
            && ((part.startsWith(QLatin1Char('`')) && part.endsWith(QLatin1Char('`')))
                || (part.startsWith(QLatin1Char('[')) && part.endsWith(QLatin1Char(']')))
                || (part.startsWith(QLatin1Char('"')) && part.endsWith(QLatin1Char('"')))))
            part = part.mid(1, part.size() - 2);
    }
    return parts.join(QLatin1Char('.'));
}

QString sqlBaseName(const QString& name)
{
    return name.mid(name.lastIndexOf(QLatin1Char('.')) + 1).toLower();
}

QString snippetFromSqlLines(const QStringList& lines, int first, int last)
{
    constexpr int kMaxLines = 10;
    // Members and relations repeat the snippet of their line or object, so a
    // script of one huge line would otherwise print that line thousands of
    // times; long lines are cut as every line excerpt of the engine is.
    constexpr int kMaxLineLength = 220;
    QStringList taken;
    for (int n = first; n <= last && n <= lines.size() && taken.size() < kMaxLines; ++n) {
        if (n < 1)
            continue;
        const QString& raw = lines.at(n - 1);
        QString line = raw.left(kMaxLineLength + 1);
        if (line.contains(QLatin1Char('\r'))) {
            line.clear();
            for (int i = 0; i < raw.size() && line.size() <= kMaxLineLength; ++i) {
                if (raw.at(i) != QLatin1Char('\r'))
                    line.append(raw.at(i));
            }
        }
        if (line.size() > kMaxLineLength)
            line = line.left(kMaxLineLength) + QStringLiteral(" ...");
        taken.append(line);
    }
    if (last - first > kMaxLines - 1)
        taken.append(QStringLiteral("..."));
    return taken.join(kLineFeed);
}

QVariantMap SymbolParser::parseSql(const QString& path, const QString& text) const
{
    QVariantMap result =
        makeResultSkeleton(path, QFileInfo(path).fileName(), QStringLiteral("sql"));
    SqlScript script(path, text);
    catalogueObjects(script);
    result.insert(QStringLiteral("symbols"), linkSqlObjects(script));
    result.insert(QStringLiteral("dependencies"), sqlScriptDependencies(script));
    result.insert(QStringLiteral("relatedFiles"), findRelatedFiles(path));
    result.insert(QStringLiteral("summary"), objectSummary(script.objects));
    return result;
}

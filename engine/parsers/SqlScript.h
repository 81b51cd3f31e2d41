#pragma once

#include "analysis/TextHelpers.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QVector>

// The SQL script parser's shared records and helpers. A script is read on a
// blanked copy (comments and single-quoted string contents made spaces, line
// feeds kept) so that offsets and lines found there hold for the raw text.

// One CREATE statement, in text order; its position in the list is its number.
struct SqlObject {
    QVariantMap symbol;
    int start = 0; // start of the line that holds CREATE
    int end = 0;   // one past the statement's last character
    QString kind;
};

// Everything one parse reads: owned by the running SymbolParser::parseSql.
struct SqlScript {
    explicit SqlScript(const QString& path, const QString& raw);

    QString path;
    QString raw;
    QString blanked;
    QStringList lines; // raw lines, empty pieces kept
    TextLines lineTable;
    QVector<SqlObject> objects;

    int lineOf(int offset) const { return lineTable.lineOfOffset(offset); }
    QString blankedStatement(const SqlObject& object) const
    {
        return blanked.mid(object.start, object.end - object.start);
    }
};

// Comments ("--", "#", "/* */") and the contents of single-quoted strings
// replaced by spaces; same length, line feeds kept.
QString blankSqlCommentsAndStrings(const QString& text);

// A possibly dotted object name whose parts may be quoted with backticks,
// brackets or double quotes.
QString sqlNamePattern();

// A pattern with "%1" replaced by the name pattern.
QRegularExpression sqlPatternWithName(const char* pattern,
                                      QRegularExpression::PatternOptions options);

// [dbo] . [Order Details] -> dbo.Order Details
QString sqlUnquote(const QString& name);

// The last dotted part in lower case.
QString sqlBaseName(const QString& name);

// Lines first to last (1-based) without carriage returns, at most ten of them
// followed by "..." when the range is longer.
QString snippetFromSqlLines(const QStringList& lines, int first, int last);

// The members (columns and keys) of a CREATE TABLE statement; createEnd is the
// end of the table name within the statement.
QVariantList readSqlTableMembers(const SqlScript& script, const SqlObject& table, int createEnd);

// Writes "parameters", "returns" and "signatureSource" on a routine's symbol;
// nameEnd is the end of the routine name within the statement.
void applySqlRoutineSignature(const SqlScript& script, SqlObject& routine, int nameEnd);

// The objects' symbols with the relations between them as calls/calledBy.
QVariantList linkSqlObjects(const SqlScript& script);

// USE and script-include lines.
QVariantList sqlScriptDependencies(const SqlScript& script);

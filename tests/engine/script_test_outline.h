/*
 * Runs the script parser on a file or a text and turns the result maps into short strings that
 * tests can compare whole. extract and extractText make a new parser for each call, so no state
 * passes between tests. outline and routeList then flatten the symbols and routes in the order
 * reported, while SourceCase and its two helpers serve the table-driven tests.
 */
#pragma once

#include "analysis/SymbolParser.h"

#include "support/EngineRunner.h"

#include <QFile>
#include <QStringList>
#include <QVariantList>

#include <ostream>
#include <string>

#include <gtest/gtest.h>

// Helpers shared by the script extractor tests.
namespace script_test {

inline QString readText(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

inline QVariantMap extract(const QString& path, const QString& language = QStringLiteral("script"))
{
    SymbolParser parser;
    return parser.parseScriptLikeTreeSitter(path, readText(path), language);
}

// Reads no file: the path is only handed to the parser along with the text.
inline QVariantMap extractText(const QString& text,
                               const QString& language = QStringLiteral("script"),
                               const QString& path = QStringLiteral("/tmp/sample.js"))
{
    SymbolParser parser;
    return parser.parseScriptLikeTreeSitter(path, text, language);
}

// Depth first: a symbol's line comes before those of its members, and each level adds two spaces.
inline void appendOutline(QStringList& lines, const QVariantList& symbols, int indent)
{
    for (const QVariant& entry : symbols) {
        const QVariantMap symbol = entry.toMap();
        QString line = QString(indent * 2, QLatin1Char(' '))
                       + QStringLiteral("%1 %2 @%3")
                             .arg(symbol.value(QStringLiteral("kind")).toString(),
                                  symbol.value(QStringLiteral("name")).toString())
                             .arg(symbol.value(QStringLiteral("line")).toInt());
        const QString detail = symbol.value(QStringLiteral("detail")).toString();
        // Without a detail the brackets are left out too, so expected texts never contain "()".
        if (!detail.isEmpty())
            line += QStringLiteral(" (%1)").arg(detail);
        lines << line;
        appendOutline(lines, symbol.value(QStringLiteral("members")).toList(), indent + 1);
    }
}

// One line per symbol, members indented: "kind name @line (detail)".
inline std::string outline(const QVariantMap& result)
{
    QStringList lines;
    appendOutline(lines, result.value(QStringLiteral("symbols")).toList(), 0);
    return lines.join(QLatin1Char('\n')).toStdString();
}

// "label owner@line" for every route, in order.
inline std::string routeList(const QVariantMap& result)
{
    QStringList out;
    for (const QVariant& entry : result.value(QStringLiteral("routes")).toList()) {
        const QVariantMap route = entry.toMap();
        out << QStringLiteral("%1 %2@%3")
                   .arg(route.value(QStringLiteral("label")).toString(),
                        route.value(QStringLiteral("owner")).toString())
                   .arg(route.value(QStringLiteral("line")).toInt());
    }
    return out.join(QStringLiteral(", ")).toStdString();
}

// A missing value gives an empty string, not an error.
inline std::string str(const QVariant& value)
{
    return value.toString().toStdString();
}

// One row of a table-driven test: a source text and what it should give.
struct SourceCase {
    // Becomes part of the test's name, so it must be unique in its table and made of letters and
    // digits.
    const char* name;
    const char* source;
    const char* expected;
};

// GoogleTest picks this up by the argument's type; without it a failure would show the struct as
// raw bytes.
inline void PrintTo(const SourceCase& c, std::ostream* os)
{
    *os << c.name;
}

inline std::string sourceCaseName(const ::testing::TestParamInfo<SourceCase>& info)
{
    return info.param.name;
}

} // namespace script_test

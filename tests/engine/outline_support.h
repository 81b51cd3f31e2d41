#pragma once

// Readable one-string views of an analysis, shared by the extractor tests.

#include "support/EngineRunner.h"

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <functional>

#include <string>

namespace outline_support {

inline std::string str(const QVariant& value)
{
    return value.toString().toStdString();
}

// One line per symbol, members indented: kind name @line "detail".
inline void appendOutline(const QVariantList& symbols, const QString& indent, QStringList& out)
{
    for (const QVariant& entry : symbols) {
        const QVariantMap symbol = entry.toMap();
        out << QStringLiteral("%1%2 %3 @%4 \"%5\"")
                   .arg(indent, symbol.value(QStringLiteral("kind")).toString(),
                        symbol.value(QStringLiteral("name")).toString())
                   .arg(symbol.value(QStringLiteral("line")).toInt())
                   .arg(symbol.value(QStringLiteral("detail")).toString());
        appendOutline(symbol.value(QStringLiteral("members")).toList(),
                      indent + QStringLiteral("  "), out);
    }
}

inline std::string outline(const QVariantMap& result)
{
    QStringList out;
    appendOutline(result.value(QStringLiteral("symbols")).toList(), QString(), out);
    return out.join(QLatin1Char('\n')).toStdString();
}

// The first symbol of that name, members searched depth first.
inline QVariantMap symbolNamed(const QVariantList& symbols, const QString& name)
{
    for (const QVariant& entry : symbols) {
        const QVariantMap symbol = entry.toMap();
        if (symbol.value(QStringLiteral("name")).toString() == name)
            return symbol;
        const QVariantMap inner =
            symbolNamed(symbol.value(QStringLiteral("members")).toList(), name);
        if (!inner.isEmpty())
            return inner;
    }
    return QVariantMap();
}

// The "name" of every entry of a list key, space separated.
inline std::string names(const QVariantMap& map, const char* key)
{
    QStringList out;
    for (const QVariant& entry : map.value(QLatin1String(key)).toList())
        out << entry.toMap().value(QStringLiteral("name")).toString();
    return out.join(QLatin1Char(' ')).toStdString();
}

// "name:type" of every parameter.
inline std::string parameters(const QVariantMap& symbol)
{
    QStringList out;
    for (const QVariant& entry : symbol.value(QStringLiteral("parameters")).toList()) {
        const QVariantMap parameter = entry.toMap();
        out << parameter.value(QStringLiteral("name")).toString() + QLatin1Char(':')
                   + parameter.value(QStringLiteral("type")).toString();
    }
    return out.join(QLatin1Char(' ')).toStdString();
}

// The values of one key of every entry of a list, joined by " | ".
inline std::string column(const QVariantMap& result, const char* list, const char* key)
{
    QStringList out;
    for (const QVariant& entry : result.value(QLatin1String(list)).toList())
        out << entry.toMap().value(QLatin1String(key)).toString();
    return out.join(QStringLiteral(" | ")).toStdString();
}

// "local=imported" of every binding of a dependency.
inline std::string bindings(const QVariantMap& dependency)
{
    QStringList out;
    for (const QVariant& entry : dependency.value(QStringLiteral("bindings")).toList()) {
        const QVariantMap binding = entry.toMap();
        out << binding.value(QStringLiteral("local")).toString() + QLatin1Char('=')
                   + binding.value(QStringLiteral("imported")).toString();
    }
    return out.join(QLatin1Char(' ')).toStdString();
}

// "name@line" (":qualifier" when there is one) of every call site of a symbol.
inline std::string callSites(const QVariantMap& symbol)
{
    QStringList out;
    for (const QVariant& entry : symbol.value(QStringLiteral("callSites")).toList()) {
        const QVariantMap site = entry.toMap();
        out << QStringLiteral("%1@%2%3")
                   .arg(site.value(QStringLiteral("name")).toString())
                   .arg(site.value(QStringLiteral("line")).toInt())
                   .arg(site.contains(QStringLiteral("qualifier"))
                            ? QLatin1Char(':') + site.value(QStringLiteral("qualifier")).toString()
                            : QString());
    }
    return out.join(QLatin1Char(' ')).toStdString();
}

// One fixture file and the outline its analysis shows (kind name @line
// "detail", members indented).
struct OutlineCase {
    const char* label;
    const char* fixture;
    const char* outline;
};

inline void PrintTo(const OutlineCase& outlineCase, std::ostream* out)
{
    *out << outlineCase.label;
}

// The analysis of tests/fixtures/<folder>/<fixture>, once it has shown the
// case's outline with high confidence.
inline QVariantMap expectOutline(const QString& folder, const OutlineCase& outlineCase)
{
    const QVariantMap result =
        dumpFileJson(fixturePath(folder + QLatin1Char('/') + QLatin1String(outlineCase.fixture)));
    EXPECT_EQ(outline(result), outlineCase.outline);
    EXPECT_EQ(result.value(QStringLiteral("analysisConfidence")).toString(),
              QStringLiteral("high"));
    return result;
}

inline QVariantMap dumpFile(const QString& path)
{
    return runEngine({QStringLiteral("--dump-file"), path}).json();
}

// The analysis of one file, checked to be one JSON line from a clean exit.
inline QVariantMap analyse(const QString& path)
{
    const EngineRun run = runEngine({QStringLiteral("--dump-file"), path});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.lines().size(), 1);
    return run.json();
}

// "name:type", then "=default" and "/passing" where the parameter has them.
inline QString parameterText(const QVariantMap& parameter)
{
    QString text = parameter.value(QStringLiteral("name")).toString() + QLatin1Char(':')
                   + parameter.value(QStringLiteral("type")).toString();
    if (parameter.contains(QStringLiteral("default")))
        text += QLatin1Char('=') + parameter.value(QStringLiteral("default")).toString();
    if (parameter.contains(QStringLiteral("passing")))
        text += QLatin1Char('/') + parameter.value(QStringLiteral("passing")).toString();
    return text;
}

// One line per symbol, members indented: "kind name line-endLine [detail]",
// then " (parameters) -> returns" for symbols with parameters and whatever
// `tail` adds.
inline void appendSignatureOutline(const QVariantList& symbols, int depth, QStringList& lines,
                                   const std::function<QString(const QVariantMap&)>& tail)
{
    for (const QVariant& entry : symbols) {
        const QVariantMap s = entry.toMap();
        QString line = QString(depth * 2, QLatin1Char(' '))
                       + QStringLiteral("%1 %2 %3-%4 [%5]")
                             .arg(s.value(QStringLiteral("kind")).toString(),
                                  s.value(QStringLiteral("name")).toString())
                             .arg(s.value(QStringLiteral("line")).toInt())
                             .arg(s.value(QStringLiteral("endLine")).toInt())
                             .arg(s.value(QStringLiteral("detail")).toString());
        if (s.contains(QStringLiteral("parameters"))) {
            QStringList parameters;
            for (const QVariant& p : s.value(QStringLiteral("parameters")).toList())
                parameters << parameterText(p.toMap());
            line += QStringLiteral(" (%1) -> ").arg(parameters.join(QLatin1Char(',')))
                    + QString::fromStdString(column(s, "returns", "text"));
        }
        lines << line + tail(s);
        appendSignatureOutline(s.value(QStringLiteral("members")).toList(), depth + 1, lines, tail);
    }
}

inline QString signatureOutline(const QVariantMap& analysis,
                                const std::function<QString(const QVariantMap&)>& tail)
{
    QStringList lines;
    appendSignatureOutline(analysis.value(QStringLiteral("symbols")).toList(), 0, lines, tail);
    return lines.join(QLatin1Char('\n'));
}

} // namespace outline_support

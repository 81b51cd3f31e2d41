#include "analysis/TestSymbols.h"

#include <QRegularExpression>
#include <algorithm>
#include <QStringList>

#include "analysis/AnalysisRecords.h"

namespace {

const QString kTest = QStringLiteral("test");

// A line with its string literals emptied, so that brackets and
// annotation names inside them count for nothing.
QString withoutStrings(const QString& line)
{
    static const QRegularExpression literal(QStringLiteral("\"(?:[^\"\\\\]|\\\\.)*\"?"));
    // Every literal starts at a quote: most lines hold none.
    if (!line.contains(QLatin1Char('"')))
        return line;
    QString text = line;
    return text.replace(literal, QStringLiteral("\"\""));
}

int bracketBalance(const QString& text)
{
    int balance = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{'))
            ++balance;
        else if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}'))
            --balance;
    }
    return balance;
}

// The decoration lines of a snippet: the attribute and annotation lines
// above its header line, string literals emptied. An annotation whose
// arguments run over several lines is kept as one line.
QStringList decorationLines(const QString& snippet)
{
    QStringList lines;
    int open = 0;
    int start = 0;
    while (start < snippet.size()) {
        int end = snippet.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = snippet.size();
        const QString line = withoutStrings(snippet.mid(start, end - start).trimmed());
        start = end + 1;
        if (open > 0) {
            lines.last() += QLatin1Char(' ') + line;
            open = std::max(0, open + bracketBalance(line));
            continue;
        }
        if (line.isEmpty())
            continue;
        if (!line.startsWith(QLatin1Char('@')) && !line.startsWith(QLatin1Char('[')))
            break;
        lines.append(line);
        open = std::max(0, bracketBalance(line));
    }
    return lines;
}

} // namespace

bool isRustTestAttribute(const QString& attributeText)
{
    static const QRegularExpression test(
        QStringLiteral("^#\\s*\\[\\s*(?:[A-Za-z_]\\w*\\s*::\\s*)*(?:test|rstest|test_case)\\b"));
    return test.match(attributeText.trimmed()).hasMatch();
}

void markAsTest(QVariantMap& symbol)
{
    symbol.insert(kTest, true);
}

bool isTestSymbol(const QVariantMap& symbol)
{
    const QString kind = symbol.value(QStringLiteral("kind")).toString();
    if (kind == QLatin1String("test") || kind == QLatin1String("test suite")
        || kind == QLatin1String("test hook"))
        return true;
    if (!isCallableSymbolKind(kind))
        return false;
    if (symbol.value(kTest).toBool())
        return true;
    static const QRegularExpression annotation(QStringLiteral(
        "(?:^|[^\\w.@])@(?:[A-Za-z_][\\w]*\\.)*(?:Test|ParameterizedTest|RepeatedTest|TestFactory|TestTemplate)"
        "\\b"));
    static const QRegularExpression attribute(QStringLiteral(
        "[\\[,]\\s*(?:[A-Za-z_]\\w*\\.)*(?:Fact|Theory|Test|TestMethod|DataTestMethod|TestCase|"
        "TestCaseSource)(?:Attribute)?\\s*[\\](,]"));
    // Every name either pattern accepts holds "Test", "Fact" or "Theory": a
    // line without them is not asked.
    const auto mayName = [](const QString& line, bool annotationLine) {
        return line.contains(QLatin1String("Test"))
               || (!annotationLine
                   && (line.contains(QLatin1String("Fact"))
                       || line.contains(QLatin1String("Theory"))));
    };
    for (const QString& line :
         decorationLines(symbol.value(QStringLiteral("snippet")).toString())) {
        if (line.startsWith(QLatin1String("#[")) ? isRustTestAttribute(line)
            : line.startsWith(QLatin1Char('@'))
                ? mayName(line, true) && annotation.match(line).hasMatch()
                : mayName(line, false) && attribute.match(line).hasMatch())
            return true;
    }
    return false;
}

#include "analysis/SymbolParser.h"
#include "analysis/TextHelpers.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace {

// The first line of the 100 characters from `offset` on.
QString snippetAt(const QString& text, int offset)
{
    const QString window = text.mid(offset, 100);
    const int feed = window.indexOf(QLatin1Char('\n'));
    return feed < 0 ? window : window.left(feed);
}

// Spans of the text that name files rather than select anything: quoted
// strings and whole `@import` statements. Sorted, not overlapping. Comments
// are passed over, so that an apostrophe in one opens no string.
QVector<QPair<int, int>> nonSelectorSpans(const QString& text)
{
    QVector<QPair<int, int>> spans;
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('/') && i + 1 < size && text.at(i + 1) == QLatin1Char('*')) {
            const int close = text.indexOf(QLatin1String("*/"), i + 2);
            i = close < 0 ? size : close + 1;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            int j = i + 1;
            while (j < size && text.at(j) != c && text.at(j) != QLatin1Char('\n'))
                j += text.at(j) == QLatin1Char('\\') ? 2 : 1;
            spans.append({i, qMin(j, size)});
            i = j;
        } else if (c == QLatin1Char('@') && text.midRef(i + 1, 6) == QLatin1String("import")) {
            int j = text.indexOf(QLatin1Char(';'), i);
            if (j < 0)
                j = size;
            spans.append({i, j});
            i = j;
        }
    }
    return spans;
}

// Whether `offset` lies in one of the sorted spans, from `next` on; `next`
// moves forward, so one walk over ascending offsets stays linear.
bool insideSpan(const QVector<QPair<int, int>>& spans, int& next, int offset)
{
    while (next < spans.size() && spans.at(next).second < offset)
        ++next;
    return next < spans.size() && spans.at(next).first <= offset;
}

// One pattern-read symbol, before it becomes a record.
struct CssPatternSymbol {
    QString kind;
    QString name;
    int line = 0;
    QString snippet;
};

// Hands every class selector, then every custom property, of the pattern
// reading to `sink`, in text order.
template <typename Sink>
void scanCssPatterns(const QString& text, Sink&& sink)
{
    static const QRegularExpression classPattern(QStringLiteral("\\.([A-Za-z_-][\\w-]*)"));
    static const QRegularExpression propertyPattern(QStringLiteral("(--[A-Za-z_-][\\w-]*)\\s*:"));
    const TextLines lines(text);
    // `@import "x.css"` names a file: its ".css" is no class.
    const QVector<QPair<int, int>> skipped = nonSelectorSpans(text);
    int nextSpan = 0;
    // A sheet of many rules repeats the same names and lines: each text is
    // held once and shared by every record that shows it.
    QSet<QString> texts;
    const auto shared = [&texts](const QString& value) { return *texts.insert(value); };
    const QString classKind = QStringLiteral("class");
    const QString propertyKind = QStringLiteral("custom-property");
    auto classes = classPattern.globalMatch(text);
    while (classes.hasNext()) {
        const QRegularExpressionMatch match = classes.next();
        const int at = match.capturedStart(0);
        if (insideSpan(skipped, nextSpan, at))
            continue;
        sink(CssPatternSymbol{classKind, shared(match.captured(1)), lines.lineOfOffset(at),
                              shared(snippetAt(text, at) + QStringLiteral(" { ... }"))});
    }
    auto properties = propertyPattern.globalMatch(text);
    while (properties.hasNext()) {
        const QRegularExpressionMatch match = properties.next();
        const int at = match.capturedStart(0);
        sink(CssPatternSymbol{propertyKind, shared(match.captured(1)), lines.lineOfOffset(at),
                              shared(snippetAt(text, at))});
    }
}

QVariantMap makePatternSymbol(const CssPatternSymbol& symbol)
{
    return SymbolParser::makeSymbol(symbol.kind, symbol.name, symbol.line, QString(), {},
                                    symbol.snippet);
}

} // namespace

QVariantMap SymbolParser::cssPatternResult(const QString& path, const QString& text,
                                           QVariantList symbols) const
{
    QVariantMap result =
        makeResultSkeleton(path, QFileInfo(path).fileName(), QStringLiteral("css"));
    result.insert(QStringLiteral("symbols"), std::move(symbols));
    result.insert(QStringLiteral("relatedFiles"), findRelatedFiles(path));
    enrichCssAnalysisWithHtmlUsage(result, path, text);
    return result;
}

// The pattern reading of a stylesheet: class selectors and custom properties,
// unfiltered, then the same usage pass as the syntax-tree reading.
QVariantMap SymbolParser::parseCss(const QString& path, const QString& text) const
{
    QVariantList symbols;
    scanCssPatterns(text, [&symbols](const CssPatternSymbol& symbol) {
        symbols.append(makePatternSymbol(symbol));
    });
    return cssPatternResult(path, text, std::move(symbols));
}

int SymbolParser::countCssPatternSymbols(const QString& text)
{
    int count = 0;
    scanCssPatterns(text, [&count](const CssPatternSymbol&) { ++count; });
    return count;
}

// The pattern reading as a damaged tree's reading leaves it once merged: an
// occurrence folds into the first one listed before it of the same kind and
// name on a neighbouring line (one line apart, or up to three with
// compatible snippets), as the recovery merge folds them. Only what is
// listed becomes a record, so a sheet of one short rule line repeated costs
// what its answer holds. The summary still counts every occurrence, as the
// tree's reading does.
QVariantMap SymbolParser::parseCssMerged(const QString& path, const QString& text) const
{
    // Lines further apart never fold.
    constexpr int kFoldDistance = 3;
    struct Listed {
        int line;
        QString snippet;
    };
    // Per kind and name, the listed occurrences close enough to the lines
    // still to come (the lines of each kind ascend) to take one in.
    QHash<QString, QVector<Listed>> recent;
    QVariantList symbols;
    int occurrences = 0;
    QString currentKind;
    scanCssPatterns(text, [&](const CssPatternSymbol& symbol) {
        ++occurrences;
        if (symbol.kind != currentKind) {
            // The custom properties start again from the first line.
            recent.clear();
            currentKind = symbol.kind;
        }
        QVector<Listed>& listed = recent[symbol.name];
        while (!listed.isEmpty() && symbol.line - listed.first().line > kFoldDistance)
            listed.removeFirst();
        for (const Listed& earlier : qAsConst(listed)) {
            const int distance = symbol.line - earlier.line;
            if (distance <= 1 || snippetsLookCompatible(earlier.snippet, symbol.snippet))
                return;
        }
        listed.append(Listed{symbol.line, symbol.snippet});
        symbols.append(makePatternSymbol(symbol));
    });
    QVariantMap result = cssPatternResult(path, text, std::move(symbols));
    static const QRegularExpression count(QStringLiteral("^\\d+"));
    QString summary = result.value(QStringLiteral("summary")).toString();
    summary.replace(count, QString::number(occurrences));
    result.insert(QStringLiteral("summary"), summary);
    return result;
}

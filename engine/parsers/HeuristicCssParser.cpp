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

} // namespace

// The pattern reading of a stylesheet: class selectors and custom properties,
// unfiltered, then the same usage pass as the syntax-tree reading.
QVariantMap SymbolParser::parseCss(const QString& path, const QString& text) const
{
    static const QRegularExpression classPattern(QStringLiteral("\\.([A-Za-z_-][\\w-]*)"));
    static const QRegularExpression propertyPattern(QStringLiteral("(--[A-Za-z_-][\\w-]*)\\s*:"));
    const TextLines lines(text);
    QVariantList symbols;
    // `@import "x.css"` names a file: its ".css" is no class.
    const QVector<QPair<int, int>> skipped = nonSelectorSpans(text);
    int nextSpan = 0;
    // A sheet of many rules repeats the same names and lines: each text is
    // held once and shared by every record that shows it.
    QSet<QString> texts;
    const auto shared = [&texts](const QString& value) { return *texts.insert(value); };
    auto classes = classPattern.globalMatch(text);
    while (classes.hasNext()) {
        const QRegularExpressionMatch match = classes.next();
        const int at = match.capturedStart(0);
        if (insideSpan(skipped, nextSpan, at))
            continue;
        symbols.append(makeSymbol(QStringLiteral("class"), shared(match.captured(1)),
                                  lines.lineOfOffset(at), QString(), {},
                                  shared(snippetAt(text, at) + QStringLiteral(" { ... }"))));
    }
    auto properties = propertyPattern.globalMatch(text);
    while (properties.hasNext()) {
        const QRegularExpressionMatch match = properties.next();
        const int at = match.capturedStart(0);
        symbols.append(makeSymbol(QStringLiteral("custom-property"), shared(match.captured(1)),
                                  lines.lineOfOffset(at), QString(), {},
                                  shared(snippetAt(text, at))));
    }
    // The skeleton, so that this result carries every key a tree result does.
    QVariantMap result =
        makeResultSkeleton(path, QFileInfo(path).fileName(), QStringLiteral("css"));
    result.insert(QStringLiteral("symbols"), symbols);
    result.insert(QStringLiteral("relatedFiles"), findRelatedFiles(path));
    enrichCssAnalysisWithHtmlUsage(result, path, text);
    return result;
}

/*
 * Finds the stretches of text that belong to Feign client declarations and tells whether an offset
 * lies in one. feignClientSpans goes through the annotations from top to bottom, which leaves its
 * spans sorted and disjoint. withinSpans needs that order for its binary search, and its offset
 * must be one into the same text.
 */
#include "links/FeignClients.h"

#include "links/TextScan.h"

#include <QRegularExpression>

#include <algorithm>

bool withinSpans(const QVector<TextSpan>& spans, int offset)
{
    // Spans are disjoint and in text order: the first that ends after the offset.
    const auto found =
        std::upper_bound(spans.cbegin(), spans.cend(), offset,
                         [](int wanted, const TextSpan& span) { return wanted < span.end; });
    // With spans 10 to 40 and 60 to 90, offset 40 finds the second span, which starts after it, so
    // the answer is false.
    return found != spans.cend() && found->start <= offset;
}

QVector<TextSpan> feignClientSpans(const QString& blanked)
{
    static const QRegularExpression feign(QStringLiteral("@(?:\\w+\\.)*FeignClient\\b"));
    static const QRegularExpression typeHead(
        QStringLiteral("\\b(?:interface|class)\\s++[A-Za-z_$][\\w$]*+"));
    QVector<TextSpan> spans;
    if (!containsWord(blanked, QLatin1String("FeignClient")))
        return spans;
    int scanned = 0;
    for (auto it = feign.globalMatch(blanked); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.capturedStart() < scanned)
            continue;
        // Stopping at the previous span's end keeps the spans disjoint.
        int start = match.capturedStart();
        while (start > scanned && blanked.at(start - 1) != QLatin1Char(';')
               && blanked.at(start - 1) != QLatin1Char('}'))
            --start;
        // The body opens after the type's name, past the annotation's own
        // arguments (which may hold braces of their own).
        const QRegularExpressionMatch type = typeHead.match(blanked, match.capturedEnd());
        const int open =
            type.hasMatch() ? blanked.indexOf(QLatin1Char('{'), type.capturedEnd()) : -1;
        // Without a type, an opening brace or a matching close, the span runs to the end of the
        // text and later annotations are skipped.
        int end = blanked.size();
        if (open >= 0) {
            int depth = 0;
            for (int i = open; i < blanked.size(); ++i) {
                if (blanked.at(i) == QLatin1Char('{')) {
                    ++depth;
                } else if (blanked.at(i) == QLatin1Char('}') && --depth == 0) {
                    end = i + 1;
                    break;
                }
            }
        }
        spans.append({start, end});
        scanned = end;
    }
    return spans;
}

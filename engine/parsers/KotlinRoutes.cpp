// Routes of Kotlin files: Spring mapping annotations (with the prefix of a
// class-level request mapping) and Ktor routing blocks (with the prefixes of
// the route blocks around them). Both read the input text, for the path
// strings, and skip what the blanked text shows to stand in a comment or a
// string literal.

#include "parsers/KotlinParsing.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/TextHelpers.h"
#include "links/FeignClients.h"
#include "links/LinkRecords.h"
#include "links/TextScan.h"

#include <QRegularExpression>

#include <memory>
#include <vector>

namespace {

constexpr int kClassLookAhead = 300;
// Route blocks nested deeper than this add nothing to the prefix: every
// route inside would otherwise repeat the whole chain of segments.
constexpr int kMaxRoutePrefixes = 256;

QVariantMap kotlinRoute(const QString& path, const KotlinSource& source, int offset,
                        const QString& method, const QString& routePath)
{
    const int line = source.lineOf(offset);
    const QVariantMap context = makeSourceContextItem(
        path, QStringLiteral("kotlin"), line, source.lines.snippet(line, 2),
        QStringLiteral("route"), QStringLiteral("line_excerpt"), QStringLiteral("none"));
    return makeRouteItem(context, QString(), method,
                         routePath.isEmpty() ? QStringLiteral("/") : routePath);
}

void appendSpringRoutes(const QString& path, const KotlinSource& source, QVariantList& routes)
{
    static const QRegularExpression springMapping(QStringLiteral(
        R"re(@(Get|Post|Put|Delete|Patch|Request)Mapping\s*(?:\(\s*(?:value\s*=\s*|path\s*=\s*)?\[?\s*"([^"]*)")?)re"));
    static const QRegularExpression classFollows(QStringLiteral(
        R"(^[^\n]*\n(?:\s*@[^\n]*\n)*\s*(?:(?:open|data|abstract|public|internal)\s+)*class\b)"));
    // Every mapping names "Mapping": a file without the word has none.
    if (!containsWord(source.raw, QLatin1String("Mapping")))
        return;
    QString classPrefix;
    // The mappings of a Feign client describe calls to another service.
    const QVector<TextSpan> clients = feignClientSpans(source.blanked);
    auto it = springMapping.globalMatch(source.raw);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (isBlankedOut(source.raw, source.blanked, match.capturedStart())
            || withinSpans(clients, match.capturedStart()))
            continue;
        const QString verb = match.captured(1);
        const bool request = verb == QLatin1String("Request");
        if (request
            && classFollows.match(source.blanked.midRef(match.capturedEnd(), kClassLookAhead))
                   .hasMatch()) {
            classPrefix = match.captured(2);
            continue;
        }
        const QString method = request ? QStringLiteral("ANY") : verb.toUpper();
        routes.append(kotlinRoute(path, source, match.capturedStart(), method,
                                  classPrefix + match.captured(2)));
    }
}

// Where the block opened at `open` of the blanked text closes: the closer
// that brings the count of its opener back to zero, or the text length. An
// opener that was blanked (the block stood in a comment or string) is a
// space, which pairs with '>'.
class BlockEnds {
public:
    explicit BlockEnds(const KotlinSource& source) : m_source(source) {}

    int endOf(int open)
    {
        const QString& text = m_source.blanked;
        if (text.at(open) == QLatin1Char('{')) {
            const int close = m_source.closerOf(open);
            return close >= 0 ? close : text.size();
        }
        if (text.at(open) != QLatin1Char(' '))
            return text.size();
        if (!m_spaceCounts) {
            // Running count of spaces less '>' signs; the block closes where
            // it first falls back to its value before the opener.
            QVector<int> counts(text.size());
            int count = 0;
            for (int i = 0; i < text.size(); ++i) {
                if (text.at(i) == QLatin1Char(' '))
                    ++count;
                else if (text.at(i) == QLatin1Char('>'))
                    --count;
                counts[i] = count;
            }
            m_before = counts;
            m_spaceCounts = std::make_unique<FirstAtMostIndex>(counts);
        }
        const int before = open > 0 ? m_before.at(open - 1) : 0;
        const int close = m_spaceCounts->find(open, before);
        return close >= 0 ? close : text.size();
    }

private:
    const KotlinSource& m_source;
    QVector<int> m_before;
    std::unique_ptr<FirstAtMostIndex> m_spaceCounts;
};

void appendKtorRoutes(const QString& path, const KotlinSource& source, QVariantList& routes)
{
    static const QRegularExpression ktorCall(
        QStringLiteral(R"re(\b(route|get|post|put|delete|patch|head|options)\s*\(\s*"([^"]*)")re"));
    struct Prefix {
        int end = 0;
        int length = 0; // of the running prefix before this block's segment
    };
    const QString& text = source.raw;
    std::vector<Prefix> open;
    QString prefix;
    BlockEnds blockEnds(source);
    // The rest of a block opener, `[^)]*\)\s*\{`, checked by hand: each ')'
    // is found once however many calls wait for it.
    ForwardFinder closeParen(text, QStringLiteral(")"));
    int lastParen = -1;
    int lastBrace = -1;
    // The text is checked once here rather than on every search below.
    const QRegularExpression::MatchOptions options =
        text.isValidUtf16() ? QRegularExpression::DontCheckSubjectStringMatchOption
                            : QRegularExpression::NoMatchOption;
    int from = 0;
    while (from < text.size()) {
        const QRegularExpressionMatch match =
            ktorCall.match(text, from, QRegularExpression::NormalMatch, options);
        if (!match.hasMatch())
            break;
        if (isBlankedOut(text, source.blanked, match.capturedStart())) {
            from = match.capturedStart() + 1;
            continue;
        }
        const int paren = closeParen.find(match.capturedEnd());
        if (paren < 0)
            break;
        if (paren != lastParen) {
            lastParen = paren;
            const int k = skipPatternSpace(text, paren + 1);
            lastBrace = k < text.size() && text.at(k) == QLatin1Char('{') ? k : -1;
        }
        if (lastBrace < 0) {
            from = match.capturedStart() + 1;
            continue;
        }
        const int end = lastBrace + 1;
        from = end;
        while (!open.empty() && open.back().end < end - 1) {
            prefix.truncate(open.back().length);
            open.pop_back();
        }
        QString segment = match.captured(2);
        if (!segment.isEmpty() && !segment.startsWith(QLatin1Char('/')))
            segment.prepend(QLatin1Char('/'));
        const QString function = match.captured(1);
        if (function == QLatin1String("route")) {
            open.push_back({blockEnds.endOf(end - 1), prefix.size()});
            if (open.size() <= size_t(kMaxRoutePrefixes))
                prefix += segment;
            continue;
        }
        routes.append(
            kotlinRoute(path, source, match.capturedStart(), function.toUpper(), prefix + segment));
    }
}

} // namespace

QVariantList kotlinRoutes(const QString& path, const KotlinSource& source)
{
    QVariantList routes;
    appendSpringRoutes(path, source, routes);
    if (containsWord(source.raw, QLatin1String("io.ktor")))
        appendKtorRoutes(path, source, routes);
    return routes;
}

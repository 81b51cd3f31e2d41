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

// Whether the path literal that group 2 of `match` captured is the whole
// path: one followed by a concatenation ("/a" + B) or holding a template
// ("$BASE/a") is known only in part, and gives no route.
bool pathIsWhole(const QString& text, const QRegularExpressionMatch& match)
{
    if (match.capturedStart(2) < 0)
        return true;
    if (match.captured(2).contains(QLatin1Char('$')))
        return false;
    const int next = skipPatternSpace(text, match.capturedEnd(2) + 1);
    return next >= text.size() || text.at(next) != QLatin1Char('+');
}

// The end of the body of the class whose header ends at `from` (just after
// the word class): the closer of its first '{', or the text length for a
// class without a body before the end.
int classBodyEnd(const KotlinSource& source, int from)
{
    const int open = source.blanked.indexOf(QLatin1Char('{'), from);
    if (open < 0)
        return source.blanked.size();
    const int close = source.closerOf(open);
    return close >= 0 ? close : source.blanked.size();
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
    // A class-level mapping holds inside its own class body only.
    QString classPrefix;
    int classEnd = -1;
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
        if (request) {
            const QRegularExpressionMatch header =
                classFollows.match(source.blanked.midRef(match.capturedEnd(), kClassLookAhead));
            if (header.hasMatch()) {
                classPrefix = match.captured(2);
                if (!pathIsWhole(source.raw, match))
                    classPrefix = QString();
                classEnd = classBodyEnd(source, match.capturedEnd() + header.capturedEnd());
                continue;
            }
        }
        if (match.capturedStart() > classEnd)
            classPrefix.clear();
        if (!pathIsWhole(source.raw, match))
            continue;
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

// Whether a '.' (after blanks) stands before `at`: the call is made on an
// object.
bool calledOnObject(const QString& text, int at)
{
    // A few blanks at most, so that a long run of them is not read per call.
    const int stop = qMax(0, at - 16);
    while (at > stop && text.at(at - 1).isSpace())
        --at;
    return at > 0 && text.at(at - 1) == QLatin1Char('.');
}

// `segmentsCut` is set when a route's path lost the segments of blocks
// nested deeper than kMaxKotlinRouteSegments.
void appendKtorRoutes(const QString& path, const KotlinSource& source, QVariantList& routes,
                      bool& segmentsCut)
{
    static const QRegularExpression ktorCall(
        QStringLiteral(R"re(\b(route|get|post|put|delete|patch|head|options)\s*\(\s*"([^"]*)")re"));
    struct Prefix {
        int end = 0;
        int length = 0;       // of the running prefix before this block's segment
        bool partial = false; // its path was built, so every route inside is
    };
    int partialBlocks = 0;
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
        // A verb called on an object (client.get, httpClient.post) sends a
        // request; routing functions are called bare inside their blocks.
        if (isBlankedOut(text, source.blanked, match.capturedStart())
            || calledOnObject(text, match.capturedStart())) {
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
            partialBlocks -= open.back().partial ? 1 : 0;
            open.pop_back();
        }
        QString segment = match.captured(2);
        const bool whole = pathIsWhole(text, match);
        if (!segment.isEmpty() && !segment.startsWith(QLatin1Char('/')))
            segment.prepend(QLatin1Char('/'));
        const QString function = match.captured(1);
        if (function == QLatin1String("route")) {
            open.push_back({blockEnds.endOf(end - 1), int(prefix.size()), !whole});
            partialBlocks += whole ? 0 : 1;
            if (open.size() <= size_t(kMaxKotlinRouteSegments))
                prefix += segment;
            continue;
        }
        if (whole && partialBlocks == 0) {
            segmentsCut = segmentsCut || open.size() > size_t(kMaxKotlinRouteSegments);
            routes.append(kotlinRoute(path, source, match.capturedStart(), function.toUpper(),
                                      prefix + segment));
        }
    }
}

} // namespace

QVariantList kotlinRoutes(const QString& path, const KotlinSource& source, bool* segmentsCut)
{
    QVariantList routes;
    appendSpringRoutes(path, source, routes);
    bool cut = false;
    if (containsWord(source.raw, QLatin1String("io.ktor")))
        appendKtorRoutes(path, source, routes, cut);
    if (segmentsCut)
        *segmentsCut = cut;
    return routes;
}

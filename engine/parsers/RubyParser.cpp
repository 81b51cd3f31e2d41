// The Ruby line parser's driver: call sites and calls of every body,
// required files, verb-block routes and the result.

#include "parsers/CallSiteAttachment.h"
#include "parsers/RubyParsing.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/SymbolParser.h"
#include "analysis/TextHelpers.h"
#include "relations/Relations.h"
#include "relations/TextArguments.h"
#include "relations/TextCallSites.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

constexpr int kMaxSitesPerBody = 200;
constexpr int kRequireAncestors = 8;

bool isRubyKeyword(const QString& name)
{
    static const QSet<QString> keywords = {
        QStringLiteral("if"),     QStringLiteral("unless"),   QStringLiteral("while"),
        QStringLiteral("until"),  QStringLiteral("case"),     QStringLiteral("when"),
        QStringLiteral("then"),   QStringLiteral("else"),     QStringLiteral("elsif"),
        QStringLiteral("end"),    QStringLiteral("do"),       QStringLiteral("return"),
        QStringLiteral("yield"),  QStringLiteral("super"),    QStringLiteral("self"),
        QStringLiteral("nil"),    QStringLiteral("true"),     QStringLiteral("false"),
        QStringLiteral("and"),    QStringLiteral("or"),       QStringLiteral("not"),
        QStringLiteral("in"),     QStringLiteral("def"),      QStringLiteral("begin"),
        QStringLiteral("rescue"), QStringLiteral("ensure"),   QStringLiteral("raise"),
        QStringLiteral("puts"),   QStringLiteral("require"),  QStringLiteral("new"),
        QStringLiteral("lambda"), QStringLiteral("proc"),     QStringLiteral("loop"),
        QStringLiteral("next"),   QStringLiteral("break"),    QStringLiteral("redo"),
        QStringLiteral("retry"),  QStringLiteral("defined?"), QStringLiteral("p"),
        QStringLiteral("pp"),
    };
    return keywords.contains(name);
}

// Whether the text before `at` ends in "." or "&." (spaces aside), not in
// a range's "..".
bool followsDot(const QString& line, int at)
{
    int k = at - 1;
    while (k >= 0 && line.at(k).isSpace())
        --k;
    return k >= 0 && line.at(k) == QLatin1Char('.')
           && (k == 0 || line.at(k - 1) != QLatin1Char('.'));
}

// The receiver of a call that follows a dot: "new Cart" after Cart.new. or
// Shop::Cart.new., else "(expression)".
QString constructedBefore(const QString& line, int at)
{
    static const QRegularExpression constructed(
        QStringLiteral("(?:^|[^\\w:])(?:[A-Z]\\w*::)*+([A-Z]\\w*)\\.new\\s*\\.\\s*$"));
    // A constant path of any sense fits in the text just before the dot.
    constexpr int kLookBack = 160;
    const int from = qMax(0, at - kLookBack);
    const QRegularExpressionMatch match = constructed.match(line.mid(from, at - from));
    return match.hasMatch() ? QStringLiteral("new ") + match.captured(1)
                            : QStringLiteral("(expression)");
}

// How many arguments the call whose name ends at `nameEnd` passes: those
// of a list right after the name, none when the name stands alone before
// the line's end, a "." or a ")" or a ";", and -1 for the rest (arguments without
// parentheses, a list after a space).
int rubyArgumentCount(const QString& line, int nameEnd, const TextArgumentTable& arguments)
{
    if (nameEnd < 0)
        return -1;
    if (nameEnd < line.size() && line.at(nameEnd) == QLatin1Char('('))
        return arguments.countAt(nameEnd);
    int i = nameEnd;
    while (i < line.size() && line.at(i).isSpace())
        ++i;
    if (i >= line.size() || line.at(i) == QLatin1Char('.') || line.at(i) == QLatin1Char(')')
        || line.at(i) == QLatin1Char(';'))
        return 0;
    return -1;
}

struct RubyCallScan {
    RelationLinkPass pass;
    CallSiteTable sites;
    // Set when a body had more distinct call sites than its list holds.
    bool sitesCut = false;
};

void scanBody(RubyCallScan& scan, const RubyBody& body, const QStringList& blankedLines)
{
    // A receiver never starts inside a word: the same matches, without
    // retrying every tail of a long word that calls nothing.
    static const QRegularExpression call(
        QStringLiteral(
            R"((?:((?<!\w)[A-Za-z_@][\w:]*|\))\s*(?:&\.|\.)\s*)?\b([a-z_]\w*[?!]?)(?=\s*\(|\s+[\w:@'"\[]|\s*$|\s*\.|\s*\)|\s*;)|(?:\b|::)([A-Z]\w*)\.new\b)"),
        QRegularExpression::MultilineOption);

    QVariantList list;
    QHash<QString, int> seen; // where in the list each qualifier and name stands
    for (int lineNo = body.firstLine; lineNo <= body.lastLine && lineNo <= blankedLines.size();
         ++lineNo) {
        const QString& whole = blankedLines.at(lineNo - 1);
        // Only the body's own part of a line it shares with other code.
        const int from = lineNo == body.firstLine ? qBound(0, body.firstColumn, whole.size()) : 0;
        const int to = lineNo == body.lastLine && body.lastColumn >= 0
                           ? qBound(from, body.lastColumn, whole.size())
                           : whole.size();
        if (from == to)
            continue;
        QString line = from == 0 && to == whole.size() ? whole : whole.mid(from, to - from);
        if (body.endless) {
            const int equals = line.indexOf(QLatin1Char('='));
            if (equals < 0)
                break;
            line = line.mid(equals + 1);
        }
        const TextArgumentTable arguments(line, 0, line.size(), TextArgumentStyle::Ruby);
        auto it = call.globalMatch(line);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            QString name = match.captured(2);
            const int count = match.captured(3).isEmpty()
                                  ? rubyArgumentCount(line, match.capturedEnd(2), arguments)
                                  : -1;
            QString qualifier = match.captured(1) == QLatin1String(")")
                                    ? QStringLiteral("(expression)")
                                    : match.captured(1);
            if (!match.captured(3).isEmpty()) {
                name = match.captured(3);
                qualifier = QStringLiteral("new");
            } else if (qualifier.isEmpty() && followsDot(line, match.capturedStart(2))) {
                // The rest of a chain (Cart.abandoned.last) is called on
                // what the chain gives, not on self; on Cart.new, a Cart.
                qualifier = constructedBefore(line, match.capturedStart(2));
            }
            if (name.isEmpty() || isRubyKeyword(name))
                continue;
            const QString siteKey = qualifier + QLatin1Char('|') + name;
            listTextCallSite(list, seen, siteKey, makeCallSiteItem(name, lineNo, qualifier), count,
                             kMaxSitesPerBody, &scan.sitesCut);
            if (qualifier.isEmpty())
                linkCall(scan.pass, body.key, bareCallName(name), true);
            else if (qualifier == QLatin1String("self")
                     || qualifier.startsWith(QLatin1String("new ")))
                linkCall(scan.pass, body.key, callNameThrough(name, qualifier), true);
        }
    }
    scan.sites.insert(body.key, list);
}

void resolveRubyRequire(QString& resolved, const QString& candidate)
{
    if (!resolved.isEmpty())
        return;
    const QString file = QDir::cleanPath(
        candidate.endsWith(QLatin1String(".rb")) ? candidate : candidate + QStringLiteral(".rb"));
    const QFileInfo info(file);
    if (info.isFile())
        resolved = info.absoluteFilePath();
}

QVariantList rubyDependencies(const QString& path, const QString& text, const TextLines& lines,
                              const QStringList& blankedLines)
{
    static const QRegularExpression requirePattern(
        QStringLiteral(R"(^[ \t]*(require|require_relative|load)\s*\(?\s*['"]([^'"]+)['"])"),
        QRegularExpression::MultilineOption);
    const QDir dir = QFileInfo(path).absoluteDir();
    QVariantList dependencies;
    auto it = requirePattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const int index = lines.lineOfOffset(match.capturedStart()) - 1;
        // A require that the blanking emptied stands in a heredoc or a
        // documentation block.
        if (index >= blankedLines.size() || blankedLines.at(index).trimmed().isEmpty())
            continue;
        const QString verb = match.captured(1);
        const QString target = match.captured(2);
        QString resolved;
        if (verb == QLatin1String("require_relative")) {
            resolveRubyRequire(resolved, dir.absoluteFilePath(target));
        } else {
            QDir d = dir;
            for (int step = 0; step < kRequireAncestors && resolved.isEmpty(); ++step) {
                resolveRubyRequire(resolved, d.absoluteFilePath(QStringLiteral("lib/") + target));
                if (d.dirName() == QLatin1String("lib"))
                    resolveRubyRequire(resolved, d.absoluteFilePath(target));
                if (!d.cdUp())
                    break;
            }
        }
        QVariantMap item = makeSourceContextItem(
            path, QStringLiteral("ruby"), index + 1, lines.snippet(index + 1, 0),
            QStringLiteral("%1 dependency").arg(verb), QStringLiteral("line_excerpt"),
            QStringLiteral("none"));
        item.insert(QStringLiteral("target"), target);
        item.insert(QStringLiteral("type"), verb);
        item.insert(QStringLiteral("label"), target);
        item.insert(QStringLiteral("path"), resolved);
        item.insert(QStringLiteral("exists"), true);
        dependencies.append(item);
    }
    return dependencies;
}

bool isRubyWordChar(QChar c)
{
    return c == QLatin1Char('_') || (c.unicode() < 0x80 && c.isLetterOrNumber());
}

// Whether what follows a route's path on its line opens the route's block:
// `do`, or a `{` outside the call's arguments. A `{` after an argument that
// began with a comma opens a hash argument, as in request specs such as
// `post "/login", params: {email: e}`. Read on the blanked text, so braces
// and words inside strings and comments do not count.
bool opensRouteBlock(const QString& blanked, int from, bool parenthesized)
{
    int depth = parenthesized ? 1 : 0;
    bool afterComma = false;
    for (int i = from; i < blanked.size(); ++i) {
        const QChar c = blanked.at(i);
        if (c == QLatin1Char('\n'))
            break;
        if (c == QLatin1Char('(') || c == QLatin1Char('[')) {
            ++depth;
        } else if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')) {
            depth = qMax(0, depth - 1);
        } else if (c == QLatin1Char('{')) {
            if (depth == 0 && !(afterComma && !parenthesized))
                return true;
            ++depth;
        } else if (c == QLatin1Char(',') && depth == 0) {
            afterComma = true;
        } else if (depth == 0 && c == QLatin1Char('d')
                   && blanked.midRef(i, 2) == QLatin1String("do")
                   && (i == 0 || !isRubyWordChar(blanked.at(i - 1)))
                   && (i + 2 >= blanked.size() || !isRubyWordChar(blanked.at(i + 2)))) {
            return true;
        }
    }
    return false;
}

QVariantList rubyRoutes(const QString& path, const QString& text, const QString& blanked,
                        const TextLines& lines)
{
    // The verb and the quoted path; the block opener is looked for by hand.
    static const QRegularExpression routeHead(
        QStringLiteral(
            R"(^[ \t]*(get|post|put|patch|delete|options|head)\s*(\(?)\s*['"](/[^'"]*)['"])"),
        QRegularExpression::MultilineOption);
    QVariantList routes;
    auto it = routeHead.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // A route written in a heredoc or a documentation block declares nothing.
        if (isBlankedOut(text, blanked, match.capturedStart(1))
            || !opensRouteBlock(blanked, match.capturedEnd(), !match.captured(2).isEmpty()))
            continue;
        // A path built by interpolation or concatenation ("/a/#{x}",
        // '/a/' + x) is known only in part.
        int next = match.capturedEnd();
        while (next < text.size()
               && (text.at(next) == QLatin1Char(' ') || text.at(next) == QLatin1Char('\t')))
            ++next;
        if (match.captured(3).contains(QLatin1String("#{"))
            || (next < text.size() && text.at(next) == QLatin1Char('+')))
            continue;
        const int line = lines.lineOfOffset(match.capturedStart());
        const QString method = match.captured(1).toUpper();
        QVariantMap route = makeSourceContextItem(
            path, QStringLiteral("ruby"), line, lines.snippet(line, 2), QStringLiteral("route"),
            QStringLiteral("line_excerpt"), QStringLiteral("none"));
        route.insert(QStringLiteral("method"), method);
        route.insert(QStringLiteral("path"), match.captured(3));
        route.insert(QStringLiteral("label"), method + QLatin1Char(' ') + match.captured(3));
        routes.append(route);
    }
    return routes;
}

// Gives each body of namesakes that share a symbol key (declared on one
// line) the key its symbol has in the linking pass: the n-th body of the key
// in the text is the n-th symbol of the key in the tree.
void keyNamesakeBodies(QVector<RubyBody>& bodies)
{
    QHash<QString, QVector<int>> byKey;
    for (int i = 0; i < bodies.size(); ++i)
        byKey[bodies.at(i).key].append(i);
    for (QVector<int>& group : byKey) {
        if (group.size() < 2)
            continue;
        std::stable_sort(group.begin(), group.end(), [&bodies](int left, int right) {
            const RubyBody& a = bodies.at(left);
            const RubyBody& b = bodies.at(right);
            return a.firstLine != b.firstLine ? a.firstLine < b.firstLine
                                              : a.firstColumn < b.firstColumn;
        });
        const QString key = bodies.at(group.first()).key;
        for (int rank = 0; rank < group.size(); ++rank)
            bodies[group.at(rank)].key = occurrenceKey(key, rank + 1);
    }
}

} // namespace

QVariantMap SymbolParser::parseRuby(const QString& path, const QString& text) const
{
    QVariantMap result =
        makeResultSkeleton(path, QFileInfo(path).fileName(), QStringLiteral("ruby"));
    const QString blanked = blankRubyNoise(text);
    RubyDeclarations declarations = scanRubyDeclarations(text, blanked);
    // Read only by the declaration scan; freed before the call scan builds
    // its tables.
    declarations.rawLines = QStringList();

    RubyCallScan scan;
    collectSymbolsByKey(declarations.symbols, scan.pass.keyIndex, scan.pass.nameIndex);
    // Inside a method a call without receiver is made on self.
    collectSymbolScopes(declarations.symbols, scan.pass);
    scan.pass.scopes.implicitSelf = true;
    keyNamesakeBodies(declarations.bodies);
    for (const RubyBody& body : declarations.bodies)
        scanBody(scan, body, declarations.blankedLines);
    // Without the pass's copies the tree is the only holder of its symbols:
    // the relations and call sites are written into them in place.
    scan.pass.releaseSymbols();
    const QVariantList symbols =
        attachCallSites(applyRelationsToSymbols(std::move(declarations.symbols), scan.pass.outgoing,
                                                scan.pass.incoming),
                        scan.sites);

    const TextLines lines(text);
    result.insert(QStringLiteral("symbols"), symbols);
    if (scan.sitesCut)
        appendListCutNotice(result, QStringLiteral("call sites of each function"),
                            kMaxSitesPerBody);
    result.insert(QStringLiteral("dependencies"),
                  rubyDependencies(path, text, lines, declarations.blankedLines));
    result.insert(QStringLiteral("routes"), rubyRoutes(path, text, blanked, lines));
    result.insert(QStringLiteral("relatedFiles"), findRelatedFiles(path));
    result.insert(QStringLiteral("summary"),
                  QStringLiteral("%1 top-level symbols").arg(symbols.size()));
    return result;
}

// The Kotlin line parser's driver: call sites and calls of every body,
// imports resolved through the source roots of the package, routes and the
// result.

#include "parsers/CallSiteAttachment.h"
#include "parsers/KotlinParsing.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/FactsOnly.h"
#include "analysis/FileStatus.h"
#include "analysis/SymbolParser.h"
#include "links/JvmSourceRoots.h"
#include "links/LinkRecords.h"
#include "relations/RelationLinkTable.h"
#include "relations/Relations.h"
#include "relations/TextArguments.h"
#include "relations/TextCallSites.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringView>
#include <QVector>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

constexpr int kMaxSitesPerBody = 200;

bool isIgnoredCallee(const QString& name)
{
    static const QSet<QString> keywords = {
        QStringLiteral("if"),    QStringLiteral("when"),        QStringLiteral("for"),
        QStringLiteral("while"), QStringLiteral("return"),      QStringLiteral("catch"),
        QStringLiteral("fun"),   QStringLiteral("constructor"), QStringLiteral("super"),
        QStringLiteral("this"),  QStringLiteral("listOf"),      QStringLiteral("mapOf"),
        QStringLiteral("setOf"), QStringLiteral("println"),     QStringLiteral("require"),
        QStringLiteral("check"), QStringLiteral("error"),       QStringLiteral("TODO"),
    };
    return keywords.contains(name);
}

// What a call after the dot at `dot` is made on: "Item()" when a type's
// call stands right before the dot (Item().label()), else "(expression)".
// Looks back a bounded stretch only.
QString constructedQualifierBefore(const QString& text, int bodyStart, int dot)
{
    constexpr int kLookBack = 160;
    const QString expression = QStringLiteral("(expression)");
    int k = dot - 1;
    while (k > bodyStart && text.at(k).isSpace())
        --k;
    if (k <= bodyStart || text.at(k) != QLatin1Char(')'))
        return expression;
    const int close = k;
    int depth = 0;
    const int stop = qMax(bodyStart, close - kLookBack);
    for (; k > stop; --k) {
        if (text.at(k) == QLatin1Char(')'))
            ++depth;
        else if (text.at(k) == QLatin1Char('(') && --depth == 0)
            break;
    }
    if (depth != 0)
        return expression;
    int start = k;
    while (start > stop
           && (text.at(start - 1).isLetterOrNumber() || text.at(start - 1) == QLatin1Char('_')))
        --start;
    if (start == k || (start > bodyStart && text.at(start - 1) == QLatin1Char('.')))
        return expression;
    const QString qualifier = text.mid(start, close - start + 1);
    return constructedTypeOfCall(qualifier).isEmpty() ? expression : qualifier;
}

// The names a function body binds for itself: a local function, a local
// value holding a lambda or an anonymous function or declared with a
// function type, a parameter of a function type, and a lambda's own
// parameters (`{ helper -> helper() }`). A bare call of such a name calls
// that local, which the file lists no symbol for: it reaches no namesake of
// this file or another. A local is seen from its declaration to the end of
// the block that holds it; a lambda's parameters inside its braces.
class KotlinLocalScopes {
public:
    // `segment`: the body's blanked text.
    KotlinLocalScopes(const KotlinSource& source, const KotlinBody& body, const QString& segment)
    {
        // A lambda's parameter: a name or a destructured list, with its type
        // read up to the first arrow (a function type's own arrow ends it
        // early, which leaves the names before it whole) and never past a
        // comma, so that the parameters split one way only.
        static const QString lambdaParameter =
            QStringLiteral(R"((?:[A-Za-z_]\w*|\([^()\n]*\))(?:\s*:[^{}\n,]*?)?)");
        static const QRegularExpression declaration(
            QStringLiteral(
                R"(\bfun\s+(?:<[^<>\n]*>\s*)?([A-Za-z_]\w*)\s*\()"
                R"(|\b(?:val|var)\s+([A-Za-z_]\w*)\s*)"
                R"((?:=\s*(?:(?=\{)|fun\s*\()|:\s*(?:suspend\s+)?\([^()\n]*\)\s*->))"
                R"(|\{\s*(%1(?:\s*,\s*%1)*)\s*->)"
                // for (x in ...), for ((k, v) in ...), catch (e: T),
                // when (val x = ...): bound in the construct's body.
                R"(|(?:\b(?:for|catch)\s*\(\s*|\bwhen\s*\(\s*val\s+)(\([^()\n]*\)|[A-Za-z_]\w*))"
                // val (a, b) = ...: bound to the end of the block.
                R"(|\b(?:val|var)\s*(\([^()\n]*\))\s*=)")
                .arg(lambdaParameter));
        // In a lambda's parameter text, the names: a word that starts it or
        // follows a comma or a destructuring parenthesis, and ends at a
        // comma, a colon or a closing parenthesis (type words never do).
        static const QRegularExpression parameterName(
            QStringLiteral(R"((?:^|[,(])\s*([A-Za-z_]\w*)\s*(?=[,:)]|$))"));
        for (const QString& parameter : body.functionParameters)
            m_spans[parameter].append({body.bodyStart, body.bodyEnd});
        // One pass over the body: the braces open before each declaration,
        // innermost last.
        std::vector<int> open;
        int scanned = 0;
        auto it = declaration.globalMatch(segment);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            const int at = match.capturedStart();
            for (; scanned < at; ++scanned) {
                if (segment.at(scanned) == QLatin1Char('{'))
                    open.push_back(body.bodyStart + scanned);
                else if (segment.at(scanned) == QLatin1Char('}') && !open.empty())
                    open.pop_back();
            }
            if (match.capturedLength(3) > 0) {
                // The lambda's braces hold its parameters; the brace itself
                // is counted when the scan passes it.
                const int closer = source.closerOf(body.bodyStart + at);
                const int lambdaEnd = closer < 0 ? body.bodyEnd : qMin(closer, body.bodyEnd);
                auto found = parameterName.globalMatch(match.captured(3));
                while (found.hasNext()) {
                    const QString name = found.next().captured(1);
                    if (name != QLatin1String("_"))
                        m_spans[name].append({body.bodyStart + at, lambdaEnd});
                }
                continue;
            }
            const int closer = open.empty() ? -1 : source.closerOf(open.back());
            const int blockEnd = closer < 0 ? body.bodyEnd : qMin(closer, body.bodyEnd);
            if (match.capturedLength(4) > 0 || match.capturedLength(5) > 0) {
                const int end = match.capturedLength(4) > 0
                                    ? constructEnd(source, body, body.bodyStart + at)
                                    : blockEnd;
                auto found =
                    parameterName.globalMatch(match.captured(match.capturedLength(4) > 0 ? 4 : 5));
                while (found.hasNext()) {
                    const QString name = found.next().captured(1);
                    if (name != QLatin1String("_"))
                        m_spans[name].append({body.bodyStart + at, end});
                }
                continue;
            }
            const QString name =
                match.capturedLength(1) > 0 ? match.captured(1) : match.captured(2);
            m_spans[name].append({body.bodyStart + at, blockEnd});
        }
        // Spans come in order of their start: overlapping ones merge, so a
        // look-up is one binary search however many locals share a name.
        for (auto& spans : m_spans) {
            QVector<QPair<int, int>> merged;
            for (const auto& span : spans) {
                if (!merged.isEmpty() && span.first <= merged.last().second)
                    merged.last().second = qMax(merged.last().second, span.second);
                else
                    merged.append(span);
            }
            spans = merged;
        }
    }

    // The end of the body of the for, catch or when whose keyword starts at
    // `at`: the closer of the brace after its parentheses, or the end of
    // the line of a body without braces.
    static int constructEnd(const KotlinSource& source, const KotlinBody& body, int at)
    {
        const QString& text = source.blanked;
        const int paren = text.indexOf(QLatin1Char('('), at);
        const int close = paren < 0 || paren > body.bodyEnd ? -1 : source.closerOf(paren);
        if (close < 0)
            return body.bodyEnd;
        const int next = source.skipBlanks(close + 1);
        if (next >= 0 && next <= body.bodyEnd && text.at(next) == QLatin1Char('{')) {
            const int brace = source.closerOf(next);
            return brace < 0 ? body.bodyEnd : qMin(brace, body.bodyEnd);
        }
        const int line = text.indexOf(QLatin1Char('\n'), close);
        return line < 0 ? body.bodyEnd : qMin(line, body.bodyEnd);
    }

    bool binds(const QString& name, int at) const
    {
        const auto found = m_spans.constFind(name);
        if (found == m_spans.constEnd())
            return false;
        const auto after = std::upper_bound(
            found->cbegin(), found->cend(), at,
            [](int offset, const QPair<int, int>& span) { return offset < span.first; });
        return after != found->cbegin() && at <= std::prev(after)->second;
    }

private:
    QHash<QString, QVector<QPair<int, int>>> m_spans;
};

struct KotlinCallScan {
    RelationLinkPass pass;
    CallSiteTable sites;
    // Set when a body had more distinct call sites than its list holds.
    bool sitesCut = false;
};

void scanBody(KotlinCallScan& scan, const KotlinSource& source, const KotlinBody& body)
{
    // A qualifier never starts inside a word, so a long word is not retried
    // from each of its letters.
    static const QRegularExpression call(QStringLiteral(
        R"((?:((?<!\w)[A-Za-z_]\w*)\s*(?:\?\.|\.)\s*)?\b([A-Za-z_]\w*)\s*(?:<[^<>()\n]*>)?\s*\()"));
    const QString& text = source.blanked;
    const QString segment = text.mid(body.bodyStart, body.bodyEnd - body.bodyStart + 1);
    QVariantList list;
    QHash<QString, int> seen; // where in the list each qualifier and name stands
    QSet<QString> linked;     // targets already related to this body
    const TextArgumentTable arguments(text, body.bodyStart, body.bodyEnd + 1,
                                      TextArgumentStyle::Kotlin);
    const KotlinLocalScopes locals(source, body, segment);
    auto it = call.globalMatch(segment);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString name = match.captured(2);
        if (isIgnoredCallee(name))
            continue;
        const int nameAt = body.bodyStart + match.capturedStart(2);
        // An annotation with arguments (@PathVariable("id")) calls nothing.
        const int matchAt = body.bodyStart + match.capturedStart(0);
        if ((nameAt > 0 && text.at(nameAt - 1) == QLatin1Char('@'))
            || (matchAt > 0 && text.at(matchAt - 1) == QLatin1Char('@')))
            continue;
        QString qualifier = match.captured(1);
        if (qualifier.isEmpty()) {
            int k = nameAt - 1;
            while (k > body.bodyStart && text.at(k).isSpace())
                --k;
            if (k > body.bodyStart && text.at(k) == QLatin1Char('.'))
                qualifier = constructedQualifierBefore(text, body.bodyStart, k);
        }
        // A local's call (or its declaration, which reads like one) is no
        // site and links nothing.
        if (qualifier.isEmpty() && locals.binds(name, nameAt))
            continue;
        // The match ends at the call's "(".
        const int count = arguments.countAt(body.bodyStart + match.capturedEnd(0) - 1);
        const QString siteKey = qualifier + QLatin1Char('|') + name;
        listTextCallSite(list, seen, siteKey,
                         makeCallSiteItem(name, source.lineOf(nameAt), qualifier), count,
                         kMaxSitesPerBody, &scan.sitesCut);
        if (!qualifier.isEmpty() && qualifier != QLatin1String("this")
            && constructedTypeOfCall(qualifier).isEmpty())
            continue;
        // The own type's member before any namesake; through this nothing
        // else.
        RelationLinkTable& table = scan.pass.linkTable();
        const int caller = table.indexedSlotFor(body.key);
        const int slot = caller < 0
                             ? -1
                             : table.targetThrough(caller, qualifier.isEmpty()
                                                               ? bareCallName(name)
                                                               : callNameThrough(name, qualifier));
        if (slot < 0 || slot == caller)
            continue;
        const QString target = table.keyOf(slot);
        if (linked.contains(target))
            continue;
        const QString kind =
            scan.pass.keyIndex.value(target).value(QStringLiteral("kind")).toString();
        if (isCallableSymbolKind(kind) || kind == QLatin1String("class")) {
            linked.insert(target);
            linkRelationPair(scan.pass, body.key, target);
        }
    }
    scan.sites.insert(body.key, list);
}

// The folder the package's path starts in, then the kotlin and java folders
// of every source set beside it.
QStringList sourceRoots(const QString& path, const QString& blanked)
{
    const QStringList parts =
        kotlinPackageName(blanked).split(QLatin1Char('.'), Qt::SkipEmptyParts);
    const QDir own = QFileInfo(path).absoluteDir();
    QDir root = own;
    bool matched = !parts.isEmpty();
    for (int k = parts.size() - 1; k >= 0 && matched; --k)
        matched = root.dirName() == parts.at(k) && cdUpFolder(root);
    if (!matched)
        root = own;
    QStringList roots{root.absolutePath()};
    QDir sources = root;
    if (cdUpFolder(sources) && cdUpFolder(sources) && sources.dirName() == QLatin1String("src")) {
        const QStringList sets = sources.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& set : sets) {
            for (const char* language : {"kotlin", "java"}) {
                const QString candidate = QDir::cleanPath(
                    sources.absoluteFilePath(set + QLatin1Char('/') + QLatin1String(language)));
                if (!roots.contains(candidate) && fileStatus(candidate).folder)
                    roots.append(candidate);
            }
        }
    }
    // Then the other modules of the project.
    for (const QString& other : projectModuleSourceRoots(roots.first())) {
        if (!roots.contains(other))
            roots.append(other);
    }
    return roots;
}

// Files and folders named with exactly the letters asked for, also where the
// file system ignores case.
class ExactPaths {
public:
    // `components` name folders that exist, then the file.
    bool exists(const QString& root, const QStringList& components)
    {
        if (!fileStatus(root + QLatin1Char('/') + components.join(QLatin1Char('/'))).regular)
            return false;
        QString folder = root;
        for (int k = 0; k < components.size(); ++k) {
            const bool last = k == components.size() - 1;
            if (!listing(folder, last).contains(components.at(k)))
                return false;
            folder += QLatin1Char('/') + components.at(k);
        }
        return true;
    }

private:
    const QSet<QString>& listing(const QString& folder, bool files)
    {
        const QString key = folder + (files ? QStringLiteral("|f") : QStringLiteral("|d"));
        auto it = m_listings.find(key);
        if (it == m_listings.end()) {
            const QDir::Filters filter =
                (files ? QDir::Files : QDir::Dirs) | QDir::Hidden | QDir::NoDotAndDotDot;
            const QStringList names = QDir(folder).entryList(filter);
            it = m_listings.insert(key, QSet<QString>(names.begin(), names.end()));
        }
        return it.value();
    }

    QHash<QString, QSet<QString>> m_listings;
};

QString resolveImport(const QString& target, const QStringList& roots, ExactPaths& paths)
{
    const QStringList parts = target.split(QLatin1Char('.'));
    // Per root, the folders the name's leading segments reach, found when
    // that root is first asked.
    QVector<int> reached(roots.size(), -1);
    for (int count = parts.size(); count >= qMax(1, parts.size() - 1); --count) {
        for (int i = 0; i < roots.size(); ++i) {
            if (reached[i] < 0)
                reached[i] = foldersUnder(roots.at(i), parts, parts.size() - 1);
            if (reached[i] < count - 1)
                continue;
            const QString& root = roots.at(i);
            for (const char* extension : {".kt", ".java"}) {
                QStringList components = parts.mid(0, count);
                components.last() += QLatin1String(extension);
                if (paths.exists(root, components))
                    return QFileInfo(root + QLatin1Char('/') + components.join(QLatin1Char('/')))
                        .absoluteFilePath();
            }
        }
    }
    return QString();
}

QVariantList kotlinImports(const QString& path, const KotlinSource& source)
{
    static const QRegularExpression importPattern(
        QStringLiteral(R"(^[ \t]*import\s+([\w`]+(?:\.[\w`]+)*(?:\.\*)?)(?:\s+as\s+(\w+))?)"),
        QRegularExpression::MultilineOption);
    QVariantList dependencies;
    QStringList roots;
    ExactPaths paths;
    auto it = importPattern.globalMatch(source.blanked);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString target = match.captured(1).remove(QLatin1Char('`'));
        const int line = source.lineOf(match.capturedStart());
        QVariantMap context = makeSourceContextItem(
            path, QStringLiteral("kotlin"), line, source.lines.snippet(line, 0),
            QStringLiteral("import"), QStringLiteral("line_excerpt"), QStringLiteral("none"));
        QString resolved;
        QVariantList bindings;
        if (!target.endsWith(QLatin1String(".*"))) {
            if (roots.isEmpty())
                roots = sourceRoots(path, source.blanked);
            resolved = resolveImport(target, roots, paths);
            if (!resolved.isEmpty()) {
                const QString imported = target.section(QLatin1Char('.'), -1);
                const QString alias = match.captured(2);
                bindings.append(makeImportBinding(alias.isEmpty() ? imported : alias, imported));
            }
        } else {
            // Every member of an object or class: its file holds what the
            // file's bare calls reach. A package's wildcard names no file.
            const QString owner = target.chopped(2);
            const QString last = owner.section(QLatin1Char('.'), -1);
            if (!last.isEmpty() && last.at(0).isUpper()) {
                if (roots.isEmpty())
                    roots = sourceRoots(path, source.blanked);
                const QString file = resolveImport(owner, roots, paths);
                if (QFileInfo(file).completeBaseName() == last)
                    resolved = file;
            }
        }
        dependencies.append(makeDependencyItem(std::move(context), target, QStringLiteral("import"),
                                               target, resolved, true, bindings));
    }
    return dependencies;
}

// Gives each body of namesakes that share a symbol key (declared on one
// line) the key its symbol has in the linking pass: the n-th body of the key
// in the text is the n-th symbol of the key in the tree.
void keyNamesakeBodies(QVector<KotlinBody>& bodies)
{
    QHash<QString, QVector<int>> byKey;
    for (int i = 0; i < bodies.size(); ++i)
        byKey[bodies.at(i).key].append(i);
    for (QVector<int>& group : byKey) {
        if (group.size() < 2)
            continue;
        std::stable_sort(group.begin(), group.end(), [&bodies](int left, int right) {
            return bodies.at(left).bodyStart < bodies.at(right).bodyStart;
        });
        const QString key = bodies.at(group.first()).key;
        for (int rank = 0; rank < group.size(); ++rank)
            bodies[group.at(rank)].key = occurrenceKey(key, rank + 1);
    }
}

} // namespace

QVariantMap SymbolParser::parseKotlin(const QString& path, const QString& text) const
{
    QVariantMap result =
        makeResultSkeleton(path, QFileInfo(path).fileName(), QStringLiteral("kotlin"));
    const KotlinSource source(text);
    KotlinDeclarations declarations = walkKotlinDeclarations(source);
    keyNamesakeBodies(declarations.bodies);

    KotlinCallScan scan;
    collectSymbolsByKey(declarations.symbols, scan.pass.keyIndex, scan.pass.nameIndex);
    // Inside a member a call without receiver is made on this.
    collectSymbolScopes(declarations.symbols, scan.pass);
    scan.pass.scopes.implicitSelf = true;
    scan.pass.scopes.callConstructs = true;
    for (const KotlinBody& body : declarations.bodies)
        scanBody(scan, source, body);
    // Without the pass's copies the tree is the only holder of its symbols:
    // the relations and call sites are written into them in place.
    scan.pass.releaseSymbols();
    const QVariantList symbols =
        attachCallSites(applyRelationsToSymbols(std::move(declarations.symbols), scan.pass.outgoing,
                                                scan.pass.incoming),
                        scan.sites);

    result.insert(QStringLiteral("symbols"), symbols);
    if (scan.sitesCut)
        appendListCutNotice(result, QStringLiteral("call sites of each function"),
                            kMaxSitesPerBody);
    result.insert(QStringLiteral("dependencies"), kotlinImports(path, source));
    if (analysingForFactsOnly())
        result.insert(QLatin1String(declaredPackageKey()), kotlinPackageName(source.blanked));
    bool segmentsCut = false;
    result.insert(QStringLiteral("routes"), kotlinRoutes(path, source, &segmentsCut));
    if (segmentsCut)
        appendListCutNotice(result, QStringLiteral("route segments of each path"),
                            kMaxKotlinRouteSegments);
    result.insert(QStringLiteral("relatedFiles"), findRelatedFiles(path));
    result.insert(QStringLiteral("summary"),
                  QStringLiteral("%1 top-level symbols").arg(symbols.size()));
    return result;
}

QString kotlinPackageName(const QString& blanked)
{
    static const QRegularExpression packagePattern(QStringLiteral(R"(^[ \t]*package\s+([\w.]+))"),
                                                   QRegularExpression::MultilineOption);
    // A text the pattern might refuse as UTF-16 is left to the pattern.
    if (containsSurrogate(blanked))
        return packagePattern.match(blanked).captured(1);
    // The pattern's first match, found without it: each line's spaces and
    // tabs, "package", white space (across lines), then the name. A line is
    // read up to its first other character unless "package" stands there.
    static const QLatin1String keyword("package");
    const QChar* data = blanked.constData();
    const int size = blanked.size();
    for (int lineStart = 0; lineStart >= 0 && lineStart <= size;) {
        int at = lineStart;
        while (at < size && (data[at] == QLatin1Char(' ') || data[at] == QLatin1Char('\t')))
            ++at;
        if (QStringView(blanked).mid(at).startsWith(keyword)) {
            int next = at + keyword.size();
            const int spaceStart = next;
            while (next < size && isPatternSpace(data[next]))
                ++next;
            const int nameStart = next;
            while (next < size && (isPatternWord(data[next]) || data[next] == QLatin1Char('.')))
                ++next;
            if (nameStart > spaceStart && next > nameStart)
                return blanked.mid(nameStart, next - nameStart);
        }
        const int lineFeed = blanked.indexOf(QLatin1Char('\n'), at);
        lineStart = lineFeed < 0 ? -1 : lineFeed + 1;
    }
    return QString();
}

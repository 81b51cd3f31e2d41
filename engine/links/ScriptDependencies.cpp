#include "links/ScriptDependencies.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/FileStatus.h"
#include "analysis/SymbolParser.h"
#include "analysis/TextHelpers.h"
#include "links/LinkRecords.h"
#include "links/ScriptPathAliases.h"
#include "weblinks/PageCacheFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace {

// How far back from a require call the declaration it belongs to is looked for.
constexpr int kDeclarationLookBack = 4000;
constexpr int kDeclaratorLookBack = 400;

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// Walks back from the comma that precedes a declarator to the const, let or
// var that opens its declaration. Empty when the comma separates call
// arguments, array or object items, or when a statement ends first.
QString declarationKeywordBefore(const QString& text, int comma)
{
    static const QSet<QString> keywords{QStringLiteral("const"), QStringLiteral("let"),
                                        QStringLiteral("var")};
    const int stop = qMax(0, comma - kDeclarationLookBack);
    int depth = 0;
    for (int i = comma - 1; i >= stop; --i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            int open = i - 1;
            while (open >= stop
                   && (text.at(open) != c || (open > 0 && text.at(open - 1) == QLatin1Char('\\'))))
                --open;
            i = open;
        } else if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')) {
            ++depth;
        } else if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{')) {
            if (depth == 0)
                return QString();
            --depth;
        } else if (depth == 0 && c == QLatin1Char(';')) {
            return QString();
        } else if (depth == 0 && isWordChar(c)) {
            int start = i;
            while (start > 0 && isWordChar(text.at(start - 1)))
                --start;
            const QString word = text.mid(start, i - start + 1);
            if (keywords.contains(word) && (start == 0 || text.at(start - 1) != QLatin1Char('.')))
                return word;
            i = start;
        }
    }
    return QString();
}

// The declaration that receives the require call starting at `requireStart`,
// reduced to that call's own declarator ("const b = require(" for the second
// declarator of `const a = require('a'), b = require('b')`). Empty when the
// call is not the initial value of a declarator.
QString requireDeclaration(const QString& text, int requireStart)
{
    static const QRegularExpression declarator(QStringLiteral(
        "(?:\\b(const|let|var)\\s+|(,)\\s*)(\\{[A-Za-z_\\s,:]*\\}|[A-Za-z_]+)\\s*=\\s*$"));
    const int from = qMax(0, requireStart - kDeclaratorLookBack);
    const QString before = text.mid(from, requireStart - from);
    const QRegularExpressionMatch match = declarator.match(before);
    if (!match.hasMatch())
        return QString();
    QString keyword = match.captured(1);
    if (keyword.isEmpty())
        keyword = declarationKeywordBefore(text, from + match.capturedStart(2));
    if (keyword.isEmpty())
        return QString();
    return keyword + QLatin1Char(' ') + match.captured(3) + QStringLiteral(" = require(");
}

// ASCII white space, as "\\s" matches it.
bool isPatternSpace(QChar c)
{
    return c == QLatin1Char(' ') || (c >= QLatin1Char('\t') && c <= QLatin1Char('\r'));
}

// The characters a declaration may hold between its keyword and "=".
bool isDeclarationChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u == '{' || u == '}'
           || u == ',' || u == ':' || isPatternSpace(c);
}

// Where the require statement whose call starts at `call` begins: at the
// const, let or var of the declaration that receives the call, as the first
// match of "(?:const|let|var)\\s+[A-Za-z_{}\\s,:]+\\s*=\\s*" ending at the call
// (at or after `floor`, the end of the previous statement) would begin; at
// the call itself when there is none. Looking back from each call keeps the
// scan linear; a forward pattern retries every keyword of a long run of words.
int requireMatchStart(const QString& text, int call, int floor)
{
    int equals = call;
    while (equals > floor && isPatternSpace(text.at(equals - 1)))
        --equals;
    if (equals <= floor || text.at(equals - 1) != QLatin1Char('='))
        return call;
    --equals;
    int run = equals;
    while (run > floor && isDeclarationChar(text.at(run - 1)))
        --run;
    static const QLatin1String keywords[] = {QLatin1String("const"), QLatin1String("let"),
                                             QLatin1String("var")};
    for (int at = run; at < equals; ++at) {
        for (const QLatin1String& keyword : keywords) {
            const int after = at + keyword.size();
            // The keyword, one white space character, and at least one more
            // declaration character before the "=".
            if (after + 1 < equals && isPatternSpace(text.at(after))
                && text.midRef(at, keyword.size()) == keyword)
                return at;
        }
    }
    return call;
}

// The files a relative specifier may name, in the order they are tried:
// base + each suffix (the first is base itself), then each index file in base.
QStringList relativeTargetCandidates(const QString& base, ScriptTargetCandidates which)
{
    static const QStringList treeSuffixes{QString(), QStringLiteral(".js"), QStringLiteral(".json"),
                                          QStringLiteral(".ts"), QStringLiteral(".tsx")};
    static const QStringList treeIndexFiles{QStringLiteral("index.js"), QStringLiteral("index.ts")};
    static const QStringList scanSuffixes{QString(),
                                          QStringLiteral(".js"),
                                          QStringLiteral(".mjs"),
                                          QStringLiteral(".cjs"),
                                          QStringLiteral(".jsx"),
                                          QStringLiteral(".json"),
                                          QStringLiteral(".ts"),
                                          QStringLiteral(".tsx"),
                                          QStringLiteral(".py"),
                                          QStringLiteral(".php"),
                                          QStringLiteral(".java"),
                                          QStringLiteral(".cs"),
                                          QStringLiteral(".cpp"),
                                          QStringLiteral(".hpp")};
    static const QStringList scanIndexFiles{
        QStringLiteral("index.js"),   QStringLiteral("index.mjs"), QStringLiteral("index.cjs"),
        QStringLiteral("index.jsx"),  QStringLiteral("index.ts"),  QStringLiteral("index.tsx"),
        QStringLiteral("__init__.py")};
    const bool tree = which == ScriptTargetCandidates::SyntaxTree;
    QStringList candidates;
    for (const QString& suffix : tree ? treeSuffixes : scanSuffixes)
        candidates << base + suffix;
    const QDir folder(base);
    for (const QString& index : tree ? treeIndexFiles : scanIndexFiles)
        candidates << folder.filePath(index);
    return candidates;
}

// One call's state: entries are keyed by type and target, and the first
// statement of a key wins.
struct DependencyScan {
    DependencyScan(const QString& path, const QString& text)
        : path(path), lines(text), folder(QFileInfo(path).dir()),
          language(SymbolParser::detectLanguage(path))
    {}
    QString path;
    TextLines lines;
    QDir folder;
    QString language;
    QHash<QString, int> seen; // "type|target" -> position in `result`
    QVariantList result;
    DependencyBindingsMerge bindings;
    // Keys whose entries are not wanted, or null.
    const QHash<QString, int>* skipped = nullptr;

    // Whether entries under this target and type are wanted.
    bool wants(const QString& rawTarget, const QString& type) const
    {
        return !skipped
               || !skipped->contains(type + QLatin1Char('|')
                                     + normalizeLinkedAssetTarget(rawTarget));
    }
};

void addScriptDependency(DependencyScan& scan, const QString& rawTarget, const QString& type,
                         int line, const QVariantList& bindings)
{
    const QString target = normalizeLinkedAssetTarget(rawTarget);
    const QString key = type + QLatin1Char('|') + target;
    const auto seen = scan.seen.constFind(key);
    if (seen != scan.seen.constEnd()) {
        scan.bindings.add(scan.result, *seen, bindings, true);
        return;
    }
    scan.seen.insert(key, scan.result.size());

    const QVariantMap context =
        makeSourceContextItem(scan.path, scan.language, line, scan.lines.snippet(line, 0),
                              QStringLiteral("%1 dependency").arg(type),
                              QStringLiteral("line_excerpt"), QStringLiteral("none"));
    const ScriptTargetLocation location =
        locateScriptTarget(scan.folder, target, ScriptTargetCandidates::TextScan, rawTarget);
    scan.result.append(makeDependencyItem(context, target, type, location.label, location.path,
                                          location.exists, bindings));
}

QVariantList namedImportBindings(QString inner)
{
    static const QRegularExpression alias(QStringLiteral("\\s+as\\s+"));
    inner = inner.trimmed();
    if (inner.startsWith(QLatin1Char('{')))
        inner.remove(0, 1);
    if (inner.endsWith(QLatin1Char('}')))
        inner.chop(1);
    QVariantList bindings;
    for (const QString& raw : inner.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString part = raw.trimmed();
        if (part.isEmpty())
            continue;
        const QStringList pieces = part.split(alias, Qt::SkipEmptyParts);
        bindings << (pieces.size() < 2 ? makeImportBinding(part, part)
                                       : makeImportBinding(pieces.at(1), pieces.at(0)));
    }
    return bindings;
}

// The file in `path`'s folder whose name is `path`'s once the bytes that are
// not UTF-8 read as replacement characters, as they do in a file's text: an
// import written in Latin-1 then names the file it was written for. Empty
// when no such file, or more than one, is there.
QString fileNamedAsDecoded(const QString& path)
{
    constexpr QChar kReplacement(0xFFFD);
    if (!path.contains(kReplacement))
        return QString();
    const QFileInfo wanted(path);
    // The last folder listed on this thread: imports of one file mostly look
    // in the same folder, so a file of many such imports lists it once.
    thread_local QString listedFolder;
    thread_local QDateTime listedAt;
    thread_local QStringList listedNames;
    const QString folder = wanted.absolutePath();
    const QDateTime changed = QFileInfo(folder).lastModified();
    if (folder != listedFolder || changed != listedAt) {
        listedFolder = folder;
        listedAt = changed;
        listedNames = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
    QString found;
    for (const QString& name : qAsConst(listedNames)) {
        if (name.size() != wanted.fileName().size())
            continue;
        QString decoded = name;
        // The file-name codec keeps each byte that is not UTF-8 as one
        // character of U+EF80 to U+EFFF.
        for (QChar& c : decoded) {
            if (c.unicode() >= 0xEF80 && c.unicode() <= 0xEFFF)
                c = kReplacement;
        }
        if (decoded != wanted.fileName())
            continue;
        if (!found.isEmpty())
            return QString();
        found = QDir(folder).filePath(name);
    }
    return found;
}

// A bare specifier that the project's tsconfig or jsconfig maps to one of its
// files is that file, found as a relative import's would be. One a pattern
// of the project maps to nothing is a missing project file; anything else
// (a package, also one reached through node_modules) keeps its name alone.
ScriptTargetLocation locateAliasedTarget(const QDir& folder, const QString& target,
                                         ScriptTargetCandidates which, const QString& labelFallback)
{
    ScriptTargetLocation location;
    location.label = target;
    const ScriptAliasBases alias = scriptAliasBases(folder.absolutePath(), target);
    for (const QString& base : alias.bases) {
        if (base.contains(QLatin1String("/node_modules/")))
            continue;
        for (const QString& candidate : relativeTargetCandidates(base, which)) {
            if (WebLinks::pathMayExist(candidate) && fileStatus(candidate).regular) {
                location.path = candidate;
                location.label = QFileInfo(candidate).fileName();
                return location;
            }
        }
    }
    if (alias.claimed && !alias.bases.isEmpty()) {
        location.path = alias.bases.first();
        location.exists = fileStatus(location.path).exists;
        location.label = QFileInfo(location.path).fileName();
        if (location.label.isEmpty())
            location.label = labelFallback;
    }
    return location;
}

} // namespace

ScriptTargetLocation locateScriptTarget(const QDir& folder, const QString& target,
                                        ScriptTargetCandidates candidates,
                                        const QString& labelFallback)
{
    ScriptTargetLocation location;
    location.label = target;
    // "." and ".." name a folder of their own: its index file.
    const bool folderItself = target == QLatin1String(".") || target == QLatin1String("..");
    if (!folderItself && !target.startsWith(QLatin1String("./"))
        && !target.startsWith(QLatin1String("../")))
        return locateAliasedTarget(folder, target, candidates, labelFallback);
    const QString base = QDir::cleanPath(folder.filePath(target));
    location.path = base;
    // A folder is no candidate, so a specifier naming one reaches its index file.
    bool found = false;
    const QStringList tried = relativeTargetCandidates(base, candidates);
    for (const QString& candidate : tried) {
        // Most candidates are missing, and the files of a project ask the
        // same few folders about theirs: the kept listings rule them out.
        if (WebLinks::pathMayExist(candidate) && fileStatus(candidate).regular) {
            location.path = candidate;
            found = true;
            break;
        }
    }
    for (int i = 0; !found && i < tried.size(); ++i) {
        const QString named = fileNamedAsDecoded(tried.at(i));
        if (!named.isEmpty()) {
            location.path = named;
            found = true;
        }
    }
    location.exists = fileStatus(location.path).exists;
    location.label = QFileInfo(location.path).fileName();
    if (location.label.isEmpty())
        location.label = labelFallback;
    return location;
}

QVariantList parseRequireBindingsFromStatement(const QString& statement)
{
    static const QRegularExpression destructuring(
        QStringLiteral("(?:const|let|var)\\s*\\{([^}]+)\\}\\s*=\\s*require\\s*\\("));
    static const QRegularExpression single(
        QStringLiteral("(?:const|let|var)\\s+([A-Za-z_]\\w*)\\s*=\\s*require\\s*\\("));
    QVariantList bindings;
    const QRegularExpressionMatch names = destructuring.match(statement);
    if (names.hasMatch()) {
        for (const QString& raw : names.captured(1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString part = raw.trimmed();
            if (part.isEmpty())
                continue;
            // `{ prop: local }` binds the new name to the property.
            const QStringList pieces = part.split(QLatin1Char(':'), Qt::SkipEmptyParts);
            bindings << (pieces.size() < 2 ? makeImportBinding(part, part)
                                           : makeImportBinding(pieces.at(1), pieces.at(0)));
        }
        return bindings;
    }
    const QRegularExpressionMatch name = single.match(statement);
    if (name.hasMatch())
        bindings << makeImportBinding(name.captured(1), QStringLiteral("default"));
    return bindings;
}

QVariantList parseScriptImportBindingsFromStatement(const QString& statement)
{
    static const QRegularExpression importClause(
        QStringLiteral("^\\s*import\\s+(.+?)\\s+from\\s+['\"]"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = importClause.match(statement);
    const QString clause = match.captured(1).trimmed();
    if (clause.isEmpty())
        return QVariantList();

    QVariantList bindings;
    QString rest = clause;
    const int open = clause.indexOf(QLatin1Char('{'));
    const int close = clause.lastIndexOf(QLatin1Char('}'));
    if (open >= 0 && open < close) {
        rest = clause.left(open).trimmed();
        bindings = namedImportBindings(clause.mid(open, close - open + 1));
    }
    if (rest.endsWith(QLatin1Char(',')))
        rest = rest.left(rest.size() - 1).trimmed();
    if (rest.startsWith(QLatin1String("* as "))) {
        bindings << makeImportBinding(rest.mid(5), QStringLiteral("*"));
    } else {
        for (const QString& raw : rest.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString part = raw.trimmed();
            if (!part.isEmpty())
                bindings << makeImportBinding(part, QStringLiteral("default"));
        }
    }
    return bindings;
}

namespace {

// Where the calls of each required target stand, by "require|target" key:
// in the functions of the span, or at module level once one call is there.
using RequirePlaces = QHash<QString, LineSpan>;

void noteRequirePlace(RequirePlaces& places, const QString& key, const LineSpan& span)
{
    const auto known = places.find(key);
    if (known == places.end()) {
        places.insert(key, span);
        return;
    }
    if (known->isModule())
        return;
    if (span.isModule()) {
        *known = span;
        return;
    }
    known->from = qMin(known->from, span.from);
    known->to = qMax(known->to, span.to);
}

void applyRequirePlace(QVariantList& entries, int position, const LineSpan& span)
{
    QVariantMap entry = entries.at(position).toMap();
    noteDependencyScope(entry, span, true);
    entries[position] = entry;
}

QVariantList scanDependencyLinks(const QString& path, const QString& text,
                                 const QHash<QString, int>* skipped,
                                 const FunctionSpans* spans = nullptr,
                                 QVariantList* listedEntries = nullptr)
{
    // The call alone; the declaration in front of it is found by looking back
    // (requireMatchStart).
    static const QRegularExpression requireCall(
        QStringLiteral("require\\s*\\(\\s*['\"]([^'\"]+)['\"]\\s*\\)"));
    // The clause may not run into another statement: no semicolon, quote,
    // parenthesis, assignment or further import keyword before `from`.
    static const QRegularExpression importFrom(QStringLiteral(
        "import\\s+((?:(?!\\bimport\\b)[^;'\"`()=])*?)\\sfrom\\s+['\"]([^'\"]+)['\"]"));
    static const QString kRequire = QStringLiteral("require");
    static const QString kImport = QStringLiteral("import");

    DependencyScan scan(path, text);
    scan.skipped = skipped;

    int previousEnd = 0;
    RequirePlaces places;
    // Most scripts call no require: the word's absence answers for the pattern.
    auto requires =
        text.contains(kRequire) ? requireCall.globalMatch(text) : QRegularExpressionMatchIterator();
    while (requires.hasNext()) {
        const QRegularExpressionMatch match = requires.next();
        const int requireStart = match.capturedStart(0);
        const QString target = match.captured(1);
        if (spans)
            noteRequirePlace(places,
                             kRequire + QLatin1Char('|') + normalizeLinkedAssetTarget(target),
                             spans->around(scan.lines.lineOfOffset(requireStart)));
        if (scan.wants(target, kRequire)) {
            const QVariantList bindings =
                parseRequireBindingsFromStatement(requireDeclaration(text, requireStart));
            addScriptDependency(
                scan, target, kRequire,
                scan.lines.lineOfOffset(requireMatchStart(text, requireStart, previousEnd)),
                bindings);
        }
        previousEnd = match.capturedEnd(0);
    }
    auto imports =
        text.contains(kImport) ? importFrom.globalMatch(text) : QRegularExpressionMatchIterator();
    while (imports.hasNext()) {
        const QRegularExpressionMatch match = imports.next();
        const QString target = match.captured(2);
        if (!scan.wants(target, kImport))
            continue;
        addScriptDependency(scan, target, kImport, scan.lines.lineOfOffset(match.capturedStart(0)),
                            parseScriptImportBindingsFromStatement(match.captured(0)));
    }
    for (auto place = places.constBegin(); place != places.constEnd(); ++place) {
        const auto own = scan.seen.constFind(place.key());
        if (own != scan.seen.constEnd())
            applyRequirePlace(scan.result, *own, *place);
        else if (skipped && listedEntries && skipped->contains(place.key()))
            applyRequirePlace(*listedEntries, skipped->value(place.key()), *place);
    }
    return scan.result;
}

} // namespace

QVariantList SymbolParser::extractDependencyLinks(const QString& path, const QString& text)
{
    return scanDependencyLinks(path, text, nullptr);
}

QVariantList textDependencyLinksNotListed(const QString& path, const QString& text,
                                          const QHash<QString, int>& listed,
                                          const FunctionSpans& spans, QVariantList& listedEntries)
{
    return scanDependencyLinks(path, text, &listed, &spans, &listedEntries);
}

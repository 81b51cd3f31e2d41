#include "links/ScriptDependencies.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/SymbolParser.h"
#include "analysis/TextHelpers.h"
#include "links/LinkRecords.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace {

// How far back from a require call the declaration it belongs to is looked for.
constexpr int kDeclarationLookBack = 4000;
constexpr int kDeclaratorLookBack = 400;

// A link or import target without its query and fragment.
QString normalizeLinkedAssetTarget(const QString& target)
{
    int cut = target.size();
    for (const QChar mark : {QLatin1Char('?'), QLatin1Char('#')}) {
        const int at = target.indexOf(mark);
        if (at >= 0)
            cut = qMin(cut, at);
    }
    return target.left(cut).trimmed();
}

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
            while (open >= stop && (text.at(open) != c || (open > 0 && text.at(open - 1) == QLatin1Char('\\'))))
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

// The 21 files a relative specifier may name, in the order they are tried.
QStringList relativeTargetCandidates(const QString& base)
{
    QStringList candidates{base};
    for (const char* suffix : {".js", ".mjs", ".cjs", ".jsx", ".json", ".ts", ".tsx", ".py",
                               ".php", ".java", ".cs", ".cpp", ".hpp"})
        candidates << base + QLatin1String(suffix);
    const QDir folder(base);
    for (const char* index : {"index.js", "index.mjs", "index.cjs", "index.jsx", "index.ts",
                              "index.tsx", "__init__.py"})
        candidates << folder.filePath(QLatin1String(index));
    return candidates;
}

QString resolveRelativeTarget(const QDir& folder, const QString& target)
{
    const QString base = QDir::cleanPath(folder.filePath(target));
    for (const QString& candidate : relativeTargetCandidates(base)) {
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return base;
}

// One call's state: entries are keyed by type and target, and the first
// statement of a key wins.
struct DependencyScan {
    QString path;
    QString text;
    QDir folder;
    QString language;
    QSet<QString> seen;
    QVariantList result;
};

void addScriptDependency(DependencyScan& scan, const QString& rawTarget, const QString& type,
                         int line, const QVariantList& bindings)
{
    const QString target = normalizeLinkedAssetTarget(rawTarget);
    const QString key = type + QLatin1Char('|') + target;
    if (scan.seen.contains(key))
        return;
    scan.seen.insert(key);

    const QVariantMap context = makeSourceContextItem(
        scan.path, scan.language, line, snippetFromLine(scan.text, line, 0),
        QStringLiteral("%1 dependency").arg(type), QStringLiteral("line_excerpt"),
        QStringLiteral("none"));
    QString label = target;
    QString path;
    bool exists = true;
    if (target.startsWith(QLatin1String("./")) || target.startsWith(QLatin1String("../"))) {
        path = resolveRelativeTarget(scan.folder, target);
        exists = QFileInfo::exists(path);
        label = QFileInfo(path).fileName();
        if (label.isEmpty())
            label = rawTarget;
    }
    scan.result.append(makeDependencyItem(context, target, type, label, path, exists, bindings));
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

} // namespace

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

QVariantList SymbolParser::extractDependencyLinks(const QString& path, const QString& text)
{
    // Group 1 is the declaration that receives the call, group 2 the target.
    static const QRegularExpression requireCall(QStringLiteral(
        "((?:const|let|var)\\s+[A-Za-z_{}\\s,:]+\\s*=\\s*)?require\\s*\\(\\s*['\"]([^'\"]+)['\"]\\s*\\)"));
    // The clause may not run into another statement: no semicolon, quote,
    // parenthesis, assignment or further import keyword before `from`.
    static const QRegularExpression importFrom(QStringLiteral(
        "import\\s+((?:(?!\\bimport\\b)[^;'\"`()=])*?)\\sfrom\\s+['\"]([^'\"]+)['\"]"));

    DependencyScan scan;
    scan.path = path;
    scan.text = text;
    scan.folder = QFileInfo(path).dir();
    scan.language = detectLanguage(path);

    auto requires = requireCall.globalMatch(text);
    while (requires.hasNext()) {
        const QRegularExpressionMatch match = requires.next();
        const int requireStart = match.capturedStart(0) + match.capturedLength(1);
        const QVariantList bindings =
            parseRequireBindingsFromStatement(requireDeclaration(text, requireStart));
        addScriptDependency(scan, match.captured(2), QStringLiteral("require"),
                            lineAtOffset(text, match.capturedStart(0)), bindings);
    }
    auto imports = importFrom.globalMatch(text);
    while (imports.hasNext()) {
        const QRegularExpressionMatch match = imports.next();
        addScriptDependency(scan, match.captured(2), QStringLiteral("import"),
                            lineAtOffset(text, match.capturedStart(0)),
                            parseScriptImportBindingsFromStatement(match.captured(0)));
    }
    return scan.result;
}

#include "links/PythonDependencies.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/FileStatus.h"
#include "analysis/SymbolParser.h"
#include "links/LinkRecords.h"
#include "weblinks/PageCacheFolders.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

constexpr int kMaxPackageLevels = 16;
constexpr int kMaxSearchFolders = 8;

// One logical line: physical lines joined while brackets are open or a line
// ends in a backslash, with the number of its first physical line.
struct Logical {
    QString text;
    int line = 0;
};

// Skips a quoted string starting at `i`; returns the index just after it.
int skipString(const QString& text, int i)
{
    const QChar quote = text.at(i);
    const int size = text.size();
    const bool triple = i + 2 < size && text.at(i + 1) == quote && text.at(i + 2) == quote;
    int j = triple ? i + 3 : i + 1;
    while (j < size) {
        const QChar c = text.at(j);
        if (c == QLatin1Char('\\')) {
            j += 2;
            continue;
        }
        if (triple) {
            if (c == quote && j + 2 < size && text.at(j + 1) == quote && text.at(j + 2) == quote)
                return j + 3;
        } else if (c == quote) {
            return j + 1;
        } else if (c == QLatin1Char('\n')) {
            return j + 1;
        }
        ++j;
    }
    return size;
}

// Whether the text, after its leading white space, starts with "from" or
// "import" and white space: what its simplified form must start with to be
// an import, checked before it is made.
bool mayStartImport(const QString& text)
{
    const QChar* at = text.constData();
    const QChar* end = at + text.size();
    while (at != end && at->isSpace())
        ++at;
    const QStringView rest(at, end - at);
    for (const QLatin1String word : {QLatin1String("from"), QLatin1String("import")}) {
        if (rest.size() > word.size() && rest.startsWith(word) && rest.at(word.size()).isSpace())
            return true;
    }
    return false;
}

// The logical lines of the text that may start an import (see
// mayStartImport); the others are passed over without being kept.
QVector<Logical> importCandidateLines(const QString& blanked)
{
    QVector<Logical> logicals;
    QString accumulator;
    int start = 1;
    int depth = 0;
    const QChar* data = blanked.constData();
    const int size = blanked.size();
    // Each physical line, the text after the last line break included.
    for (int index = 0, from = 0;; ++index) {
        int end = blanked.indexOf(QLatin1Char('\n'), from);
        const bool last = end < 0;
        if (last)
            end = size;
        const QStringView line(data + from, end - from);
        if (accumulator.isEmpty())
            start = index + 1;
        for (const QChar c : line) {
            if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{'))
                ++depth;
            else if ((c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}'))
                     && depth > 0)
                --depth;
        }
        const QStringView trimmed = line.trimmed();
        const bool continues = trimmed.endsWith(QLatin1Char('\\'));
        const QStringView kept = continues ? trimmed.left(trimmed.size() - 1) : line;
        accumulator.append(kept.data(), int(kept.size()));
        accumulator += QLatin1Char(' ');
        if (depth == 0 && !continues) {
            if (mayStartImport(accumulator))
                logicals.append({accumulator, start});
            // Emptied in place: most lines are dropped, and the next one
            // reuses the buffer.
            accumulator.resize(0);
        }
        if (last)
            break;
        from = end + 1;
    }
    if (!accumulator.trimmed().isEmpty() && mayStartImport(accumulator))
        logicals.append({accumulator, start});
    return logicals;
}

const QRegularExpression& dottedName()
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][\\w.]*+$"));
    return pattern;
}

// "a as b" -> (a, b); "a" -> (a, a). Only the first " as " counts.
QPair<QString, QString> splitAlias(const QString& part)
{
    const int as = part.indexOf(QLatin1String(" as "));
    if (as < 0)
        return {part.trimmed(), part.trimmed()};
    QString alias = part.mid(as + 4);
    const int further = alias.indexOf(QLatin1String(" as "));
    if (further >= 0)
        alias.truncate(further);
    return {part.left(as).trimmed(), alias.trimmed()};
}

void addFromImport(PythonDependencyList& list, const QString& path,
                   const QRegularExpressionMatch& match, int line)
{
    const QString dots = match.captured(1);
    const int level = dots.size();
    const QString module = match.captured(2);
    const QString full = dots + module;
    QString names = match.captured(3);
    names.remove(QLatin1Char('(')).remove(QLatin1Char(')'));

    const QString base = resolvePythonModule(path, module, level);
    QVariantList bindings;
    for (const QString& part : names.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const auto [imported, local] = splitAlias(part);
        if (imported == QLatin1String("*") || !dottedName().match(imported).hasMatch()
            || !dottedName().match(local).hasMatch())
            continue;
        const QString sub = resolvePythonModule(
            path, module.isEmpty() ? imported : module + QLatin1Char('.') + imported, level);
        if (sub.isEmpty() || sub == base) {
            bindings.append(makeImportBinding(local, imported));
            continue;
        }
        // The name is a module file of its own.
        const QString target =
            module.isEmpty() ? full + imported : full + QLatin1Char('.') + imported;
        list.addPythonDependency(target, sub, {makeImportBinding(local, QStringLiteral("*"))},
                                 line);
    }
    if (!bindings.isEmpty())
        list.addPythonDependency(full, base, bindings, line);
    else if (names.trimmed() == QLatin1String("*"))
        list.addPythonDependency(full, base, QVariantList(), line);
}

void addImport(PythonDependencyList& list, const QString& path, const QString& modules, int line)
{
    for (const QString& part : modules.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const auto [module, local] = splitAlias(part);
        if (!dottedName().match(module).hasMatch())
            continue;
        list.addPythonDependency(module, resolvePythonModule(path, module, 0),
                                 {makeImportBinding(local, QStringLiteral("*"))}, line);
    }
}

} // namespace

QString blankPythonNoise(const QString& text)
{
    QString blanked = text;
    const int size = text.size();
    // Written through one pointer: the copy is made once, not checked for at
    // every character.
    QChar* out = blanked.data();
    const auto blank = [&](int from, int to) {
        for (int k = from; k < to && k < size; ++k)
            if (out[k] != QLatin1Char('\n'))
                out[k] = QLatin1Char(' ');
    };
    int i = 0;
    while (i < size) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const int end = skipString(text, i);
            blank(i, end);
            i = end;
        } else if (c == QLatin1Char('#')) {
            int end = text.indexOf(QLatin1Char('\n'), i);
            if (end < 0)
                end = size;
            blank(i, end);
            i = end;
        } else {
            ++i;
        }
    }
    return blanked;
}

// The probes below go through fileStatus: one file's imports ask about the
// same folders and candidates over and over, and each is looked up once.
// The files of a project ask the same few folders about most candidates,
// and most are missing: the folders' kept listings rule those out first.
namespace {

bool mayExist(const QString& path)
{
    return WebLinks::pathMayExist(path);
}

bool isFolder(const QString& path)
{
    return mayExist(path) && fileStatus(path).folder;
}

} // namespace

QString findPythonModuleIn(const QStringList& parts, const QDir& folder)
{
    if (parts.isEmpty()) {
        const QString init = folder.absoluteFilePath(QStringLiteral("__init__.py"));
        return mayExist(init) && fileStatus(init).exists ? QFileInfo(init).absoluteFilePath()
                                                         : QString();
    }
    // Both candidates of a dotted name lie below its first segment's folder:
    // where that is missing (as for most imports, in most folders searched),
    // neither is looked for.
    if (parts.size() > 1 && !isFolder(folder.absoluteFilePath(parts.first())))
        return QString();
    const QString stem = folder.absoluteFilePath(parts.join(QLatin1Char('/')));
    const QString file = stem + QStringLiteral(".py");
    if (mayExist(file) && fileStatus(file).regular)
        return QFileInfo(file).absoluteFilePath();
    const QString package = stem + QStringLiteral("/__init__.py");
    if (mayExist(stem) && mayExist(package) && fileStatus(package).regular)
        return QFileInfo(package).absoluteFilePath();
    return QString();
}

QString resolvePythonModule(const QString& filePath, const QString& module, int level)
{
    const QStringList parts = module.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    QDir folder = QFileInfo(filePath).absoluteDir();
    if (level >= 1) {
        for (int up = 1; up < level; ++up)
            if (!cdUpFolder(folder))
                return QString();
        return findPythonModuleIn(parts, folder);
    }
    const auto isPackage = [](const QDir& folder) {
        const QString init = folder.absoluteFilePath(QStringLiteral("__init__.py"));
        return mayExist(init) && fileStatus(init).exists;
    };
    for (int up = 0; up < kMaxPackageLevels && isPackage(folder); ++up) {
        if (!cdUpFolder(folder))
            break;
    }
    for (int searched = 0; searched < kMaxSearchFolders; ++searched) {
        QString found = findPythonModuleIn(parts, folder);
        if (!found.isEmpty())
            return found;
        const QString src = folder.absoluteFilePath(QStringLiteral("src"));
        if (isFolder(src)) {
            found = findPythonModuleIn(parts, QDir(src));
            if (!found.isEmpty())
                return found;
        }
        if (!cdUpFolder(folder))
            break;
    }
    return QString();
}

PythonDependencyList::PythonDependencyList(const QString& path, const QString& text)
    : m_path(path), m_folder(QFileInfo(path).absoluteDir()), m_lines(text)
{}

void PythonDependencyList::addPythonDependency(const QString& target, const QString& resolved,
                                               const QVariantList& bindings, int line)
{
    const QString key = target + QLatin1Char('|') + resolved;
    const LineSpan span = m_spans ? m_spans->around(line) : LineSpan();
    const auto known = m_indexByKey.constFind(key);
    if (known != m_indexByKey.constEnd()) {
        QVariantMap entry = m_entries.at(*known).toMap();
        noteDependencyScope(entry, span, false);
        m_entries[*known] = entry;
        entry = QVariantMap();
        // A dependency without bound names keeps no bindings key at all.
        m_bindings.add(m_entries, *known, bindings, false);
        return;
    }
    m_indexByKey.insert(key, m_entries.size());
    const QVariantMap context = makeSourceContextItem(
        m_path, QStringLiteral("python"), line, m_lines.snippet(line, 0), QStringLiteral("import"),
        QStringLiteral("line_excerpt"), QStringLiteral("none"));
    const QString label = resolved.isEmpty() ? target : m_folder.relativeFilePath(resolved);
    QVariantMap entry = makeDependencyItem(context, target, QStringLiteral("import"), label,
                                           resolved, true, bindings);
    noteDependencyScope(entry, span, true);
    m_entries.append(entry);
}

QVariantList SymbolParser::extractPythonDependencies(const QString& path, const QString& text,
                                                     const FunctionSpans* spans)
{
    static const QRegularExpression importStatement(QStringLiteral("^\\s*import\\s+(.+)$"));
    static const QRegularExpression fromStatement(
        QStringLiteral("^\\s*from\\s+(\\.*+)([A-Za-z_][\\w.]*+)?\\s+import\\s+(.+)$"));
    PythonDependencyList list(path, text);
    list.setFunctionSpans(spans);
    for (const Logical& logical : importCandidateLines(blankPythonNoise(text))) {
        const QString statement = logical.text.simplified();
        if (!statement.startsWith(QLatin1String("from "))
            && !statement.startsWith(QLatin1String("import ")))
            continue;
        const QRegularExpressionMatch from = fromStatement.match(statement);
        if (from.hasMatch()) {
            addFromImport(list, path, from, logical.line);
            continue;
        }
        const QRegularExpressionMatch import = importStatement.match(statement);
        if (import.hasMatch())
            addImport(list, path, import.captured(1), logical.line);
    }
    return list.entries();
}

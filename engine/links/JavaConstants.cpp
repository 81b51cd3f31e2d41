/*
 * Works out the string value of a Java expression made of literals and named constants joined by
 * plus signs. The constructor tabulates the analysed file's constants, type names and imports.
 * From evaluate on, evaluateIn and resolveName call each other: one splits an expression into
 * terms, the other finds the expression behind a name and hands it back. Tables of other files are
 * read when a name first leads there and stay in m_tables, while m_values serves as a memo of
 * values. A result is whole or absent, since one unknown term leaves the entire expression without
 * a value.
 */
#include "links/JavaConstants.h"

#include "analysis/FileStatus.h"
#include "analysis/TextHelpers.h"
#include "links/JavaPostPasses.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Constants that name constants: a chain longer than this is not followed.
constexpr int kMaxDepth = 8;
// A path longer than this is no path a route is written with.
constexpr int kMaxValueLength = 2048;
// Another file is read for its constants only up to this size.
constexpr qint64 kMaxConstantFileBytes = 1 << 20;

// The parts of `text` between top-level `separator`s: separators inside
// string literals and brackets do not split.
QStringList splitTopLevel(const QString& text, QChar separator)
{
    // Splitting "/a+b" + BASE at the plus sign gives two parts, the literal and the name, because
    // the first plus stands inside quotes. Parts keep their surrounding blanks, and an empty text
    // gives one empty part.
    QStringList parts;
    int depth = 0;
    int start = 0;
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            for (++i; i < n && text.at(i) != c; ++i) {
                // The escaped character is stepped over, so an escaped quote does not end the
                // literal.
                if (text.at(i) == QLatin1Char('\\'))
                    ++i;
            }
        } else if (c == QLatin1Char('(') || c == QLatin1Char('{') || c == QLatin1Char('[')) {
            ++depth;
        } else if (c == QLatin1Char(')') || c == QLatin1Char('}') || c == QLatin1Char(']')) {
            // A stray closing bracket must not take the depth below zero, or no later separator
            // would count as top-level.
            depth = qMax(0, depth - 1);
        } else if (c == separator && depth == 0) {
            parts << text.mid(start, i - start);
            start = i + 1;
        }
    }
    parts << text.mid(start);
    return parts;
}

// The value of one double-quoted Java string literal, escapes read.
std::optional<QString> stringLiteral(const QString& term)
{
    // Text blocks open with three quotes and follow other rules for their content, so they get no
    // value here.
    if (term.size() < 2 || !term.startsWith(QLatin1Char('"')) || !term.endsWith(QLatin1Char('"'))
        || term.startsWith(QLatin1String("\"\"\"")))
        return std::nullopt;
    QString value;
    for (int i = 1; i + 1 < term.size(); ++i) {
        QChar c = term.at(i);
        if (c == QLatin1Char('"'))
            return std::nullopt; // two literals side by side: not one term
        // The bound keeps the closing quote from being taken as the escaped character.
        if (c == QLatin1Char('\\') && i + 2 < term.size()) {
            c = term.at(++i);
            if (c == QLatin1Char('n'))
                c = QLatin1Char('\n');
            else if (c == QLatin1Char('t'))
                c = QLatin1Char('\t');
        }
        value += c;
    }
    return value;
}

QString readSmallFile(const QString& path)
{
    QFile file(path);
    // A file that is missing, unreadable or too large gives an empty text, and so a table without
    // constants rather than an error.
    if (file.size() > kMaxConstantFileBytes || !file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.read(kMaxConstantFileBytes));
}

} // namespace

// The constants and type names a file's text declares; constants written in
// a comment or a string declare nothing.
JavaStringConstants::FileTable
JavaStringConstants::tableFromText(const QString& path, const QString& text, const QString& blanked)
{
    // Matched against the unblanked text because the value's string literals are needed; the
    // blanked copy then only decides whether the declaration is real code. The value is kept as an
    // unevaluated expression, up to the first semicolon.
    static const QRegularExpression constant(
        QStringLiteral("\\bString\\s++([A-Za-z_$][\\w$]*+)\\s*=\\s*([^;]*+);"));
    static const QRegularExpression typeName(
        QStringLiteral("\\b(?:class|interface|enum|record)\\s++([A-Za-z_$][\\w$]*+)"));
    FileTable table;
    table.path = path;
    for (auto it = constant.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (!isBlankedOut(text, blanked, match.capturedStart()))
            table.expressions.insert(match.captured(1), match.captured(2));
    }
    // Type names need no literals, so the blanked text can be searched directly. Nested types are
    // listed beside the outer ones, and the constants of all of them share one table.
    for (auto it = typeName.globalMatch(blanked); it.hasNext();)
        table.types << it.next().captured(1);
    return table;
}

JavaStringConstants::JavaStringConstants(const QString& path, const QString& text)
    : m_path(QFileInfo(path).absoluteFilePath())
{
    static const QRegularExpression importLine(
        QStringLiteral("^[ \\t]*import\\s+(static\\s+)?([A-Za-z_$][\\w$.]*?)(\\.\\*)?\\s*;"),
        QRegularExpression::MultilineOption);
    const QString blanked = blankCFamilyNoise(text);
    // This entry must exist before evaluate is called, which reads it with at(). It is stored
    // under the absolute path, the same form that later comparisons with m_path expect.
    m_tables[m_path] = tableFromText(m_path, text, blanked);
    for (auto it = importLine.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // Checked at the imported name, since the match itself may begin with indentation.
        if (isBlankedOut(text, blanked, match.capturedStart(2)))
            continue;
        const QString dotted = match.captured(2);
        const bool wildcard = !match.captured(3).isEmpty();
        // A plain import of a.b.Paths maps Paths to a.b.Paths. A static import of a.b.Paths.BASE
        // maps BASE to a.b.Paths, and one of a.b.Paths.* adds a.b.Paths to the wildcards. Plain
        // wildcard imports are not recorded, as they name no single type.
        if (match.captured(1).isEmpty()) {
            if (!wildcard)
                m_importedTypes.insert(dotted.section(QLatin1Char('.'), -1), dotted);
        } else if (wildcard) {
            m_staticWildcards << dotted;
        } else {
            m_staticImports.insert(dotted.section(QLatin1Char('.'), -1),
                                   dotted.section(QLatin1Char('.'), 0, -2));
        }
    }
    m_package = javaPackageName(text);
}

const JavaStringConstants::FileTable& JavaStringConstants::tableOf(const QString& path)
{
    const auto known = m_tables.find(path);
    if (known != m_tables.end())
        return known->second;
    const QString text = readSmallFile(path);
    // Callers hold the returned reference while the recursion adds further tables, so m_tables
    // must be a container whose elements stay in place on insertion. An empty table is kept too,
    // which saves reading the file again.
    return m_tables[path] = tableFromText(path, text, blankCFamilyNoise(text));
}

QString JavaStringConstants::fileOfType(const QString& qualifier, const FileTable& from)
{
    const QStringList parts = qualifier.split(QLatin1Char('.'));
    // A type of the analysed file's imports, or a fully qualified name.
    if (from.path == m_path) {
        // The innermost name is tried first: for Outer.Inner an import of Inner wins over one of
        // Outer. Imports are known for the analysed file alone, so names met in other files go
        // straight to the folder search below.
        for (int k = parts.size() - 1; k >= 0; --k) {
            const QString imported = m_importedTypes.value(parts.at(k));
            if (!imported.isEmpty()) {
                const QString found = findJavaTypeFile(m_path, m_package, imported);
                if (!found.isEmpty())
                    return found;
            }
        }
        if (parts.size() > 1) {
            const QString found = findJavaTypeFile(m_path, m_package, qualifier);
            if (!found.isEmpty())
                return found;
        }
    }
    // A type of the same package, in a file of the same folder.
    const QString folder = QFileInfo(from.path).absolutePath();
    // Here the outermost name comes first, because a nested type lies in the file of its outer
    // type: Outer.Inner leads to Outer.java.
    for (const QString& part : parts) {
        const QString candidate = folder + QLatin1Char('/') + part + QStringLiteral(".java");
        if (fileStatus(candidate).regular)
            return candidate;
    }
    return QString();
}

std::optional<QString> JavaStringConstants::resolveName(const QString& name, const FileTable& table,
                                                        int depth)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString constantName = name.mid(dot + 1);
    const QString qualifier = dot < 0 ? QString() : name.left(dot);
    const FileTable* owner = &table;
    // A qualifier whose last part is a type declared in this file needs no search, as its
    // constants are already in the table.
    if (!qualifier.isEmpty() && !table.types.contains(qualifier.section(QLatin1Char('.'), -1))) {
        const QString file = fileOfType(qualifier, table);
        if (file.isEmpty())
            return std::nullopt;
        owner = &tableOf(file);
    }
    const auto found = owner->expressions.constFind(constantName);
    if (found != owner->expressions.constEnd()) {
        // Each constant is worked out once: constants built from constants
        // would otherwise be worked out again for every use.
        const QString memoKey = owner->path + QLatin1Char('\n') + constantName;
        const auto known = m_values.constFind(memoKey);
        if (known != m_values.constEnd())
            return known.value();
        const std::optional<QString> value = evaluateIn(found.value(), *owner, depth + 1);
        m_values.insert(memoKey, value);
        return value;
    }
    // A constant of the analysed file's static imports.
    if (qualifier.isEmpty() && owner->path == m_path) {
        // Reached only when the file itself declares no such constant, so its own constants take
        // precedence over imported ones. An import that names the constant is tried before the
        // wildcards, and the first type whose file declares the name decides the result, even if
        // its expression cannot be evaluated.
        QStringList types = m_staticWildcards;
        if (m_staticImports.contains(constantName))
            types.prepend(m_staticImports.value(constantName));
        for (const QString& type : qAsConst(types)) {
            const QString file = findJavaTypeFile(m_path, m_package, type);
            if (file.isEmpty())
                continue;
            const FileTable& imported = tableOf(file);
            const auto value = imported.expressions.constFind(constantName);
            if (value != imported.expressions.constEnd())
                return evaluateIn(value.value(), imported, depth + 1);
        }
    }
    return std::nullopt;
}

std::optional<QString> JavaStringConstants::evaluateIn(const QString& expression,
                                                       const FileTable& table, int depth)
{
    static const QRegularExpression dottedName(
        QStringLiteral("^[A-Za-z_$][\\w$]*+(?:\\s*\\.\\s*[A-Za-z_$][\\w$]*+)*$"));
    static const QRegularExpression space(QStringLiteral("\\s"));
    // The starting expression has depth 0 and each constant followed adds one, so a chain of eight
    // is still resolved. The limit also ends cycles such as A = B with B = A, which the memo
    // cannot catch because it is filled only after a value is worked out.
    if (depth > kMaxDepth)
        return std::nullopt;
    QString value;
    for (QString term : splitTopLevel(expression, QLatin1Char('+'))) {
        term = term.trimmed();
        // Brackets around a single term are dropped, so (BASE) is looked up as BASE.
        while (term.startsWith(QLatin1Char('(')) && term.endsWith(QLatin1Char(')')))
            term = term.mid(1, term.size() - 2).trimmed();
        std::optional<QString> part;
        if (term.startsWith(QLatin1Char('"')))
            part = stringLiteral(term);
        else if (dottedName.match(term).hasMatch())
            part = resolveName(term.remove(space), table, depth);
        // With BASE holding "/api", BASE + "/users" gives "/api/users"; were BASE unknown,
        // returning "/users" alone would report a wrong path. The length is checked before
        // appending, so the value never exceeds the limit.
        if (!part || value.size() + part->size() > kMaxValueLength)
            return std::nullopt;
        value += *part;
    }
    return value;
}

std::optional<QString> JavaStringConstants::evaluate(const QString& expression)
{
    // Names in the expression are looked up as if it stood in the analysed file, so that file's
    // imports apply.
    return evaluateIn(expression, m_tables.at(m_path), 0);
}

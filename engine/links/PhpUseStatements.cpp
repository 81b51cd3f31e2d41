/*
 * Finds PHP use statements that begin a line, splits each into its imported names and hands them
 * to the writer, along with the file each resolves to or an empty path when no autoload root has
 * it. A head is matched first; the text up to the semicolon is then read as a braced group or as a
 * comma list, both giving the same pairs of name and alias. The autoload roots are fetched once
 * and shared by all statements of the run.
 */
#include "links/PhpEnrichmentSteps.h"

#include "analysis/FileStatus.h"

#include "links/TextScan.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

bool isNameCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('\\');
}

QString aliasOf(const QString& part)
{
    static const QRegularExpression aliasPattern(QStringLiteral("\\s+as\\s+([A-Za-z_]\\w*+)"));
    // Without an "as" the match fails and captured(1) is an empty string, which stands for no
    // alias.
    return aliasPattern.match(part).captured(1);
}

// The name a list part starts with ("A\Two as Second" -> "A\Two").
QString leadingName(const QString& part)
{
    const QString trimmed = part.trimmed();
    int end = 0;
    while (end < trimmed.size() && isNameCharacter(trimmed.at(end)))
        ++end;
    return trimmed.left(end);
}

struct UseName {
    QString imported;
    QString alias;
};

// The file of a fully qualified name under the first root that has it.
QString resolveThroughRoots(const QList<PhpAutoloadRoot>& roots, const QString& imported)
{
    const QString qualified = imported.startsWith(QLatin1Char('\\')) ? imported.mid(1) : imported;
    for (const PhpAutoloadRoot& root : roots) {
        if (!qualified.startsWith(root.prefix))
            continue;
        // With prefix "App\" and directory "/p/src", "App\Models\User" gives
        // "/p/src/Models/User.php". The prefix has to carry its closing backslash: otherwise the
        // rest would begin with "/" and QDir would take it for an absolute path.
        QString relative = qualified.mid(root.prefix.size());
        relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString candidate =
            QDir(root.directory).absoluteFilePath(relative + QStringLiteral(".php"));
        if (fileStatus(candidate).exists)
            return candidate;
    }
    return QString();
}

// The members of `prefix\{...}`, each with its own alias.
QList<UseName> groupNames(const QString& name, const QString& members)
{
    static const QRegularExpression separator(QStringLiteral("\\s+as\\s+"));
    QString prefix = name;
    // The name arrives as "A\" or, when the backslash stands apart from it, as "A"; dropping it
    // here lets the join below put in exactly one.
    if (prefix.endsWith(QLatin1Char('\\')))
        prefix.chop(1);
    QList<UseName> names;
    for (const QString& part : members.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString member = part.trimmed().split(separator).value(0).trimmed();
        if (!member.isEmpty())
            names.append({prefix + QLatin1Char('\\') + member, aliasOf(part)});
    }
    return names;
}

// `use A\One, A\Two as Second;`: every name of the list with its own alias.
QList<UseName> listNames(const QString& name, const QString& statementAfterName)
{
    QList<UseName> names;
    // Empty parts are kept so that index 0 stays the text right after the first name: ", A\Two as
    // Second" gives "" and " A\Two as Second".
    const QStringList parts = statementAfterName.split(QLatin1Char(','));
    for (int i = 0; i < parts.size(); ++i) {
        const QString imported = i == 0 ? name : leadingName(parts.at(i));
        if (!imported.isEmpty())
            names.append({imported, aliasOf(parts.at(i))});
    }
    return names;
}

} // namespace

void addPhpUseDependencies(const PhpEnrichmentRun& run, PhpDependencyWriter& writer)
{
    // The head of a statement; the group, the rest of the list and the closing
    // semicolon are read by hand so that an unclosed statement is scanned once.
    static const QRegularExpression useHead(
        QStringLiteral(
            "^[ \\t]*+use\\s++(?:(?:function|const)\\s++)?([A-Za-z_\\\\][A-Za-z0-9_\\\\]*+)"),
        QRegularExpression::MultilineOption);
    const QString& text = run.text;
    ForwardFinder braces(text, QStringLiteral("}"));
    ForwardFinder semicolons(text, QStringLiteral(";"));
    QList<PhpAutoloadRoot> roots;
    bool rootsRead = false;
    int consumed = 0;
    QRegularExpressionMatchIterator matches = useHead.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // A line inside a statement already read can itself look like a head.
        if (match.capturedStart() < consumed)
            continue;
        const QString name = match.captured(1);
        const int nameEnd = match.capturedEnd(1);

        // A group: "\{" after the name, the backslash ending the name or standing alone.
        int brace = -1;
        const int next = skipPatternSpace(text, nameEnd);
        if (next < text.size() && text.at(next) == QLatin1Char('{')
            && name.endsWith(QLatin1Char('\\'))) {
            brace = next;
        } else if (next < text.size() && text.at(next) == QLatin1Char('\\')) {
            const int after = skipPatternSpace(text, next + 1);
            if (after < text.size() && text.at(after) == QLatin1Char('{'))
                brace = after;
        }
        // An unclosed group leaves this at -1, and the statement is then read as a plain list.
        const int close = brace >= 0 ? braces.find(brace + 1) : -1;
        const int semicolon = semicolons.find(close >= 0 ? close + 1 : nameEnd);
        if (semicolon < 0)
            continue;
        consumed = semicolon + 1;

        const QList<UseName> names = close >= 0
                                         ? groupNames(name, text.mid(brace + 1, close - brace - 1))
                                         : listNames(name, text.mid(nameEnd, semicolon - nameEnd));
        // Fetched at the first complete statement, so a file without one never asks for the roots.
        if (!rootsRead) {
            roots = phpAutoloadRoots(run.path);
            rootsRead = true;
        }
        for (const UseName& use : names) {
            // A name without a backslash gives -1 + 1 = 0 and stays whole; "A\Two" gives "Two".
            const QString label = use.imported.mid(use.imported.lastIndexOf(QLatin1Char('\\')) + 1);
            writer.addPhpDependency(use.imported, QStringLiteral("use"), match.capturedStart(),
                                    resolveThroughRoots(roots, use.imported), label, use.alias);
        }
    }
}

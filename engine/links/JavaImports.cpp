#include "links/JavaPostPasses.h"

#include "analysis/FileStatus.h"
#include "analysis/TextHelpers.h"
#include "links/JvmSourceRoots.h"
#include "links/LinkRecords.h"
#include "links/TextScan.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QStringView>
#include <QVector>

namespace {

constexpr int kMaxDroppedSegments = 2; // a nested type's outer file lies up to two segments up

// The source root (the folder the package path starts from) and, when it sits
// in a Maven or Gradle layout src/<set>/<root>, the same folder of every other
// source set. Empty when the package is deeper than the file's folders.
QStringList javaSearchRoots(const QString& path, const QString& package)
{
    QDir root = QFileInfo(path).absoluteDir();
    const int steps = package.isEmpty() ? 0 : package.count(QLatin1Char('.')) + 1;
    for (int i = 0; i < steps; ++i) {
        if (!cdUpFolder(root))
            return QStringList();
    }
    QStringList roots{root.absolutePath()};
    QDir sourceSets = root;
    if (!cdUpFolder(sourceSets) || !cdUpFolder(sourceSets)
        || sourceSets.dirName() != QLatin1String("src"))
        return roots;
    const QStringList sets = sourceSets.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& set : sets) {
        const QString candidate =
            sourceSets.absolutePath() + QLatin1Char('/') + set + QLatin1Char('/') + root.dirName();
        if (!roots.contains(candidate) && fileStatus(candidate).folder)
            roots << candidate;
    }
    // Then the other modules of the project: an import of one of their
    // classes names its file.
    for (const QString& other : projectModuleSourceRoots(roots.first())) {
        if (!roots.contains(other))
            roots << other;
    }
    return roots;
}

// The project file of an import: the whole dotted name as a path, then
// without its last one or two segments (a nested type's outer class).
QString findImportedFile(const QStringList& parts, const QStringList& roots)
{
    const int shortest = qMax(1, parts.size() - kMaxDroppedSegments);
    // Per root, the folders the name's leading segments reach, found when
    // that root is first asked.
    QVector<int> reached(roots.size(), -1);
    for (int count = parts.size(); count >= shortest; --count) {
        const QString relative = QStringList(parts.mid(0, count)).join(QLatin1Char('/'));
        for (int i = 0; i < roots.size(); ++i) {
            if (reached[i] < 0)
                reached[i] = foldersUnder(roots.at(i), parts, parts.size() - 1);
            if (reached[i] < count - 1)
                continue;
            // A Kotlin class of the project is imported like a Java one.
            for (const QLatin1String suffix : {QLatin1String(".java"), QLatin1String(".kt")}) {
                const QString candidate = roots.at(i) + QLatin1Char('/') + relative + suffix;
                if (fileStatus(candidate).regular)
                    return QFileInfo(candidate).absoluteFilePath();
            }
        }
    }
    return QString();
}

} // namespace

QString findJavaTypeFile(const QString& path, const QString& package, const QString& dottedName)
{
    const QStringList parts = dottedName.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QString();
    return findImportedFile(parts, javaSearchRoots(path, package));
}

QString javaPackageName(const QString& text)
{
    static const QRegularExpression packagePattern(
        QStringLiteral("^\\s*package\\s+([A-Za-z_][\\w.]*)\\s*;"),
        QRegularExpression::MultilineOption);
    // A text the pattern might refuse as UTF-16 is left to the pattern.
    if (containsSurrogate(text))
        return packagePattern.match(text).captured(1);
    // The pattern's first match, found without it: at each line start, white
    // space (across lines), "package", white space, the name, white space
    // and ";". A start inside the white space an earlier start skipped
    // reaches the same place, and so fails as that one did: each byte is
    // read a bounded number of times.
    static const QLatin1String keyword("package");
    const QChar* data = text.constData();
    const int size = text.size();
    int reached = -1;
    for (int lineStart = 0; lineStart >= 0 && lineStart <= size;) {
        if (lineStart > reached) {
            int at = lineStart;
            while (at < size && isPatternSpace(data[at]))
                ++at;
            reached = at;
            int next = at + keyword.size();
            if (QStringView(text).mid(at).startsWith(keyword)) {
                const int spaceStart = next;
                while (next < size && isPatternSpace(data[next]))
                    ++next;
                if (next > spaceStart && next < size && isAsciiIdentifierStart(data[next])) {
                    const int nameStart = next++;
                    while (next < size
                           && (isAsciiWordChar(data[next]) || data[next] == QLatin1Char('.')))
                        ++next;
                    const int nameEnd = next;
                    while (next < size && isPatternSpace(data[next]))
                        ++next;
                    if (next < size && data[next] == QLatin1Char(';'))
                        return text.mid(nameStart, nameEnd - nameStart);
                }
            }
        }
        const int lineFeed = text.indexOf(QLatin1Char('\n'), lineStart);
        lineStart = lineFeed < 0 ? -1 : lineFeed + 1;
    }
    return QString();
}

void resolveJavaImports(QVariantMap& analysis, const QString& path, const QString& text)
{
    static const QRegularExpression staticPrefix(QStringLiteral("^static\\s+"));

    const QString package = javaPackageName(text);
    const QStringList roots = javaSearchRoots(path, package);
    if (roots.isEmpty())
        return;
    // Imports from the project's own package space that no file answers get
    // no binding; a library import keeps the name it makes visible.
    const QString projectSpace =
        QStringList(package.split(QLatin1Char('.'), Qt::SkipEmptyParts).mid(0, 2))
            .join(QLatin1Char('.'));

    // Taken out, so that the list and its records are changed where they are
    // instead of copied.
    QVariantList dependencies = analysis.take(QStringLiteral("dependencies")).toList();
    for (QVariant& entry : dependencies) {
        QVariantMap dependency = entry.toMap();
        QString target = dependency.value(QStringLiteral("target")).toString().trimmed();
        const bool prefixed =
            target.startsWith(QLatin1String("static")) && staticPrefix.match(target).hasMatch();
        const bool isStatic = prefixed
                              || dependency.value(QStringLiteral("snippet"))
                                     .toString()
                                     .contains(QLatin1String("import static"));
        if (prefixed)
            target.remove(staticPrefix);
        if (!dependency.value(QStringLiteral("path")).toString().isEmpty())
            continue;
        if (target.endsWith(QLatin1String(".*"))) {
            // A static import of every member names its class: the file that
            // holds the members its bare calls reach. It binds no one name.
            if (!isStatic)
                continue;
            const QString file = findImportedFile(
                target.chopped(2).split(QLatin1Char('.'), Qt::SkipEmptyParts), roots);
            if (file.isEmpty())
                continue;
            entry = QVariant();
            dependency.insert(QStringLiteral("path"), file);
            entry = dependency;
            continue;
        }
        QStringList parts = target.split(QLatin1Char('.'), Qt::SkipEmptyParts);
        QString member;
        if (isStatic && parts.size() >= 2)
            member = parts.takeLast();
        if (parts.isEmpty())
            continue;
        const QString visible = isStatic && !member.isEmpty() ? member : parts.last();
        const QVariantList bindings{makeImportBinding(visible, visible)};
        const QString file = findImportedFile(parts, roots);
        // The entry lets go of the record, which is then written in place.
        entry = QVariant();
        if (!file.isEmpty()) {
            dependency.insert(QStringLiteral("path"), file);
            dependency.insert(QStringLiteral("bindings"), bindings);
        } else if (!projectSpace.isEmpty() && !target.startsWith(projectSpace + QLatin1Char('.'))) {
            dependency.insert(QStringLiteral("bindings"), bindings);
        }
        entry = dependency;
    }
    analysis.insert(QStringLiteral("dependencies"), dependencies);
}

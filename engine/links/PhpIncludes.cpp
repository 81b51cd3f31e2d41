#include "links/PhpEnrichmentSteps.h"

#include "analysis/FileStatus.h"
#include "links/TextScan.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

constexpr int kMaxIncludeAncestors = 6;

// The quoted path resolved against the file's folder, then its ancestors.
QString resolveIncludePath(const QString& filePath, QString quoted)
{
    quoted = quoted.trimmed();
    if (quoted.startsWith(QLatin1Char('/')))
        quoted.remove(0, 1); // __DIR__ . '/lib/db.php' is relative to the folder
    QDir folder = QFileInfo(filePath).absoluteDir();
    for (int ancestor = 0; ancestor <= kMaxIncludeAncestors; ++ancestor) {
        const QString candidate = QDir::cleanPath(folder.absoluteFilePath(quoted));
        if (fileStatus(candidate).exists)
            return candidate;
        if (!cdUpFolder(folder))
            break;
    }
    return QString();
}

} // namespace

void addPhpIncludeDependencies(const PhpEnrichmentRun& run, PhpDependencyWriter& writer)
{
    // The keyword; its argument runs to the next semicolon, found by hand so
    // that a text without one is scanned once, not once per keyword.
    static const QRegularExpression includeKeyword(QStringLiteral("\\b(require|include)(_once)?"));
    static const QRegularExpression literalPattern(
        QStringLiteral("['\"]([^'\"]+\\.(?:php|inc|phtml|html))['\"]"));
    const QString& text = run.text;
    ForwardFinder semicolons(text, QStringLiteral(";"));
    int consumed = 0;
    QRegularExpressionMatchIterator matches = includeKeyword.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (match.capturedStart() < consumed)
            continue;
        const int semicolon = semicolons.find(match.capturedEnd());
        if (semicolon < 0)
            break;
        consumed = semicolon + 1;
        const QRegularExpressionMatch literal =
            literalPattern.match(text.mid(match.capturedEnd(), semicolon - match.capturedEnd()));
        if (!literal.hasMatch())
            continue;
        const QString quoted = literal.captured(1);
        writer.addPhpDependency(quoted, match.captured(1) + match.captured(2),
                                match.capturedStart(), resolveIncludePath(run.path, quoted),
                                QFileInfo(quoted).fileName(), QString());
    }
}

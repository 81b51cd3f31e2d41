#include "analysis/AnalysisRecords.h"
#include "analysis/LanguageDetection.h"
#include "analysis/Provenance.h"
#include "analysis/SymbolParser.h"

#include <QFile>
#include <QFileInfo>

namespace {

constexpr qint64 kSizeLimit = 2097152;

const QString kHeuristic = QStringLiteral("heuristic");
const QString kLow = QStringLiteral("low");

// Opens a source file read-only in text mode. Anything that exists but is not
// a regular file (directory, FIFO, device, socket) is refused before it is
// opened, so a pipe can never block the engine or feed it without end.
bool openSourceFile(QFile& file, const QFileInfo& info)
{
    if (info.exists() && !info.isFile())
        return false;
    return file.open(QIODevice::ReadOnly | QIODevice::Text);
}

QString skippedSummaryWithSize(qint64 size)
{
    return QStringLiteral("Analysis skipped: file appears to be minified or bundled (%1 bytes)")
        .arg(size);
}

} // namespace

QVariantMap SymbolParser::parseFile(const QString& path) const
{
    return parseFileAnalysis(path);
}

QVariantMap SymbolParser::parseFileAnalysis(const QString& path) const
{
    const QFileInfo info(path);
    const QString language = detectLanguage(path);
    QVariantMap skeleton = makeResultSkeleton(path, info.fileName(), language);

    QFile file(path);
    if (!openSourceFile(file, info)) {
        skeleton.insert(QStringLiteral("summary"), QStringLiteral("Unable to read file"));
        return finishAnalysis(skeleton, kHeuristic, kLow);
    }
    const qint64 size = info.size();
    if (info.isFile() && size > kSizeLimit)
        return finishAnalysis(makeOversizedFileResult(path, language, size, kSizeLimit), kHeuristic,
                              kLow);

    // Decoding stops at the first NUL byte.
    const QString text = QString::fromUtf8(file.readAll());
    file.close();

    if (looksLikeMinifiedSource(path, language, text)) {
        QVariantMap skipped = makeResultSkeleton(path, info.fileName(), language);
        skipped.insert(QStringLiteral("summary"), skippedSummaryWithSize(size));
        appendParserAnalysisNotice(skipped, QStringLiteral("warning"),
                                   QStringLiteral("Structural analysis was skipped because this "
                                                  "file appears to be minified or bundled source."));
        return finishAnalysis(skipped, kHeuristic, kLow);
    }

    // Language dispatch: every language answers with its finished skeleton
    // until the parsers are connected.
    return finishAnalysis(skeleton, kHeuristic, kLow);
}

#include "parsers/WebLinkRecords.h"

#include "analysis/AnalysisRecords.h"

#include <QFileInfo>

QVariantMap makeWebLinkItem(const QString& type, const QString& label, const QString& targetPath,
                            const QString& language, int line, const QString& snippet,
                            const QString& detail, bool exists)
{
    QVariantMap item = makeSourceContextItem(targetPath, language, line, snippet, detail,
                                             QStringLiteral("line_excerpt"), QStringLiteral("none"));
    item.insert(QStringLiteral("label"), label);
    item.insert(QStringLiteral("target"), QFileInfo(targetPath).fileName());
    item.insert(QStringLiteral("type"), type);
    item.insert(QStringLiteral("path"), targetPath);
    item.insert(QStringLiteral("targetPath"), targetPath);
    item.insert(QStringLiteral("language"), language);
    item.insert(QStringLiteral("exists"), exists);
    item.insert(QStringLiteral("sourceMode"), QStringLiteral("ast"));
    item.insert(QStringLiteral("confidence"), exists ? QStringLiteral("high") : QStringLiteral("medium"));
    return item;
}

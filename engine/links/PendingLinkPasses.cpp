/*
 * Leaves the analysis unchanged and reads neither path nor text.
 */
#include "links/PendingLinkPasses.h"

void enrichPhpAnalysis(QVariantMap& analysis, const QString& path, const QString& text)
{
    Q_UNUSED(analysis);
    Q_UNUSED(path);
    Q_UNUSED(text);
}

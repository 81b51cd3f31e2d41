#include "links/PendingLinkPasses.h"

void enrichJavaRoutes(QVariantMap& analysis, const QString& path, const QString& text)
{
    Q_UNUSED(analysis);
    Q_UNUSED(path);
    Q_UNUSED(text);
}

void resolveJavaImports(QVariantMap& analysis, const QString& path, const QString& text)
{
    Q_UNUSED(analysis);
    Q_UNUSED(path);
    Q_UNUSED(text);
}

#include "analysis/BaseTypeNames.h"

#include <QRegularExpression>

QString baseTypeName(const QString& language, const QString& snippet)
{
    static const QRegularExpression extends(QStringLiteral(
        "\\bclass\\s+[\\w$]+(?:\\s*<[^>{]*>)?\\s+extends\\s+([A-Za-z_$\\\\][\\w$.\\\\]*)"));
    static const QRegularExpression colon(QStringLiteral(
        "\\b(?:class|record|struct)\\s+\\w+(?:\\s*<[^>{]*>)?(?:\\s*\\([^)]*\\))?\\s*:\\s*([A-Za-z_][\\w.]*)"));
    const bool csharp = language == QLatin1String("csharp");
    const bool script = language == QLatin1String("script") || language == QLatin1String("ts")
                        || language == QLatin1String("tsx") || language == QLatin1String("jsx");
    if (!csharp && language != QLatin1String("java") && language != QLatin1String("php") && !script)
        return QString();
    const int brace = snippet.indexOf(QLatin1Char('{'));
    const QString header = brace >= 0 ? snippet.left(brace) : snippet.left(400);
    const QRegularExpressionMatch match = (csharp ? colon : extends).match(header);
    return match.hasMatch() ? match.captured(1) : QString();
}

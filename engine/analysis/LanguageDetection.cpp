#include "analysis/SymbolParser.h"

QString SymbolParser::detectLanguage(const QString& path)
{
    Q_UNUSED(path);
    return QStringLiteral("text");
}

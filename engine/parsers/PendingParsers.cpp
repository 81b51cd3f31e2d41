// Stand-ins for the parsers that have not landed yet. Each answers with the
// file's skeleton; delete an entry when its real parser arrives.

#include "analysis/SymbolParser.h"

#include <QFileInfo>

namespace {

QVariantMap pendingResult(const QString& path, const QString& language, const QString& summary)
{
    QVariantMap result =
        SymbolParser::makeResultSkeleton(path, QFileInfo(path).fileName(), language);
    result.insert(QStringLiteral("summary"), summary);
    return result;
}

QVariantMap noSymbols(const QString& path, const QString& language)
{
    return pendingResult(path, language, QStringLiteral("No symbols extracted"));
}

} // namespace

QVariantMap SymbolParser::parseHtml(const QString& path, const QString&) const
{
    return noSymbols(path, QStringLiteral("html"));
}

QVariantMap SymbolParser::parseKotlin(const QString& path, const QString&) const
{
    return noSymbols(path, QStringLiteral("kotlin"));
}

QVariantMap SymbolParser::parseVbNet(const QString& path, const QString&) const
{
    return noSymbols(path, QStringLiteral("vbnet"));
}

// Stand-ins for the parsers that have not landed yet. Each answers with the
// file's skeleton (the regex fallbacks of the syntax-tree languages with
// nothing found at all); delete an entry when its real parser arrives.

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

QVariantMap nothingFound(const QString& path, const QString& language)
{
    return pendingResult(path, language, QString());
}

} // namespace

QVariantMap SymbolParser::parseScriptLike(const QString& path, const QString&, bool) const
{
    return nothingFound(path, SymbolParser::detectLanguage(path));
}

QVariantMap SymbolParser::parsePhp(const QString& path, const QString&) const
{
    return nothingFound(path, QStringLiteral("php"));
}

QVariantMap SymbolParser::parsePython(const QString& path, const QString&) const
{
    return nothingFound(path, QStringLiteral("python"));
}

QVariantMap SymbolParser::parseCppLike(const QString& path, const QString&,
                                       const QString& language) const
{
    return nothingFound(path, language);
}

QVariantMap SymbolParser::parseJava(const QString& path, const QString&) const
{
    return nothingFound(path, QStringLiteral("java"));
}

QVariantMap SymbolParser::parseCSharp(const QString& path, const QString&) const
{
    return nothingFound(path, QStringLiteral("csharp"));
}

QVariantMap SymbolParser::parseRust(const QString& path, const QString&) const
{
    return nothingFound(path, QStringLiteral("rust"));
}

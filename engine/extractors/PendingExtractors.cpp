// Stand-ins for the syntax-tree extractors that have not landed yet: each
// answers with the bare skeleton, which the file-analysis driver treats as a
// tree that yielded nothing. Delete an entry when its real extractor arrives.

#include "analysis/SymbolParser.h"

#include <QFileInfo>

namespace {

QVariantMap bareSkeleton(const QString& path, const QString& language)
{
    return SymbolParser::makeResultSkeleton(path, QFileInfo(path).fileName(), language);
}

} // namespace

QVariantMap SymbolParser::parsePhpTreeSitter(const QString& path, const QString&) const
{
    return bareSkeleton(path, QStringLiteral("php"));
}

QVariantMap SymbolParser::parsePythonTreeSitter(const QString& path, const QString&) const
{
    return bareSkeleton(path, QStringLiteral("python"));
}

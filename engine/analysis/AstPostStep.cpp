#include "analysis/AstPostStep.h"

#include "syntax/AstCallSites.h"

#include <QSet>

namespace {

const QSet<QString>& astSignatureLanguages()
{
    static const QSet<QString> languages = {
        QStringLiteral("ts"),  QStringLiteral("tsx"),    QStringLiteral("script"),
        QStringLiteral("jsx"), QStringLiteral("csharp"), QStringLiteral("java"),
        QStringLiteral("php"), QStringLiteral("rust"),   QStringLiteral("swift"),
    };
    return languages;
}

bool isCallSiteLanguage(const QString& language)
{
    return astSignatureLanguages().contains(language) || language == QLatin1String("python")
           || language == QLatin1String("go") || language == QLatin1String("cpp");
}

} // namespace

QVariantMap enrichAstResult(const QString& language, QVariantMap result, const QByteArray& source)
{
    // Every signature language also takes call sites; one walk serves both.
    if (astSignatureLanguages().contains(language))
        return applyAstSignaturesAndCallSites(std::move(result), source, language);
    if (isCallSiteLanguage(language))
        result = applyAstCallSites(std::move(result), source, language);
    return result;
}

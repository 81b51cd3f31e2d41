#include "analysis/AstPostStep.h"

#include "syntax/AstCallSites.h"
#include "syntax/AstSignatures.h"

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
    if (astSignatureLanguages().contains(language)) {
        // Taken out of the result so that the list has one holder and its
        // symbols are written in place.
        QVariantList symbols = result.take(QStringLiteral("symbols")).toList();
        result.insert(QStringLiteral("symbols"),
                      applyAstSignatures(std::move(symbols), source, language));
    }
    if (isCallSiteLanguage(language))
        result = applyAstCallSites(std::move(result), source, language);
    return result;
}

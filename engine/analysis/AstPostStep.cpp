/*
 * Chooses by language alone what a finished extraction still gains from the syntax tree:
 * signatures together with call sites, call sites only, or nothing. Every signature language is
 * also a call-site language, so the signature test has to run first and return.
 */
#include "analysis/AstPostStep.h"

#include "syntax/AstCallSites.h"

#include <QSet>

bool isAstSignatureLanguage(const QString& language)
{
    static const QSet<QString> languages = {
        QStringLiteral("ts"),  QStringLiteral("tsx"),    QStringLiteral("script"),
        QStringLiteral("jsx"), QStringLiteral("csharp"), QStringLiteral("java"),
        QStringLiteral("php"), QStringLiteral("rust"),   QStringLiteral("swift"),
    };
    return languages.contains(language);
}

bool isAstCallSiteLanguage(const QString& language)
{
    return isAstSignatureLanguage(language) || language == QLatin1String("python")
           || language == QLatin1String("go") || language == QLatin1String("cpp");
}

QVariantMap enrichAstResult(const QString& language, QVariantMap result, const QByteArray& source)
{
    // No separate parsed bytes here, so one buffer serves both for parsing and for cutting texts.
    return enrichAstResult(language, std::move(result), source, source);
}

QVariantMap enrichAstResult(const QString& language, QVariantMap result, const QByteArray& source,
                            const QByteArray& parsed)
{
    // Every signature language also takes call sites; one walk serves both.
    if (isAstSignatureLanguage(language))
        return applyAstSignaturesAndCallSites(std::move(result), source, language, &parsed);
    // Only python, go and cpp get this far and match; for a language in neither set, such as css,
    // the result goes back unchanged.
    if (isAstCallSiteLanguage(language))
        result = applyAstCallSites(std::move(result), source, language, &parsed);
    return result;
}

/*
 * Decides whether the type arguments written at a construction suit a type's parameter count, with
 * a strictness chosen by language name.
 */
#include "analysis/TypeArguments.h"

#include <QSet>

TypeArity typeArityOf(const QString& language)
{
    // Names are compared exactly; one that matches neither test is Loose.
    if (language == QLatin1String("csharp"))
        return TypeArity::Exact;
    if (language == QLatin1String("java"))
        return TypeArity::ExactWhenWritten;
    return TypeArity::Loose;
}

bool typeArgumentsFit(TypeArity arity, int arguments, int parameters)
{
    // Without a list, only Exact insists on a type without parameters.
    if (arguments < 0)
        return arity != TypeArity::Exact || parameters == 0;
    // Even an empty list needs a type that has parameters.
    if (parameters == 0)
        return false;
    // With two parameters, one argument fits only Loose.
    return arguments == 0 || arity == TypeArity::Loose || arguments == parameters;
}

bool takesTypeArguments(const QString& kind)
{
    // The type kinds of the index that are not also callable ("component").
    static const QSet<QString> kinds = {
        QStringLiteral("constructor"), QStringLiteral("class"),    QStringLiteral("struct"),
        QStringLiteral("interface"),   QStringLiteral("trait"),    QStringLiteral("enum"),
        QStringLiteral("type"),        QStringLiteral("protocol"), QStringLiteral("union"),
        QStringLiteral("scope"),       QStringLiteral("record"),   QStringLiteral("object"),
    };
    return kinds.contains(kind);
}

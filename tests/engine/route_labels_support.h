#pragma once

// One-line views of a file's routes and HTTP calls, shared by the route tests.

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace route_labels_support {

enum class Handlers { Shown, Left };

// "METHOD path", with " [handler]" when the route names one and handlers are
// shown.
inline QStringList routeLabels(const QVariantMap& analysis, Handlers handlers)
{
    QStringList routes;
    for (const QVariant& entry : analysis.value(QStringLiteral("routes")).toList()) {
        const QVariantMap route = entry.toMap();
        QString label =
            QStringLiteral("%1 %2").arg(route.value(QStringLiteral("method")).toString(),
                                        route.value(QStringLiteral("path")).toString());
        const QString handler = route.value(QStringLiteral("handler")).toString();
        if (handlers == Handlers::Shown && !handler.isEmpty())
            label += QStringLiteral(" [%1]").arg(handler);
        routes << label;
    }
    return routes;
}

// "METHOD url @line".
inline QStringList callLabels(const QVariantMap& analysis)
{
    QStringList calls;
    for (const QVariant& entry : analysis.value(QStringLiteral("httpCalls")).toList()) {
        const QVariantMap call = entry.toMap();
        calls << QStringLiteral("%1 %2 @%3")
                     .arg(call.value(QStringLiteral("method")).toString(),
                          call.value(QStringLiteral("url")).toString())
                     .arg(call.value(QStringLiteral("line")).toInt());
    }
    return calls;
}

} // namespace route_labels_support

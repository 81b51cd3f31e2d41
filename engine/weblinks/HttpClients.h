#pragma once

#include "weblinks/UrlRouteMatching.h"

#include <QString>
#include <QVariantMap>

namespace HttpClients {

// Adds httpCalls to the analysis of a script, HTML or PHP file: the client
// requests (fetch, axios, jQuery, HTTP client objects, XMLHttpRequest, forms)
// whose URL is written as a string literal, each with the callable that makes
// it. Returns the analysis unchanged for other languages or when none is found.
QVariantMap applyHttpClientCalls(QVariantMap analysis, const QString& text,
                                 const QString& language);

} // namespace HttpClients

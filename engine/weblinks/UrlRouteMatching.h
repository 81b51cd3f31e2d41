#pragma once

#include <QString>
#include <QStringList>

// Comparison of client URLs with server route patterns. Both sides become
// lists of path segments in which "*" stands for any one segment; the list of
// one empty segment is the root path "/", and an empty list matches nothing.
namespace HttpClients {

// Segments of a client call's URL; empty for another host, a static asset or
// text that cannot name a route of the project. A dynamic part glued to a word
// (folders${q}) stays as written with "*" for the dynamic part, and matches
// only segments that fit around it.
QStringList urlSegments(const QString& url);

// Whether a call segment and a route segment agree: either is "*", they are
// equal, or the call segment is a word with a dynamic part that fits.
bool segmentsAgree(const QString& call, const QString& route);

// Segments of a route pattern with its parameters (:id, {id}, <int:id>, [id],
// *rest) turned into "*"; empty when the pattern is not a path.
QStringList routeSegments(const QString& pattern);

// 2: the call matches the route from its first segment; 1: the call ends with
// the route (it carries a prefix the route does not show); 0: no match. With
// allowPrefix, a call shorter than the route matches the route's first segments.
int matchRoute(const QStringList& call, const QStringList& route, bool allowPrefix);

// Whether a call with this method can be served by a route with this method text.
bool methodsCompatible(const QString& callMethod, const QString& routeMethod);

} // namespace HttpClients

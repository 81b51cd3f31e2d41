#pragma once

#include <QString>
#include <QVariantMap>

// Post-passes on a finished Java result (whichever parser produced it); both
// read the text again and change the result in place.

// Appends the routes of Spring mapping and JAX-RS annotations, each method
// path joined to its class prefix; at most 200 routes in all.
void enrichJavaRoutes(QVariantMap& analysis, const QString& path, const QString& text);

// Resolves import dependencies to .java files of the source roots that the
// package declaration implies, and gives them the name they bind.
void resolveJavaImports(QVariantMap& analysis, const QString& path, const QString& text);

// The project file of a dotted type name as an import of the file at `path`
// (whose package is `package`) would find it, or an empty string.
QString findJavaTypeFile(const QString& path, const QString& package, const QString& dottedName);

// The package a Java file declares: the name of its first line (after white
// space) that reads "package <name>;", empty when there is none.
QString javaPackageName(const QString& text);

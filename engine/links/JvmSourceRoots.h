#pragma once

#include <QString>
#include <QStringList>

// The source roots of every module of the Gradle or Maven project that holds
// a module's source root (`sourceRoot`, a folder src/<set>/<language> such as
// app/src/main/java): each folder <module>/src/<set>/java or
// <module>/src/<set>/kotlin below the project's top, in path order, so that
// an import of a class of another module finds its file. The top is the
// highest folder, four above the module at most, that holds a
// settings.gradle, settings.gradle.kts or pom.xml; the module's own folder
// when none does. Empty when `sourceRoot` is not in that layout. Listed once per process
// for a top and kept while the top folder's modification time is unchanged.
QStringList projectModuleSourceRoots(const QString& sourceRoot);

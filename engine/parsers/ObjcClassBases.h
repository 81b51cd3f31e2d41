#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>

// The classes and protocols an Objective-C class extends, as its @interface
// lines name them: `@interface X : Base <P, Q>` gives X the bases Base, P
// and Q. A class extension or category (`@interface X ()`, `@interface X
// (Cat)`) names none. `blanked` is a text with comments and literals blanked.
QHash<QString, QStringList> objcInterfaceBases(const QString& blanked);

// Gives each class symbol of a parsed file (one per @implementation) a
// "bases" list: what the file's own @interface of the class names, else
// what the header it imports under the class's or the file's own name
// names. Only the project index reads it.
void addObjcClassBases(QVariantList& symbols, const QString& path, const QString& blanked,
                       const QVariantList& dependencies);

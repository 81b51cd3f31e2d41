#pragma once

#include <QString>
#include <QVariantList>
#include <QVector>

// What the Objective-C parser's declaration scan hands to its call linking.

// The brace body of one method or function.
struct ObjcBody {
    QString key;        // symbol key of the method or function
    int openBrace = 0;  // offset of the body's "{"
    int closeBrace = 0; // offset of its "}" (or where the body was cut off)
};

// The symbol tree with "calls" / "called by" filled from the message sends
// and C calls inside each body, linked by name to the file's methods and
// functions. `blanked` is the file text with comments and literals blanked.
QVariantList linkObjcCalls(const QVariantList& symbols, const QVector<ObjcBody>& bodies,
                           const QString& blanked);

#pragma once

#include "links/FeignClients.h"

#include <QString>
#include <QVector>

// The type bodies of a Java text whose comments and strings are blanked, for
// telling which annotations map a type (a controller, nested or not) and
// which a method.
class JavaTypeBodies {
public:
    explicit JavaTypeBodies(const QString& blanked);

    // The body of the type that the annotations and modifiers starting at
    // `from` annotate (`@RequestMapping("/a") public static class A { … }`),
    // braces included; an empty span when they annotate no type.
    TextSpan annotatedBody(int from) const;

private:
    const QString& m_blanked;
    QVector<int> m_closers; // per "{" offset in order, the offset of its "}" (-1 when unclosed)
    QVector<int> m_openers; // the offsets of the "{"s, ascending
};

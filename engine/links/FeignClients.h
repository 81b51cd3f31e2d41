#pragma once

#include <QString>
#include <QVector>

// Spring Cloud's Feign clients: interfaces whose mapping annotations
// describe calls to another service, not routes of this one.

struct TextSpan {
    int start = 0;
    int end = 0; // past the last character
};

bool withinSpans(const QVector<TextSpan>& spans, int offset);

// The declarations a Feign client annotation stands on: from the end of the
// statement before it (its fellow annotations included) to the close of the
// body of the type it annotates. `blanked` is the text with comments and
// strings blanked (Java or Kotlin).
QVector<TextSpan> feignClientSpans(const QString& blanked);

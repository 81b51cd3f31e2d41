#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

// The Ruby line parser's shared records: the blanked text, and what the
// declaration scan hands to the call scan.

// One method or test body: the owner's symbol key and its span, from a
// column of its first line to a column of its last (-1: the line's end), so
// that bodies sharing a line keep their own calls. An endless body is the
// expression after the first "=" of its span.
struct RubyBody {
    QString key;
    int firstLine = 0;
    int lastLine = 0;
    int firstColumn = 0;
    int lastColumn = -1;
    bool endless = false;
};

struct RubyDeclarations {
    QVariantList symbols; // top level, members nested
    QVector<RubyBody> bodies;
    QStringList rawLines;
    QStringList blankedLines;
};

// A copy of Ruby source of the same length in which comments, string and
// percent-literal contents, heredoc bodies and =begin blocks are spaces;
// line feeds stay.
QString blankRubyNoise(const QString& text);

// Classes, modules, methods, attributes, constants and test blocks, from the
// blanked and the raw text.
RubyDeclarations scanRubyDeclarations(const QString& text, const QString& blanked);

#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

// The Ruby line parser's shared records: the blanked text, and what the
// declaration scan hands to the call scan.

// One method or test body: the owner's symbol key and its line span.
struct RubyBody {
    QString key;
    int firstLine = 0;
    int lastLine = 0;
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

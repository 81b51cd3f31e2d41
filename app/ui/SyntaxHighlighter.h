#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QVector>

// Colours an excerpt of source text by a handful of regular-expression rules chosen
// by the file's language id. It does not parse: every character starts in the base
// colour and each rule of the language's list paints its matches, later rules
// winning where matches overlap.
namespace corvalt::app::SyntaxHighlighter {

const QFont& baseFont();
const QColor& baseColor();
const QColor& keywordColor();
const QColor& typeColor();
const QColor& stringColor();
const QColor& commentColor();
const QColor& numberColor();
const QColor& punctuationColor();

// One run of characters in one colour, in UTF-16 units of the text.
struct ColorRange {
    int start = 0;
    int length = 0;
    QColor color;

    friend bool operator==(const ColorRange& a, const ColorRange& b)
    {
        return a.start == b.start && a.length == b.length && a.color == b.color;
    }
};

// The text cut into consecutive runs that together cover it, each run in one
// colour; an empty text gives no runs.
QVector<ColorRange> highlight(const QString& text, const QString& language);

// The colour of one character in a result of highlight().
QColor colorAt(const QVector<ColorRange>& ranges, int position);

} // namespace corvalt::app::SyntaxHighlighter

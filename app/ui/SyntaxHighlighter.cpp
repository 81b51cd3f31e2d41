/*
 * Turns source text into coloured runs in two passes over a paint buffer that holds one slot
 * number per character. highlight() asks rulesFor() for the ordered rules of a language and lets
 * each rule's finder report its matches, which are written into the buffer. It then joins
 * neighbours with equal paint into ColorRange runs, taking the actual colour from colorOf().
 * Simple tokens are found by regular expressions, while quoted strings and block comments have
 * hand-written scans. Rules, fonts and colours are function-local statics, built on first use and
 * then shared.
 */
#include "ui/SyntaxHighlighter.h"

#include "ui/Cards.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

#include <functional>

namespace corvalt::app::SyntaxHighlighter {

namespace {

// Colour slots of the paint buffer; index 0 is the base colour.
enum Paint : quint8 { Base, Keyword, Type, String, Comment, Number, Punctuation };

// Returns a reference to a static inside the colour functions below, so it outlives the call. Base
// needs no case of its own and takes the default.
const QColor& colorOf(quint8 paint)
{
    switch (paint) {
    case Keyword: return keywordColor();
    case Type: return typeColor();
    case String: return stringColor();
    case Comment: return commentColor();
    case Number: return numberColor();
    case Punctuation: return punctuationColor();
    default: return baseColor();
    }
}

using Emit = std::function<void(int start, int length)>;
using Finder = std::function<void(const QString& text, const Emit& report)>;

// A regular expression's matches, left to right, never overlapping. Patterns that
// use "." are written with (*ANY), so that every Unicode line break ends a line.
Finder patternFinder(const QString& pattern, QRegularExpression::PatternOptions extra = {})
{
    QRegularExpression expression(pattern, QRegularExpression::UseUnicodePropertiesOption | extra);
    expression.optimize();
    // The expression is captured by value, because the finder is stored in a Rule and outlives
    // this call. A pattern that fails to compile reports nothing, so its text keeps the paint it
    // had.
    return [expression](const QString& text, const Emit& report) {
        if (!expression.isValid()) {
            return;
        }
        QRegularExpressionMatchIterator matches = expression.globalMatch(text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            report(match.capturedStart(), match.capturedLength());
        }
    };
}

// The characters "." refuses under (*ANY), so the hand-written string scan and the comment
// patterns agree on where a line ends.
bool isLineBreak(QChar ch)
{
    const char16_t unit = ch.unicode();
    return (unit >= 0x0A && unit <= 0x0D) || unit == 0x85 || unit == 0x2028 || unit == 0x2029;
}

// The matches of "(?:\\.|[^"\\])*" (a string) and, for keys, of the same followed
// by (?=\s*:), found in one pass. The backtracking form retries from every quote
// inside a string it could not close, which is quadratic on text such as "\"\"\"…;
// every such retry ends where the first attempt ended, so the scan resumes there.
void findQuoted(const QString& text, bool keysOnly, const Emit& report)
{
    const int size = text.size();
    const QChar* chars = text.constData();
    int from = 0;
    while (from < size) {
        const int open = text.indexOf(QLatin1Char('"'), from);
        if (open < 0) {
            return;
        }
        // From here `at` never passes size: an escape is skipped only when its second character
        // exists. A plain line break inside the quotes is accepted; only an escaped one ends the
        // attempt.
        int at = open + 1;
        bool closed = false;
        while (at < size) {
            const QChar ch = chars[at];
            if (ch == QLatin1Char('"')) {
                closed = true;
                break;
            }
            if (ch == QLatin1Char('\\')) {
                // An escape takes any character but a line break.
                if (at + 1 >= size || isLineBreak(chars[at + 1])) {
                    // Leaves `closed` false with `at` on the backslash, so the next search for a
                    // quote starts just after it.
                    break;
                }
                at += 2;
            } else {
                ++at;
            }
        }
        if (!closed) {
            // Quotes before `at` lie inside this string and fail at the same place.
            from = at + 1;
            continue;
        }
        const int end = at + 1;
        if (!keysOnly) {
            report(open, end - open);
            from = end;
            continue;
        }
        int next = end;
        while (next < size && chars[next].isSpace()) {
            ++next;
        }
        // With keysOnly, "a" "b": is scanned from 0 and closes at 2, where no colon follows.
        // Scanning again from 2 closes at 4, again without a colon; from 4 it closes at 6, a colon
        // follows, and (4, 3) is reported.
        if (next < size && chars[next] == QLatin1Char(':')) {
            report(open, end - open);
            from = end;
        } else {
            // The closing quote may open a key of its own.
            from = at;
        }
    }
}

// The matches of /\*[\s\S]*?\*/: each opener runs to the first closer after it.
// Once no closer follows, no later opener has one either.
void findBlockComments(const QString& text, const Emit& report)
{
    int from = 0;
    while (true) {
        const int open = text.indexOf(QLatin1String("/*"), from);
        if (open < 0) {
            return;
        }
        const int close = text.indexOf(QLatin1String("*/"), open + 2);
        if (close < 0) {
            return;
        }
        report(open, close + 2 - open);
        from = close + 2;
    }
}

struct Rule {
    Finder find;
    Paint paint;
};

struct RuleSet {
    Rule string{[](const QString& text, const Emit& report) { findQuoted(text, false, report); },
                String};
    // Takes 1.5 as one match, while the digit in x1 has no word boundary before it and is left
    // alone.
    Rule number{patternFinder(QStringLiteral("\\b\\d+(?:\\.\\d+)?\\b")), Number};
    Rule lineComment{patternFinder(QStringLiteral("(*ANY)//.*")), Comment};
    Rule blockComment{findBlockComments, Comment};
    Rule hashComment{patternFinder(QStringLiteral("(*ANY)#.*")), Comment};
    Rule swiftKeyword{
        patternFinder(QStringLiteral(
            "\\b(import|struct|class|actor|enum|protocol|extension|func|var|let|if|else|"
            "guard|switch|case|for|while|return|throws|throw|async|await|try|catch|where|"
            "in|init|deinit|public|private|internal|fileprivate|open|static)\\b")),
        Keyword};
    Rule genericKeyword{
        patternFinder(QStringLiteral(
            "\\b(function|class|const|let|var|import|export|if|else|switch|case|for|while|"
            "return|async|await|public|private|protected|static|def|fn|struct|enum|impl|"
            "namespace|using|new|try|catch)\\b")),
        Keyword};
    Rule typeName{patternFinder(QStringLiteral("\\b[A-Z][A-Za-z0-9_]*\\b")), Type};
    Rule jsonKey{[](const QString& text, const Emit& report) { findQuoted(text, true, report); },
                 Type};
    Rule jsonLiteral{patternFinder(QStringLiteral("\\b(true|false|null)\\b")), Keyword};
    Rule jsonNumber{patternFinder(QStringLiteral("\\b-?\\d+(?:\\.\\d+)?(?:[eE][+-]?\\d+)?\\b")),
                    Number};
    Rule jsonPunctuation{patternFinder(QStringLiteral("[\\{\\}\\[\\]:,]")), Punctuation};
};

// The order of each list is part of the result, since a later rule overwrites an earlier one. The
// JSON key rule must follow the string rule, or keys would end in the string colour.
QVector<const Rule*> rulesFor(const QString& language)
{
    // Patterns are compiled once, on the first call. The returned pointers refer into this object,
    // so they stay valid after the function returns.
    static const RuleSet rules;
    static const QSet<QString> generic{
        QStringLiteral("script"),     QStringLiteral("ts"),     QStringLiteral("javascript"),
        QStringLiteral("typescript"), QStringLiteral("tsx"),    QStringLiteral("jsx"),
        QStringLiteral("css"),        QStringLiteral("scss"),   QStringLiteral("less"),
        QStringLiteral("html"),       QStringLiteral("cpp"),    QStringLiteral("c"),
        QStringLiteral("objc"),       QStringLiteral("php"),    QStringLiteral("rust"),
        QStringLiteral("python"),     QStringLiteral("java"),   QStringLiteral("csharp"),
        QStringLiteral("go"),         QStringLiteral("kotlin"), QStringLiteral("ruby"),
        QStringLiteral("shell"),      QStringLiteral("qml")};
    // Language ids match in any letter case. One that is in no list, or empty, gets strings and
    // numbers only.
    const QString id = language.toLower();
    if (id == QLatin1String("swift")) {
        return {&rules.string,       &rules.number,       &rules.lineComment,
                &rules.blockComment, &rules.swiftKeyword, &rules.typeName};
    }
    if (id == QLatin1String("json")) {
        return {&rules.string, &rules.jsonKey, &rules.jsonLiteral, &rules.jsonNumber,
                &rules.jsonPunctuation};
    }
    if (generic.contains(id)) {
        return {&rules.string,      &rules.number,         &rules.lineComment, &rules.blockComment,
                &rules.hashComment, &rules.genericKeyword, &rules.typeName};
    }
    return {&rules.string, &rules.number};
}

} // namespace

// Built on the first call, which must come after the QGuiApplication exists because it creates a
// QFont.
const QFont& baseFont()
{
    static const QFont font = [] {
        QFont fixed = fixedPitchFont();
        // 13 pixels, as the rest of the window's text; at the standard density
        // that is the size a Linux desktop's font setting of 10 gives, not 13.
        fixed.setPixelSize(13);
        fixed.setWeight(QFont::Normal);
        return fixed;
    }();
    return font;
}

// Like the colour functions after it, gives a reference to one opaque colour made on first use,
// with components from 0 to 1.
const QColor& baseColor()
{
    static const QColor color = QColor::fromRgbF(0.88, 0.90, 0.93);
    return color;
}

const QColor& keywordColor()
{
    static const QColor color = QColor::fromRgbF(0.99, 0.62, 0.31);
    return color;
}

const QColor& typeColor()
{
    static const QColor color = QColor::fromRgbF(0.54, 0.76, 0.98);
    return color;
}

const QColor& stringColor()
{
    static const QColor color = QColor::fromRgbF(0.56, 0.84, 0.56);
    return color;
}

const QColor& commentColor()
{
    static const QColor color = QColor::fromRgbF(0.52, 0.57, 0.63);
    return color;
}

const QColor& numberColor()
{
    static const QColor color = QColor::fromRgbF(0.78, 0.67, 0.97);
    return color;
}

const QColor& punctuationColor()
{
    static const QColor color = QColor::fromRgbF(0.92, 0.94, 0.96);
    return color;
}

QVector<ColorRange> highlight(const QString& text, const QString& language)
{
    // One element per UTF-16 unit, so the offsets a finder reports index the buffer directly.
    QVector<quint8> paint(text.size(), Base);
    for (const Rule* rule : rulesFor(language)) {
        rule->find(text, [&paint, rule](int start, int length) {
            std::fill(paint.begin() + start, paint.begin() + start + length, rule->paint);
        });
    }
    QVector<ColorRange> ranges;
    // For Swift, "let x = 1" gives (0, 3) keyword, (3, 5) base and (8, 1) number. Touching matches
    // of equal paint merge: "[]" in JSON is one run.
    for (int start = 0; start < paint.size();) {
        int end = start + 1;
        while (end < paint.size() && paint.at(end) == paint.at(start)) {
            ++end;
        }
        ranges.append(ColorRange{start, end - start, colorOf(paint.at(start))});
        start = end;
    }
    return ranges;
}

// Needs the runs sorted by start, as highlight() returns them, since it searches by halving.
QColor colorAt(const QVector<ColorRange>& ranges, int position)
{
    const auto after =
        std::upper_bound(ranges.cbegin(), ranges.cend(), position,
                         [](int at, const ColorRange& range) { return at < range.start; });
    // No run starts at or before the position: the list is empty or the position is negative. The
    // answer is an invalid QColor.
    if (after == ranges.cbegin()) {
        return QColor();
    }
    const ColorRange& range = *(after - 1);
    // The run before `after` is the last to start at or before the position. With the runs (0, 3),
    // (3, 5), (8, 1), position 5 falls in the second; position 9 is past the end and gives an
    // invalid colour.
    return position < range.start + range.length ? range.color : QColor();
}

} // namespace corvalt::app::SyntaxHighlighter

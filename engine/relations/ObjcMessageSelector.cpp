/*
 * Reads the selector out of one bracketed message send, and separately pairs up one kind of
 * bracket across a text. The selector is found in two scans: the first finds where the receiver
 * ends, the second gathers words outside nested brackets from there on.
 */
#include "relations/ObjcMessageSelector.h"

namespace {

bool isSelectorWordChar(QChar c)
{
    const ushort u = c.unicode();
    if (u < 0x80)
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
               || u == '_';
    return c.isLetterOrNumber();
}

bool opensNesting(QChar c)
{
    return c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{');
}

bool closesNesting(QChar c)
{
    return c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}');
}

} // namespace

QString objcMessageSelector(const QString& text, int open, int close)
{
    // `close` may equal the text's size, since only characters before it are read.
    if (open < 0 || close <= open || close > text.size())
        return QString();

    // The receiver runs up to the first whitespace outside nested brackets.
    int partStart = close;
    // Without such whitespace, as in [foo], partStart stays at `close`, the second scan reads
    // nothing and the result is empty.
    if (close > open + 1) {
        // The first character only sets the depth, so a single space after the bracket, as in [
        // obj foo], does not end the receiver.
        const QChar first = text.at(open + 1);
        int depth = 0;
        if (first == QLatin1Char('(') || first == QLatin1Char('['))
            depth = 1;
        else if (first == QLatin1Char(')') || first == QLatin1Char(']'))
            depth = -1;
        for (int i = open + 2; i < close; ++i) {
            const QChar c = text.at(i);
            if (c == QLatin1Char('(') || c == QLatin1Char('['))
                ++depth;
            else if (c == QLatin1Char(')') || c == QLatin1Char(']'))
                --depth;
            else if (depth == 0 && c.isSpace()) {
                partStart = i;
                break;
            }
        }
    }

    QString word;
    QString selector;
    bool keyword = false;
    int depth = 0;
    for (int i = partStart; i < close; ++i) {
        const QChar c = text.at(i);
        if (opensNesting(c)) {
            ++depth;
            word.clear();
        } else if (closesNesting(c)) {
            --depth;
            word.clear();
        } else if (depth != 0) {
            continue;
        } else if (isSelectorWordChar(c)) {
            word.append(c);
        } else if (c == QLatin1Char(':')) {
            // In [obj setX:1 y:2] this adds "setX:", the space drops the argument "1", and "y:"
            // follows, giving "setX:y:".
            if (!word.isEmpty()) {
                selector += word + QLatin1Char(':');
                keyword = true;
            }
            word.clear();
        } else if (!keyword && !word.isEmpty()) {
            return word; // a unary message
        } else {
            word.clear();
        }
    }
    // A unary name that runs up to the bracket, as in [obj foo], is still in `word` here.
    return keyword ? selector : word;
}

NestingPairs matchNestingPairs(const QString& text, QChar open, QChar close)
{
    NestingPairs pairs;
    const int length = text.size();
    pairs.match.assign(size_t(length), -1);
    pairs.depth.assign(size_t(length), 0);
    std::vector<int> openers;
    std::vector<bool> closesPair(size_t(length), false);
    for (int i = 0; i < length; ++i) {
        const QChar c = text.at(i);
        if (c == open) {
            openers.push_back(i);
        } else if (c == close && !openers.empty()) {
            pairs.match[size_t(openers.back())] = i;
            closesPair[size_t(i)] = true;
            openers.pop_back();
        }
    }
    // Depth needs a second pass, because only after the whole text is it known which openers
    // close. In "(()" the first opener stays unmatched, so the second has depth 0.
    int depth = 0;
    for (int i = 0; i < length; ++i) {
        if (pairs.match[size_t(i)] >= 0)
            pairs.depth[size_t(i)] = depth++;
        else if (closesPair[size_t(i)])
            --depth;
    }
    return pairs;
}

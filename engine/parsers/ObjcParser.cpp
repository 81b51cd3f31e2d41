#include "analysis/AnalysisRecords.h"
#include "analysis/FactsOnly.h"
#include "analysis/SymbolParser.h"
#include "analysis/TextHelpers.h"
#include "links/TextScan.h"
#include "parsers/ObjcClassBases.h"
#include "parsers/ObjcParsing.h"
#include "relations/ObjcMessageSelector.h"
#include "syntax/SignatureParts.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <vector>

namespace {

bool isWordChar(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

bool isIdentifierStart(QChar c)
{
    return isWordChar(c) && !(c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

// A character of a function head word: a type, a modifier, "*" or "<>".
bool isHeadChar(QChar c)
{
    return isWordChar(c) || c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('*');
}

// Leading and trailing white space removed, inner runs made one space.
QString collapsed(const QString& text)
{
    return text.simplified();
}

// The first offset at or after `from` holding one of `wanted`, or the text
// length: the shared forward finder, whose reuse of the last answer keeps
// scans that keep asking for the same far character linear.
class NextOf {
public:
    NextOf(const QString& text, QLatin1String wanted) : m_finder(text, wanted), m_size(text.size())
    {}

    int from(int offset)
    {
        const int found = m_finder.find(offset);
        return found < 0 ? m_size : found;
    }

private:
    ForwardFinder m_finder;
    int m_size;
};

// One file being read: its text, its blanked copy and the tables every step shares.
struct ObjcSource {
    explicit ObjcSource(const QString& input)
        : text(input), blanked(blankCFamilyNoise(input)), lines(input),
          braces(matchNestingPairs(blanked, QLatin1Char('{'), QLatin1Char('}')))
    {
        for (int at = blanked.indexOf(QLatin1String("@end")); at >= 0;
             at = blanked.indexOf(QLatin1String("@end"), at + 1))
            endMarks.append(at);
    }

    int lineOf(int offset) const { return lines.lineOfOffset(qMax(offset, 0)); }

    // The first "@end" at or after an offset, or the text length.
    int endMarkFrom(int offset) const
    {
        const auto found = std::lower_bound(endMarks.cbegin(), endMarks.cend(), offset);
        return found == endMarks.cend() ? blanked.size() : *found;
    }

    // The lines from the one holding `start` to the one holding `end`, at most
    // ten of them, and a line "..." when the range holds more.
    QString snippetFromOffsets(int start, int end) const
    {
        end = qMax(end, start);
        const int first = lineOf(start);
        const int last = lineOf(end);
        const int shown = qMin(last, first + 9);
        const int begin = lines.startOf(first);
        const int stop = shown < lines.count() ? lines.startOf(shown + 1) - 1 : text.size();
        QString snippet = text.mid(begin, stop - begin);
        if (last - first > 9)
            snippet += QStringLiteral("\n...");
        return snippet;
    }

    // The offset a brace body that opens at `open` closes at, or -1.
    int closingBrace(int open) const { return braces.match[size_t(open)]; }

    const QString& text;
    const QString blanked;
    const TextLines lines;
    const NestingPairs braces;
    QVector<int> endMarks;
};

struct Block {
    int start = 0;
    int end = 0;
    QString className;
    QString category;
    int headerFrom = 0; // where method headers are searched from
};

// The class name and [start, end) of every match of a block pattern, each
// block ending at the first "@end" after its opening line or, when a block
// lacks its own "@end", where the next block of its kind begins.
QVector<Block> blocksOf(const ObjcSource& source, const QRegularExpression& pattern)
{
    QVector<Block> blocks;
    auto matches = pattern.globalMatch(source.blanked);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        Block block;
        block.start = match.capturedStart(0);
        block.end = source.endMarkFrom(match.capturedEnd(0));
        block.className = match.captured(1);
        block.category = match.lastCapturedIndex() >= 2 ? match.captured(2) : QString();
        block.headerFrom = match.capturedEnd(0);
        blocks.append(block);
    }
    for (int i = 0; i + 1 < blocks.size(); ++i)
        blocks[i].end = qMin(blocks[i].end, blocks[i + 1].start);
    return blocks;
}

// Every @interface block, in file order.
QVector<Block> interfacesOf(const ObjcSource& source)
{
    static const QRegularExpression interfacePattern(
        QStringLiteral("^[ \\t]*@interface\\s+([A-Za-z_]\\w*)[^\\n]*$"),
        QRegularExpression::MultilineOption);
    return blocksOf(source, interfacePattern);
}

// Properties of every @interface, by class name, in file order.
QHash<QString, QVariantList> pendingProperties(const ObjcSource& source,
                                               const QVector<Block>& interfaces)
{
    static const QRegularExpression propertyPattern(
        QStringLiteral("^[ \\t]*@property\\s*(\\([^)]*\\))?\\s*([^;]*?)\\b([A-Za-z_]\\w*)\\s*;"),
        QRegularExpression::MultilineOption);
    QHash<QString, QVariantList> pending;
    for (const Block& block : interfaces) {
        auto properties =
            propertyPattern.globalMatch(source.blanked.mid(block.start, block.end - block.start));
        while (properties.hasNext()) {
            const QRegularExpressionMatch property = properties.next();
            const int line = source.lineOf(block.start + property.capturedStart(0));
            pending[block.className].append(SymbolParser::makeSymbol(
                QStringLiteral("property"), property.captured(3), line,
                collapsed(property.captured(1) + QLatin1Char(' ') + property.captured(2)),
                QVariantList(), source.lines.snippet(line, 0)));
        }
    }
    return pending;
}

struct MethodHeader {
    int start = 0;
    int end = 0; // after the white space that follows the return type
    bool classMethod = false;
    int typeOpen = 0;
    int typeClose = 0;
};

// The offset of the first line start at or after `offset`, or -1.
int lineStartFrom(const QString& text, int offset)
{
    if (offset <= 0)
        return 0;
    if (offset <= text.size() && text.at(offset - 1) == QLatin1Char('\n'))
        return offset;
    const int feed = text.indexOf(QLatin1Char('\n'), offset);
    return feed < 0 ? -1 : feed + 1;
}

// Every "-" / "+" header line of a block, bodies included.
QVector<MethodHeader> methodHeaders(const ObjcSource& source, const Block& block, NextOf& nextParen)
{
    const QString& t = source.blanked;
    QVector<MethodHeader> headers;
    int pos = block.headerFrom;
    while (pos < block.end) {
        const int lineStart = lineStartFrom(t, pos);
        if (lineStart < 0 || lineStart >= block.end)
            break;
        int p = lineStart;
        while (p < block.end && (t.at(p) == QLatin1Char(' ') || t.at(p) == QLatin1Char('\t')))
            ++p;
        if (p < block.end && (t.at(p) == QLatin1Char('-') || t.at(p) == QLatin1Char('+'))) {
            MethodHeader header;
            header.start = lineStart;
            header.classMethod = t.at(p) == QLatin1Char('+');
            ++p;
            while (p < block.end && isPatternSpace(t.at(p)))
                ++p;
            if (p < block.end && t.at(p) == QLatin1Char('(')) {
                const int close = nextParen.from(p + 1);
                if (close < block.end) {
                    header.typeOpen = p;
                    header.typeClose = close;
                    int end = close + 1;
                    while (end < block.end && isPatternSpace(t.at(end)))
                        ++end;
                    header.end = end;
                    headers.append(header);
                    pos = end;
                    continue;
                }
            }
        }
        pos = lineStart + 1;
    }
    return headers;
}

// One keyword of a method selector with its parameter.
struct SelectorPart {
    QString keyword;
    QString type;
    QString parameter;
};

// The offset just past the parenthesis group that opens at `open`, or -1
// when it never closes.
int pastParenGroup(const QString& text, int open)
{
    int depth = 0;
    for (int i = open; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('('))
            ++depth;
        else if (text.at(i) == QLatin1Char(')') && --depth == 0)
            return i + 1;
    }
    return -1;
}

// The keywords of a selector with their parameters, as in
// `catchException:(void(^)(void))tryBlock error:(NSError **)error`. A type
// is read as a balanced group, so a block type's own parentheses do not end
// it; an identifier inside a parameter type is never taken for a keyword.
QVector<SelectorPart> selectorParts(const QString& text)
{
    QVector<SelectorPart> parts;
    const int n = text.size();
    const auto skipSpace = [&text, n](int i) {
        while (i < n && text.at(i).isSpace())
            ++i;
        return i;
    };
    const auto identifierEnd = [&text, n](int i) {
        while (i < n && isWordChar(text.at(i)))
            ++i;
        return i;
    };
    int i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('(')) {
            const int past = pastParenGroup(text, i);
            if (past < 0)
                break;
            i = past;
            continue;
        }
        if (!isIdentifierStart(c)) {
            ++i;
            continue;
        }
        const int keywordEnd = identifierEnd(i);
        int at = skipSpace(keywordEnd);
        if (at >= n || text.at(at) != QLatin1Char(':')) {
            i = keywordEnd;
            continue;
        }
        SelectorPart part;
        part.keyword = text.mid(i, keywordEnd - i);
        at = skipSpace(at + 1);
        if (at < n && text.at(at) == QLatin1Char('(')) {
            const int past = pastParenGroup(text, at);
            if (past < 0)
                break;
            part.type = collapsed(text.mid(at + 1, past - at - 2));
            at = skipSpace(past);
        }
        if (at >= n || !isIdentifierStart(text.at(at))) {
            i = at;
            continue;
        }
        const int parameterEnd = identifierEnd(at);
        part.parameter = text.mid(at, parameterEnd - at);
        parts.append(part);
        i = parameterEnd;
    }
    return parts;
}

class ObjcDeclarationScan {
public:
    explicit ObjcDeclarationScan(const ObjcSource& source)
        : m_source(source), m_nextParen(source.blanked, QLatin1String(")")),
          m_nextBodyDelimiter(source.blanked, QLatin1String("{;")),
          m_nextStop(source.blanked, QLatin1String(";{}"))
    {}

    void run()
    {
        static const QRegularExpression implementationPattern(
            QStringLiteral("^[ \\t]*@implementation\\s+([A-Za-z_]\\w*)"
                           "(?:\\s*\\(\\s*([A-Za-z_]\\w*)?\\s*\\))?"),
            QRegularExpression::MultilineOption);
        const QVector<Block> interfaces = interfacesOf(m_source);
        QHash<QString, QVariantList> pending = pendingProperties(m_source, interfaces);
        m_implementations = blocksOf(m_source, implementationPattern);
        for (const Block& block : interfaces)
            m_blockStarts.append(block.start);
        for (const Block& block : m_implementations)
            m_blockStarts.append(block.start);
        std::sort(m_blockStarts.begin(), m_blockStarts.end());
        for (const Block& block : m_implementations) {
            QVariantList members = pending.take(block.className);
            const QVector<MethodHeader> headers = methodHeaders(m_source, block, m_nextParen);
            QVector<MethodHead> heads;
            for (int i = 0; i < headers.size(); ++i) {
                // A header reads up to the next header at most: a header that
                // reaches another one before its "{" or ";" has neither.
                const int bound = i + 1 < headers.size() ? headers.at(i + 1).start : block.end;
                MethodHead head;
                if (readMethodHead(headers.at(i), bound, head))
                    heads.append(head);
            }
            // Methods do not nest: a body ends before the next method
            // definition at the latest. One that never closes, or closes only
            // after later methods, would otherwise take in all their calls.
            QVector<int> limits(heads.size());
            int limit = block.end;
            for (int i = heads.size() - 1; i >= 0; --i) {
                limits[i] = limit;
                if (heads.at(i).hasBody)
                    limit = heads.at(i).header.start - 1;
            }
            for (int i = 0; i < heads.size(); ++i)
                members.append(methodSymbol(heads.at(i), limits.at(i)));
            const int line = m_source.lineOf(block.start);
            m_symbols.append(SymbolParser::makeSymbol(
                QStringLiteral("class"), block.className, line,
                block.category.isEmpty() ? QString()
                                         : QStringLiteral("category (%1)").arg(block.category),
                members, m_source.lines.snippet(line, 3)));
        }
        scanFunctions();
    }

    QVariantList symbols() const { return m_symbols; }
    QVector<ObjcBody> bodies() const { return m_bodies; }

private:
    struct MethodHead {
        MethodHeader header;
        QString name;
        QVariantList parameters;
        int stop = 0; // the "{" or ";" after the selector, or where the search stopped
        bool hasBody = false;
    };

    // The selector and parameters of a header, read up to `bound`; false
    // when no selector can be taken from it.
    bool readMethodHead(const MethodHeader& header, int bound, MethodHead& head)
    {
        static const QRegularExpression unary(QStringLiteral("^([A-Za-z_]\\w*)"));
        const QString& t = m_source.blanked;
        int stop = m_nextBodyDelimiter.from(header.end);
        if (stop >= bound)
            stop = bound;
        const QString selectorText = collapsed(t.mid(header.end, stop - header.end));

        for (const SelectorPart& part : selectorParts(selectorText)) {
            head.name += part.keyword + QLatin1Char(':');
            head.parameters.append(makeSignatureParameter(part.parameter, part.type));
        }
        if (head.name.isEmpty())
            head.name = unary.match(selectorText).captured(1);
        head.header = header;
        head.stop = stop;
        head.hasBody = stop < bound && t.at(stop) == QLatin1Char('{');
        return !head.name.isEmpty();
    }

    // `limit`: the offset the body may reach at most, its block's "@end" or
    // the end of the line before the next method definition.
    QVariantMap methodSymbol(const MethodHead& head, int limit)
    {
        const MethodHeader& header = head.header;
        int bodyEnd = head.stop;
        if (head.hasBody) {
            const int close = m_source.closingBrace(head.stop);
            bodyEnd = close < 0 ? limit : qMin(close, limit);
        }
        QVariantMap method = SymbolParser::makeSymbol(
            QStringLiteral("method"), head.name, m_source.lineOf(header.start),
            header.classMethod ? QStringLiteral("class method") : QString(), QVariantList(),
            m_source.snippetFromOffsets(header.start, bodyEnd));
        method.insert(QStringLiteral("endLine"), m_source.lineOf(bodyEnd));
        method.insert(QStringLiteral("parameters"), head.parameters);
        const QString& t = m_source.blanked;
        const QString returnType =
            collapsed(t.mid(header.typeOpen + 1, header.typeClose - header.typeOpen - 1));
        method.insert(
            QStringLiteral("returns"),
            returnsOf(returnType == QLatin1String("void") ? QStringLiteral("none") : returnType));
        method.insert(QStringLiteral("signatureSource"), QStringLiteral("parser"));
        if (head.hasBody)
            m_bodies.append({symbolKey(method), head.stop, bodyEnd});
        return method;
    }

    static QVariantList returnsOf(const QString& text)
    {
        QVariantMap returned;
        returned.insert(QStringLiteral("text"), text);
        return QVariantList{returned};
    }

    struct FunctionMatch {
        int start = 0;
        int nameStart = 0;
        int nameEnd = 0;
        int paramsStart = 0;
        int paramsEnd = 0;
        int brace = 0;
    };

    // A function name at `at`: optional stars, an identifier, "(", a parameter
    // text free of ";", "{" and "}", ")" and, after white space, the "{" of
    // the body.
    bool nameAt(int at, FunctionMatch& match)
    {
        const QString& t = m_source.blanked;
        const int n = t.size();
        int p = at;
        while (p < n && t.at(p) == QLatin1Char('*'))
            ++p;
        if (p >= n || !isIdentifierStart(t.at(p)))
            return false;
        const int nameStart = p;
        while (p < n && isWordChar(t.at(p)))
            ++p;
        const int nameEnd = p;
        while (p < n && isPatternSpace(t.at(p)))
            ++p;
        if (p >= n || t.at(p) != QLatin1Char('('))
            return false;
        const int stop = m_nextStop.from(p + 1);
        if (stop >= n || t.at(stop) != QLatin1Char('{'))
            return false;
        if (stop != m_lastBrace) {
            m_lastBrace = stop;
            m_lastBeforeBrace = stop - 1;
            while (m_lastBeforeBrace > 0 && isPatternSpace(t.at(m_lastBeforeBrace)))
                --m_lastBeforeBrace;
        }
        const int close = m_lastBeforeBrace;
        if (close <= p || t.at(close) != QLatin1Char(')'))
            return false;
        match.nameStart = nameStart;
        match.nameEnd = nameEnd;
        match.paramsStart = p + 1;
        match.paramsEnd = close;
        match.brace = stop;
        return true;
    }

    // C function definitions, as a line start followed by head words (types
    // and modifiers, each followed by white space), a name and a parameter
    // list before the body's "{". Line starts whose head words run into the
    // same name share one answer, so a run of thousands of one-word lines is
    // read once rather than once per line.
    void scanFunctions()
    {
        const QString& t = m_source.blanked;
        const int n = t.size();
        QVector<FunctionMatch> found;
        int pos = 0;
        while (pos < n) {
            const int lineStart = lineStartFrom(t, pos);
            if (lineStart < 0 || lineStart >= n)
                break;
            int p = lineStart;
            while (p < n && (t.at(p) == QLatin1Char(' ') || t.at(p) == QLatin1Char('\t')))
                ++p;
            int headWords = 0;
            int lastHeadWord = -1;
            int next = p; // start of the first word after the head words
            while (next < n && isHeadChar(t.at(next))) {
                int end = next;
                while (end < n && isHeadChar(t.at(end)))
                    ++end;
                if (end >= n || !isPatternSpace(t.at(end)))
                    break;
                ++headWords;
                lastHeadWord = next;
                next = end;
                while (next < n && isPatternSpace(t.at(next)))
                    ++next;
            }
            FunctionMatch match;
            // The name follows the head words, or is the last of them when a
            // space stands before its "(".
            if ((headWords >= 1 && nameAt(next, match))
                || (headWords >= 2 && nameAt(lastHeadWord, match))) {
                match.start = lineStart;
                if (isFunction(match))
                    found.append(match);
                pos = match.brace + 1;
                continue;
            }
            pos = headWords >= 1 ? next : lineStart + 1;
        }
        for (int i = 0; i < found.size(); ++i)
            addFunction(found.at(i), i + 1 < found.size() ? found.at(i + 1).start : n);
    }

    // The first @interface or @implementation that starts after an offset, or
    // the text length.
    int blockStartAfter(int offset) const
    {
        const auto found = std::upper_bound(m_blockStarts.cbegin(), m_blockStarts.cend(), offset);
        return found == m_blockStarts.cend() ? m_source.blanked.size() : *found;
    }

    bool insideImplementation(int offset) const
    {
        // Blocks are in file order and do not overlap.
        const auto after =
            std::upper_bound(m_implementations.cbegin(), m_implementations.cend(), offset,
                             [](int value, const Block& block) { return value <= block.start; });
        if (after == m_implementations.cbegin())
            return false;
        const Block& block = *(after - 1);
        return block.start < offset && offset < block.end;
    }

    // A definition outside the implementation blocks whose name is no
    // control word, and whose head declares no type: `typedef
    // NS_ENUM(NSUInteger, E) {` opens an enum, not a function `NS_ENUM`.
    bool isFunction(const FunctionMatch& match) const
    {
        static const QSet<QString> keywords = {QStringLiteral("if"), QStringLiteral("while"),
                                               QStringLiteral("for"), QStringLiteral("switch"),
                                               QStringLiteral("return")};
        static const QRegularExpression typeHead(QStringLiteral("\\btypedef\\b"));
        return !insideImplementation(match.start)
               && !keywords.contains(
                   m_source.blanked.mid(match.nameStart, match.nameEnd - match.nameStart))
               && !typeHead.match(m_source.blanked.mid(match.start, match.nameStart - match.start))
                       .hasMatch();
    }

    // `nextFunction`: where the next function definition starts, or the text
    // length.
    void addFunction(const FunctionMatch& match, int nextFunction)
    {
        static const QRegularExpression modifier(
            QStringLiteral("\\b(static|extern|inline|FOUNDATION_EXPORT)\\b"));
        const QString& t = m_source.blanked;
        const QString name = t.mid(match.nameStart, match.nameEnd - match.nameStart);
        // Functions do not nest: a body ends before the next declaration at
        // the latest. One that never closes, or closes only after later
        // functions, would otherwise take in all their calls as its own.
        const int limit = qMin(nextFunction, blockStartAfter(match.brace)) - 1;
        const int closeAt = m_source.closingBrace(match.brace);
        const int close = closeAt < 0 ? limit : qMin(closeAt, limit);

        QVariantMap function = SymbolParser::makeSymbol(
            QStringLiteral("function"), name, m_source.lineOf(match.start), QString(),
            QVariantList(), m_source.snippetFromOffsets(match.start, close));
        QVariantList parameters;
        for (const QString& part : splitTopLevelSignatureParts(
                 collapsed(t.mid(match.paramsStart, match.paramsEnd - match.paramsStart)))) {
            if (part.isEmpty() || part == QLatin1String("void"))
                continue;
            const int nameAt = trailingNameStart(part);
            parameters.append(
                nameAt < 0 ? makeSignatureParameter(QString(), part)
                           : makeSignatureParameter(part.mid(nameAt), part.left(nameAt).trimmed()));
        }
        function.insert(QStringLiteral("parameters"), parameters);
        QString returnText = collapsed(t.mid(match.start, match.nameStart - match.start));
        returnText.remove(modifier);
        function.insert(QStringLiteral("returns"), returnsOf(collapsed(returnText)));
        function.insert(QStringLiteral("signatureSource"), QStringLiteral("parser"));
        m_bodies.append({symbolKey(function), match.brace, close});
        m_functions.append(function);
    }

    // Where the identifier that ends a parameter text starts (the first
    // letter or "_" of its last run of word characters), or -1.
    static int trailingNameStart(const QString& part)
    {
        int end = part.size();
        while (end > 0 && isPatternSpace(part.at(end - 1)))
            --end;
        int start = end;
        while (start > 0 && isWordChar(part.at(start - 1)))
            --start;
        while (start < end && !isIdentifierStart(part.at(start)))
            ++start;
        return start < end ? start : -1;
    }

public:
    QVariantList functions() const { return m_functions; }

private:
    const ObjcSource& m_source;
    NextOf m_nextParen;
    NextOf m_nextBodyDelimiter;
    NextOf m_nextStop;
    int m_lastBrace = -1;
    int m_lastBeforeBrace = -1;
    QVector<Block> m_implementations;
    QVector<int> m_blockStarts; // of every @interface and @implementation, sorted
    QVariantList m_symbols;
    QVariantList m_functions;
    QVector<ObjcBody> m_bodies;
};

} // namespace

QVariantMap SymbolParser::parseObjectiveC(const QString& path, const QString& text,
                                          const QString& language) const
{
    QVariantMap result = makeResultSkeleton(path, QFileInfo(path).fileName(), language);
    const ObjcSource source(text);
    ObjcDeclarationScan scan(source);
    scan.run();
    // Classes first, then functions, whatever their order in the file.
    const QVariantList topLevel = scan.symbols() + scan.functions();
    QVariantList symbols = linkObjcCalls(topLevel, scan.bodies(), source.blanked);
    const QVariantList dependencies = extractObjectiveCDependencies(path, text);
    // The index follows calls on self into base classes; an answer shows no bases.
    if (analysingForFactsOnly())
        addObjcClassBases(symbols, path, source.blanked, dependencies);
    result.insert(QStringLiteral("symbols"), symbols);
    result.insert(QStringLiteral("dependencies"), dependencies);
    result.insert(QStringLiteral("relatedFiles"), findRelatedFiles(path));
    result.insert(QStringLiteral("summary"),
                  QStringLiteral("%1 top-level symbols").arg(topLevel.size()));
    return result;
}

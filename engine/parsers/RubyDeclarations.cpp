// The declaration scan of Ruby files: a stack of open blocks (frames) walked
// line by line over the blanked text.

#include "parsers/RubyParsing.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/SymbolParser.h"
#include "analysis/TextHelpers.h"
#include "syntax/SignatureParts.h"

#include <QRegularExpression>

#include <cstring>

#include <vector>

namespace {

// Deeper openers open nothing: hostile nesting cannot grow the stack, nor
// make every line walk thousands of frames.
constexpr int kMaxFrames = 256;
// Longer default values are cut at this many characters, with no mark of the cut.
constexpr int kMaxDefaultLength = 60;
constexpr int kMaxSnippetLines = 10;
// A snippet's part of one line: enough for any window shown of it, and a
// snippet of code written on one long line stays small.
constexpr int kMaxSnippetPiece = 4096;

// A block whose end has not been met yet. Lines are counted from 1, columns from 0. What is
// declared inside gathers in `members` until closeFrame moves it into the symbol or up to the
// parent.
struct Frame {
    QString kind; // class, module, def, spec, block, singleton
    int indent = 0;
    int line = 0;
    // Empty for the kinds block and singleton; closeFrame tells by this that there is no symbol to
    // record.
    QVariantMap symbol;
    QVariantList members;
    // True for class << self. methodSymbol reads it from the top frame to mark a method as a class
    // method.
    bool singletonScope = false;
    int column = 0;     // where its opening statement starts on its line
    int bodyColumn = 0; // where that statement ends: the body follows
};

// One statement of a line: lines are split at the semicolons outside
// brackets, so that declarations written on one line are read one by one.
struct Statement {
    int start = 0;
    int end = 0;
    // Added to the line's indentation in scanLine, so a later statement counts as deeper than the
    // one before it.
    int ordinal = 0; // its place on the line
};

// Works on blanked text, so a semicolon in a string or comment does not split. "class A; def x;
// end; end" gives four statements, the first from 0 to 7 and the second from 8 to 14. Bracket
// depth starts anew on each line.
std::vector<Statement> statementsOf(const QString& blankedLine)
{
    std::vector<Statement> statements;
    int depth = 0;
    int start = 0;
    for (int k = 0; k < blankedLine.size(); ++k) {
        const ushort c = blankedLine.at(k).unicode();
        if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            // A line may close brackets opened on an earlier one. Without the floor at zero the
            // depth would go negative and the semicolons after it would no longer split.
            depth = qMax(0, depth - 1);
        } else if (c == ';' && depth == 0) {
            statements.push_back({start, k, int(statements.size())});
            start = k + 1;
        }
    }
    // The rest of the line is added even when empty, so there is at least one statement per line;
    // scanLine returns at once on an empty one.
    statements.push_back({start, int(blankedLine.size()), int(statements.size())});
    return statements;
}

// A tab counts as two columns, so a tab and two spaces give 4. The result serves just for
// comparing lines with each other.
int indentationOf(const QString& line)
{
    int indent = 0;
    for (const QChar c : line) {
        if (c == QLatin1Char(' '))
            indent += 1;
        else if (c == QLatin1Char('\t'))
            indent += 2;
        else
            break;
    }
    return indent;
}

// "A::B::C" gives "C"; a name without colons comes back as it is.
QString afterLastColons(const QString& name)
{
    const int colons = name.lastIndexOf(QLatin1String("::"));
    return colons < 0 ? name : name.mid(colons + 2);
}

// Holds the state of one scan: run feeds the statements to scanLine, which pushes and closes
// frames, and finished symbols move from the top frame down into `out`. The text is kept by
// reference, so the caller's string must outlive the object.
class RubyScan {
public:
    RubyScan(const QString& text, const QString& blanked);
    RubyDeclarations run();

private:
    void scanLine(int i, const Statement& statement);
    // False when the stack is full. The caller must not call closeFrame then: the top frame would
    // be another block's.
    bool push(Frame frame);
    // `endColumn`: where the statement that closes it starts on `endLine`,
    // and `snippetEnd` where that statement ends; -1 for the line's end.
    void closeFrame(int endLine, int endColumn = -1, int snippetEnd = -1);
    void attachSymbol(const QVariantMap& symbol);
    QVariantList& innermostMembers();
    QString enclosingTypeName() const;
    QVariantMap methodSymbol(const QRegularExpressionMatch& match, int i, int column);
    QString frameSnippet(int first, int firstColumn, int last, int lastEnd) const;
    QString snippetAt(int lineNo, int column, int contextLines) const;

    const QString& text;
    const TextLines lineTable; // snippets without a pass over the text each
    RubyDeclarations out;
    std::vector<Frame> stack;
    // Raised in push and lowered in closeFrame, so that scanLine need not walk the stack to know
    // whether it is inside a method.
    int openMethods = 0; // "def" frames on the stack
};

// Line i and a column mean the same place in both lists, which holds only while the blanked text
// keeps the line feeds and the length of the raw one.
RubyScan::RubyScan(const QString& text, const QString& blanked) : text(text), lineTable(text)
{
    out.rawLines = text.split(QLatin1Char('\n'));
    out.blankedLines = blanked.split(QLatin1Char('\n'));
}

bool RubyScan::push(Frame frame)
{
    if (int(stack.size()) >= kMaxFrames)
        return false;
    if (frame.kind == QLatin1String("def"))
        ++openMethods;
    stack.push_back(std::move(frame));
    return true;
}

// Control-flow and do blocks own nothing: a method defined inside an "if" of a class goes to the
// class. With no other frame open the list is the file's. The reference points into the stack, so
// it must not be kept across a push or a pop.
QVariantList& RubyScan::innermostMembers()
{
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (it->kind != QLatin1String("block"))
            return it->members;
    }
    return out.symbols;
}

void RubyScan::attachSymbol(const QVariantMap& symbol)
{
    innermostMembers().append(symbol);
}

// Looks through methods, specs, blocks and class << self, so a method in the singleton part of
// class Foo still finds Foo. An empty result means that no class or module is open.
QString RubyScan::enclosingTypeName() const
{
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (it->kind == QLatin1String("class") || it->kind == QLatin1String("module"))
            return it->symbol.value(QStringLiteral("name")).toString();
    }
    return QString();
}

// `first` and `last` count from 1 and are both included. The first line is cut at its column and
// the last at `lastEnd`, which keeps neighbours on a shared line out of the snippet.
QString RubyScan::frameSnippet(int first, int firstColumn, int last, int lastEnd) const
{
    QStringList taken;
    for (int k = first; k <= last && k <= out.rawLines.size() && taken.size() < kMaxSnippetLines;
         ++k) {
        const QString& raw = out.rawLines.at(k - 1);
        const int from = k == first ? qBound(0, firstColumn, raw.size()) : 0;
        // The lower bound is `from`, not zero: when the block starts and ends on one line, the
        // length taken cannot become negative.
        const int to = k == last && lastEnd >= 0 ? qBound(from, lastEnd, raw.size()) : raw.size();
        // An uncut line is appended as it is and shares its data with rawLines; the other branches
        // copy a part.
        if (from == 0 && to == raw.size() && to <= kMaxSnippetPiece)
            taken.append(raw);
        else if (to - from <= kMaxSnippetPiece)
            taken.append(raw.mid(from, to - from));
        else
            taken.append(raw.mid(from, kMaxSnippetPiece) + QStringLiteral(" ..."));
    }
    if (last - first > kMaxSnippetLines - 1)
        taken.append(QStringLiteral("..."));
    return taken.join(QLatin1Char('\n'));
}

QString RubyScan::snippetAt(int lineNo, int column, int contextLines) const
{
    // Column 0 means the first statement of a line, since a later one starts after a semicolon.
    // Only the first gets context lines around it.
    if (column == 0)
        return lineTable.snippet(lineNo, contextLines);
    // A statement after others on its line: its own text on.
    const QString& raw = out.rawLines.at(lineNo - 1);
    const QStringRef rest = raw.midRef(column).trimmed();
    constexpr int kLimit = 220;
    if (rest.size() > kLimit)
        return rest.left(kLimit).trimmed().toString() + QStringLiteral(" ...");
    return rest.toString();
}

// Takes the top frame off and hands its result to what is then the innermost owner. The stack must
// not be empty.
void RubyScan::closeFrame(int endLine, int endColumn, int snippetEnd)
{
    // The frame leaves the stack before its symbol is attached; otherwise innermostMembers would
    // find the frame itself instead of its parent.
    Frame frame = std::move(stack.back());
    stack.pop_back();
    if (frame.kind == QLatin1String("def"))
        --openMethods;
    if (frame.kind == QLatin1String("block"))
        return;
    if (!frame.symbol.isEmpty()) {
        QVariantMap& symbol = frame.symbol;
        // The members are copied into the symbol here, so inner frames have to be closed before
        // outer ones; a child attached later would be lost.
        symbol.insert(QStringLiteral("members"), frame.members);
        symbol.insert(QStringLiteral("endLine"), endLine);
        symbol.insert(QStringLiteral("snippet"),
                      frameSnippet(frame.line, frame.column, endLine, snippetEnd));
        // A spec with members is a suite whose inner specs or methods have bodies of their own, so
        // just a spec without members is recorded as a body.
        if (frame.kind == QLatin1String("def")
            || (frame.kind == QLatin1String("spec") && frame.members.isEmpty()))
            out.bodies.append(
                {symbolKey(symbol), frame.line, endLine, frame.bodyColumn, endColumn, false});
        attachSymbol(symbol);
    } else if (frame.kind == QLatin1String("singleton")) {
        // The methods of class << self belong to the enclosing type. The
        // longer list takes the other in, so nested lifts stay linear.
        QVariantList& target = innermostMembers();
        // With 3 entries in the target and 200 lifted ones, three are prepended instead of 200
        // appended. Going backwards keeps the order: [a, b] and [c, d, e] become [a, b, c, d, e]
        // either way.
        if (frame.members.size() > target.size()) {
            for (int k = target.size() - 1; k >= 0; --k)
                frame.members.prepend(target.at(k));
            target.swap(frame.members);
        } else {
            target += frame.members;
        }
    }
}

// Builds the symbol from the groups of defPattern: 1 is the receiver, 2 the name, 3 the parameter
// text with its parentheses, 4 the same without them. Kind and class-method mark depend on the
// open frames, so it must run before the method's own frame is pushed.
QVariantMap RubyScan::methodSymbol(const QRegularExpressionMatch& match, int i, int column)
{
    // "*args" and "&block" keep their marks in the name. "size:" has its colon in group 3 and
    // stays "size:". For "size: 10" that reading fails at the 10, so the pattern gives up group 3
    // and the name is "size".
    static const QRegularExpression parameterPattern(
        QStringLiteral(R"(^([*&]{0,2})([A-Za-z_]\w*)?\s*(:)?\s*(?:=\s*(.*))?(?::\s*(.*))?$)"));
    const QString name = match.captured(2);
    QString kind =
        enclosingTypeName().isEmpty() ? QStringLiteral("function") : QStringLiteral("method");
    // Comes after the choice between function and method and overrides both.
    if (name == QLatin1String("initialize"))
        kind = QStringLiteral("constructor");
    const bool classMethod =
        !match.captured(1).isEmpty() || (!stack.empty() && stack.back().singletonScope);
    const int lineNo = i + 1;
    QVariantMap symbol = SymbolParser::makeSymbol(
        kind, name, lineNo, classMethod ? QStringLiteral("class method") : QString(),
        QVariantList(), snippetAt(lineNo, column, 2));

    const QString group3 = match.captured(3);
    QString parameterText = match.captured(4);
    // Parameters written without parentheses, as in "def add a, b", are in group 3 alone.
    if (parameterText.isEmpty() && !group3.startsWith(QLatin1Char('(')))
        parameterText = group3;
    // Group 4 ends at the first closing parenthesis: for "def fit(w, h = max(1, 2))" it lacks the
    // last one. Counting depth on the raw line goes 1, 2, 1, 0 and gives "w, h = max(1, 2)". For a
    // list that is not closed on this line the text stays empty and no parameters are recorded.
    if (group3.startsWith(QLatin1Char('('))) {
        // The raw line keeps nested parentheses and string defaults.
        const QString& raw = out.rawLines.at(i);
        // The search starts at the statement's column, so parentheses of an earlier statement on
        // the line are not taken for the list.
        const int open = raw.indexOf(QLatin1Char('('), column);
        int depth = 0;
        for (int k = open; open >= 0 && k < raw.size(); ++k) {
            if (raw.at(k) == QLatin1Char('(')) {
                ++depth;
            } else if (raw.at(k) == QLatin1Char(')') && --depth == 0) {
                parameterText = raw.mid(open + 1, k - open - 1);
                break;
            }
        }
    }
    QVariantList parameters;
    for (const QString& piece : splitTopLevelSignatureParts(parameterText.simplified())) {
        const QString part = piece.trimmed();
        if (part.isEmpty())
            continue;
        const QRegularExpressionMatch p = parameterPattern.match(part);
        QString parameterName;
        if (p.hasMatch())
            parameterName = p.captured(1) + p.captured(2)
                            + (p.captured(3).isEmpty() ? QString() : QStringLiteral(":"));
        // A piece the pattern does not fit, such as a destructured "(a, b)", is shown whole as its
        // own name.
        if (parameterName.isEmpty())
            parameterName = part;
        QVariantMap parameter = makeSignatureParameter(parameterName, QString());
        QString value = p.hasMatch() ? p.captured(4).trimmed() : QString();
        // A keyword default is not in group 4, so it is cut out after the first colon: "size: 10"
        // gives "10". A part ending in its colon is a required keyword and gets no default.
        if (value.isEmpty() && part.contains(QLatin1Char(':')) && !part.endsWith(QLatin1Char(':')))
            value = part.mid(part.indexOf(QLatin1Char(':')) + 1).trimmed();
        if (!value.isEmpty())
            parameter.insert(QStringLiteral("default"), value.left(kMaxDefaultLength));
        parameters.append(parameter);
    }
    symbol.insert(QStringLiteral("parameters"), parameters);
    // The same entry for every method: made once and shared by all of them.
    static const QVariantList inferred = {
        QVariantMap{{QStringLiteral("text"), QStringLiteral("inferred")}}};
    symbol.insert(QStringLiteral("returns"), inferred);
    symbol.insert(QStringLiteral("signatureSource"), QStringLiteral("parser"));
    return symbol;
}

// Whether a line can begin with one of `words`: a look at its first letter.
bool mayStartWithOneOf(const QString& line, const char* firstLetters)
{
    if (line.isEmpty())
        return false;
    const ushort first = line.at(0).unicode();
    // strchr also finds the closing zero of the list, so a zero character must be ruled out first.
    // The ASCII check comes before the cast, which would turn U+0169 into the letter i.
    return first != 0 && first < 0x80 && std::strchr(firstLetters, char(first)) != nullptr;
}

// What a test block's line must hold: one of its words first (or "RSpec."),
// and a "do".
bool mayOpenTestBlock(const QString& raw)
{
    // The letters are the first ones of the words in testBlock and of "RSpec.". A word added there
    // needs its letter here, or its lines are not tried.
    return mayStartWithOneOf(raw, "Rdcfsitbal") && raw.contains(QLatin1String("do"));
}

// What the line of an if, unless, while, until, case, begin or for begins with.
bool mayOpenKeywordBlock(const QString& line)
{
    // These letters go with openerKeyword in scanLine and have to change together with it.
    return mayStartWithOneOf(line, "iuwcbf");
}

// Reads one statement in a fixed order: a declaration first closes what its indentation shows to
// be over, then "end", class, module and def are tried and return on a match. Attributes,
// constants, specs and plain blocks follow. Blocks must be tracked too, or their "end" would close
// the enclosing method or class.
void RubyScan::scanLine(int i, const Statement& statement)
{
    // The lookahead limits this to a modifier in front of a definition: "private def x" is read as
    // "def x", while "private :x" stays as it is.
    static const QRegularExpression modifierPrefix(
        QStringLiteral(R"(^(?:private|protected|public|module_function)\s+(?=def\b))"));
    static const QRegularExpression endPattern(QStringLiteral(R"(^end\b)"));
    static const QRegularExpression singletonPattern(QStringLiteral(R"(^class\s*<<\s*self\b)"));
    static const QRegularExpression classPattern(
        QStringLiteral(R"(^class\s+([A-Z][\w:]*)(?:\s*<\s*([\w:.]+))?)"));
    static const QRegularExpression modulePattern(QStringLiteral(R"(^module\s+([A-Z][\w:]*))"));
    // Group 5 is the equals sign of a method without "end", as in "def area = w * h". In "def
    // name=(v)" the sign belongs to the name, so group 5 stays empty.
    static const QRegularExpression defPattern(QStringLiteral(
        R"(^def\s+(?:(self|[A-Z]\w*)\.)?([A-Za-z_]\w*[?!=]?|\[\]=?|<=>|===?|=~|![=~]?|[+\-*/%<>]=?|\*\*|<<|>>|[&|^~]|[+-]@)\s*(\(([^)]*)\)|[^\n=;]*)?\s*(=(?!=))?)"));
    static const QRegularExpression attrPattern(
        QStringLiteral(R"(^attr_(accessor|reader|writer)\s+(.+)$)"));
    static const QRegularExpression symbolName(QStringLiteral(R"(:([A-Za-z_]\w*))"));
    // `X =~ /re/` is a match, not an assignment.
    static const QRegularExpression constantPattern(
        QStringLiteral(R"(^([A-Z][A-Z0-9_]*)\s*=(?![=~]))"));
    // Needs a space or semicolon before the word, so a statement ending in "send" or "x.end" does
    // not count as closed.
    static const QRegularExpression inlineEnd(QStringLiteral(R"((?:;|\s)end\s*$)"));
    static const QRegularExpression testBlock(QStringLiteral(
        R"(^(?:RSpec\.)?(describe|context|feature|scenario|it|specify|test|before|after|around|let!?|subject|shared_examples)\b\s*\(?\s*(:?[\w:]+|['"][^'"]*['"])?.*\bdo\b\s*(\|[^|]*\|)?\s*$)"));
    // Strips the target but leaves the keyword, which is in a lookahead: "@total ||= begin"
    // becomes "begin" and is then seen as an opener.
    static const QRegularExpression assignment(QStringLiteral(
        R"(^[\w@$.\[\]]+\s*(?:\|\||&&|[+\-*/])?=\s*(?=(?:if|unless|case|begin|while|until)\b))"));
    static const QRegularExpression openerKeyword(
        QStringLiteral(R"(^(if|unless|while|until|case|begin|for)\b)"));
    static const QRegularExpression doBlock(QStringLiteral(R"(\bdo\s*(\|[^|]*\|)?\s*$)"));

    const int lineNo = i + 1;
    const QString& wholeLine = out.blankedLines.at(i);
    const bool wholeStatement = statement.start == 0 && statement.end == wholeLine.size();
    const QString blankedLine =
        wholeStatement ? wholeLine
                       : wholeLine.mid(statement.start, statement.end - statement.start);
    QString trimmed = blankedLine.trimmed();
    if (trimmed.isEmpty())
        return;
    // A later statement of a line stands inside the earlier ones: it closes
    // none of them by its indentation.
    const int indent = indentationOf(wholeLine) + statement.ordinal;
    // Where the statement's text starts and ends on its line; a line's first
    // statement is read from the line's start, as a line of one statement is.
    int column = statement.start;
    // Moves past the space after the semicolon, so that snippets and bodies begin at the
    // statement's first character.
    while (statement.ordinal > 0 && column < statement.end && wholeLine.at(column).isSpace())
        ++column;
    const int columnEnd = statement.end;
    const auto frame = [&](const QString& kind, const QVariantMap& symbol, bool singleton) {
        Frame opened{kind, indent, lineNo, symbol, QVariantList(), singleton};
        opened.column = column;
        opened.bodyColumn = columnEnd;
        return opened;
    };
    // Each pattern is tried only where the line holds the words it begins or
    // ends with: most lines are none of these, and a match costs far more
    // than the look.
    const auto startsWith = [](const QString& text, const char* word) {
        return text.startsWith(QLatin1String(word));
    };
    if (startsWith(trimmed, "p") || startsWith(trimmed, "module_function"))
        trimmed.remove(modifierPrefix);
    // Test names are strings and are gone from the blanked text, so the spec pattern needs the
    // same slice of the raw line.
    const QString raw =
        wholeStatement
            ? out.rawLines.at(i).trimmed()
            : out.rawLines.at(i).mid(statement.start, statement.end - statement.start).trimmed();

    const QRegularExpressionMatch test =
        mayOpenTestBlock(raw) ? testBlock.match(raw) : QRegularExpressionMatch();
    const bool opener = trimmed.startsWith(QLatin1String("def "))
                        || trimmed.startsWith(QLatin1String("class "))
                        || trimmed.startsWith(QLatin1String("class<<"))
                        || trimmed.startsWith(QLatin1String("module ")) || test.hasMatch();
    if (opener) {
        while (!stack.empty() && indent <= stack.back().indent
               && stack.back().kind != QLatin1String("singleton"))
            closeFrame(i);
    }
    if (startsWith(trimmed, "end") && endPattern.match(trimmed).hasMatch()) {
        // Deeper frames have missed their own "end" and go first, then exactly one frame is closed
        // for this one. With a class at 0, a def at 2 and a block at 4 open, an "end" at 0 closes
        // all three. The bottom frame is left to the step below, so it is not closed twice.
        while (stack.size() >= 2 && stack.back().indent > indent)
            closeFrame(lineNo, column, columnEnd);
        if (!stack.empty())
            closeFrame(lineNo, column, columnEnd);
        return;
    }

    const bool endsInline =
        trimmed.endsWith(QLatin1String("end")) && inlineEnd.match(trimmed).hasMatch();
    const bool classWord = startsWith(trimmed, "class");
    if (classWord && singletonPattern.match(trimmed).hasMatch()) {
        // A whole class << self block on one line closes at once.
        if (push(frame(QStringLiteral("singleton"), QVariantMap(), true)) && endsInline)
            closeFrame(lineNo, columnEnd, columnEnd);
        return;
    }
    QRegularExpressionMatch match =
        classWord ? classPattern.match(trimmed) : QRegularExpressionMatch();
    if (match.hasMatch()) {
        const QString base = match.captured(2);
        // "class A::B < Base" is recorded as "B" with "< Base" beside it.
        const QVariantMap symbol = SymbolParser::makeSymbol(
            QStringLiteral("class"), afterLastColons(match.captured(1)), lineNo,
            base.isEmpty() ? QString() : QStringLiteral("< ") + base, QVariantList(),
            snippetAt(lineNo, column, 2));
        if (push(frame(QStringLiteral("class"), symbol, false)) && endsInline)
            closeFrame(lineNo, columnEnd, columnEnd);
        return;
    }
    match =
        startsWith(trimmed, "module") ? modulePattern.match(trimmed) : QRegularExpressionMatch();
    if (match.hasMatch()) {
        const QVariantMap symbol = SymbolParser::makeSymbol(
            QStringLiteral("module"), afterLastColons(match.captured(1)), lineNo, QString(),
            QVariantList(), snippetAt(lineNo, column, 2));
        if (push(frame(QStringLiteral("module"), symbol, false)) && endsInline)
            closeFrame(lineNo, columnEnd, columnEnd);
        return;
    }
    match = startsWith(trimmed, "def") ? defPattern.match(trimmed) : QRegularExpressionMatch();
    if (match.hasMatch()) {
        QVariantMap symbol = methodSymbol(match, i, column);
        // A method complete in one statement gets no frame, as no later "end" belongs to it. Its
        // end line and body are therefore recorded here instead of in closeFrame, and the body
        // range covers the whole statement.
        if (!match.captured(5).isEmpty() || endsInline) {
            symbol.insert(QStringLiteral("endLine"), lineNo);
            out.bodies.append({symbolKey(symbol), lineNo, lineNo, column, columnEnd, true});
            attachSymbol(symbol);
        } else {
            push(frame(QStringLiteral("def"), symbol, false));
        }
        return;
    }

    // There is no return after a match in this part: "MODE = if x" is a constant and also opens a
    // block whose "end" is still to come.
    if (openMethods == 0) {
        match =
            startsWith(trimmed, "attr_") ? attrPattern.match(trimmed) : QRegularExpressionMatch();
        if (match.hasMatch()) {
            auto names = symbolName.globalMatch(match.captured(2));
            // One line can declare several: "attr_reader :a, :b" gives two properties.
            while (names.hasNext())
                attachSymbol(
                    SymbolParser::makeSymbol(QStringLiteral("property"), names.next().captured(1),
                                             lineNo, QStringLiteral("attr_") + match.captured(1),
                                             QVariantList(), snippetAt(lineNo, column, 0)));
        } else {
            match = mayStartWithOneOf(trimmed, "ABCDEFGHIJKLMNOPQRSTUVWXYZ")
                        ? constantPattern.match(trimmed)
                        : QRegularExpressionMatch();
            // A constant outside any method is the file's or its type's.
            if (match.hasMatch())
                attachSymbol(SymbolParser::makeSymbol(QStringLiteral("constant"), match.captured(1),
                                                      lineNo, QString(), QVariantList(),
                                                      snippetAt(lineNo, column, 0)));
        }
    }

    // Inside a method the same line is no spec, but it still reaches the do-block check below, so
    // its "end" finds a frame.
    if (test.hasMatch() && openMethods == 0) {
        const QString word = test.captured(1);
        QString name = test.captured(2);
        if (name.startsWith(QLatin1Char('\'')) || name.startsWith(QLatin1Char('"')))
            name = name.mid(1, name.size() - 2);
        QString kind = QStringLiteral("test");
        if (word == QLatin1String("describe") || word == QLatin1String("context")
            || word == QLatin1String("feature") || word == QLatin1String("shared_examples")) {
            kind = QStringLiteral("test suite");
        } else if (word == QLatin1String("before") || word == QLatin1String("after")
                   || word == QLatin1String("around") || word == QLatin1String("subject")
                   || word.startsWith(QLatin1String("let"))) {
            kind = QStringLiteral("test hook");
            // "let(:user) do" becomes "let :user", and "before do" stays "before".
            name = name.isEmpty() ? word : word + QLatin1Char(' ') + name;
        }
        if (name.isEmpty())
            name = word;
        // The spec frame stands for the line's "do"; without the return the check below would push
        // a second frame for a single "end".
        push(frame(QStringLiteral("spec"),
                   SymbolParser::makeSymbol(kind, name, lineNo, word, QVariantList(),
                                            snippetAt(lineNo, column, 2)),
                   false));
        return;
    }
    QString withoutAssignment = trimmed;
    if (trimmed.contains(QLatin1Char('=')))
        withoutAssignment.remove(assignment);
    const bool doWord = trimmed.contains(QLatin1String("do"));
    // "if a then b end" is complete and opens nothing. "while x do" fits both conditions but has
    // one "end", so it must push one frame. "return if x" does not begin with the keyword and
    // opens nothing.
    if ((!endsInline && mayOpenKeywordBlock(withoutAssignment)
         && openerKeyword.match(withoutAssignment).hasMatch())
        || (doWord && doBlock.match(trimmed).hasMatch()))
        push(frame(QStringLiteral("block"), QVariantMap(), false));
}

RubyDeclarations RubyScan::run()
{
    const int lineCount = out.blankedLines.size();
    for (int i = 0; i < lineCount; ++i) {
        for (const Statement& statement : statementsOf(out.blankedLines.at(i)))
            scanLine(i, statement);
    }
    // Blocks still open at the end of the text are closed at the last line, innermost first, so
    // their symbols reach their parents and the result.
    while (!stack.empty())
        closeFrame(lineCount);
    return out;
}

} // namespace

// `blanked` has to match `text` in length and line feeds, as the result of blankRubyNoise does.
RubyDeclarations scanRubyDeclarations(const QString& text, const QString& blanked)
{
    return RubyScan(text, blanked).run();
}

// VB.NET member declarations: kind, body, detail, parameters and return type.

#include "parsers/VbParsing.h"

#include "analysis/SymbolParser.h"
#include "syntax/SignatureParts.h"

namespace {

// An auto-implemented property has no accessor before the next declaration.
bool propertyHasBody(const VbParse& parse, int index)
{
    // An accessor may carry its own access modifier, as in Private Set. End Property also proves a
    // body, even when no accessor was seen before it.
    static const QRegularExpression accessor(
        QStringLiteral(
            R"(^(?:(?:Public|Private|Protected|Friend)\s+)?(Get|Set)\b|^End\s+Property\b)"),
        QRegularExpression::CaseInsensitiveOption);
    for (int k = index + 1; k < parse.lines.size(); ++k) {
        const QString text = parse.lines.at(k).text.trimmed();
        // Tested before the stop patterns below, so that a line matching both, such as an end
        // line, counts as proof of a body.
        if (accessor.match(text).hasMatch())
            return true;
        // Another declaration or end line reached first means the property had no block of its
        // own.
        if (vbMemberOpen().match(text).hasMatch() || vbTypeOpen().match(text).hasMatch()
            || vbEndPattern().match(text).hasMatch() || vbFieldDecl().match(text).hasMatch())
            return false;
    }
    return false;
}

// The text between the parentheses after the name, and the position after
// them (0 when there is no closed list).
int parameterList(const QString& lineText, const QString& name, int matchEnd, QString* parameters)
{
    // The member pattern ends with the name, so searching from matchEnd less the name's length
    // finds this occurrence and not the same letters earlier in the line.
    const int namePosition = lineText.indexOf(name, qMax(0, matchEnd - name.size()));
    const int open = lineText.indexOf(QLatin1Char('('), qMax(0, namePosition));
    if (open < 0)
        return 0;
    // Nested parentheses raise the depth, so in Sub A(b() As Integer) the inner pair does not end
    // the list and the text is "b() As Integer". Parentheses inside string defaults are not
    // counted.
    int depth = 0;
    bool inString = false;
    for (int i = open; i < lineText.size(); ++i) {
        const QChar c = lineText.at(i);
        if (c == QLatin1Char('"')) {
            inString = !inString;
        } else if (!inString && c == QLatin1Char('(')) {
            ++depth;
        } else if (!inString && c == QLatin1Char(')') && --depth == 0) {
            *parameters = lineText.mid(open + 1, i - open - 1);
            return i + 1;
        }
    }
    // No closed list was found, and *parameters is left untouched.
    return 0;
}

bool isAsciiSpace(QChar c)
{
    // The range from tab to carriage return also covers line feed, vertical tab and form feed.
    return c == QLatin1Char(' ') || (c >= QLatin1Char('\t') && c <= QLatin1Char('\r'));
}

bool isWordChar(QChar c)
{
    return c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('_'));
}

// True when `word` (any letter case) stands at `at` and is not the start of a
// longer word.
bool wordAt(const QString& text, int at, QLatin1String word)
{
    const int end = at + word.size();
    // The length is clamped so that the reference stays inside the text when fewer characters
    // remain than the word has. The caller passes a position inside the text, just after blanks,
    // so the start of the word needs no check.
    return QStringRef(&text, at, qMin(word.size(), text.size() - at))
                   .compare(word, Qt::CaseInsensitive)
               == 0
           && (end >= text.size() || !isWordChar(text.at(end)));
}

// The type of an "As [New] Type" clause at the start of `tail`, without an
// Implements or Handles tail; empty when there is no clause or the type would
// hold "=". Scanned by hand so that long blank runs stay linear.
QString asClauseType(const QString& tail)
{
    // The possessive quantifiers never give blanks back, so a failed match on a long blank run
    // does not retry shorter ones.
    static const QRegularExpression head(QStringLiteral(R"(^\s*+As\s++(?:New\s++)?)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = head.match(tail);
    if (!match.hasMatch() || match.capturedEnd() >= tail.size())
        return QString();
    const int start = match.capturedEnd();
    int end = tail.size();
    // The first character belongs to the type, so the search for its end starts one later. For "
    // As Integer Implements IFoo.Bar" the scan stops at the blank before Implements and gives
    // "Integer"; the blank in "List(Of String)" is passed over.
    for (int i = start + 1; i < tail.size();) {
        if (!isAsciiSpace(tail.at(i))) {
            ++i;
            continue;
        }
        int next = i;
        while (next < tail.size() && isAsciiSpace(tail.at(next)))
            ++next;
        if (next == tail.size() || wordAt(tail, next, QLatin1String("Implements"))
            || wordAt(tail, next, QLatin1String("Handles"))) {
            end = i;
            break;
        }
        // Jumps over the whole blank run, so no blank is examined again from a later start.
        i = next;
    }
    const QString type = tail.mid(start, end - start);
    return type.contains(QLatin1Char('=')) ? QString() : type.trimmed();
}

} // namespace

const QRegularExpression& vbMemberOpen()
{
    // handleVbMember() reads the groups by number: 1 and 2 for Sub, Function or Operator, 3 and 4
    // for Property, 5 and 6 for Event, 7 for the name of a Custom Event, 8 and 9 for Declare, 10
    // and 11 for Delegate. A new capturing group would shift those after it. The anchor expects a
    // line without leading blanks.
    static const QRegularExpression pattern(
        QStringLiteral(
            R"(^%1(?:(Sub|Function|Operator)\s+([A-Za-z_]\w*|New)|(Property)\s+([A-Za-z_]\w*)|(Event)\s+([A-Za-z_]\w*)|Custom\s+Event\s+([A-Za-z_]\w*)|Declare\s+(?:Auto\s+|Ansi\s+|Unicode\s+)?(Sub|Function)\s+([A-Za-z_]\w*)|Delegate\s+(Sub|Function)\s+([A-Za-z_]\w*)))")
            .arg(vbModifiersPattern()),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

QVariantList parseVbParameters(const QString& text)
{
    // Group 1 holds the modifiers, 2 the name, 3 the empty array parentheses after the name and 4
    // the type.
    static const QRegularExpression paramPattern(
        QStringLiteral(
            R"(^((?:(?:ByVal|ByRef|Optional|ParamArray)\s+)*)([A-Za-z_]\w*)(\(\s*\))?(?:\s+As\s+(?:New\s+)?(.+))?$)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression byRefWord(QStringLiteral(R"(\bByRef\b)"),
                                              QRegularExpression::CaseInsensitiveOption);
    QVariantList parameters;
    for (const QString& piece : splitTopLevelSignatureParts(text)) {
        QString part = piece.trimmed();
        if (part.isEmpty())
            continue;
        QString value;
        // The default is cut off first, because the type group would otherwise take it in.
        // "Optional ByVal n As Integer = 5" gives the default "5" and leaves "Optional ByVal n As
        // Integer" for the pattern.
        const int equals = part.indexOf(QLatin1Char('='));
        if (equals >= 0) {
            value = part.mid(equals + 1).trimmed();
            part = part.left(equals).trimmed();
        }
        const QRegularExpressionMatch match = paramPattern.match(part);
        // A piece that does not have the shape of a parameter is left out, and the rest are still
        // returned.
        if (!match.hasMatch())
            continue;
        QString type = match.captured(4).trimmed();
        // Array marks on the name move to the type: "names() As String" becomes "String()", and
        // "names()" alone becomes "Object()".
        if (!match.captured(3).isEmpty())
            type = type.isEmpty() ? QStringLiteral("Object()") : type + QStringLiteral("()");
        QVariantMap parameter = makeSignatureParameter(match.captured(2), type);
        // Only the modifier word counts: a name such as byRefCount is by value.
        if (byRefWord.match(match.captured(1)).hasMatch())
            parameter.insert(QStringLiteral("passing"), QStringLiteral("ByRef"));
        if (!value.isEmpty())
            parameter.insert(QStringLiteral("default"), value);
        parameters.append(parameter);
    }
    return parameters;
}

// Handles one logical line that may declare a member. It returns false with the parse state
// unchanged when the line is something else; otherwise it builds the symbol and either opens a
// frame for its body or attaches it at once.
bool handleVbMember(VbParse& parse, const QString& lineText, int index)
{
    static const QRegularExpression handles(
        QStringLiteral(R"(\bHandles\s+([\w.]+(?:\s*,\s*[\w.]+)*))"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression mustOverride(QStringLiteral(R"(\bMustOverride\b)"),
                                                 QRegularExpression::CaseInsensitiveOption);

    const QRegularExpressionMatch match = vbMemberOpen().match(lineText);
    if (!match.hasMatch())
        return false;
    const VbLogicalLine& line = parse.lines.at(index);
    const bool ownerPresent = parse.containers > 0;

    QString keyword;
    QString name;
    bool external = false;
    bool delegate = false;
    // Exactly one alternative of the pattern has matched, so the first group that is not empty
    // tells the form of the declaration.
    if (!match.captured(1).isEmpty()) {
        keyword = vbNormalKeyword(match.captured(1));
        name = match.captured(2);
    } else if (!match.captured(3).isEmpty()) {
        keyword = QStringLiteral("Property");
        name = match.captured(4);
    } else if (!match.captured(5).isEmpty()) {
        // A plain Event gets a keyword of its own because it has no body, while a Custom Event
        // holds a block. Both end up with the kind "event".
        keyword = QStringLiteral("EventDecl");
        name = match.captured(6);
    } else if (!match.captured(7).isEmpty()) {
        keyword = QStringLiteral("Event");
        name = match.captured(7);
    } else if (!match.captured(8).isEmpty()) {
        keyword = vbNormalKeyword(match.captured(8));
        name = match.captured(9);
        external = true;
    } else {
        // A delegate names a method's shape: a type without a body.
        keyword = vbNormalKeyword(match.captured(10));
        name = match.captured(11);
        delegate = true;
    }

    // Bodies still open end on the line before this declaration. This must come before the stack
    // is read, so that its top is the container and not the previous member.
    parse.closeOpenBodies(line.firstLine - 1);
    const bool inInterface =
        !parse.stack.empty() && parse.stack.back().keyword == QLatin1String("Interface");
    const bool abstract = mustOverride.match(lineText).hasMatch();
    // Declare, Delegate, interface and MustOverride members and plain events have no End line, so
    // a frame opened for them would wait for an end that does not come.
    bool hasBody = !external && !delegate && !inInterface && !abstract
                   && keyword != QLatin1String("EventDecl");
    // The look ahead is made only for properties not already ruled out.
    if (hasBody && keyword == QLatin1String("Property"))
        hasBody = propertyHasBody(parse, index);

    QString kind;
    // Tested first, since a delegate's keyword is Sub or Function and it would otherwise be taken
    // for a method or function.
    if (delegate)
        kind = QStringLiteral("delegate");
    else if (name.compare(QLatin1String("New"), Qt::CaseInsensitive) == 0)
        kind = QStringLiteral("constructor");
    else if (keyword == QLatin1String("Property"))
        kind = QStringLiteral("property");
    else if (keyword == QLatin1String("Event") || keyword == QLatin1String("EventDecl"))
        kind = QStringLiteral("event");
    else if (keyword == QLatin1String("Operator"))
        kind = QStringLiteral("operator");
    else
        kind = ownerPresent ? QStringLiteral("method") : QStringLiteral("function");

    QString parameterText;
    // For "Function Sum(a As Integer) As Long" this is the position after the closing parenthesis,
    // so the type is read from " As Long". Without a closed list it is 0 and the type is sought
    // right after the name.
    const int signatureEnd = parameterList(lineText, name, match.capturedEnd(), &parameterText);
    QString returnType;
    if (keyword == QLatin1String("Function") || keyword == QLatin1String("Property")
        || keyword == QLatin1String("Operator")) {
        returnType =
            asClauseType(lineText.mid(signatureEnd > 0 ? signatureEnd : match.capturedEnd()));
    }

    QString detail;
    const QRegularExpressionMatch handled = handles.match(lineText);
    // A member with Handles Button1.Click gets the detail "handles Button1.Click"; MustOverride is
    // added after a comma if both are present.
    if (handled.hasMatch())
        detail = QStringLiteral("handles ") + handled.captured(1);
    if (abstract)
        detail = detail.isEmpty() ? QStringLiteral("MustOverride")
                                  : detail + QStringLiteral(", MustOverride");

    QVariantMap symbol =
        SymbolParser::makeSymbol(kind, name, line.firstLine, detail, QVariantList(),
                                 parse.snippet(line.firstLine, line.lastLine));
    if (kind != QLatin1String("event")) {
        symbol.insert(QStringLiteral("parameters"),
                      parameterText.isEmpty() ? QVariantList() : parseVbParameters(parameterText));
        QVariantMap returns;
        // A Sub, delegate or not, returns "none". Other members without a type that could be read
        // are given as "Object", VB's default type.
        returns.insert(QStringLiteral("text"), !returnType.isEmpty() ? returnType
                                               : keyword == QLatin1String("Sub")
                                                   ? QStringLiteral("none")
                                                   : QStringLiteral("Object"));
        symbol.insert(QStringLiteral("returns"), QVariantList{returns});
        symbol.insert(QStringLiteral("signatureSource"), QStringLiteral("parser"));
    }
    applyVbRoutesAtMember(parse, line);
    // With a body the symbol goes into a frame, which stays open for the lines that follow.
    // Without one it is complete and is attached directly.
    if (hasBody)
        parse.pushFrame({symbol,
                         keyword == QLatin1String("EventDecl") ? QStringLiteral("Event") : keyword,
                         false});
    else
        parse.attachVbSymbol(symbol);
    return true;
}

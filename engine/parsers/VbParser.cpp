// VB.NET files: the walk over logical lines with its stack of open blocks,
// type declarations, enum members and fields. Members, imports, routes and
// calls are read by their own files.

#include "parsers/VbParsing.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/SymbolParser.h"

#include <QFileInfo>

#include <utility>

namespace {

// Deeper type declarations open no frame: hostile nesting can neither build
// a tree too deep to print nor make namespace lifting quadratic.
constexpr int kMaxTypeFrames = 256;
// Logical lines read after a type header for Inherits and Implements clauses; a clause further
// down does not reach the type's detail.
constexpr int kInheritanceLookAhead = 3;
// The warning names this many open blocks and counts the rest: seven blocks give five entries and
// "; and 2 more".
constexpr int kListedUnterminated = 5;

// The text after the leading attribute blocks ("<A><B> rest").
QString withoutLeadingAttributes(const QString& text)
{
    // For "<A><B> rest" the first ">" sets cut to 3 and the scan goes on, because another "<"
    // follows at once. The second sets cut to 6 and stops it, leaving "rest". A "<" that is not
    // closed leaves cut at 0, so the text comes back whole apart from trimming.
    int depth = 0;
    int cut = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('<')) {
            ++depth;
        } else if (text.at(i) == QLatin1Char('>') && --depth == 0) {
            cut = i + 1;
            if (cut < text.size() && text.at(cut) != QLatin1Char('<'))
                break;
        }
    }
    return text.mid(cut).trimmed();
}

// Closes the innermost open block with this keyword, together with whatever is still open inside
// it. An End line that matches no open block changes nothing.
void closeOnEnd(VbParse& parse, const QString& keyword, const VbLogicalLine& line)
{
    // End Get and End Set leave the stack alone, so the block around an accessor stays open for
    // its own End line.
    if (keyword.compare(QLatin1String("Get"), Qt::CaseInsensitive) == 0
        || keyword.compare(QLatin1String("Set"), Qt::CaseInsensitive) == 0)
        return;
    int found = -1;
    for (int k = int(parse.stack.size()) - 1; k >= 0; --k) {
        if (parse.stack.at(k).keyword.compare(keyword, Qt::CaseInsensitive) == 0) {
            found = k;
            break;
        }
    }
    if (found < 0)
        return;
    while (int(parse.stack.size()) - 1 > found) {
        parse.noteUnterminatedVbFrame(parse.stack.back());
        parse.closeVbFrame(line.lastLine - 1, true);
    }
    parse.closeVbFrame(line.lastLine);
    // applyVbRoutesAtType sets the prefix only when a type has a Route attribute, so without this
    // a following type without one would take over the old prefix.
    if (keyword.compare(QLatin1String("Class"), Qt::CaseInsensitive) == 0
        || keyword.compare(QLatin1String("Module"), Qt::CaseInsensitive) == 0)
        parse.classRoutePrefix.clear();
}

void openType(VbParse& parse, const QRegularExpressionMatch& match, const QString& lineText,
              int index)
{
    static const QRegularExpression inherits(QStringLiteral(R"(^(Inherits|Implements)\s+(.+)$)"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression partial(QStringLiteral(R"(\bPartial\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const VbLogicalLine& line = parse.lines.at(index);
    // A type cannot start inside a member body, so bodies still open end on the line before the
    // header. Container frames stay open and the new type nests in them.
    parse.closeOpenBodies(line.firstLine - 1);
    // The normal form matters: walkLine compares the frame's keyword with "Enum" by exact case.
    const QString keyword = vbNormalKeyword(match.captured(1));
    QString kind = keyword.toLower();
    if (kind == QLatin1String("structure"))
        kind = QStringLiteral("struct");
    QString detail = partial.match(lineText).hasMatch() ? QStringLiteral("partial") : QString();
    // The clauses are only peeked at; the walk still visits these lines afterwards. A partial
    // class followed by "Inherits Base" and "Implements IOne" gets the detail "partial, inherits
    // Base, implements IOne". The first line that is no such clause ends the search.
    for (int k = index + 1; k <= index + kInheritanceLookAhead && k < parse.lines.size(); ++k) {
        const QRegularExpressionMatch base = inherits.match(parse.lines.at(k).text.trimmed());
        if (!base.hasMatch())
            break;
        const QString piece =
            base.captured(1).toLower() + QLatin1Char(' ') + base.captured(2).simplified();
        detail = detail.isEmpty() ? piece : detail + QStringLiteral(", ") + piece;
    }
    // The snippet stays empty here because the end of the type is not known yet; closeVbFrame
    // fills it in along with endLine.
    const QVariantMap symbol = SymbolParser::makeSymbol(kind, match.captured(2), line.firstLine,
                                                        detail, QVariantList(), QString());
    // Runs even when the frame limit is reached, so routes written above this type do not stay
    // pending for a later member.
    applyVbRoutesAtType(parse);
    if (parse.containers < kMaxTypeFrames)
        parse.pushFrame({symbol, keyword, true});
}

void addEnumMember(VbParse& parse, const QString& lineText, const VbLogicalLine& line)
{
    // The whole line has to fit: "Red = 1" gives the name Red and the detail 1, a bare "Red" gives
    // an empty detail, and other lines are skipped.
    static const QRegularExpression enumMember(
        QStringLiteral(R"(^([A-Za-z_]\w*)\s*(?:=\s*(.+))?$)"));
    const QRegularExpressionMatch match = enumMember.match(lineText);
    if (!match.hasMatch())
        return;
    // The caller must have checked that the stack is not empty and that its top frame is the Enum,
    // since the member is written straight into that frame.
    QVariantMap& owner = parse.stack.back().symbol;
    QVariantList members = owner.value(QStringLiteral("members")).toList();
    members.append(SymbolParser::makeSymbol(QStringLiteral("enum member"), match.captured(1),
                                            line.firstLine, match.captured(2).trimmed(),
                                            QVariantList(),
                                            parse.snippet(line.firstLine, line.firstLine)));
    owner.insert(QStringLiteral("members"), members);
}

// Expects a match of vbFieldDecl, whose groups are the name and the type. "Private Const Max As
// Integer = 5" becomes a constant named Max with the detail "Integer".
void addField(VbParse& parse, const QRegularExpressionMatch& match, const QString& lineText,
              const VbLogicalLine& line)
{
    static const QRegularExpression constWord(QStringLiteral(R"(\bConst\b)"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QString kind =
        constWord.match(lineText).hasMatch() ? QStringLiteral("constant") : QStringLiteral("field");
    parse.attachVbSymbol(SymbolParser::makeSymbol(kind, match.captured(1), line.firstLine,
                                                  match.captured(2).trimmed(), QVariantList(),
                                                  parse.snippet(line.firstLine, line.lastLine)));
}

// Tries the possible readings of one logical line in a fixed order and stops at the first that
// fits. The order matters: the lines of an Enum are taken before the member step, and fields come
// last because their pattern is the loosest.
void walkLine(VbParse& parse, int index)
{
    const VbLogicalLine& line = parse.lines.at(index);
    QString lineText = line.text.trimmed();
    // Reads the line before its attributes are cut off. The routes found wait in pendingRoutes
    // until a type or member takes them.
    collectVbRouteAttributes(parse, lineText);
    if (lineText.startsWith(QLatin1Char('<'))) {
        lineText = withoutLeadingAttributes(lineText);
        // A line with nothing but attributes declares nothing; its routes stay pending for the
        // declaration below it.
        if (lineText.isEmpty())
            return;
    }
    if (handleVbImports(parse, lineText, line))
        return;
    QRegularExpressionMatch match = vbEndPattern().match(lineText);
    if (match.hasMatch()) {
        closeOnEnd(parse, match.captured(1), line);
        return;
    }
    match = vbTypeOpen().match(lineText);
    if (match.hasMatch()) {
        openType(parse, match, lineText, index);
        return;
    }
    if (!parse.stack.empty() && parse.stack.back().keyword == QLatin1String("Enum")) {
        addEnumMember(parse, lineText, line);
        return;
    }
    if (handleVbMember(parse, lineText, index))
        return;
    // Fields are accepted only directly inside a type or namespace. Within a member body the same
    // pattern would also fit local variables such as "Dim x As Integer".
    if (!parse.stack.empty() && parse.stack.back().isContainer) {
        match = vbFieldDecl().match(lineText);
        if (match.hasMatch())
            addField(parse, match, lineText, line);
    }
}

} // namespace

QString vbNormalKeyword(const QString& word)
{
    return word.left(1).toUpper() + word.mid(1).toLower();
}

const QRegularExpression& vbTypeOpen()
{
    // openType reads group 1 as the keyword and group 2 as the name, so the modifiers pattern put
    // in front must not add a capture group. Names may hold dots, as in "Namespace A.B".
    static const QRegularExpression pattern(
        QStringLiteral(
            R"(^%1(Namespace|Class|Module|Structure|Interface|Enum)\s+([A-Za-z_][\w.]*))")
            .arg(vbModifiersPattern()),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression& vbEndPattern()
{
    // Get and Set are listed although closeOnEnd ignores them, so that walkLine consumes their End
    // lines here. "End If" does not match and goes on to the later steps.
    static const QRegularExpression pattern(
        QStringLiteral(
            R"(^End\s+(Namespace|Class|Module|Structure|Interface|Enum|Sub|Function|Property|Operator|Event|Get|Set)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression& vbFieldDecl()
{
    // At least one modifier is required, which keeps a plain assignment such as "x = 5" from
    // counting as a field. Array bounds after the name are skipped, and the type stops at an
    // equals sign.
    static const QRegularExpression pattern(
        QStringLiteral(
            R"(^(?:(?:Public|Private|Protected|Friend|Shared|Shadows|ReadOnly|WithEvents|Dim|Const|Static)\s+)+([A-Za-z_]\w*)(?:\([^)]*\))*\s*(?:As\s+(?:New\s+)?([^=]+))?(?:=.*)?$)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

void VbParse::pushFrame(const VbFrame& frame)
{
    // The count must follow the stack exactly, because openType checks its limit against it;
    // frames therefore have to come and go through pushFrame and closeVbFrame.
    if (frame.isContainer)
        ++containers;
    stack.push_back(frame);
}

// Needs a non-empty stack. Completes the top frame's symbol and hands it to the enclosing
// container, or to the top level when there is none.
void VbParse::closeVbFrame(int endLine, bool withoutEnd)
{
    // Copied and popped first, so that attachVbSymbol finds the parent container and not the frame
    // being closed.
    VbFrame frame = stack.back();
    stack.pop_back();
    if (frame.isContainer)
        --containers;
    QVariantMap& symbol = frame.symbol;
    const int line = symbol.value(QStringLiteral("line")).toInt();
    symbol.insert(QStringLiteral("endLine"), endLine);
    symbol.insert(QStringLiteral("snippet"), snippet(line, endLine));
    if (!frame.isContainer)
        bodies.append({symbolKey(symbol), line + 1, endLine, withoutEnd});
    if (frame.keyword.compare(QLatin1String("Namespace"), Qt::CaseInsensitive) == 0) {
        // A namespace leaves no symbol: its members move up and carry its name.
        const QString name = symbol.value(QStringLiteral("name")).toString();
        // Nested namespaces add their names from the inside out: a class in B within A first gets
        // "in B", then "in B, in A" when A closes.
        for (const QVariant& entry : symbol.value(QStringLiteral("members")).toList()) {
            QVariantMap member = entry.toMap();
            const QString detail = member.value(QStringLiteral("detail")).toString();
            member.insert(QStringLiteral("detail"),
                          detail.isEmpty() ? QStringLiteral("in %1").arg(name)
                                           : detail + QStringLiteral(", in %1").arg(name));
            attachVbSymbol(member);
        }
        return;
    }
    attachVbSymbol(symbol);
}

void VbParse::attachVbSymbol(const QVariantMap& symbol)
{
    // Searches from the innermost frame and passes over member bodies, which hold no members of
    // their own.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (it->isContainer) {
            QVariantList members = it->symbol.value(QStringLiteral("members")).toList();
            it->symbol.remove(QStringLiteral("members")); // the list below is then not shared
            members.append(symbol);
            it->symbol.insert(QStringLiteral("members"), members);
            return;
        }
    }
    topLevel.append(symbol);
}

void VbParse::noteUnterminatedVbFrame(const VbFrame& frame)
{
    unterminated.append(
        QStringLiteral("%1 %2 (line %3) has no End %1")
            .arg(frame.keyword, frame.symbol.value(QStringLiteral("name")).toString())
            .arg(frame.symbol.value(QStringLiteral("line")).toInt()));
}

void VbParse::closeOpenBodies(int endLine)
{
    while (!stack.empty() && !stack.back().isContainer) {
        // The note has to come before the close, which removes the frame it reads.
        noteUnterminatedVbFrame(stack.back());
        closeVbFrame(endLine, true);
    }
}

QVariantMap SymbolParser::parseVbNet(const QString& path, const QString& text) const
{
    QVariantMap result =
        makeResultSkeleton(path, QFileInfo(path).fileName(), QStringLiteral("vbnet"));
    VbParse parse;
    parse.path = path;
    parse.rawLines = text.split(QLatin1Char('\n'));
    parse.lines = vbLogicalLines(text);
    for (int i = 0; i < parse.lines.size(); ++i)
        walkLine(parse, i);
    // Blocks still open at the end of the file close from the inside out on the last raw line, and
    // that line counts as code.
    while (!parse.stack.empty()) {
        parse.noteUnterminatedVbFrame(parse.stack.back());
        parse.closeVbFrame(parse.rawLines.size(), true);
    }

    // Handed over: the relations are then written into the symbols in place.
    QVariantList topLevel = std::exchange(parse.topLevel, QVariantList());
    // Counted before the list is moved into linkVbCalls.
    const int topLevelCount = topLevel.size();
    result.insert(QStringLiteral("symbols"), linkVbCalls(parse, std::move(topLevel)));
    result.insert(QStringLiteral("dependencies"), parse.dependencies);
    result.insert(QStringLiteral("routes"), parse.routes);
    result.insert(QStringLiteral("relatedFiles"), findRelatedFiles(path));
    result.insert(QStringLiteral("summary"),
                  QStringLiteral("%1 top-level symbols").arg(topLevelCount));
    // Missing End lines do not discard anything: the symbols are still delivered, with an error
    // flag and one warning that sums up the blocks.
    if (!parse.unterminated.isEmpty()) {
        result.insert(QStringLiteral("analysisHasAstErrors"), true);
        appendParserAnalysisNotice(
            result, QStringLiteral("warning"),
            QStringLiteral("Unterminated block(s), closed at the next declaration: %1%2.")
                .arg(parse.unterminated.mid(0, kListedUnterminated).join(QStringLiteral("; ")),
                     parse.unterminated.size() > kListedUnterminated
                         ? QStringLiteral("; and %1 more")
                               .arg(parse.unterminated.size() - kListedUnterminated)
                         : QString()));
    }
    return result;
}

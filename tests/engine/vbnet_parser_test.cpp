/*
 * Checks how VB.NET source is turned into logical lines, snippets, symbols, routes, calls and
 * notices. Logical lines and snippets are tested by calling the parser functions directly; the
 * other tests send a file through the engine and read its JSON. analyseSource writes a short
 * source to a temporary file, and describe renders the resulting symbols as an indented outline
 * that can be compared as plain text. Expected line numbers count from 1 within the source
 * strings, so adding a line to one shifts those after it. The final test needs two engine runs
 * that share one cache.
 */
#include "parsers/VbParsing.h"
#include "outline_support.h"
#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <QDir>

#include <gtest/gtest.h>

#include <ostream>

namespace {

using outline_support::dumpFile;
using outline_support::names;

QVariantMap analyseSource(const QByteArray& source)
{
    TempDir dir;
    return dumpFile(dir.write(QStringLiteral("Source.vb"), source));
}

// Signature outline with " calls ..." on symbols that call something.
QString describe(const QVariantMap& analysis)
{
    // Returns what is added to a symbol's line; the empty string leaves a symbol without calls
    // unchanged.
    return outline_support::signatureOutline(analysis, [](const QVariantMap& s) {
        const std::string calls = names(s, "calls");
        return calls.empty() ? QString()
                             : QStringLiteral(" calls ") + QString::fromStdString(calls);
    });
}

QString notices(const QVariantMap& analysis)
{
    QStringList out;
    for (const QVariant& entry : analysis.value(QStringLiteral("analysisNotices")).toList())
        out << entry.toMap().value(QStringLiteral("severity")).toString() + QStringLiteral(": ")
                   + entry.toMap().value(QStringLiteral("message")).toString();
    return out.join(QLatin1Char('\n'));
}

TEST(VbNetParserTest, ControllerListsTypesMembersImportsRoutesAndTheUnterminatedBody)
{
    const QVariantMap analysis =
        dumpFile(QDir(fixturePath(QStringLiteral("vbnet")))
                     .absoluteFilePath(QStringLiteral("OrdersController.vb")));
    EXPECT_EQ(analysis.value(QStringLiteral("summary")).toString(),
              QStringLiteral("1 top-level symbols"));
    EXPECT_EQ(describe(analysis).toStdString(),
              "class OrdersController 6-24 [inherits ApiBase, in Shop]\n"
              "  field _count 8-0 [Integer]\n"
              "  constant Max 9-0 [Integer]\n"
              "  method GetOrder 12-15 [] (id:Integer,verbose:Boolean=False) -> String calls Log\n"
              "  method Log 17-18 [] (n:Integer/ByRef) -> none\n"
              "  method Broken 20-22 [] () -> none\n"
              "  property Name 23-0 [] () -> String");
    EXPECT_TRUE(analysis.value(QStringLiteral("analysisHasAstErrors")).toBool());
    EXPECT_EQ(
        notices(analysis).toStdString(),
        "warning: Unterminated block(s), closed at the next declaration: Sub Broken (line 20) has no End Sub.");

    const QVariantList routes = analysis.value(QStringLiteral("routes")).toList();
    ASSERT_EQ(routes.size(), 1);
    const QVariantMap route = routes.first().toMap();
    EXPECT_EQ(route.value(QStringLiteral("label")).toString(),
              QStringLiteral("GET api/orders/{id}"));
    EXPECT_EQ(route.value(QStringLiteral("line")).toInt(), 12);
    EXPECT_FALSE(route.contains(QStringLiteral("owner")));

    QStringList dependencies;
    for (const QVariant& entry : analysis.value(QStringLiteral("dependencies")).toList())
        dependencies << entry.toMap().value(QStringLiteral("target")).toString() + QLatin1Char('|')
                            + entry.toMap().value(QStringLiteral("label")).toString()
                            + QLatin1Char('|')
                            + entry.toMap().value(QStringLiteral("type")).toString();
    // Entries read as target, label and type. For an aliased import the target is System.IO and
    // the label keeps the whole alias text.
    EXPECT_EQ(dependencies.join(QLatin1Char(' ')).toStdString(),
              "System.Text|System.Text|imports System.IO|IO = System.IO|imports");
}

// Shared by the logical line table and the declaration table, and the form of expected depends on
// which one holds the row. The title is free text with spaces, which gtest names cannot hold, so
// naming is left to NamedBy.
struct SourceCase {
    const char* title;
    const char* source;
    const char* expected;
};

void PrintTo(const SourceCase& c, std::ostream* out)
{
    *out << c.title;
}

// Logical lines: "first-last:text" joined by " | ".
const SourceCase kLogicalLineCases[] = {
    {"explicit continuation", "Public Sub Foo(a As Integer, _\n    b As Integer)\n",
     "1-2:Public Sub Foo(a As Integer, b As Integer)"},
    {"implicit continuation", "Foo(a,\nb)\nx = (\n1)\ny = a &\nb\nz =\n1\n",
     "1-2:Foo(a, b) | 3-4:x = ( 1) | 5-6:y = a & b | 7-8:z = 1"},
    {"comment before the underscore test", "x = a _ ' note\nb\n", "1-2:x = a b"},
    {"no space before the underscore", "x = a_\nb\n", "1-1:x = a_ | 2-2:b"},
    {"continued into a comment line", "Foo(a, _\n' note\nb)\n", "1-2:Foo(a, | 3-3:b)"},
    {"string spanning lines", "Dim s = \"one\ntwo\"\nx\n", "1-2:Dim s = | 3-3:x"},
    {"strings and comments", "x = \"it's\" ' note \"open\ny = 1\n", "1-1:x = \"it's\" | 2-2:y = 1"},
    {"doubled quotes and typographic comments",
     "x = \"a\"\"'b\" \xe2\x80\x98 c\ny = 2 \xe2\x80\x99 d\n", "1-1:x = \"a\"\"'b\" | 2-2:y = 2"},
    {"rem lines", "REM note\n  rem\nRem x\nRemark = 1\nREM\tx\nx = 1 : REM note\n",
     "4-4:Remark = 1 | 5-5:REM\tx | 6-6:x = 1 : REM note"},
    {"byte order mark and carriage returns", "\xef\xbb\xbfx = 1\r\ny = 2\r\n",
     "1-1:x = 1 | 2-2:y = 2"},
};

class VbLogicalLineTest : public ::testing::TestWithParam<SourceCase> {};

// Comment text is gone before the joining test, so x = a _ ' note still takes in b. Typographic
// quotes start a comment like the plain apostrophe, but an apostrophe inside a string does not.
// Remark = 1 is kept, since it merely begins with the letters of rem.
TEST_P(VbLogicalLineTest, JoinsStatements)
{
    const SourceCase& c = GetParam();
    QStringList out;
    // Whitespace at the ends is trimmed, so the table need not state it. Line numbers are those of
    // the physical lines, with dropped lines counted: after three REM lines the first result is
    // 4-4.
    for (const VbLogicalLine& line : vbLogicalLines(QString::fromUtf8(c.source)))
        out << QStringLiteral("%1-%2:%3")
                   .arg(line.firstLine)
                   .arg(line.lastLine)
                   .arg(line.text.trimmed());
    EXPECT_EQ(out.join(QStringLiteral(" | ")).toStdString(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(LogicalLines, VbLogicalLineTest, ::testing::ValuesIn(kLogicalLineCases),
                         NamedBy<&SourceCase::title>());

TEST(VbNetParserTest, SnippetsShowTenLines)
{
    QStringList raw;
    for (int i = 1; i <= 30; ++i)
        raw << QStringLiteral("l%1").arg(i);
    EXPECT_EQ(snippetFromVbLines(raw, 3, 20).split(QLatin1Char('\n')).size(), 11);
    EXPECT_EQ(snippetFromVbLines(raw, 3, 12).split(QLatin1Char('\n')).last(),
              QStringLiteral("l12"));
    // The range asks for 12 lines and just two exist; the marker still follows them. An end before
    // the start, as in the next check, gives an empty string.
    EXPECT_EQ(snippetFromVbLines(raw, 29, 40), QStringLiteral("l29\nl30\n..."));
    EXPECT_EQ(snippetFromVbLines(raw, 5, 4), QString());
}

// An enum lists its names with their values, and a Sub inside it is no member. An attribute on its
// own line does not move a class's first line, so Data starts at 2, not 1. Nested namespaces are
// listed from the inside out. A Sub outside a type is a function, inside one a method, and locals
// such as y in S are not fields.
const SourceCase kDeclarationCases[] = {
    {"enum members", "Public Enum Color\n    Red\n    Green = 2\n    Public Sub X()\nEnd Enum\n",
     "enum Color 1-5 []\n  enum member Red 2-0 []\n  enum member Green 3-0 [2]"},
    {"quote inside a comment",
     "Public Class A\n    ' Screen is 5\" wide\n    Public Sub B()\n    End Sub\nEnd Class\n",
     "class A 1-5 []\n  method B 3-4 [] () -> none"},
    {"bases, partial and kinds",
     "Partial Public Class Shape\n  Inherits Base\n  Implements IDrawable,  IComparable\nEnd Class\n"
     "Public Structure Point\nEnd Structure\nFriend Interface IShape\n  Function Area() As Double\nEnd Interface\nModule Program\nEnd Module\n",
     "class Shape 1-4 [partial, inherits Base, implements IDrawable, IComparable]\nstruct Point 5-6 []\n"
     "interface IShape 7-9 []\n  method Area 8-0 [] () -> Double\nmodule Program 10-11 []"},
    {"nested namespaces",
     "Namespace Outer\nNamespace Inner\nClass Item\nEnd Class\nEnd Namespace\nEnd Namespace\n",
     "class Item 3-4 [in Inner, in Outer]"},
    {"fields",
     "Class K\n  Dim x = 5\n  Private buffer(255) As Byte\n  Private a, b As Integer\n  Sub S()\n    Dim y As Integer\n  End Sub\nEnd Class\n",
     "class K 1-8 []\n  field x 2-0 []\n  field buffer 3-0 [Byte]\n  method S 5-7 [] () -> none"},
    {"members",
     "Module M\n  Public Sub New(ByRef name As String, byRefCount As Integer)\n  End Sub\n"
     "  Sub Main(args() As String, ParamArray values())\n  End Sub\n"
     "  Public ReadOnly Property Count As Integer\n    Get\n      Return 1\n    End Get\n  End Property\n"
     "  Default Property Item(index As Integer) As String\n  Public Event Changed As EventHandler\n"
     "  Private Declare Function GetTickCount Lib \"kernel32\" () As Integer\n"
     "  Private Sub Click(sender As Object) Handles B1.Click, B2.Click\n  End Sub\n"
     "  Public Shared Widening Operator CType(d As Digit) As Byte\n  End Operator\n"
     "  Public Shared Operator +(a As Money, b As Money) As Money\n  End Operator\n"
     "  Function Find(Of T)(key As String) As T\n  End Function\n"
     "  Function Parse(text As String) As Integer Implements IParser.Parse\n  End Function\n"
     "  Function Loose()\n  End Function\n"
     "  Public Custom Event Clicked As EventHandler\n    AddHandler(value As EventHandler)\n    End AddHandler\n"
     "  End Event\n"
     "End Module\n",
     "module M 1-30 []\n"
     "  constructor New 2-3 [] (name:String/ByRef,byRefCount:Integer) -> none\n"
     "  method Main 4-5 [] (args:String(),values:Object()) -> none\n"
     "  property Count 6-10 [] () -> Integer\n"
     "  property Item 11-0 [] (index:Integer) -> String\n"
     "  event Changed 12-0 []\n"
     "  method GetTickCount 13-0 [] () -> Integer\n"
     "  method Click 14-15 [handles B1.Click, B2.Click] (sender:Object) -> none\n"
     "  operator CType 16-17 [] (d:Digit) -> Byte\n"
     "  method Find 20-21 [] () -> Object\n"
     "  method Parse 22-23 [] (text:String) -> Integer\n"
     "  method Loose 24-25 [] () -> Object\n"
     "  event Clicked 26-29 []"},
    {"abstract and top-level",
     "MustInherit Class S\n  Public MustOverride Function Area() As Double\nEnd Class\nSub Free()\nEnd Sub\n"
     "Declare Function Tick Lib \"k\" () As Integer\n",
     "class S 1-3 []\n  method Area 2-0 [MustOverride] () -> Double\nfunction Free 4-5 [] () -> none\n"
     "function Tick 6-0 [] () -> Integer"},
    {"end of an outer block", "Class A\n  Sub S()\n    x = 1\nEnd Class\nend class\nEnd If\n",
     "class A 1-4 []\n  method S 2-3 [] () -> none"},
    {"attributes", "<Serializable>\n<Serializable> Public Class Data\nEnd Class\n",
     "class Data 2-3 []"},
};

class VbDeclarationTest : public ::testing::TestWithParam<SourceCase> {};

TEST_P(VbDeclarationTest, ReadsDeclarations)
{
    const SourceCase& c = GetParam();
    // Missing types get defaults: a Function or parameter without As reads Object, so Loose()
    // returns Object and ParamArray values() is Object(). Brackets after a name move to the type,
    // so args() As String is listed as args:String(). ByRef counts as a whole word, so byRefCount
    // keeps its name.
    EXPECT_EQ(describe(analyseSource(c.source)).toStdString(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Declarations, VbDeclarationTest, ::testing::ValuesIn(kDeclarationCases),
                         NamedBy<&SourceCase::title>());

TEST(VbNetParserTest, CallsLinkMembersByName)
{
    // B(), Me.C() and Call D() link to their members, and RaiseEvent links to the event. For
    // obj.E() the receiver obj matches the function Obj without regard to case, and E is not
    // linked. F in a comment, G in a string and A calling itself add nothing.
    const QVariantMap analysis = analyseSource(
        "Class K\n  Public Event Changed As EventHandler\n  Sub A()\n    B()\n    Me.C()\n    Call D()\n"
        "    x = obj.E()\n    RaiseEvent Changed(Me, args)\n    ' F()\n    s = \"G()\"\n    A()\n  End Sub\n"
        "  Sub B()\n  End Sub\n  Sub C()\n  End Sub\n  Sub D()\n  End Sub\n  Sub E()\n  End Sub\n  Sub F()\n  End Sub\n"
        "  Sub G()\n  End Sub\n  Function Obj() As Integer\n  End Function\n"
        "  Sub H()\n    foo()\n  Sub Foo()\n    b()\nEnd Class\n");
    const QVariantList members = analysis.value(QStringLiteral("symbols"))
                                     .toList()
                                     .first()
                                     .toMap()
                                     .value(QStringLiteral("members"))
                                     .toList();
    QStringList calls;
    for (const QVariant& entry : members) {
        const QVariantMap member = entry.toMap();
        if (!member.value(QStringLiteral("calls")).toList().isEmpty())
            calls << member.value(QStringLiteral("name")).toString() + QLatin1Char('>')
                         + QString::fromStdString(names(member, "calls"));
    }
    // Foo's body is closed without its End: its last line is read too.
    EXPECT_EQ(calls.join(QStringLiteral("; ")).toStdString(), "A>B C D Obj Changed; H>Foo; Foo>B");
}

// Names that differ only in letter case: the first one in the tree wins.
TEST(VbNetParserTest, CaseFoldedCallsPickTheFirstDeclaration)
{
    const QVariantMap analysis = analyseSource(
        "Class K\n  Sub Run()\n  End Sub\n  Sub A()\n    RUN()\n  End Sub\n  Sub run()\n  End Sub\nEnd Class\n");
    const QVariantMap caller = outline_support::symbolNamed(
        analysis.value(QStringLiteral("symbols")).toList(), QStringLiteral("A"));
    const QVariantList calls = caller.value(QStringLiteral("calls")).toList();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.first().toMap().value(QStringLiteral("line")).toInt(), 2);
}

TEST(VbNetParserTest, RoutesJoinTheClassPrefix)
{
    const QVariantMap analysis = analyseSource(
        "<Route(\"api/\")>\nPublic Class C\n  <HttpPost(\"\")>\n  Public Sub A()\n  End Sub\n"
        "  <httpget(\"/x\")> Public Function F() As Integer\n  End Function\n"
        "  <Authorize, HttpGet(\"no\")>\n  Public Sub B()\n  End Sub\n"
        "  <HttpGetAttribute(\"kept\")>\n  Private count As Integer\n  Public Sub D()\n  End Sub\n"
        "End Class\nPublic Class E\n  Const S = \"<HttpGet(\"\"/str\"\")>\"\n"
        "  <Route(\"ping\")>\n  Public Sub P()\n  End Sub\nEnd Class\n");
    QStringList routes;
    for (const QVariant& entry : analysis.value(QStringLiteral("routes")).toList())
        routes << entry.toMap().value(QStringLiteral("label")).toString() + QLatin1Char('@')
                      + QString::number(entry.toMap().value(QStringLiteral("line")).toInt());
    EXPECT_EQ(routes.join(QLatin1Char(' ')).toStdString(),
              "POST api/@4 GET api///x@6 GET api//kept@13 ANY ping@19");
}

TEST(VbNetParserTest, SixUnterminatedBlocksListFive)
{
    // The next Sub closes the one before it and End Module closes F, which leaves six blocks
    // without an End. Five are spelled out, and 6 - 5 gives the closing "and 1 more".
    const QVariantMap analysis = analyseSource(
        "Module M\n  Sub A()\n  Sub B()\n  Sub C()\n  Sub D()\n  Sub E()\n  Sub F()\nEnd Module\n");
    EXPECT_EQ(
        notices(analysis).toStdString(),
        "warning: Unterminated block(s), closed at the next declaration: Sub A (line 2) has no End Sub; "
        "Sub B (line 3) has no End Sub; Sub C (line 4) has no End Sub; Sub D (line 5) has no End Sub; "
        "Sub E (line 6) has no End Sub; and 1 more.");
    // Five need no count of the rest.
    EXPECT_EQ(notices(analyseSource("Module M\n  Sub A()\n  Sub B()\n  Sub C()\n  Sub D()\n"
                                    "  Sub E()\nEnd Module\n"))
                  .toStdString(),
              "warning: Unterminated block(s), closed at the next declaration: Sub A (line 2) has "
              "no End Sub; Sub B (line 3) has no End Sub; Sub C (line 4) has no End Sub; Sub D "
              "(line 5) has no End Sub; Sub E (line 6) has no End Sub.");
    EXPECT_FALSE(analyseSource("Module M\nEnd Module\n")
                     .value(QStringLiteral("analysisHasAstErrors"))
                     .toBool());
}

// Hostile nesting stops opening frames at a fixed depth; the outer types
// are all there.
TEST(VbNetParserTest, DeepTypeNestingIsCapped)
{
    const QVariantMap analysis = analyseSource(QByteArray("Class C\n").repeated(300));
    int depth = 0;
    QVariantList level = analysis.value(QStringLiteral("symbols")).toList();
    while (!level.isEmpty()) {
        // Checked before first() is called, and it also shows that no class beyond the cap was
        // added as a sibling.
        ASSERT_EQ(level.size(), 1);
        ++depth;
        level = level.first().toMap().value(QStringLiteral("members")).toList();
    }
    EXPECT_EQ(depth, 256);
    EXPECT_TRUE(notices(analysis).contains(QStringLiteral("Class C (line 256) has no End Class")));
}

// A stored procedure named in a method's command text is that method's call,
// and the script's procedure is called by it once the project is indexed.
TEST(VbNetParserTest, StoredProcedureCallsReachTheScript)
{
    const QString root = QDir(fixturePath(QStringLiteral("vbnet"))).absolutePath();
    TempDir cache;
    // Both calls use the same root and cache file, so the second run can draw on what the first
    // one stored.
    auto analyseInProject = [&](const QString& relative) {
        const EngineRun run =
            runEngine({QStringLiteral("--root"), root, QStringLiteral("--cache"),
                       cache.filePath(QStringLiteral("index.json")), QStringLiteral("--path"),
                       root + QLatin1Char('/') + relative});
        EXPECT_EQ(run.exitCode, 0);
        return run.json();
    };
    const QVariantMap repo = analyseInProject(QStringLiteral("Data/Repo.vb"));
    const QVariantMap load = repo.value(QStringLiteral("symbols"))
                                 .toList()
                                 .first()
                                 .toMap()
                                 .value(QStringLiteral("members"))
                                 .toList()
                                 .first()
                                 .toMap();
    // A search rather than a comparison, so Load may list other calls too; the whole list is
    // printed on failure.
    EXPECT_NE(names(load, "calls").find("dbo.usp_GetOrders"), std::string::npos)
        << names(load, "calls");
    const QVariantMap procs = analyseInProject(QStringLiteral("db/procs.sql"));
    const QVariantMap procedure = procs.value(QStringLiteral("symbols")).toList().first().toMap();
    EXPECT_EQ(names(procedure, "calledBy"), "Load");
}

} // namespace

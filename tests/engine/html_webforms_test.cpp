/*
 * Checks how WebForms pages become symbols: directives, server controls, script blocks, inline
 * expressions, handlers, and the events that Handles clauses bind. Table-driven cases write a
 * snippet to a temporary page, parse it and compare the symbols, flattened to text lines, with an
 * expected list. Other tests call the markup helpers and the clause collector directly, or run the
 * engine with --dump-file on fixture pages and read its JSON, following links into the code-behind
 * file.
 */
#include "analysis/SymbolParser.h"
#include "parsers/HtmlParsing.h"
#include "parsers/WebFormsMarkup.h"

#include "support/HangGuard.h"
#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

QVariantList listOf(const QVariantMap& map, const char* key)
{
    return map.value(QLatin1String(key)).toList();
}

// "kind name@line detail" of the symbols of the given kinds, in order.
QStringList symbolLines(const QVariantList& symbols, const QStringList& kinds)
{
    QStringList out;
    for (const QVariant& entry : symbols) {
        const QVariantMap symbol = entry.toMap();
        if (!kinds.isEmpty() && !kinds.contains(symbol.value(QStringLiteral("kind")).toString()))
            continue;
        out << QStringLiteral("%1 %2@%3 %4")
                   .arg(symbol.value(QStringLiteral("kind")).toString(),
                        symbol.value(QStringLiteral("name")).toString())
                   .arg(symbol.value(QStringLiteral("line")).toInt())
                   .arg(symbol.value(QStringLiteral("detail")).toString());
    }
    return out;
}

// The page model's "element" symbols are left out, so cases with an ID need not list them. Its
// handlers share the kind "handler" and do show up.
const QStringList kScanKinds = {"directive", "control",      "region",
                                "handler",   "server block", "expression"};

// "name detail path-file-name" of each relation.
QStringList calls(const QVariantMap& symbol)
{
    QStringList out;
    for (const QVariant& entry : listOf(symbol, "calls")) {
        const QVariantMap relation = entry.toMap();
        out << QStringLiteral("%1 %2 %3")
                   .arg(relation.value("name").toString(), relation.value("detail").toString(),
                        relation.value("path").toString().section(QLatin1Char('/'), -1));
    }
    return out;
}

struct ScanCase {
    const char* name;
    QByteArray markup;
    QStringList symbols; // "kind name@line detail" of the scan's kinds
};

// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter; without
// it a failure would show the struct as raw bytes.
void PrintTo(const ScanCase& c, std::ostream* out)
{
    *out << c.name;
}

class WebFormsScanCases : public ::testing::TestWithParam<ScanCase> {};

TEST_P(WebFormsScanCases, Symbols)
{
    TempDir dir;
    const QString path = dir.write("Page.aspx", GetParam().markup);
    EXPECT_EQ(symbolLines(listOf(SymbolParser().parseFileAnalysis(path), "symbols"), kScanKinds),
              GetParam().symbols);
}

// Must stay above kExpressionCases, whose initialiser calls left() on this string: objects in one
// source file are initialised from top to bottom.
const QString kLong = QString(100, QLatin1Char('x'));

const ScanCase kDirectiveCases[] = {
    {"page",
     "<%@ Page Language=\"C#\" Inherits=\"App.Default\" CodeBehind=\"Default.aspx.cs\" %>",
     {"directive Page directive@1 inherits App.Default, code-behind Default.aspx.cs"}},
    {"controlCodeFile",
     "<%@ Control CodeFile=\"~/Controls/Menu.ascx.cs\" %>",
     {"directive Control directive@1 WebForms control directive, code-behind ~/Controls/Menu.ascx.cs"}},
    {"registerImportOther",
     "<%@ Register TagPrefix=\"uc\" TagName=\"Menu\" Src=\"Menu.ascx\" %>\n<%@ Register TagPrefix=\"uc\" Src=\"x.ascx\" %>\n"
     "<%@ Import Namespace=\"System.Data\" %>\n<%@ OutputCache Duration=\"60\" %>",
     {"directive Register directive@1 register uc:Menu",
      "directive Register directive@2 register uc",
      "directive Import directive@3 namespace System.Data",
      "directive OutputCache directive@4 WebForms directive"}},
    {"repeats",
     "<%@ Import Namespace=\"A\" %><%@ Import Namespace=\"A\" %>\n<%@ Import Namespace=\"A\" %>",
     {"directive Import directive@1 namespace A", "directive Import directive@2 namespace A"}},
    {"unclosed", "<%@ Page Inherits=\"A\"\n<p>text</p>", {}},
};

// An ID names the control #btnSave; without one the tag name in angle brackets stands in. Of the
// three labels just the third counts, as runat must be present and equal server, in any letter
// case. ContentPlaceHolderID is not taken for an ID. In the statement case OnLoad comes before
// OnClientClick although the markup has them the other way round, because the page model's handler
// follows the scan's own.
const ScanCase kControlCases[] = {
    {"buttonWithHandler",
     "<asp:Button ID=\"btnSave\" runat=\"server\" OnClick=\"btnSave_Click\" />",
     {"control #btnSave@1 asp:Button server control",
      "handler <asp:button onclick>@1 btnSave_Click"}},
    {"runatValues",
     "<asp:Label Text=\"a\" />\n<asp:Label runat=\"client\" />\n<asp:Label runat=\"SERVER\" />",
     {"control <asp:Label>@3 asp:Label server control"}},
    {"contentRegion",
     "<asp:Content runat=\"server\" ContentPlaceHolderID=\"Main\">\n</asp:Content>",
     {"region <asp:Content>@1 asp:Content server control"}},
    {"statementIsNoHandler",
     "<asp:Button runat=\"server\" OnClientClick=\"return check();\" OnLoad='Loaded' />",
     // The statement stays the page model's handler, bound to no method.
     {"control <asp:Button>@1 asp:Button server control", "handler <asp:button onload>@1 Loaded",
      "handler <asp:button onclientclick>@1 return check();"}},
    {"unclosedTag", "<asp:Label runat=server \n<asp:Label runat=server ", {}},
};

// Language is read on either side of runat, and a block without one gets a general detail. The
// value of runat must be quoted here, with single or double quotes. In the crowded case three
// openings in a row still give one symbol.
const ScanCase kServerBlockCases[] = {
    {"languageBeforeRunat",
     "<script language=\"VB\" runat=\"server\">\n</script>",
     {"server block <script runat=server>@1 VB"}},
    {"languageAfterRunat",
     "<script runat='server' language=\"C#\">\n</script>",
     {"server block <script runat=server>@1 C#"}},
    {"noLanguage",
     "<script runat=\"server\">\n</script>",
     {"server block <script runat=server>@1 server-side script"}},
    {"unquotedRunat", "<script runat=server>\n</script>", {}},
    {"crowdedOpenings",
     "<scripts <script <script runat=\"server\">",
     {"server block <script runat=server>@1 server-side script"}},
};

// Names over 80 characters are cut to 77 plus three dots, which makes 80 again: a hundred x are
// cut, while exactly eighty y stay whole. The code is trimmed, and if nothing is left the name
// falls back to "inline expression". The equals sign after the percent sign is dropped, but a
// colon or dashes stay in the name.
const ScanCase kExpressionCases[] = {
    {"expression",
     "<p><%= DateTime.Now %></p>",
     {"expression DateTime.Now@1 WebForms inline expression"}},
    {"long",
     "<%= " + QByteArray(100, 'x') + " %>",
     {"expression " + kLong.left(77) + "...@1 WebForms inline expression"}},
    {"eighty",
     "<%= " + QByteArray(80, 'y') + " %>",
     {"expression " + QString(80, QLatin1Char('y')) + "@1 WebForms inline expression"}},
    {"serverComment", "<%-- note --%>", {"expression -- note --@1 WebForms inline expression"}},
    {"emptyCode",
     "<%  %>\n<%: Model.Name %>",
     {"expression inline expression@1 WebForms inline expression",
      "expression : Model.Name@2 WebForms inline expression"}},
    {"unclosed", "<% if (a) {\n<%= b", {}},
};

// The prefix keeps the instantiations apart, so "unclosed" can name a case in more than one table.
// Within one table the names must differ, as GoogleTest rejects duplicates.
INSTANTIATE_TEST_SUITE_P(Directives, WebFormsScanCases, ::testing::ValuesIn(kDirectiveCases),
                         NamedBy<&ScanCase::name>());
INSTANTIATE_TEST_SUITE_P(ServerControls, WebFormsScanCases, ::testing::ValuesIn(kControlCases),
                         NamedBy<&ScanCase::name>());
INSTANTIATE_TEST_SUITE_P(ServerBlocks, WebFormsScanCases, ::testing::ValuesIn(kServerBlockCases),
                         NamedBy<&ScanCase::name>());
INSTANTIATE_TEST_SUITE_P(Expressions, WebFormsScanCases, ::testing::ValuesIn(kExpressionCases),
                         NamedBy<&ScanCase::name>());

TEST(WebFormsMarkup, AttributeValuesAndControlLines)
{
    EXPECT_EQ(WebForms::markupAttributeValue("data-id=\"a\" id=\"b\"", "id"), QStringLiteral("a"));
    EXPECT_EQ(WebForms::markupAttributeValue("ID='x' runat=server", "RUNAT"),
              QStringLiteral("server"));
    EXPECT_TRUE(WebForms::markupAttributeValue("runat=\"server\"", "id").isEmpty());

    const QString page = "<p>\n<a id=\"other\"\n b>\n< <asp:Button ID='btnSave' />\n<b ID=\"tail\"";
    EXPECT_EQ(WebForms::lineOfControlId(page, "btnSave"), 4);
    EXPECT_EQ(WebForms::lineOfControlId(page, "BTNSAVE"), 4);
    EXPECT_EQ(WebForms::lineOfControlId(page, "other"), 2);
    EXPECT_EQ(WebForms::lineOfControlId(page, "tail"), 0); // never closed
    EXPECT_EQ(WebForms::lineOfControlId(page, "none"), 0);
}

TEST(WebFormsPage, DefaultPageWithItsCodeBehind)
{
    const QString path = fixturePath(QStringLiteral("html/webforms/Default.aspx"));
    const EngineRun run = runEngine({QStringLiteral("--dump-file"), path});
    ASSERT_EQ(run.exitCode, 0);
    const QVariantMap result = run.json();
    const QVariantList symbols = listOf(result, "symbols");
    EXPECT_EQ(
        symbolLines(symbols, {}),
        (QStringList{"directive Page directive@1 inherits App.Default, code-behind Default.aspx.cs",
                     "directive Register directive@2 register uc:Menu",
                     "directive Import directive@3 namespace System.Data",
                     "element #form1@6 <form>", "control #btnSave@7 asp:Button server control",
                     "handler <asp:button onclick>@7 btnSave_Click",
                     "expression DateTime.Now@9 WebForms inline expression",
                     "server block <script runat=server>@11 C#"}));
    // Index 5 is the handler, the sixth line of the list just compared; adding or removing an
    // earlier symbol in the fixture moves it.
    const QVariantMap handler = symbols.at(5).toMap();
    EXPECT_EQ(calls(handler),
              QStringList{"btnSave_Click WebForms code-behind handler Default.aspx.cs"});
    EXPECT_EQ(listOf(handler, "calls").first().toMap().value("language").toString(),
              QStringLiteral("csharp"));
    EXPECT_EQ(listOf(handler, "calls").first().toMap().value("line").toInt(), 5);
    // Two elements are counted although the list has one "element" line: form1 and btnSave both
    // have an ID, and btnSave is listed as a control.
    EXPECT_EQ(result.value("summary").toString(),
              QStringLiteral("2 elements with ids, 1 handlers, 0 quick links, 0 classes used"));
}

// The same markup as a plain page keeps the page model's element and handler.
TEST(WebFormsPage, ServerControlsReplaceThePageModelsElementAndHandler)
{
    TempDir dir;
    const QByteArray markup = "<asp:Button ID=\"go\" runat=\"server\" OnClick=\"Go\" />\n";
    const QStringList kinds = {"element", "control", "handler"};
    EXPECT_EQ(symbolLines(
                  listOf(SymbolParser().parseFileAnalysis(dir.write("a.aspx", markup)), "symbols"),
                  kinds),
              (QStringList{"control #go@1 asp:Button server control",
                           "handler <asp:button onclick>@1 Go"}));
    // With the same bytes in an .html file runat has no effect: the button stays an ordinary
    // element under its lower-cased tag name, and its handler comes first.
    EXPECT_EQ(symbolLines(
                  listOf(SymbolParser().parseFileAnalysis(dir.write("a.html", markup)), "symbols"),
                  kinds),
              (QStringList{"handler <asp:button onclick>@1 Go", "element #go@1 <asp:button>"}));
}

TEST(WebFormsPage, HandlersFindMethodsInCodeFilesBelowThePage)
{
    TempDir dir;
    // The methods sit in a subdirectory, so the handlers can be linked only if the "~/" of
    // CodeFile is resolved to the directory that holds Controls, here the page's own.
    dir.write("Controls/Menu.ascx.cs", "class Menu {\n  void Go() {}\n  void Open() {}\n}\n");
    const QString path =
        dir.write("Menu.ascx", "<%@ Control CodeFile=\"~/Controls/Menu.ascx.cs\" %>\n"
                               "<asp:Button runat=\"server\" OnClick=\"Go\" />\n"
                               "<button onclick=\"Open\">o</button>\n");
    const QVariantMap result = SymbolParser().parseFileAnalysis(path);
    // A handler without a method would end in a blank, and a second relation would follow a comma,
    // so the comparison also shows that there is exactly one. The plain button has no runat, yet
    // its onclick is linked the same way.
    QStringList handlers;
    for (const QVariant& entry : listOf(result, "symbols")) {
        if (entry.toMap().value("kind").toString() == QLatin1String("handler"))
            handlers << entry.toMap().value("name").toString() + QLatin1Char(' ')
                            + calls(entry.toMap()).join(',');
    }
    EXPECT_EQ(handlers,
              (QStringList{"<asp:button onclick> Go WebForms code-behind handler Menu.ascx.cs",
                           "<button onclick> Open WebForms code-behind handler Menu.ascx.cs"}));
}

// Pages whose code-behind leads back to a page being analysed answer at once.
TEST(WebFormsPage, CodeBehindCyclesAreCutOff)
{
    for (const char* page : {"Self.aspx", "PingA.aspx", "PingB.aspx"}) {
        SCOPED_TRACE(page);
        QElapsedTimer timer;
        timer.start();
        const EngineRun run = runEngine(
            {QStringLiteral("--dump-file"), fixturePath(QStringLiteral("html/webforms/") + page)});
        EXPECT_LT(timer.elapsed(), kHangGuardMs);
        ASSERT_EQ(run.exitCode, 0);
        const QStringList lines =
            symbolLines(listOf(run.json(), "symbols"), {"directive", "handler"});
        // Cutting off the cycle must not cost the page its own symbols. The check ends the test on
        // failure, as first() below needs a list that is not empty.
        ASSERT_EQ(lines.size(), 2);
        EXPECT_TRUE(lines.first().startsWith(QLatin1String("directive Page directive@1")))
            << lines.first().toStdString();
    }
}

TEST(WebFormsHandles, ClausesOfCodeBehindMethodsBecomeEvents)
{
    const QString text = "<p>\n<form>\n<asp:Button ID=\"btnSave\" runat=\"server\" />\n";
    WebFormsPageState state(text, QStringLiteral("/site"));
    // Marks Bound_Click as a handler that is already known, so its Handles clause must not give
    // another event for btnSave.Click.
    state.handlerNames.insert(QStringLiteral("Bound_Click"));
    // The detail is the full signature with its Handles clause, while the snippet is a short form
    // without it, so the events have to come from the detail.
    auto method = [](const char* name, const char* detail, int line) {
        return SymbolParser::makeSymbol("method", name, line, detail, {},
                                        QStringLiteral("Sub %1()").arg(name));
    };
    const QVariantMap type = SymbolParser::makeSymbol(
        "class", "Default", 1, "",
        {method("Save_Click", "Sub Save_Click(s, e) Handles btnSave.Click, btnCancel.Click", 4),
         method("Bound_Click", "Sub Bound_Click(s, e) Handles btnSave.Click", 8),
         method("Page_Load", "Sub Page_Load(s, e) Handles MyBase.Load", 12),
         method("Plain", "Sub Plain()", 16)},
        "");
    collectHandlesClauseEvents(state, {type}, QStringLiteral("/site/Default.aspx.vb"),
                               QStringLiteral("vbnet"));
    // One clause with two entries gives two events. The line is that of the control in the page
    // text: 3 for btnSave, and the fallback 1 for btnCancel and MyBase, which the text does not
    // have.
    EXPECT_EQ(symbolLines(state.symbols, {}),
              (QStringList{"event btnSave.Click@3 handled by Save_Click",
                           "event btnCancel.Click@1 handled by Save_Click",
                           "event MyBase.Load@1 handled by Page_Load"}));
    const QVariantMap first = state.symbols.first().toMap();
    EXPECT_EQ(calls(first), QStringList{"Save_Click WebForms Handles clause Default.aspx.vb"});
    const QVariantMap relation = listOf(first, "calls").first().toMap();
    EXPECT_EQ(relation.value("line").toInt(), 4);
    EXPECT_EQ(relation.value("language").toString(), QStringLiteral("vbnet"));
    EXPECT_EQ(first.value("snippet").toString(), QStringLiteral("Sub Save_Click()"));
}

} // namespace

namespace {

// Takes the same path from real files, through the engine. Here btnCancel gets a line of its own,
// 4, instead of the fallback 1.
TEST(WebFormsHandles, VbCodeBehindClausesGiveThePageEvents)
{
    const EngineRun run = runEngine(
        {QStringLiteral("--dump-file"), fixturePath(QStringLiteral("html/webforms/Orders.aspx"))});
    ASSERT_EQ(run.exitCode, 0);
    const QVariantList symbols = listOf(run.json(), "symbols");
    // Compared before the loop, which by itself would pass if the page gave no events at all.
    EXPECT_EQ(symbolLines(symbols, {"event"}),
              (QStringList{"event btnSave.Click@3 handled by Save_Click",
                           "event btnCancel.Click@4 handled by Save_Click"}));
    for (const QVariant& entry : symbols) {
        if (entry.toMap().value("kind").toString() == QLatin1String("event"))
            EXPECT_EQ(calls(entry.toMap()),
                      QStringList{"Save_Click WebForms Handles clause Orders.aspx.vb"});
    }
}

} // namespace

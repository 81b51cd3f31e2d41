/*
 * Checks how SymbolParser reads an HTML page together with the scripts and stylesheets around it:
 * symbols, links, handler calls and the CSS classes it uses. Fixture pages go through the engine
 * and smaller ones are written to a TempDir, so that linked files can really be found on disk.
 * Small helpers flatten the variant maps into string lists, which lets order and content be
 * compared at once. Two tables cover the symbols of a page and extractHtmlClasses on bare markup.
 * The closing tests deal with name clashes between scripts, the cap on id links, and inline
 * functions matching those in a script file.
 */
#include "analysis/SymbolParser.h"

#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <gtest/gtest.h>

namespace {

// A missing key gives an empty list, so a check for emptiness passes whether the key is absent or
// its list is empty.
QVariantList listOf(const QVariantMap& map, const char* key)
{
    return map.value(QLatin1String(key)).toList();
}

// "kind name@line" of every symbol, in order.
QStringList symbolLines(const QVariantMap& result)
{
    QStringList out;
    for (const QVariant& entry : listOf(result, "symbols")) {
        const QVariantMap symbol = entry.toMap();
        out << QStringLiteral("%1 %2@%3")
                   .arg(symbol.value(QStringLiteral("kind")).toString(),
                        symbol.value(QStringLiteral("name")).toString())
                   .arg(symbol.value(QStringLiteral("line")).toInt());
    }
    return out;
}

// Kind and name are both needed, because one page can hold an element, a handler and a function
// with similar names.
QVariantMap symbolNamed(const QVariantMap& result, const QString& kind, const QString& name)
{
    for (const QVariant& entry : listOf(result, "symbols")) {
        const QVariantMap symbol = entry.toMap();
        if (symbol.value(QStringLiteral("kind")).toString() == kind
            && symbol.value(QStringLiteral("name")).toString() == name)
            return symbol;
    }
    // Records the failure without stopping the test; the empty map returned next lets the caller's
    // other checks still run.
    ADD_FAILURE() << "no " << kind.toStdString() << " " << name.toStdString();
    return QVariantMap();
}

// "name detail" of each relation of a list.
QStringList relations(const QVariantMap& symbol, const char* key)
{
    QStringList out;
    for (const QVariant& entry : listOf(symbol, key)) {
        const QVariantMap relation = entry.toMap();
        out << relation.value(QStringLiteral("name")).toString() + QLatin1Char(' ')
                   + relation.value(QStringLiteral("detail")).toString();
    }
    return out;
}

QStringList names(const QVariantList& entries)
{
    // Takes both shapes of list, plain strings and maps with a name, so callers needn't know which
    // one a key holds.
    QStringList out;
    for (const QVariant& entry : entries)
        out << (entry.type() == QVariant::String
                    ? entry.toString()
                    : entry.toMap().value(QStringLiteral("name")).toString());
    return out;
}

TEST(HtmlPage, LinksAssetsHandlersElementsAndClassesOfAPage)
{
    const QVariantMap result = dumpFileJson(fixturePath(QStringLiteral("html/site/index.html")));
    EXPECT_EQ(result.value("language").toString(), QStringLiteral("html"));
    // The numbers match the lists checked below: main, save and reset have ids, two buttons have
    // handlers, quickLinks has four entries, and btn and hero are the classes used.
    EXPECT_EQ(result.value("summary").toString(),
              QStringLiteral("3 elements with ids, 2 handlers, 4 quick links, 2 classes used"));
    EXPECT_EQ(
        symbolLines(result),
        (QStringList{"style <style>@6", "element #main@11", "handler <button onclick>@12",
                     "element #save@12", "handler <button onclick>@13", "element #reset@13",
                     "component <my-card>@15", "form submit.php@17", "function clearForm@19"}));

    const QVariantList links = listOf(result, "quickLinks");
    QStringList types;
    for (const QVariant& link : links)
        types << link.toMap().value("type").toString();
    // The last link type goes the other way: it records where a script uses an id of this page,
    // not a file the page refers to.
    EXPECT_EQ(types, (QStringList{"stylesheet", "script", "form", "dom-id-use"}));
    const QVariantMap stylesheet = links.first().toMap();
    // The label is the bare file name and the target is the path as given relative to the page,
    // while sourcePath is the page itself.
    EXPECT_EQ(stylesheet.value("detail").toString(), QStringLiteral("stylesheet link"));
    EXPECT_EQ(stylesheet.value("label").toString(), QStringLiteral("site.css"));
    EXPECT_EQ(stylesheet.value("target").toString(), QStringLiteral("css/site.css"));
    EXPECT_EQ(stylesheet.value("sourcePath").toString(),
              fixturePath(QStringLiteral("html/site/index.html")));
    EXPECT_EQ(stylesheet.value("line").toInt(), 4);
    EXPECT_TRUE(stylesheet.value("exists").toBool());
    EXPECT_FALSE(links.at(2).toMap().value("exists").toBool()); // submit.php is missing
    // The line in the label is the one in app.js where the id is looked up, not a line of the
    // page.
    EXPECT_EQ(links.at(3).toMap().value("label").toString(), QStringLiteral("#save ← app.js:4"));
    // What the page refers to is reported as quick links only, so this list stays empty.
    EXPECT_TRUE(listOf(result, "dependencies").isEmpty());

    const QVariantList handlers = listOf(result, "symbols");
    const QVariantMap saveHandler = handlers.at(2).toMap();
    EXPECT_EQ(relations(saveHandler, "calls"), QStringList{"save defined in app.js"});
    EXPECT_EQ(listOf(saveHandler, "calls").first().toMap().value("language").toString(),
              QStringLiteral("script"));
    const QVariantMap clearHandler = handlers.at(4).toMap();
    // The detail tells where the called function lives: in the page's own script here, in a linked
    // file for the other button.
    EXPECT_EQ(relations(clearHandler, "calls"), QStringList{"clearForm inline <script>"});
    const QVariantMap clearForm = symbolNamed(result, "function", "clearForm");
    EXPECT_TRUE(clearForm.value("detail").toString().endsWith(QLatin1String("inline <script>")));
    // The back link names the handler together with its code, which tells two buttons with the
    // same handler name apart.
    EXPECT_EQ(relations(clearForm, "calledBy"), QStringList{"<button onclick> clearForm()"});

    EXPECT_EQ(symbolNamed(result, "element", "#main").value("detail").toString(),
              QStringLiteral("<div> .btn .hero"));
    EXPECT_EQ(names(listOf(symbolNamed(result, "style", "<style>"), "members")),
              QStringList{"inline-only"});

    const QVariantMap css = result.value("cssSummary").toMap();
    EXPECT_EQ(names(listOf(css, "usedClasses")), (QStringList{"btn", "hero"}));
    EXPECT_EQ(names(listOf(css, "matchedClasses")), QStringList{"btn"});
    EXPECT_EQ(names(listOf(css, "missingClasses")), QStringList{"hero"});
    EXPECT_EQ(listOf(css, "missingClasses").first().toMap().value("line").toInt(), 11);
    EXPECT_EQ(names(listOf(css, "availableClasses")),
              (QStringList{"active", "btn", "inline-only"}));
}

TEST(HtmlPage, StylesheetsBesideThePageCountWithoutALink)
{
    // btn is matched here although the page has no stylesheet link.
    const QVariantMap beside = dumpFileJson(fixturePath(QStringLiteral("html/beside/page.html")));
    const QVariantMap css = beside.value("cssSummary").toMap();
    EXPECT_EQ(names(listOf(css, "matchedClasses")), QStringList{"btn"});
    EXPECT_TRUE(listOf(css, "missingClasses").isEmpty());

    const QVariantMap bare = dumpFileJson(fixturePath(QStringLiteral("html/bare/page.html")));
    // The page uses one class, but the summary of classes stays empty instead of calling that
    // class missing.
    EXPECT_TRUE(bare.value("cssSummary").toMap().isEmpty());
    EXPECT_EQ(bare.value("summary").toString(),
              QStringLiteral("1 elements with ids, 0 handlers, 0 quick links, 1 classes used"));
}

TEST(HtmlPage, EmptyPageGivesACompleteResult)
{
    TempDir dir;
    // The file exists but is empty, and so is the text passed with it; the result must still carry
    // a summary with zero counts.
    const QVariantMap result = SymbolParser().parseHtml(dir.write("empty.html", ""), QString());
    EXPECT_EQ(result.value("summary").toString(),
              QStringLiteral("0 elements with ids, 0 handlers, 0 quick links, 0 classes used"));
    EXPECT_TRUE(listOf(result, "symbols").isEmpty());
    EXPECT_TRUE(result.value("cssSummary").toMap().isEmpty());
}

// The expected symbols are a QStringList, which allocates, so the table of these rows is const
// rather than constexpr.
struct PageCase {
    const char* name;
    const char* page;
    QStringList symbols; // "kind name@line"
};

// Shows a failing row by its name, where GoogleTest would otherwise print the bytes of the struct.
void PrintTo(const PageCase& c, std::ostream* out)
{
    *out << c.name;
}

class HtmlPageCases : public ::testing::TestWithParam<PageCase> {};

TEST_P(HtmlPageCases, Symbols)
{
    TempDir dir;
    // This script lies beside the page, but no row links to it. Its functions must therefore not
    // turn up in any expected list.
    dir.write("app.js", "function save() {}\nfunction shared() {}\n");
    const QString path = dir.write("page.html", GetParam().page);
    EXPECT_EQ(symbolLines(SymbolParser().parseFileAnalysis(path)), GetParam().symbols);
}

const PageCase kPageCases[] = {
    {"oneLineOrder",
     "<style>.s{}</style><script>function f(){}</script><b id=\"x\" onclick=\"f()\"></b><my-el></my-el>"
     "<form action=\"go.php\"></form>",
     {"style <style>@1", "function f@1", "handler <b onclick>@1", "element #x@1",
      "component <my-el>@1", "form go.php@1"}},
    {"emptyStyleBlock", "<style></style>\n<style>/* none */</style>\n", {}},
    {"classesOnlyElement", "<div class=\"a\"></div>\n", {}},
    {"twoCustomElements",
     "<my-card></my-card>\n<my-card></my-card>\n<x-b></x-b>\n",
     {"component <my-card>@1", "component <x-b>@3"}},
};

INSTANTIATE_TEST_SUITE_P(HtmlPages, HtmlPageCases, ::testing::ValuesIn(kPageCases),
                         NamedBy<&PageCase::name>());

// Markup and the class names expected from it, in the order they must be returned.
struct ClassCase {
    const char* name;
    const char* markup;
    QStringList classes;
};

// Keeps failure messages down to the row's name.
void PrintTo(const ClassCase& c, std::ostream* out)
{
    *out << c.name;
}

class HtmlClassCases : public ::testing::TestWithParam<ClassCase> {};

TEST_P(HtmlClassCases, ClassNames)
{
    // Works on the text alone, without a parser object or a file.
    EXPECT_EQ(SymbolParser::extractHtmlClasses(QString::fromUtf8(GetParam().markup)),
              GetParam().classes);
}

// By character code Zeta would come first, so the order alpha, card, Zeta proves that case is
// ignored in sorting; card is used twice and returned once. Names may be separated by tabs and
// newlines as well as spaces. Markup inside a comment or a script string doesn't count, and
// neither does an attribute value without quotes.
const ClassCase kClassCases[] = {
    {"distinctAndSortedIgnoringCase",
     "<div class=\"card  Zeta\"><p class='alpha card'></p></div>",
     {"alpha", "card", "Zeta"}},
    {"spacesAroundTheEqualsSign", "<b class = \"\tx\n y \"></b>", {"x", "y"}},
    {"commentsScriptsAndStylesLeftOut",
     "<!-- <i class=\"gone\"> -->\n<script>el.innerHTML = '<b class=\"js\">';</script>\n"
     "<style>.css { }</style><em class=\"kept\"></em>",
     {"kept"}},
    {"emptyAndUnquotedAttributes", "<a class=\"\"></a><a class=bare></a>", {}},
    {"noMarkup", "", {}},
};

INSTANTIATE_TEST_SUITE_P(ClassAttributes, HtmlClassCases, ::testing::ValuesIn(kClassCases),
                         NamedBy<&ClassCase::name>());

TEST(HtmlPage, InlineFunctionWinsOverTheLinkedScript)
{
    TempDir dir;
    dir.write("app.js", "function shared() {}\nfunction save() {}\n");
    const QString path =
        dir.write("page.html", "<script src=\"app.js\"></script>\n"
                               "<script>function shared() {}</script>\n"
                               "<button onclick=\"shared(); save()\">x</button>\n");
    const QVariantMap result = SymbolParser().parseFileAnalysis(path);
    const QVariantMap handler = symbolNamed(result, "handler", "<button onclick>");
    EXPECT_EQ(relations(handler, "calls"),
              (QStringList{"shared inline <script>", "save defined in app.js"}));
    EXPECT_EQ(listOf(handler, "calls").at(1).toMap().value("line").toInt(), 2);
}

TEST(HtmlPage, DomIdLinksStopAtSixtyAndSkipRepeatsAndUnknownIds)
{
    TempDir dir;
    QByteArray script = "document.getElementById('a0');\ndocument.getElementById('a0');\n"
                        "document.getElementById('missing');\n";
    QByteArray page = "<script src=\"app.js\"></script>\n";
    for (int i = 0; i < 70; ++i) {
        script += "document.getElementById('a" + QByteArray::number(i) + "');\n";
        page += "<p id=\"a" + QByteArray::number(i) + "\"></p>\n";
    }
    dir.write("app.js", script);
    const QVariantMap result = SymbolParser().parseFileAnalysis(dir.write("page.html", page));
    QStringList labels;
    for (const QVariant& link : listOf(result, "quickLinks")) {
        if (link.toMap().value("type").toString() == QLatin1String("dom-id-use"))
            labels << link.toMap().value("label").toString();
    }
    // Seventy different ids could be linked, so exactly 60 shows the cap. Had the repeats used up
    // places or been listed, the second label would be a0 again.
    ASSERT_EQ(labels.size(), 60);
    EXPECT_EQ(labels.first(), QStringLiteral("#a0 ← app.js:1"));
    EXPECT_EQ(labels.at(1), QStringLiteral("#a1 ← app.js:5"));
}

} // namespace

namespace {

// A function in an inline script reads as the same function in a script file:
// its returns come from the syntax tree, not from the text up to the brace.
TEST(HtmlPage, InlineScriptFunctionReturnsAsInAScriptFile)
{
    TempDir dir;
    // The same bytes go into the page and into the script file, so any difference in the result
    // comes from how the two are read.
    const QByteArray function = "function f0(){ return 0 }\n";
    const QVariantMap page =
        dumpFileJson(dir.write(QStringLiteral("page.html"),
                               "<html><body><script>" + function + "</script></body></html>\n"));
    const QVariantMap script = dumpFileJson(dir.write(QStringLiteral("f.js"), function));
    // Gives the returns of f0, or an empty list when no such symbol was found.
    const auto returnsOf = [](const QVariantMap& result) {
        for (const QVariant& symbol : result.value(QStringLiteral("symbols")).toList()) {
            if (symbol.toMap().value(QStringLiteral("name")).toString() == QLatin1String("f0"))
                return symbol.toMap().value(QStringLiteral("returns")).toList();
        }
        return QVariantList();
    };
    const QVariantList fromScript = returnsOf(script);
    // Checked before the two are compared, since two empty lists would be equal and prove nothing.
    ASSERT_EQ(fromScript.size(), 1);
    // The entry names the type inferred from the literal 0, not the text of the return statement.
    EXPECT_EQ(fromScript.first().toMap().value(QStringLiteral("text")).toString(),
              QLatin1String("number"));
    EXPECT_EQ(returnsOf(page), fromScript);
}

} // namespace

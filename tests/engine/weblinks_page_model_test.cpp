/*
 * Checks how HTML pages and scripts are read into a model: elements, handlers, inline blocks,
 * assets, DOM lookups, and which pages reference a given script or stylesheet. Tests on plain text
 * pass a string straight to the parser, so their paths need not exist. Tests on disk write into a
 * temporary folder, query, change bytes or modification times, and query again; the second answer
 * shows whether stored or fresh data was used, so the order of those steps matters. Results are
 * flattened to lists of strings, letting one comparison cover content, order and count. The last
 * tests look at the same links in the engine's result for a stylesheet.
 */
#include "weblinks/HtmlPage.h"
#include "weblinks/HtmlNesting.h"
#include "weblinks/PageCacheFolders.h"

#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>

#include <string>
#include <vector>

#include <sys/time.h>

using namespace WebLinks;

namespace {

using Strings = std::vector<std::string>;

// Order and duplicates are kept, so a comparison also catches a wrong order or a repeated entry.
// Standard strings are used because GoogleTest prints them as readable text when a comparison
// fails.
Strings strings(const QStringList& list)
{
    Strings out;
    for (const QString& s : list)
        out.push_back(s.toStdString());
    return out;
}

// "tag#id.class.class@line" per element.
Strings describe(const QList<HtmlElement>& elements)
{
    Strings out;
    for (const HtmlElement& e : elements)
        out.push_back(QStringLiteral("%1#%2.%3@%4")
                          .arg(e.tag, e.id, e.classes.join(QLatin1Char('.')))
                          .arg(e.line)
                          .toStdString());
    return out;
}

// "kind target local exists" per asset.
Strings describe(const QList<HtmlAsset>& assets)
{
    // Both flags become words, so a failing comparison can be read without looking up the fields.
    // For a remote target "exists" does not mean it was found on disk: the assets test expects
    // "remote exists" for a web address. The resolved path is not part of the text and has to be
    // compared separately.
    Strings out;
    for (const HtmlAsset& a : assets)
        out.push_back(QStringLiteral("%1 %2 %3 %4")
                          .arg(a.kind, a.target, a.local ? "local" : "remote",
                               a.exists ? "exists" : "missing")
                          .toStdString());
    return out;
}

// "kind value via line" per reference.
Strings describe(const QList<DomReference>& references)
{
    // Lines count from 1 within the script text. The snippet is left out, so a test that cares
    // about it must compare the field itself.
    Strings out;
    for (const DomReference& r : references)
        out.push_back(
            QStringLiteral("%1 %2 %3 %4").arg(r.kind, r.value, r.via).arg(r.line).toStdString());
    return out;
}

// An element is listed when it has an id or at least one usable class. The repeated btn counts
// once, the class "{{ cls }}" is template text and yields nothing, so the p is left out, " top "
// loses its blanks, and 3col is dropped while -x stays. The my-card tag has neither id nor class
// and so shows up among the custom elements alone, whereas x-tile is in both lists.
TEST(HtmlPageModel, ElementsClassesAndCustomElements)
{
    const HtmlPage page =
        parseHtmlPage(QStringLiteral("/site/index.html"),
                      QStringLiteral("<div class=\"btn btn-primary btn\">a</div>\n"
                                     "<p class=\"{{ cls }}\">b</p>\n"
                                     "<span id=\" top \" class=\"3col -x\"></span>\n"
                                     "<my-card></my-card>\n"
                                     "<x-tile id=\"t\"></x-tile>\n"));
    ASSERT_TRUE(page.valid);
    EXPECT_EQ(page.path, QStringLiteral("/site/index.html"));
    EXPECT_EQ(describe(page.elements),
              (Strings{"div#.btn.btn-primary@1", "span#top.-x@3", "x-tile#t.@5"}));
    EXPECT_EQ(describe(page.customElements), (Strings{"my-card#.@4", "x-tile#t.@5"}));
    EXPECT_EQ(strings(page.usedClasses()), (Strings{"btn", "btn-primary", "-x"}));
    // This must stop the test on a null result, because the next line dereferences the pointer.
    ASSERT_NE(page.elementWithId(QStringLiteral("top")), nullptr);
    EXPECT_EQ(page.elementWithId(QStringLiteral("top"))->tag, QStringLiteral("span"));
    EXPECT_EQ(page.elementWithId(QStringLiteral("nope")), nullptr);
    EXPECT_EQ(page.elementsWithClass(QStringLiteral("btn")).size(), 1);
}

// Called functions are those called by bare name: "if" is a keyword, alert belongs to the browser,
// and event.preventDefault and app.save are calls on an object, so none of them is listed. In the
// second handler that leaves save from "save(2)". The blank onclick and the attribute named just
// "on" produce no handler, which is why two remain.
TEST(HtmlPageModel, HandlersAndTheFunctionsTheyCall)
{
    const HtmlPage page = parseHtmlPage(
        QStringLiteral("/p/a.html"),
        QStringLiteral("<form onsubmit=\"if (validate(this)) { alert('x'); return submitForm(); }\n"
                       "  event.preventDefault()\" onclick=\"  \" on=\"go()\"></form>\n"
                       "<button ONCLICK=\"app.save(1); save(2)\">s</button>"));
    // The size check has to end the test on a mismatch, since at() below must not be given an
    // index out of range.
    ASSERT_EQ(page.handlers.size(), 2);
    EXPECT_EQ(page.handlers.at(0).event, QStringLiteral("onsubmit"));
    EXPECT_EQ(strings(page.handlers.at(0).functions), (Strings{"validate", "submitForm"}));
    EXPECT_EQ(page.handlers.at(1).event, QStringLiteral("onclick"));
    EXPECT_EQ(page.handlers.at(1).tag, QStringLiteral("button"));
    EXPECT_EQ(strings(page.handlers.at(1).functions), (Strings{"save"}));
    EXPECT_EQ(page.handlers.at(1).line, 3);
}

// Six script and style tags go in and three blocks come out: one(), two() and the style with
// content. The script with a src becomes an asset and its body is ignored, the x-template type is
// not treated as script, and the blank style is dropped.
TEST(HtmlPageModel, InlineBlocksKeepByteOffsetsAndSkipTemplates)
{
    // The é stands before the first script on purpose. In the string one() begins at index 16, but
    // in UTF-8 it begins at byte 17, so an offset counted in characters would fail the check.
    const QString text = QStringLiteral("<p>\u00e9</p><script>one()</script>\n"
                                        "<script src=\"a.js\">ignored()</script>\n"
                                        "<script type=\"text/x-template\"><div></div></script>\n"
                                        "<script type=\"module\">two()</script>\n"
                                        "<style media=\"x\">.a{}</style><style>  </style>");
    const HtmlPage page = parseHtmlPage(QStringLiteral("/p/a.html"), text);
    ASSERT_EQ(page.inlineBlocks.size(), 3);
    EXPECT_EQ(page.inlineBlocks.at(0).text, QStringLiteral("one()"));
    // The é takes two bytes: the offset counts bytes, not characters.
    EXPECT_EQ(page.inlineBlocks.at(0).offset, text.indexOf(QLatin1String("one()")) + 1);
    EXPECT_EQ(page.inlineBlocks.at(1).type, QStringLiteral("module"));
    EXPECT_EQ(page.inlineBlocks.at(1).line, 4);
    EXPECT_EQ(page.inlineBlocks.at(2).kind, QStringLiteral("style"));
    EXPECT_EQ(describe(page.assets), (Strings{"script a.js local missing"}));
}

// Seven targets survive. A link without rel counts as a stylesheet by its extension in either
// case, but rel="icon" rules out x.css. An import counts as a page. The fragment, the mailto link,
// the PDF, the empty iframe and the anchor to another site are left out, while the remote
// stylesheet stays. A target starting with a template placeholder cannot be resolved to a file, so
// it is treated as remote.
TEST(HtmlPageModel, AssetsByTagAndTarget)
{
    const HtmlPage page = parseHtmlPage(
        QStringLiteral("/nowhere/site/index.html"),
        QStringLiteral(
            "<link rel=\"icon\" href=\"x.css\"><link href=\"Y.CSS\">\n"
            "<link rel=\"import\" href=\"part.html\">\n"
            "<link rel=\"stylesheet\" href=\"https://cdn.example/a.css\">\n"
            "<a href=\"page.html?x=1#top\">p</a><a href=\"https://ex.com/a.html\">e</a>\n"
            "<a href=\"#frag\">f</a><a href=\"mailto:a@b.c\">m</a><a href=\"doc.pdf\">d</a>\n"
            "<form action=\"save.php\"></form><iframe src=\"\"></iframe><frame src=\"f.html\">\n"
            "<script src=\"{{ cdn }}/x.js\"></script>"));
    EXPECT_EQ(describe(page.assets),
              (Strings{"stylesheet Y.CSS local missing", "page part.html local missing",
                       "stylesheet https://cdn.example/a.css remote exists",
                       "page page.html?x=1#top local missing", "form save.php local missing",
                       "frame f.html local missing", "script {{ cdn }}/x.js remote exists"}));
    // Query and fragment are cut before the target is joined to the page's folder:
    // "page.html?x=1#top" in /nowhere/site becomes /nowhere/site/page.html. The target text itself
    // keeps them, as the list above shows. A remote asset has no resolved path at all.
    EXPECT_EQ(page.assets.at(3).resolvedPath, QStringLiteral("/nowhere/site/page.html"));
    EXPECT_TRUE(page.assets.at(2).resolvedPath.isEmpty());
}

// A target starting with a slash has no known site root, so the folders above the page are tried.
// From pages/deep, "/css/site.css" is found two levels up, in the temporary folder itself. For
// "/css/none.css" no level has the file, and the path falls back to the page's own folder, marked
// as not existing.
TEST(HtmlPageModel, SiteAbsoluteTargetsClimbToTheFolderThatHoldsThem)
{
    TempDir dir;
    const QString sheet = dir.write(QStringLiteral("css/site.css"), ".a{}");
    const QString pagePath = dir.write(QStringLiteral("pages/deep/index.html"), "");
    const HtmlPage page =
        parseHtmlPage(pagePath, QStringLiteral("<link rel=\"stylesheet\" href=\"/css/site.css\">\n"
                                               "<link rel=\"stylesheet\" href=\"/css/none.css\">"));
    ASSERT_EQ(page.assets.size(), 2);
    EXPECT_EQ(page.assets.at(0).resolvedPath, QFileInfo(sheet).absoluteFilePath());
    EXPECT_TRUE(page.assets.at(0).exists);
    EXPECT_EQ(page.assets.at(1).resolvedPath,
              dir.filePath(QStringLiteral("pages/deep/css/none.css")));
    EXPECT_FALSE(page.assets.at(1).exists);
    // Path and kind must both match: the sheet is linked as a stylesheet, so asking for it as a
    // script gives false.
    EXPECT_TRUE(page.linksAsset(sheet, QStringLiteral("stylesheet")));
    EXPECT_FALSE(page.linksAsset(sheet, QStringLiteral("script")));
}

// The first tag breaks after its id, so its snippet ends there, without the class from the next
// line. The second tag is 314 characters long, 12 before the class name, 300 in it and 2 after; it
// is cut to 240 characters plus one ellipsis, which makes 241.
TEST(HtmlPageModel, SnippetsAreTheTagsFirstLineCutAt240)
{
    const QString longClass = QString(300, QLatin1Char('a'));
    const HtmlPage page =
        parseHtmlPage(QStringLiteral("/p/a.html"),
                      QStringLiteral("<div id=\"a\"\n  class=\"b\">x</div><div class=\"%1\"></div>")
                          .arg(longClass));
    ASSERT_EQ(page.elements.size(), 2);
    EXPECT_EQ(page.elements.at(0).snippet, QStringLiteral("<div id=\"a\""));
    EXPECT_EQ(page.elements.at(1).snippet.size(), 241);
    EXPECT_TRUE(page.elements.at(1).snippet.endsWith(QChar(0x2026)));
}

// The depth is estimated from the text, with a limit of 400. Thousands of li or p tags without end
// tags stay shallow because each new one closes the last, void tags such as br add no depth, and
// tags inside a script are just text. By contrast 401 open divs exceed the limit, and so do 500
// tag starts that lack their closing bracket.
TEST(HtmlPageModel, NestingBeyondAnyRealPageGetsNoTree)
{
    EXPECT_FALSE(
        htmlNestingExceeds(QStringLiteral("<ul>") + QStringLiteral("<li>x").repeated(5000), 400));
    EXPECT_FALSE(
        htmlNestingExceeds(QStringLiteral("<p>a<br><img src=x><input/>").repeated(5000), 400));
    EXPECT_FALSE(htmlNestingExceeds(QStringLiteral("<script>")
                                        + QStringLiteral("<div>").repeated(1000)
                                        + QStringLiteral("</script>"),
                                    400));
    EXPECT_TRUE(htmlNestingExceeds(QStringLiteral("<div>").repeated(401), 400));
    EXPECT_TRUE(htmlNestingExceeds(QStringLiteral("<b ").repeated(500), 400));
    // All 5000 divs carry an id, yet none may be reported: a page that is too deep comes back
    // invalid and empty, not partly filled.
    const HtmlPage deep =
        parseHtmlPage(QStringLiteral("/p/a.html"), QStringLiteral("<div id=\"x\">").repeated(5000));
    EXPECT_FALSE(deep.valid);
    EXPECT_TRUE(deep.elements.isEmpty());
}

// One selector with what both extraction functions should return for it. The label also goes to
// the name generator of the instantiation below, so a failing case can be recognised by it.
struct SelectorCase {
    const char* label;
    const char* selector;
    // Expected ids in order of first appearance, without the hash sign; a repeated id is listed
    // once.
    Strings ids;
    // Expected classes, likewise without the dot; an empty list means the selector must yield
    // none.
    Strings classes;
};

// GoogleTest finds this overload by the argument's type, so it has to stay in the same namespace
// as the struct. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const SelectorCase& c, std::ostream* os)
{
    *os << c.label << ": " << c.selector;
}

class Selectors : public ::testing::TestWithParam<SelectorCase> {};

// Both functions run on the same selector, so a case also shows that ids do not leak into the
// classes or the other way round.
TEST_P(Selectors, NameIdsAndClasses)
{
    const SelectorCase& c = GetParam();
    EXPECT_EQ(strings(idsInSelector(QString::fromUtf8(c.selector))), c.ids);
    EXPECT_EQ(strings(classesInSelector(QString::fromUtf8(c.selector))), c.classes);
}

// The cases fix which classes count. A dot inside an attribute value, as in 'a.b', starts no
// class. In ".btn.btn-primary > li.active" the expected result is btn alone: btn-primary follows
// another class, and active is tied to a tag. Ids differ here, since "a#top" still yields top.
INSTANTIATE_TEST_SUITE_P(
    CssSelectors, Selectors,
    ::testing::Values(
        SelectorCase{"repeated id and a child class", "#main .item > #main", {"main"}, {"item"}},
        SelectorCase{"id on a tag", "a#top", {"top"}, {}},
        SelectorCase{"attribute value with dots", ".nav .item[data-x='a.b']", {}, {"nav", "item"}},
        SelectorCase{"compound and tag-bound classes",
                     ".btn.btn-primary > li.active",
                     {},
                     {"btn"}}),
    NamedBy<&SelectorCase::label>());

// A script and the lookups expected from it. Scripts may span several lines, because the line
// number is part of the expectation.
struct DomCase {
    const char* label;
    const char* script;
    // Written in the form that describe() gives for references, such as "id main getElementById
    // 1", and in the order of the script.
    Strings references;
};

void PrintTo(const DomCase& c, std::ostream* os)
{
    *os << c.label;
}

class DomReferences : public ::testing::TestWithParam<DomCase> {};

// The parameter's script is the whole input; no page or file is involved, so the lines count from
// the start of that string.
TEST_P(DomReferences, FollowTheScriptsCalls)
{
    EXPECT_EQ(describe(extractDomReferences(QString::fromUtf8(GetParam().script))),
              GetParam().references);
}

// Values come from string literals, so a variable or a template with a substitution gives nothing,
// while a plain template literal counts. Strings holding several classes are split for addClass,
// setAttribute, getElementsByClassName and className, also at a double blank. Appending with += is
// not reported, nor is setting the id attribute. $('<div>') is markup, not a selector, and
// createElement counts for names with a hyphen. A reference is repeated only if it is on another
// line: three lookups of 'a' on two lines give two entries.
INSTANTIATE_TEST_SUITE_P(
    ScriptLookups, DomReferences,
    ::testing::Values(
        DomCase{"id lookups with blanks and a variable",
                "document.getElementById(' main ');\ngetElementById(name);",
                {"id main getElementById 1"}},
        DomCase{"selector list",
                "document.querySelectorAll('#app .item, .item')",
                {"id app querySelectorAll 1", "class item querySelectorAll 1"}},
        DomCase{"closest with a tag and a class",
                "el.closest('div');\nel.closest('.card')",
                {"class card closest 2"}},
        DomCase{"jquery selectors and markup",
                "$('.btn'); $('<div>'); jQuery('#nav')",
                {"class btn $ 1", "id nav jQuery 1"}},
        DomCase{
            "class list additions",
            "el.classList.add('a', 'b'); el.classList.add('a b'); el.classList.toggle(n); list.add('z')",
            {"class a classList.add 1", "class b classList.add 1"}},
        DomCase{"jquery addClass",
                "$(el).addClass('active big')",
                {"class active addClass 1", "class big addClass 1"}},
        DomCase{"setAttribute class but not id",
                "el.setAttribute('class', 'x y'); el.setAttribute('id', 'q')",
                {"class x setAttribute 1", "class y setAttribute 1"}},
        DomCase{"custom element creation",
                "document.createElement('my-widget'); createElement('div')",
                {"custom-element my-widget createElement 1"}},
        DomCase{"className assignment and append",
                "el.className = 'a  b';\nel.className += ' c'",
                {"class a className 1", "class b className 1"}},
        DomCase{"template literal without substitution",
                "getElementById(`x${y}`);\ngetElementById(`plain`)",
                {"id plain getElementById 2"}},
        DomCase{"repeats kept once per line",
                "getElementById('a'); getElementById('a');\ngetElementById('a')",
                {"id a getElementById 1", "id a getElementById 2"}},
        DomCase{"call nested in arguments",
                "function f() { return g(h(document.getElementsByClassName('p q'))) }",
                {"class p getElementsByClassName 1", "class q getElementsByClassName 1"}}),
    NamedBy<&DomCase::label>());

// Registered under the plain suite name, while the parameterised cases above run as
// ScriptLookups/DomReferences, so a filter on "DomReferences.*" selects the plain tests and not
// the cases.
TEST(DomReferences, CustomElementDefinitions)
{
    // Six define calls leave three entries. The anonymous class has no name to store, the class
    // name of 80 letters is refused, and x-list is defined twice, where the later XList2 replaces
    // XList. For a named class expression its own name is stored.
    const QHash<QString, QString> defined = extractCustomElementDefinitions(
        QStringLiteral("customElements.define('x-card', XCard);\n"
                       "window.customElements.define('x-list', XList);\n"
                       "customElements.define('x-anon', class extends HTMLElement {});\n"
                       "customElements.define('x-named', class Named extends HTMLElement {});\n"
                       "customElements.define('x-list', XList2);\n"
                       "customElements.define('x-long', %1);")
            .arg(QString(80, QLatin1Char('L'))));
    EXPECT_EQ(defined.size(), 3);
    EXPECT_EQ(defined.value(QStringLiteral("x-card")), QStringLiteral("XCard"));
    EXPECT_EQ(defined.value(QStringLiteral("x-list")), QStringLiteral("XList2"));
    EXPECT_EQ(defined.value(QStringLiteral("x-named")), QStringLiteral("Named"));
}

// One parse gives what the two separate readings of the script give.
TEST(DomReferences, ScriptDomFactsMatchSeparateReadings)
{
    const QString script =
        QStringLiteral("customElements.define('x-card', XCard);\n"
                       "function f() { document.getElementById('a').classList.add('b');\n"
                       "  return $('#c .d'), document.createElement('x-card') }\n"
                       "el.className = 'e f';");
    const ScriptDomFacts facts = extractScriptDomFacts(script);
    const QList<DomReference> references = extractDomReferences(script);
    // The loop below indexes both lists with one counter, so unequal sizes must end the test here.
    ASSERT_EQ(facts.references.size(), references.size());
    EXPECT_EQ(references.size(), 7);
    for (int i = 0; i < references.size(); ++i) {
        const DomReference& a = facts.references.at(i);
        const DomReference& b = references.at(i);
        // Compared field by field because describe() omits the snippet, and a difference in it
        // would otherwise go unnoticed.
        EXPECT_EQ(QStringList({a.kind, a.value, a.via, QString::number(a.line), a.snippet}),
                  QStringList({b.kind, b.value, b.via, QString::number(b.line), b.snippet}));
    }
    EXPECT_EQ(facts.customElements, extractCustomElementDefinitions(script));
    EXPECT_EQ(facts.customElements.value(QStringLiteral("x-card")), QStringLiteral("XCard"));

    // Asked again, the same text gives the same facts; another text its own.
    EXPECT_EQ(describe(extractScriptDomFacts(script).references), describe(references));
    // The changed script has the same length as the first and differs in one letter. A stored
    // result looked up by length, or by anything less than the text, would give the wrong id here.
    QString other = script;
    other.replace(QStringLiteral("'a'"), QStringLiteral("'z'"));
    Strings expected = describe(references);
    // One entry changes from a to z; the other six must stay as they were, in the same order.
    std::replace(expected.begin(), expected.end(), std::string("id a getElementById 2"),
                 std::string("id z getElementById 2"));
    EXPECT_EQ(describe(extractScriptDomFacts(other).references), expected);
    // The first text is asked for once more after the other one, to show that the second result
    // has not taken its place.
    EXPECT_EQ(describe(extractScriptDomFacts(script).references), describe(references));
}

// Rewrites a file with new content of the same size and puts its old
// modification time back, so only a cache can still answer the old content.
void rewriteKeepingStamp(const QString& path, const QByteArray& content)
{
    // The time must be read before the file is opened for writing, since truncating and writing
    // change it. Equal size is up to the caller: "function aa() {}" and "function bb() {}" are
    // both 16 bytes.
    const QDateTime modified = QFileInfo(path).lastModified();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();
    // The file is closed first so that buffered bytes are written out before the time is set; a
    // later flush would move the time again. Opening it for reading and writing keeps the new
    // content, whereas opening it for writing alone would empty it. A failed assertion here leaves
    // this helper, not the calling test.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

// Changes the time and leaves the bytes alone. Five seconds is more than the step of file systems
// that store times coarsely, so the new stamp really differs from the old one.
void touchLater(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QFileInfo(path).lastModified().addSecs(5),
                                 QFileDevice::FileModificationTime));
}

TEST(ScriptFunctions, TopLevelFunctionsAndTheirLines)
{
    TempDir dir;
    const QString script = dir.write(
        QStringLiteral("app.js"),
        "// app\n\nfunction init() {}\n\nconst load = () => {}\nvar a = 1, b = function () {};\n"
        "export function f() {}\nfunction* g() {}\nwindow.start = function () {}\n"
        "window.app.stop = function () {}\nself.go = function () {}\nwindow.h = handler;\n"
        "class C {}\nfunction outer() { function inner() {} }\nfunction init() {}\n");
    const QHash<QString, int> functions = globalFunctionsOfScript(script);
    EXPECT_EQ(functions, (QHash<QString, int>{{QStringLiteral("init"), 15},
                                              {QStringLiteral("load"), 5},
                                              {QStringLiteral("b"), 6},
                                              {QStringLiteral("start"), 9},
                                              {QStringLiteral("outer"), 14}}));
}

// Walks the limits from both sides. The name app.min.js alone is enough to skip a script. The
// function text has 15 characters, so 1986 blanks make a line of 2001, which is skipped, and 1985
// make one of 2000, which is still read. A script that is skipped or does not exist gives an empty
// result.
TEST(ScriptFunctions, SkipsMinifiedAndLargeScriptsAndCachesByStamp)
{
    TempDir dir;
    EXPECT_TRUE(globalFunctionsOfScript(dir.write(QStringLiteral("app.min.js"), "function a() {}"))
                    .isEmpty());
    EXPECT_TRUE(globalFunctionsOfScript(dir.write(QStringLiteral("wide.js"),
                                                  "function a() {}" + QByteArray(1986, ' ') + "\n"))
                    .isEmpty());
    EXPECT_EQ(globalFunctionsOfScript(dir.write(QStringLiteral("edge.js"),
                                                "function a() {}" + QByteArray(1985, ' ') + "\n"))
                  .size(),
              1);
    // Padded to exactly 524288 bytes, the largest size still read; the next check adds one byte
    // and gets nothing. The 524272 blanks form one long last line, and the script is still
    // expected to be read, so a long line does not rule out a script in every position.
    QByteArray big = "function a() {}\n";
    big += QByteArray(524288 - big.size(), ' ');
    EXPECT_EQ(globalFunctionsOfScript(dir.write(QStringLiteral("big.js"), big)).size(), 1);
    EXPECT_TRUE(
        globalFunctionsOfScript(dir.write(QStringLiteral("bigger.js"), big + " ")).isEmpty());
    EXPECT_TRUE(globalFunctionsOfScript(dir.filePath(QStringLiteral("missing.js"))).isEmpty());

    const QString script = dir.write(QStringLiteral("c.js"), "function aa() {}");
    // This first call fills the cache, which the following steps depend on. After the rewrite with
    // the old stamp the answer must still be aa, showing that size and time decide, not the bytes.
    // Once the time moves, bb is read.
    EXPECT_TRUE(globalFunctionsOfScript(script).contains(QStringLiteral("aa")));
    rewriteKeepingStamp(script, "function bb() {}");
    EXPECT_TRUE(globalFunctionsOfScript(script).contains(QStringLiteral("aa")));
    touchLater(script);
    EXPECT_TRUE(globalFunctionsOfScript(script).contains(QStringLiteral("bb")));
}

// Unlike the functions of a script, a loaded page must reflect the bytes now on disk even when
// size and time are unchanged.
TEST(PageCache, LoadsBoundedPagesBlanksPhpAndNeverAnswersFromEarlierBytes)
{
    TempDir dir;
    // Blanks fill the page to exactly 1048576 bytes, which still loads. One more blank makes it
    // invalid, with no elements rather than those of a truncated page.
    QByteArray exact = "<div id=\"a\"></div>";
    exact += QByteArray(1048576 - exact.size(), ' ');
    EXPECT_TRUE(loadHtmlPage(dir.write(QStringLiteral("exact.html"), exact)).valid);
    const HtmlPage over = loadHtmlPage(dir.write(QStringLiteral("over.html"), exact + " "));
    EXPECT_FALSE(over.valid);
    EXPECT_TRUE(over.elements.isEmpty());
    // A page that cannot be read still carries the path it was asked for, so a caller can tell
    // which one failed.
    const HtmlPage missing = loadHtmlPage(dir.filePath(QStringLiteral("none.html")));
    EXPECT_FALSE(missing.valid);
    EXPECT_EQ(missing.path, dir.filePath(QStringLiteral("none.html")));

    const HtmlPage php = loadHtmlPage(
        dir.write(QStringLiteral("list.PHP"),
                  "<?php\n$a = '<div id=\"fake\">';\n?>\n<div id=\"real\"></div><?php echo 1;\n"
                  "<div id=\"gone\"></div>"));
    EXPECT_EQ(describe(php.elements), (Strings{"div#real.@4"}));

    // The length 29 is given explicitly, 14 bytes on either side of the zero byte, because a plain
    // C string would end at that byte before being written. Reading the page stops there, so the i
    // element is absent.
    const HtmlPage cut = loadHtmlPage(dir.write(
        QStringLiteral("nul.html"), QByteArray("<b id=\"x\"></b>\0<i id=\"y\"></i>", 29)));
    EXPECT_EQ(describe(cut.elements), (Strings{"b#x.@1"}));

    // Same size, same modification time, other bytes: the new bytes count.
    const QString page = dir.write(QStringLiteral("p.html"), "<p id=\"one\"></p>");
    EXPECT_NE(loadHtmlPage(page).elementWithId(QStringLiteral("one")), nullptr);
    rewriteKeepingStamp(page, "<p id=\"two\"></p>");
    EXPECT_NE(loadHtmlPage(page).elementWithId(QStringLiteral("two")), nullptr);
    // Going back to the first bytes must bring back the first page, even though the same path has
    // held another one in between.
    rewriteKeepingStamp(page, "<p id=\"one\"></p>");
    EXPECT_NE(loadHtmlPage(page).elementWithId(QStringLiteral("one")), nullptr);
}

// Copies of one page in other folders share its model but not where its
// assets lead; the same bytes as a PHP page are read with their server-side
// regions blanked.
TEST(PageCache, IdenticalPagesElsewhereResolveTheirOwnAssets)
{
    TempDir dir;
    const QByteArray bytes = "<link rel=\"stylesheet\" href=\"s.css\">\n"
                             "<script src=\"../app.js\"></script>\n"
                             "<script src=\"/site.js\"></script><div id=\"a\"></div>\n"
                             "<?php <div id=\"b\"></div> ?>";
    // The three assets are placed so that the copies differ. From one/, s.css and ../app.js exist
    // but /site.js is in neither that folder nor the one above. From deep/two/ it is the reverse:
    // the first two are absent, while /site.js is found one level up in deep/.
    dir.write(QStringLiteral("one/s.css"), ".x {}");
    dir.write(QStringLiteral("app.js"), "");
    dir.write(QStringLiteral("deep/site.js"), "");
    const HtmlPage first = loadHtmlPage(dir.write(QStringLiteral("one/p.html"), bytes));
    const HtmlPage copy = loadHtmlPage(dir.write(QStringLiteral("deep/two/p.html"), bytes));
    const HtmlPage php = loadHtmlPage(dir.write(QStringLiteral("three/p.php"), bytes));
    for (const HtmlPage& page : {first, copy, php}) {
        // The reference result is parsed directly from the text, without loading the file. For the
        // PHP page the regions are blanked first, matching what loading does for that extension.
        const HtmlPage fresh =
            parseHtmlPage(page.path, page.path.endsWith(QLatin1String(".php"))
                                         ? withPhpRegionsBlanked(QString::fromUtf8(bytes))
                                         : QString::fromUtf8(bytes));
        SCOPED_TRACE(page.path.toStdString());
        EXPECT_EQ(describe(page.assets), describe(fresh.assets));
        EXPECT_EQ(describe(page.elements), describe(fresh.elements));
        // Resolved paths are gathered separately because describe() leaves them out, and they are
        // the part that would be wrong if a copy took over the first page's folder.
        QStringList resolved;
        for (const HtmlAsset& asset : page.assets)
            resolved << asset.resolvedPath;
        QStringList freshResolved;
        for (const HtmlAsset& asset : fresh.assets)
            freshResolved << asset.resolvedPath;
        EXPECT_EQ(strings(resolved), strings(freshResolved));
    }
    EXPECT_EQ(copy.path, dir.filePath(QStringLiteral("deep/two/p.html")));
    EXPECT_EQ(describe(first.assets),
              (Strings{"stylesheet s.css local exists", "script ../app.js local exists",
                       "script /site.js local missing"}));
    EXPECT_EQ(describe(copy.assets),
              (Strings{"stylesheet s.css local missing", "script ../app.js local missing",
                       "script /site.js local exists"}));
    EXPECT_EQ(describe(copy.elements), (Strings{"div#a.@3", "div#b.@4"}));
    EXPECT_EQ(describe(php.elements), (Strings{"div#a.@3"}));
}

TEST(PageCache, ConcurrentLoadsOfTheSamePagesAgree)
{
    TempDir dir;
    QStringList paths;
    for (int i = 0; i < 8; ++i)
        paths << dir.write(QStringLiteral("p%1.html").arg(i),
                           QStringLiteral("<div id=\"e%1\" class=\"c\"></div>").arg(i).toUtf8());
    // Eight paths repeated 25 times make 200 loads. No page is loaded beforehand, so threads may
    // meet both on the first load of a page and on later ones.
    QStringList work;
    for (int round = 0; round < 25; ++round)
        work << paths;
    // An invalid page gives -1 rather than 0, which keeps a failed load apart from a valid page
    // without elements. Each page has one div, so all 200 results must be 1.
    const std::function<int(const QString&)> elementCount = [](const QString& path) {
        const HtmlPage page = loadHtmlPage(path);
        return page.valid ? page.elements.size() : -1;
    };
    const QList<int> counts = QtConcurrent::blockingMapped<QList<int>>(work, elementCount);
    EXPECT_EQ(counts.count(1), counts.size());
}

// The search starts in the script's folder and goes upwards. At first site/js holds no page, so
// site decides: index.html links the script relatively, about.html by a path from the root with a
// query. Mentioning the name in text is no reference, and styled.html links it as a stylesheet
// while scripts are asked for.
TEST(PagesReferencingAsset, NearestFolderLevelWithAReferenceWins)
{
    TempDir dir;
    const QString script = dir.write(QStringLiteral("site/js/app.js"), "function a() {}");
    dir.write(QStringLiteral("site/index.html"), "<script src=\"js/app.js\"></script>");
    dir.write(QStringLiteral("site/about.html"), "<script src=\"/js/app.js?v=2\"></script>");
    dir.write(QStringLiteral("site/mention.html"), "<p>app.js</p>");
    dir.write(QStringLiteral("site/styled.html"), "<link rel=\"stylesheet\" href=\"js/app.js\">");
    QStringList found;
    for (const HtmlPage& page : pagesReferencingAsset(script, QStringLiteral("script")))
        found << QFileInfo(page.path).fileName();
    EXPECT_EQ(strings(found), (Strings{"about.html", "index.html"}));

    // A page beside the script is nearer, so the two pages found before must disappear from the
    // result and not merely follow it.
    dir.write(QStringLiteral("site/js/local.html"), "<script src=\"app.js\"></script>");
    found.clear();
    for (const HtmlPage& page : pagesReferencingAsset(script, QStringLiteral("script")))
        found << QFileInfo(page.path).fileName();
    EXPECT_EQ(strings(found), (Strings{"local.html"}));
}

TEST(PagesReferencingAsset, ExaminesEveryPageOfTheFolder)
{
    TempDir dir;
    const QString sheet = dir.write(QStringLiteral("s.css"), ".a{}");
    for (int i = 0; i < 80; ++i)
        dir.write(QStringLiteral("p%1.html").arg(i, 2, 10, QLatin1Char('0')),
                  "<link rel=\"stylesheet\" href=\"s.css\">");
    // Starts as true so that false can only come from the call itself. Eighty pages all have to be
    // returned, with nothing cut off.
    bool cut = true;
    EXPECT_EQ(pagesReferencingAsset(sheet, QStringLiteral("stylesheet"), &cut).size(), 80);
    EXPECT_FALSE(cut);
}

// Sets a file's or folder's modification time; folders cannot be opened by QFile.
void setModified(const QString& path, const QDateTime& when)
{
    // Fractions of a second are dropped, so the stored time is a whole second. The two entries are
    // access time and modification time, in the order utimes expects. It works on a path without
    // opening anything, which is what makes it usable for folders.
    const qint64 seconds = when.toSecsSinceEpoch();
    const timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0);
}

// Names are kept in the order returned, without sorting, so the tests below also check that order.
Strings pageNames(const QString& asset)
{
    Strings names;
    for (const HtmlPage& page : pagesReferencingAsset(asset, QStringLiteral("script")))
        names.push_back(QFileInfo(page.path).fileName().toStdString());
    return names;
}

TEST(PagesReferencingAsset, PagesAreVisibleHtmlHtmAndPhpFilesInNameOrder)
{
    TempDir dir;
    const QString script = dir.write(QStringLiteral("x.js"), "x()");
    // All six files contain the same reference, so the name alone decides. Extensions match in any
    // case; the text file, the hidden file and the one ending in .bak drop out.
    for (const char* name : {"c.Html", "b.php", "A.HTM", "d.txt", ".e.html", "f.html.bak"})
        dir.write(QString::fromLatin1(name), "<script src=\"x.js\"></script>");
    // A link to a page counts as a page; a folder or a broken link does not.
    ASSERT_TRUE(
        QFile::link(dir.filePath(QStringLiteral("A.HTM")), dir.filePath(QStringLiteral("h.html"))));
    // The target is never created, so this link leads nowhere.
    ASSERT_TRUE(
        QFile::link(dir.filePath(QStringLiteral("gone")), dir.filePath(QStringLiteral("i.html"))));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("g.html")));
    EXPECT_EQ(pageNames(script), (Strings{"A.HTM", "b.php", "c.Html", "h.html"}));
}

TEST(PagesReferencingAsset, OneFolderServesManyAssetsAndIsListedAgainWhenItChanges)
{
    TempDir dir;
    const QDateTime hourAgo = QDateTime::currentDateTime().addSecs(-3600);
    const QString a = dir.write(QStringLiteral("site/a.js"), "a()");
    const QString b = dir.write(QStringLiteral("site/b.js"), "b()");
    const QString c = dir.write(QStringLiteral("site/c.js"), "c()");
    const QString index = dir.write(QStringLiteral("site/index.html"),
                                    "<script src=\"a.js\"></script><script src=\"b.js\"></script>");
    setModified(index, hourAgo);
    // The folder's time is set last, because creating files in it moves that time to the present.
    // An hour back is old enough for its listing to be kept.
    setModified(dir.filePath(QStringLiteral("site")), hourAgo);
    // The first round builds what is stored for the folder and the second has to answer the same
    // from it, including the empty answer for c.js.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(pageNames(a), (Strings{"index.html"})) << "round " << round;
        EXPECT_EQ(pageNames(b), (Strings{"index.html"})) << "round " << round;
        EXPECT_EQ(pageNames(c), Strings{}) << "round " << round;
    }

    // Same size and time: the page counts as unchanged and is not read again.
    rewriteKeepingStamp(index, "<script src=\"a.js\"></script><script src=\"c.js\"></script>");
    EXPECT_EQ(pageNames(c), Strings{});
    // Moving the page's time by a minute makes it count as changed. Only now is c.js found, and
    // b.js, which the new content no longer names, is gone.
    setModified(index, hourAgo.addSecs(60));
    EXPECT_EQ(pageNames(c), (Strings{"index.html"}));
    EXPECT_EQ(pageNames(b), Strings{});

    // A new page changes the folder, which is then listed again.
    dir.write(QStringLiteral("site/more.html"), "<script src=\"./b.js\"></script>");
    // Only more.html is expected, since index.html was rewritten above and no longer references
    // b.js. The leading "./" must not prevent the match.
    EXPECT_EQ(pageNames(b), (Strings{"more.html"}));
}

// A folder's listing is kept once the folder's time lies further back than the
// file system's tick: a tenth of a second for a time with a fraction of a
// second, three seconds for a whole-second one. Putting the folder's time back
// after a new page shows which listing answered.
TEST(PageFolders, ListingKeptOnceTheFolderTimeLiesBeyondItsTick)
{
    struct Case {
        const char* name;
        // The fraction written into the folder's time. Zero makes it a whole-second time, which
        // calls for the longer waiting period.
        int microseconds;
        // Whether the first listing is expected to answer the second call as well.
        bool kept;
    };
    // Both folder times carry the second two before the present. With .25 added the time is at
    // least 1.75 seconds back, well past a tenth of a second, so the listing is kept. The
    // whole-second time is two to three seconds back when the clock is read, still within its
    // three seconds, so the folder is listed again.
    for (const Case& c : {Case{"fineTime", 250000, true}, Case{"wholeSeconds", 0, false}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write(QStringLiteral("a.html"), "x");
        timeval now = {};
        ::gettimeofday(&now, nullptr);
        const timeval times[2] = {{now.tv_sec - 2, c.microseconds},
                                  {now.tv_sec - 2, c.microseconds}};
        const QByteArray folderPath = QFile::encodeName(dir.path());
        ASSERT_EQ(::utimes(folderPath.constData(), times), 0);
        const QDir folder(dir.path());
        EXPECT_EQ(WebLinks::pageFilesOfFolder(folder, 10).size(), 1);
        dir.write(QStringLiteral("b.html"), "x");
        // The same array is applied again, which hides that b.html was added. One page then means
        // the earlier listing answered, two that the folder was read anew.
        ASSERT_EQ(::utimes(folderPath.constData(), times), 0);
        EXPECT_EQ(WebLinks::pageFilesOfFolder(folder, 10).size(), c.kept ? 1 : 2);
    }
}

// --- the stylesheet's consumers, end to end -----------------------------------

TEST(StylesheetConsumers, APageLinkingTheSheetIsItsConsumer)
{
    TempDir dir;
    dir.write(
        QStringLiteral("site/index.html"),
        "<!doctype html>\n<html>\n<head>\n<link rel=\"stylesheet\" href=\"css/site.css?v=3\">\n"
        "<link rel=\"icon\" href=\"css/site.css\">\n</head></html>\n");
    dir.write(QStringLiteral("site/mention.html"), "<p>site.css</p>");
    const QString sheet = dir.write(QStringLiteral("site/css/site.css"), ".btn { color: red; }\n");
    const QVariantMap result = dumpFileJson(sheet);
    const QVariantList links = result.value(QStringLiteral("quickLinks")).toList();
    ASSERT_EQ(links.size(), 1);
    const QVariantMap link = links.first().toMap();
    EXPECT_EQ(link.value(QStringLiteral("type")).toString(), QStringLiteral("consumer"));
    EXPECT_EQ(link.value(QStringLiteral("label")).toString(), QStringLiteral("index.html"));
    EXPECT_EQ(link.value(QStringLiteral("line")).toInt(), 4);
    EXPECT_EQ(link.value(QStringLiteral("snippet")).toString(),
              QStringLiteral("<link rel=\"stylesheet\" href=\"css/site.css?v=3\">"));
    EXPECT_EQ(link.value(QStringLiteral("detail")).toString(),
              QStringLiteral("referenced by HTML file"));
    EXPECT_EQ(link.value(QStringLiteral("language")).toString(), QStringLiteral("html"));
    EXPECT_EQ(link.value(QStringLiteral("confidence")).toString(), QStringLiteral("high"));
    EXPECT_TRUE(result.value(QStringLiteral("summary"))
                    .toString()
                    .endsWith(QLatin1String(", 1 HTML consumers")));

    // A page beside the sheet that links it is nearer: it is the only consumer.
    dir.write(QStringLiteral("site/css/local.html"), "<link rel=\"stylesheet\" href=\"site.css\">");
    // The sheet is dumped a second time after the new page was written, so the result must take in
    // a page that did not exist during the first run.
    const QVariantList nearer = dumpFileJson(sheet).value(QStringLiteral("quickLinks")).toList();
    ASSERT_EQ(nearer.size(), 1);
    EXPECT_EQ(nearer.first().toMap().value(QStringLiteral("label")).toString(),
              QStringLiteral("local.html"));
}

TEST(StylesheetConsumers, PhpBlocksKeepTheTagsRealLineAndScriptsAreNoConsumers)
{
    TempDir dir;
    dir.write(QStringLiteral("page.php"),
              "<?php\n$title = 'Shop';\n?>\n<link rel=\"stylesheet\" href=\"site.css\">\n");
    dir.write(QStringLiteral("other.html"), "<script src=\"site.css\"></script>");
    // Both pages are written before the dump starts, because the result lists the consumers found
    // on disk at that moment.
    const QVariantList links = dumpFileJson(dir.write(QStringLiteral("site.css"), ".a {}\n"))
                                   .value(QStringLiteral("quickLinks"))
                                   .toList();
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links.first().toMap().value(QStringLiteral("label")).toString(),
              QStringLiteral("page.php"));
    EXPECT_EQ(links.first().toMap().value(QStringLiteral("line")).toInt(), 4);
}

} // namespace

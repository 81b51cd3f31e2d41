#include "support/CaseNames.h"
#include "support/EngineRunner.h"
#include "support/SymbolLines.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <vector>

namespace {

struct LineCase {
    const char* label;
    const char* file;
    const char* text;
    // "name@line" that must be listed.
    std::vector<const char*> listed;
    // Names that must not be listed at any line; one ending in "*" stands for
    // every name that starts with what precedes it.
    std::vector<const char*> absent;
};

void PrintTo(const LineCase& c, std::ostream* out)
{
    *out << c.label;
}

class SymbolLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(SymbolLineTest, NamesStandOnTheirOwnLine)
{
    const LineCase& c = GetParam();
    TempDir dir;
    const QVariantMap dump = dumpFileJson(dir.write(QLatin1String(c.file), c.text));
    expectSymbolsAtLines(dump, c.listed, c.absent);
}

const LineCase kCases[] = {
    // Leading white space of a line pattern runs over blank lines; the symbol
    // still belongs to the line its name is on.
    {"qml root after blank line", "a.qml", "import QtQuick\n\nItem {\n}\n", {"Item@3"}, {}},
    {"qml members after blank lines",
     "b.qml",
     "import QtQuick\n\n\nItem {\n\n    id: root\n\n    property int count: 0\n\n"
     "    signal done()\n\n    function go() {\n    }\n\n    onDone: go()\n}\n",
     {"Item@4", "root@6", "count@8", "done@10", "go@12", "onDone@15"},
     {}},
    {"qml inline component after blank line",
     "c.qml",
     "import QtQuick\n\nItem {\n\n    component Row: Rectangle {\n    }\n}\n",
     {"Row@5"},
     {}},
    // Near miss: no blank line, the line was right already.
    {"qml members without blank lines",
     "d.qml",
     "import QtQuick\nItem {\n    id: root\n    function go() {\n    }\n}\n",
     {"Item@2", "root@3", "go@4"},
     {}},
    // Primary-constructor properties each on the line of their own name; a
    // string that spells one out in a default value is not it.
    {"kotlin constructor properties on their own lines",
     "a.kt",
     "class A(\n    val b: Int,\n    @Json private var c: String = \"val b\",\n    d: Int,\n)\n",
     {"A@1", "b@2", "c@3"},
     {"d"}},
    {"kotlin one-line constructor keeps the class line",
     "b.kt",
     "class B(val x: Int, val y: Int)\n",
     {"B@1", "x@1", "y@1"},
     {}},
    // Re-exports of a clause that spans lines, each on its own line, in
    // TypeScript and JavaScript; a one-line clause keeps its line.
    {"ts multi-line type re-export",
     "r.ts",
     "export type {\n  Alpha,\n  Beta as B,\n} from './x';\nexport { Gamma } from './y';\n",
     {"Alpha@2", "B@3", "Gamma@5"},
     {}},
    {"js multi-line re-export",
     "r.js",
     "export {\n  one,\n  two,\n} from './x';\n",
     {"one@2", "two@3"},
     {}},
    // A destructuring declaration declares each name it binds, on the line of
    // that name: renamed (`b: c` binds c), defaulted, rest, nested object and
    // array patterns. Keys, computed keys and default values bind nothing.
    {"js multi-line destructuring of a call",
     "p.js",
     "const {\n\tgenerateToken,\n\tisRequestValid,\n} = csrfSync({\n"
     "\tgetToken: (req) => req.headers,\n});\n",
     {"generateToken@2", "isRequestValid@3"},
     {"{*", "getToken", "req"}},
    {"js one-line destructuring agrees",
     "q.js",
     "const { a, b: c, d = fallback, [k]: l, ...e } = obj;\nconst [p, , q = 2, ...r] = arr;\n",
     {"a@1", "c@1", "d@1", "l@1", "e@1", "p@2", "q@2", "r@2"},
     {"{*", "[*", "b", "fallback", "k"}},
    {"ts exported multi-line destructuring",
     "s.ts",
     "export const {\n  updateLint,\n  clearLint\n}: Actions = slice.actions;\n",
     {"updateLint@2", "clearLint@3"},
     {"{*"}},
    {"jsx nested destructuring",
     "t.jsx",
     "const {\n  getCaps,\n  promises: { assertPerms },\n  deep: {\n    inner: [first, { second }],\n"
     "  },\n} = Manager;\n",
     {"getCaps@2", "assertPerms@3", "first@5", "second@5"},
     {"{*", "promises", "deep", "inner"}},
    {"tsx array destructuring over lines",
     "u.tsx",
     "export const [\n  value,\n  setValue\n] = useState(0);\n",
     {"value@2", "setValue@3"},
     {"[*"}},
    // Near misses: plain declarators keep their names and lines, and a
    // destructured require stays a dependency without symbols.
    {"js plain declarators and destructured require",
     "v.js",
     "let plain = 1, other = 2;\nconst { fromRequire } = require('x');\nconst {\n  alsoRequired\n} = "
     "require('y');\n",
     {"plain@1", "other@1"},
     {"fromRequire", "alsoRequired", "{*"}},
    // A stylesheet rule is named by its selector as written, quoted attribute
    // text included, in LESS and SCSS, nested or not; comments are no part of it.
    {"less rule with quoted attribute text",
     "a.less",
     ".ui.visible[class*=\"very thin\"].left.sidebar ~ .fixed,\n"
     ".ui.visible[class*=\"very thin\"].left.sidebar ~ .pusher {\n  color: red;\n}\n",
     {".ui.visible[class*=\"very thin\"].left.sidebar ~ .fixed, "
      ".ui.visible[class*=\"very @1"},
     {"*=\" \"*"}},
    {"scss nested rule with quoted attribute text",
     "b.scss",
     ".ui[class*='wide one'] {\n  &[data-x=\"a b\"] { color: red; }\n  .inner { x: 1 }\n}\n"
     "/* a[title=\"c\"] */ b { }\n",
     {".ui[class*='wide one']@1", "&[data-x=\"a b\"]@2", ".inner@3", "b@5"},
     {"a[title*"}},
    // A class stands on the line of the selector that names it, once per rule,
    // however many lines the selector list runs over before its block.
    {"css classes of a selector list over lines",
     "c.css",
     ".a {}\n\nh1,\ndiv.b p,\ndiv.c p.d\n{\n  color: red;\n}\n.e, .a, .e { x: y }\n",
     {"a@1", "b@4", "c@5", "d@5", "e@9", "a@9"},
     {"b@3", "c@3", "d@3"}},
    // A titled test stands on the line of its title, however far below the
    // call's start the title is written; a one-line test keeps its line.
    {"ts it.each table before the title",
     "e.test.ts",
     "describe(\"fill\", () => {\n  it.each([\n    [\"a\", 1],\n  ])(\n"
     "    \"treats %s as covering\",\n    (label) => {},\n  );\n"
     "  it(\"one line\", () => {});\n});\n",
     {"fill@1", "treats %s as covering@5", "one line@8"},
     {}},
    {"js test title on the next line",
     "f.test.js",
     "test(\n  `renders the ${name} page`,\n  async () => {},\n);\n",
     {"renders the ${name} page@2"},
     {}},
    // A backquoted Kotlin name may hold a quote, brackets, a comment opener or
    // a keyword; none of it opens anything, so the calls of the body stay
    // calls and the members that follow keep their class. A genuine `get`
    // stays a definition on its own line.
    {"kotlin backquoted test names, expression body",
     "MapsTest.kt",
     "class MapsTest {\n    @Test\n    fun `archived year returns that year's map`() = runTest {\n"
     "        val response = client.get(\"/2024/info\")\n    }\n\n    @Test\n"
     "    fun `plain name`() = runTest {\n        client.get(\"/x\")\n    }\n"
     "    fun get() = 1\n}\n",
     {"MapsTest@1", "`archived year returns that year's map`@3", "`plain name`@8", "get@11"},
     {"get@3*", "get@4*", "get@9*"}},
    {"kotlin backquoted names, block body with a trailing lambda",
     "BlockTest.kt",
     "class BlockTest {\n    fun `returns (x) {value} // no class here`() {\n        runTest {\n"
     "            get(\"/a\")\n        }\n    }\n    class `odd \"name\"`\n    fun after() = 2\n}\n",
     {"BlockTest@1", "`returns (x) {value} // no class here`@2", "`odd \"name\"`@7", "after@8"},
     {"here", "get"}},
    // A page's component is a valid custom element name written as markup:
    // code shown in a textarea, pre or code block is text, and "<-list>",
    // "<-->" or a reserved SVG name is no component. Real ones stay.
    {"html code on a page is no component",
     "demo.html",
     "<html><body>\n<my-widget id=\"w\"></my-widget>\n"
     "<form><textarea id=\"code\">\n  [expand_recs(M,L)||L<-List];\n"
     "  <div id=\"fake\"><fake-thing></fake-thing></div>\n</textarea></form>\n"
     "<pre>Graph(edges) <-- [ <pre-thing></pre-thing> ]</pre>\n"
     "<p><code>x <x-ray></code> <app-root></app-root></p>\n"
     "<font-face></font-face>\n<div id=\"after\"></div>\n</body></html>\n",
     {"<my-widget>@2", "#w@2", "#code@3", "<app-root>@8", "#after@10"},
     {"<-list>", "<-->", "#fake", "<fake-thing>", "<pre-thing>", "<x-ray>", "<font-face>"}},
};

INSTANTIATE_TEST_SUITE_P(Files, SymbolLineTest, ::testing::ValuesIn(kCases),
                         NamedBy<&LineCase::label>());

} // namespace

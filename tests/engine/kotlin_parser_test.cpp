/*
 * Checks Kotlin analysis at two levels. Blanking of comments and literals, the search for a
 * statement's end and the reading of the package name are called directly on short strings. The
 * other tests write source to disk, or take the shop fixture, run the whole analysis and flatten
 * the returned map of symbols, call sites, routes and dependencies into compact text. Tables of
 * cases feed the parameterised tests, so a new row needs expected text in the format that describe
 * or its sibling helpers produce.
 */
#include "outline_support.h"
#include "parsers/KotlinParsing.h"
#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <ostream>

namespace {

using outline_support::analyse;

// Gives the source a file of its own because the analysis takes a path. The returned map is built
// before dir is destroyed, so the file still exists while it is being read.
QVariantMap analyseSource(const QByteArray& source,
                          const QString& name = QStringLiteral("Source.kt"))
{
    TempDir dir;
    return analyse(dir.write(name, source));
}

// Signature outline with " calls / calledBy" on symbols that have either.
std::string describe(const QVariantMap& analysis)
{
    // The callback's text is appended to a symbol's outline line. In the Cart test, add calls
    // validate and has no caller, which gives " validate / " with a trailing space; validate has
    // no calls but one caller, which gives "  / add" with two leading spaces. Expected strings
    // must keep those spaces.
    return outline_support::signatureOutline(
               analysis,
               [](const QVariantMap& s) {
                   const std::string calls = outline_support::names(s, "calls");
                   const std::string callers = outline_support::names(s, "calledBy");
                   if (calls.empty() && callers.empty())
                       return QString();
                   // The two-argument form of arg fills both places in one pass, so a percent sign
                   // in the first list is not taken for a place marker.
                   return QStringLiteral(" %1 / %2")
                       .arg(QString::fromStdString(calls), QString::fromStdString(callers));
               })
        .toStdString();
}

// Starts from the top-level symbols and leaves the search to the helper. The Cart test finds the
// method add this way although it sits inside the class, so the search has to reach nested
// symbols.
QVariantMap symbolNamed(const QVariantMap& analysis, const QString& name)
{
    return outline_support::symbolNamed(analysis.value(QStringLiteral("symbols")).toList(), name);
}

std::string describeSites(const QVariantMap& analysis, const QString& name)
{
    return outline_support::callSites(symbolNamed(analysis, name));
}

// Writes one route per line as label@line, followed by " owned" when the map has an owner key,
// whatever its value. The expected texts here contain no " owned", so they also assert that the
// key is absent. An analysis without routes gives an empty string.
std::string describeRoutes(const QVariantMap& analysis)
{
    QStringList out;
    for (const QVariant& entry : analysis.value(QStringLiteral("routes")).toList()) {
        const QVariantMap route = entry.toMap();
        out << QStringLiteral("%1@%2%3")
                   .arg(route.value(QStringLiteral("label")).toString())
                   .arg(route.value(QStringLiteral("line")).toInt())
                   .arg(route.contains(QStringLiteral("owner")) ? QStringLiteral(" owned")
                                                                : QString());
    }
    return out.join(QLatin1Char('\n')).toStdString();
}

struct TextCase {
    const char* title;
    const char* input;
    const char* expected;
};

// GoogleTest finds this overload through the argument's namespace and prints the title for a
// failing parameter instead of the raw bytes of the struct.
void PrintTo(const TextCase& c, std::ostream* out)
{
    *out << c.title;
}

class KotlinBlankingTest : public ::testing::TestWithParam<TextCase> {};

// Besides the exact text, this checks the property that callers can build on: blanking keeps the
// length and the place of each line feed, so an offset or line number found in the blanked text is
// also valid in the source.
TEST_P(KotlinBlankingTest, BlanksCommentsAndLiteralContents)
{
    const QString input = QString::fromUtf8(GetParam().input);
    const QString blanked = blankKotlinNoise(input);
    EXPECT_EQ(blanked, QString::fromUtf8(GetParam().expected));
    // Must stop the test on a mismatch, since the loop below indexes both strings up to the
    // input's size.
    ASSERT_EQ(blanked.size(), input.size());
    for (int i = 0; i < input.size(); ++i)
        EXPECT_EQ(blanked.at(i) == QLatin1Char('\n'), input.at(i) == QLatin1Char('\n')) << i;
}

// The outer quotes of a literal stay and its contents become spaces. A raw literal keeps just its
// first and last quote, so the eight code units of """a"""" turn into a quote, six spaces and a
// quote. A plain literal cut off by a line end keeps its last code unit: "abc becomes a quote, two
// spaces and c, and the next line is code again. Inside an open ${ template a line end does not
// close the literal, so f() on the next line is blanked up to the quote.
const TextCase kBlankingCases[] = {
    {"slashesInAString", "x = \"a//b\"; f()", "x = \"    \"; f()"},
    {"nestedBlockComment", "/* a /* b */ c */ f()", "                  f()"},
    {"lineComment", "f() // g()\nh()", "f()       \nh()"},
    {"templateWithNestedLiteral", "s = \"${m[\"k\"]} x\"; f()", "s = \"           \"; f()"},
    {"nestedTemplatesInOneLiteral", "s = \"${\"${\"${x}\"}\"}\" + f()",
     "s = \"              \" + f()"},
    {"rawLiteralWithAQuote", "s = \"\"\"a\"b\"\"\" + f()", "s = \"       \" + f()"},
    {"rawLiteralOverLines", "s = \"\"\"a\nb\"\"\"", "s = \"   \n   \""},
    {"rawLiteralEndingInFourQuotes", "s = \"\"\"a\"\"\"\" + f()", "s = \"      \" + f()"},
    {"unterminatedPlainLiteral", "s = \"abc\nf()", "s = \"  c\nf()"},
    {"templateAbandonedAtLineEnd", "s = \"${a\nf()\" g", "s = \"   \n   \" g"},
    {"escapedQuoteCharacter", "c = '\\''; f()", "c = '  '; f()"},
    {"emptyLiteralKeepsItsQuotes", "f(\"\")", "f(\"\")"},
    {"quoteAtTheEnd", "f \"", "f \""},
};

INSTANTIATE_TEST_SUITE_P(KotlinNoiseBlanking, KotlinBlankingTest,
                         ::testing::ValuesIn(kBlankingCases), NamedBy<&TextCase::title>());

// The range handed to the function runs from from up to to, and expected is the offset of the code
// unit that ends the statement, which is not part of it.
struct StatementCase {
    const char* title;
    const char* text;
    int from;
    int to;       // -1: the text length
    int expected; // -1: the text length
};

void PrintTo(const StatementCase& c, std::ostream* out)
{
    *out << c.title;
}

class KotlinStatementEndTest : public ::testing::TestWithParam<StatementCase> {};

TEST_P(KotlinStatementEndTest, EndsAtTheRightCodeUnit)
{
    const QString text = QString::fromUtf8(GetParam().text);
    // Resolves the -1 markers against the decoded text, whose size counts UTF-16 code units and
    // not the bytes of the literal.
    const int to = GetParam().to < 0 ? text.size() : GetParam().to;
    const int expected = GetParam().expected < 0 ? text.size() : GetParam().expected;
    EXPECT_EQ(kotlinStatementEnd(text, GetParam().from, to), expected);
}

// A line feed ends the statement unless brackets are open or the next line begins with an
// operator. In "a = b +\nc\nd" the trailing plus does not help, so the answer is the line feed at
// 7; in "a = b\n  + c\nd" the one at 5 is passed over and the one at 11 counts. A closing brace
// that was not opened inside the range ends it too, at 10 in the fourth row. With from 4 beyond to
// 2, the result is to.
const StatementCase kStatementCases[] = {
    {"trailingOperatorDoesNotContinue", "a = b +\nc\nd", 0, -1, 7},
    {"leadingOperatorContinues", "a = b\n  + c\nd", 0, -1, 11},
    {"lineFeedsInsideBrackets", "f(a,\nb) + g[1,\n2] + {\nx }\ny", 0, -1, 25},
    {"closingBraceOfTheBlock", "val x = 1 }\n", 0, -1, 10},
    {"lastCodeUnitBeforeTheEnd", "a = 1\n", 0, -1, 5},
    {"noEnd", "a = 1", 0, -1, -1},
    {"emptyRange", "a = 1\n", 4, 2, 2},
};

INSTANTIATE_TEST_SUITE_P(KotlinStatementEnds, KotlinStatementEndTest,
                         ::testing::ValuesIn(kStatementCases), NamedBy<&StatementCase::title>());

TEST(KotlinParserTest, CartListsNestedDeclarationsCallsAndImports)
{
    // Made absolute because the dependency path below is compared with root as a plain string.
    const QString root =
        QDir(fixturePath(QStringLiteral("kotlin/shop/src/main/kotlin"))).absolutePath();
    const QVariantMap analysis = analyse(root + QStringLiteral("/com/example/shop/Cart.kt"));
    // Counts Cart, Color, shout and Items; the members nested in Cart and Color are not included.
    EXPECT_EQ(analysis.value(QStringLiteral("summary")).toString(),
              QStringLiteral("4 top-level symbols"));
    EXPECT_EQ(analysis.value(QStringLiteral("analysisSourceMode")).toString(),
              QStringLiteral("heuristic"));
    EXPECT_EQ(analysis.value(QStringLiteral("analysisConfidence")).toString(),
              QStringLiteral("high"));
    // Numbers after a name are the first and last line. Properties declared in a primary
    // constructor and enum entries show 0 as their last line. The brackets hold modifiers,
    // supertypes or the property type, and "inferred" stands where an expression body has no
    // written return type.
    EXPECT_EQ(describe(analysis),
              "class Cart 7-17 [@Audited data : Base()]\n"
              "  property id 7-0 [val: Int]\n"
              "  property note 7-0 [var: String]\n"
              "  object Companion 8-10 [companion]\n"
              "    constant MAX 9-9 [const val]\n"
              "  constructor Cart 11-11 [: this(id, \"\")] (id:Int) -> Unit\n"
              "  method add 12-15 [] (item:Item) -> Boolean validate / \n"
              "  method validate 16-16 [private] (item:Item) -> inferred  / add\n"
              "enum Color 19-19 [enum]\n"
              "  enum member RED 19-0 []\n"
              "  enum member GREEN 19-0 []\n"
              "function shout 21-21 [extension of String?] () -> String\n"
              "type Items 22-22 []");
    EXPECT_EQ(describeSites(analysis, QStringLiteral("add")), "validate@13");

    const QVariantList dependencies = analysis.value(QStringLiteral("dependencies")).toList();
    // Stops here on a wrong count, because at() must not be called with an index outside the list.
    ASSERT_EQ(dependencies.size(), 2);
    const QVariantMap item = dependencies.at(0).toMap();
    EXPECT_EQ(item.value(QStringLiteral("target")).toString(),
              QStringLiteral("com.example.shop.model.Item"));
    EXPECT_EQ(item.value(QStringLiteral("path")).toString(),
              root + QStringLiteral("/com/example/shop/model/Item.kt"));
    EXPECT_EQ(item.value(QStringLiteral("line")).toInt(), 3);
    EXPECT_EQ(outline_support::bindings(item), "Item=Item");
    // A wildcard import names no single file, so its path is empty and it has no bindings key at
    // all. The path check would also pass if that key were missing, as a missing value converts to
    // an empty string.
    const QVariantMap wildcard = dependencies.at(1).toMap();
    EXPECT_EQ(wildcard.value(QStringLiteral("target")).toString(),
              QStringLiteral("com.example.util.*"));
    EXPECT_EQ(wildcard.value(QStringLiteral("path")).toString(), QString());
    EXPECT_FALSE(wildcard.contains(QStringLiteral("bindings")));
    // The wildcard is included, so exists being true does not mean that a path was found.
    for (const QVariant& dependency : dependencies)
        EXPECT_TRUE(dependency.toMap().value(QStringLiteral("exists")).toBool());
    EXPECT_TRUE(analysis.value(QStringLiteral("routes")).toList().isEmpty());
}

struct SourceCase {
    const char* title;
    const char* source;
    const char* expected;
};

void PrintTo(const SourceCase& c, std::ostream* out)
{
    *out << c.title;
}

class KotlinDeclarationTest : public ::testing::TestWithParam<SourceCase> {};

// Compares the complete outline, so a row also fails when an extra symbol appears, a nesting level
// changes or a line range shifts.
TEST_P(KotlinDeclarationTest, DescribesTheTree)
{
    EXPECT_EQ(describe(analyseSource(GetParam().source)), GetParam().expected);
}

const SourceCase kDeclarationCases[] = {
    {"noDeclarations", "// nothing\nx = 1\n", ""},
    {"multiLineHeaderWithBraceOnItsOwnLine",
     "fun <T> join(\n    a: Map<String, Int>,\n    vararg rest: T,\n    f: (Int, Int) -> Int\n): List<T>\n{\n    return x\n}\n",
     "function join 1-8 [] (a:Map<String, Int>,rest:vararg T,f:(Int, Int) -> Int) -> List<T>"},
    {"expressionBodies", "fun a() = 1\nfun b(): Long = 2\nfun c()\n    = 3\nfun d() {\n}\n",
     "function a 1-1 [] () -> inferred\nfunction b 2-2 [] () -> Long\nfunction c 3-4 [] () -> inferred\n"
     "function d 5-6 [] () -> Unit"},
    {"whereClauseAndLongDefault",
     "fun <T> max(x: T, s: String = \"q\", n: Int = 111111111122222222223333333333444444444455555555556666666666777): T where T : Comparable<T> {\n}\n",
     "function max 1-2 [] (x:T,s:String=\" \",n:Int=111111111122222222223333333333444444444455555555556666666666) -> T"},
    {"primaryConstructors",
     "class Point<T> private constructor(val x: T, var label: String = \"p\") : Shape, Named {\n}\n"
     "abstract class Base(id: Int)\n",
     "class Point 1-2 [: Shape, Named]\n  property x 1-0 [val: T]\n"
     "  property label 1-0 [var: String]\nclass Base 3-3 [abstract]"},
    {"supertypesContinuedOnTheNextLine",
     "class Repo : Base,\n    Closeable {\n    fun close() {}\n}\n",
     "class Repo 1-1 [: Base,]\nfunction close 3-3 [] () -> Unit"},
    {"interfaceMembersWithoutBodies",
     "interface Store {\n    fun load(id: Int): String\n    val size: Int\n}\n",
     "interface Store 1-4 []\n  method load 2-2 [] (id:Int) -> String\n  property size 3-3 [val: Int]"},
    {"initBlocksCompanionsAndSecondaryConstructors",
     "class Point(x: Int) {\n    init {\n        fun hidden() {}\n    }\n    companion object Factory {\n        fun make() = Point(0)\n    }\n"
     "    constructor() : this(0)\n}\nconstructor()\n",
     "class Point 1-9 []\n  object Factory 5-7 [companion]\n    method make 6-6 [] () -> inferred Point / \n"
     "  constructor Point 8-8 [: this(0)] () -> Unit  / make\nconstructor constructor 10-10 [] () -> Unit"},
    {"enumsWithBodiesAndMembers",
     "enum class Planet(val mass: Double) {\n    MERCURY(3.3) { override fun x() = 1 },\n    @Deprecated(\"old\") VENUS(4.8);\n"
     "    fun weight() = mass\n}\n",
     "enum Planet 1-5 [enum]\n  property mass 1-0 [val: Double]\n  enum member MERCURY 2-0 []\n"
     "  enum member VENUS 3-0 []\n  method weight 4-4 [] () -> inferred"},
    {"kindsFromModifiers",
     "annotation class Marker\nfun interface Action {\n    fun run()\n}\nsealed class S\nvalue class V(val v: Int)\n"
     "inner class I\nobject Single\n",
     "annotation Marker 1-1 [annotation]\ninterface Action 2-4 [fun]\n  method run 3-3 [] () -> Unit\n"
     "class S 5-5 [sealed]\nclass V 6-6 [value]\n  property v 6-0 [val: Int]\nclass I 7-7 [inner]\nobject Single 8-8 []"},
    {"namesOfFunctions",
     "fun <T> T?.orDefault(d: T): T = this ?: d\nfun `weird name`() {}\nfun List<Int>.total() = sum()\n",
     "function orDefault 1-1 [extension of T?] (d:T) -> T\nfunction `weird name` 2-2 [] () -> Unit\n"
     "function total 3-3 [extension of List<Int>] () -> inferred"},
    {"propertiesAndConstants",
     "const val LIMIT = 5\nval lazyName: String by lazy { \"n\" }\nvar counter = 0\n    get() = field\n"
     "private val Int.double: Int get() = this * 2\n",
     "constant LIMIT 1-1 [const val]\nproperty lazyName 2-2 [val: String]\nproperty counter 3-3 [var]\n"
     "property double 5-5 [private val: Int]"},
    {"localDeclarationsAreSkipped",
     "fun outer() {\n    val local = 1\n    fun inner() {}\n    class Local\n}\n",
     "function outer 1-5 [] () -> Unit"},
    {"brokenFunctionDoesNotSwallowItsSibling", "fun broken() {\n    if (x) {\n\nfun next() {\n}\n",
     "function broken 1-3 [] () -> Unit\nfunction next 4-5 [] () -> Unit"},
    {"brokenNestedDeclarationEndsAtItsSibling",
     "class A {\n    fun broken() {\n        if (x) {\n    fun next() {}\n}\n",
     "class A 1-5 []\n  method broken 2-3 [] () -> Unit\n  method next 4-4 [] () -> Unit"},
    // An expression body runs to the end of its line, past a ';'.
    {"declarationsAfterSemicolonsAndBraces",
     "class A { fun a() {} }; fun b() = 1; val c = 2\nval d = 3\n",
     "class A 1-1 []\n  method a 1-1 [] () -> Unit\nfunction b 1-1 [] () -> inferred\nproperty d 2-2 [val]"},
};

INSTANTIATE_TEST_SUITE_P(KotlinDeclarations, KotlinDeclarationTest,
                         ::testing::ValuesIn(kDeclarationCases), NamedBy<&SourceCase::title>());

TEST(KotlinParserTest, LongDeclarationsHaveTenLineSnippets)
{
    QByteArray source = "class Long {\n";
    for (int i = 0; i < 12; ++i)
        source += "    val v" + QByteArray::number(i) + " = " + QByteArray::number(i) + "\n";
    source += "}\n";
    // value(0) yields an empty variant for an empty list, so a parser that finds nothing fails the
    // checks below instead of crashing.
    const QVariantMap symbol =
        analyseSource(source).value(QStringLiteral("symbols")).toList().value(0).toMap();
    EXPECT_EQ(symbol.value(QStringLiteral("endLine")).toInt(), 14);
    const QStringList lines =
        symbol.value(QStringLiteral("snippet")).toString().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 11);
    EXPECT_EQ(lines.first(), QStringLiteral("class Long {"));
    EXPECT_EQ(lines.last(), QStringLiteral("..."));
}

// Covers two separate results: call sites, which record names as written in a body, and the calls
// relation, which links to symbols declared in the same file.
TEST(KotlinParserTest, CallSitesAndRelationsOfBodies)
{
    QByteArray source = "class Shape {\n"
                        "    constructor(size: Int) : this()\n"
                        "}\n"
                        "class Plain\n"
                        "fun loop(n: Int) { loop(n - 1) }\n"
                        "fun chain() {\n"
                        "    repo.load(1)\n"
                        "    repo.load(2)?.save()\n"
                        "    this.loop(1)\n"
                        "    println(listOf(1)); require(true)\n"
                        "    Shape(1); Plain()\n"
                        "    emit<String>(\"x\")\n"
                        "}\n"
                        "fun many() {\n";
    // Five calls of one name count as a single site, so this body has 251 distinct sites, more
    // than the limit checked at the end.
    for (int i = 0; i < 5; ++i)
        source += "    same()\n";
    for (int i = 0; i < 250; ++i)
        source += "    call" + QByteArray::number(i) + "()\n";
    source += "}\n";
    const QVariantMap analysis = analyseSource(source);
    EXPECT_EQ(describeSites(analysis, QStringLiteral("loop")), "loop@5");
    EXPECT_EQ(describeSites(analysis, QStringLiteral("chain")),
              "load@7:repo save@8:(expression) loop@9:this Shape@11 Plain@11 emit@12");
    EXPECT_EQ(outline_support::names(symbolNamed(analysis, QStringLiteral("loop")), "calls"), "");
    const QVariantMap chain = symbolNamed(analysis, QStringLiteral("chain"));
    // Shape resolves to its declared constructor, whereas Plain has none and resolves to the
    // class. The names load, save and emit are declared nowhere in this source and therefore form
    // no relation.
    EXPECT_EQ(outline_support::column(chain, "calls", "kind"), "function | constructor | class");
    EXPECT_EQ(outline_support::names(chain, "calls"), "loop Shape Plain");
    const QVariantList many =
        symbolNamed(analysis, QStringLiteral("many")).value(QStringLiteral("callSites")).toList();
    // The limit applies after repeats are dropped: same and call0 to call198 make up the 200.
    // Counting the four repeats towards it would leave 196.
    ASSERT_EQ(many.size(), 200);
    EXPECT_EQ(many.first().toMap().value(QStringLiteral("name")).toString(),
              QStringLiteral("same"));
    EXPECT_EQ(many.at(1).toMap().value(QStringLiteral("name")).toString(), QStringLiteral("call0"));
}

// The importing file is in the main source set, while most targets are in shared, under java as
// well as kotlin directories. Expected paths and bindings are matched to the imports by position.
TEST(KotlinParserTest, ImportsResolveThroughTheSourceSetsCaseExactly)
{
    TempDir dir;
    const QString file = dir.write(QStringLiteral("src/main/kotlin/com/acme/app/App.kt"),
                                   "package com.acme.app\n"
                                   "import com.acme.lib.Helper\n"
                                   "import com.acme.lib.Tools.run as go\n"
                                   "import com.acme.lib.Lower\n"
                                   "import `com`.acme.lib.Other\n"
                                   "import com.acme.lib.*\n");
    const QString helper =
        dir.write(QStringLiteral("src/shared/java/com/acme/lib/Helper.java"), "class Helper {}\n");
    const QString tools =
        dir.write(QStringLiteral("src/shared/kotlin/com/acme/lib/Tools.kt"), "object Tools\n");
    // Differs from the imported Lower in case alone, so the import must stay without a path even
    // where the file system ignores case.
    dir.write(QStringLiteral("src/shared/kotlin/com/acme/lib/lower.kt"), "class Lower\n");
    const QString other =
        dir.write(QStringLiteral("src/main/kotlin/com/acme/lib/Other.kt"), "class Other\n");
    const QVariantList dependencies = analyse(file).value(QStringLiteral("dependencies")).toList();
    ASSERT_EQ(dependencies.size(), 5);
    // The empty entries are Lower, at index 2, and the wildcard, at index 4.
    const QStringList expectedPaths = {QFileInfo(helper).absoluteFilePath(),
                                       QFileInfo(tools).absoluteFilePath(), QString(),
                                       QFileInfo(other).absoluteFilePath(), QString()};
    // Written as local name=imported name: for "Tools.run as go" the file binds go to the member
    // run, while the path leads to the file of the enclosing object Tools.
    const char* expectedBindings[] = {"Helper=Helper", "go=run", "", "Other=Other", ""};
    for (int i = 0; i < dependencies.size(); ++i) {
        const QVariantMap dependency = dependencies.at(i).toMap();
        EXPECT_EQ(dependency.value(QStringLiteral("path")).toString(), expectedPaths.at(i)) << i;
        EXPECT_EQ(outline_support::bindings(dependency), expectedBindings[i]) << i;
        EXPECT_TRUE(dependency.value(QStringLiteral("exists")).toBool()) << i;
    }
    EXPECT_EQ(dependencies.at(1).toMap().value(QStringLiteral("target")).toString(),
              QStringLiteral("com.acme.lib.Tools.run"));
    // The backticks around com are gone from the target, and the lookup above found the file
    // without them.
    EXPECT_EQ(dependencies.at(3).toMap().value(QStringLiteral("target")).toString(),
              QStringLiteral("com.acme.lib.Other"));
}

// With no package line to derive a source root from, the importing file's own directory serves as
// the root: util.Strings becomes util/Strings.kt and Top becomes Top.kt next to Main.kt.
TEST(KotlinParserTest, ImportsWithoutPackageResolveBesideTheFile)
{
    TempDir dir;
    const QString file = dir.write(QStringLiteral("Main.kt"), "import util.Strings\nimport Top\n");
    const QString strings = dir.write(QStringLiteral("util/Strings.kt"), "object Strings\n");
    const QString top = dir.write(QStringLiteral("Top.kt"), "class Top\n");
    const QVariantList dependencies = analyse(file).value(QStringLiteral("dependencies")).toList();
    ASSERT_EQ(dependencies.size(), 2);
    EXPECT_EQ(dependencies.at(0).toMap().value(QStringLiteral("path")).toString(),
              QFileInfo(strings).absoluteFilePath());
    EXPECT_EQ(dependencies.at(1).toMap().value(QStringLiteral("path")).toString(),
              QFileInfo(top).absoluteFilePath());
}

// The mapping on the class supplies a prefix and is not a route itself. Mappings inside a comment
// or a string literal must give nothing, which the last two members check.
TEST(KotlinParserTest, SpringMappingsJoinTheClassPrefix)
{
    const QVariantMap analysis = analyseSource("@RequestMapping(\"/api\")\n"
                                               "@RestController\n"
                                               "open class Users {\n"
                                               "    @GetMapping(\"/users\")\n"
                                               "    fun list() = 1\n"
                                               "    @PostMapping\n"
                                               "    fun create() = 2\n"
                                               "    @PutMapping(value = \"items\")\n"
                                               "    fun put() = 3\n"
                                               "    @RequestMapping(path = [\"/any\"])\n"
                                               "    fun any() = 4\n"
                                               "    // @DeleteMapping(\"/old\")\n"
                                               "    val doc = \"@PostMapping(\\\"/s\\\")\"\n"
                                               "}\n");
    // Lines are those of the annotations, not of the functions. Prefix and path are joined as
    // written, so "/api" and "items" give /apiitems, and a mapping without a path gives the bare
    // prefix. RequestMapping on a method is reported as ANY.
    EXPECT_EQ(describeRoutes(analysis),
              "GET /api/users@4\nPOST /api@6\nPUT /apiitems@8\nANY /api/any@10");
    // With neither a class prefix nor a path, the route falls back to a single slash.
    EXPECT_EQ(describeRoutes(analyseSource("@GetMapping\nfun root() = 1\n")), "GET /@1");
}

// Prefixes accumulate with the nesting of route blocks and end with their closing brace, so
// /health is free of /api. The commented-out route opens a brace that must not count, or the
// delete below it would become /old/gone.
TEST(KotlinParserTest, KtorRoutingBlocksNestTheirPrefixes)
{
    const QByteArray routing = "fun Application.module() {\n"
                               "    routing {\n"
                               "        route(\"/api\") {\n"
                               "            route(\"v1\") {\n"
                               "                get(\"items\") { call.respond(items) }\n"
                               "                post(\"\") { }\n"
                               "            }\n"
                               "        }\n"
                               "        get(\"/health\") { }\n"
                               "        // route(\"/old\") {\n"
                               "        delete(\"/gone\") { }\n"
                               "    }\n"
                               "}\n";
    EXPECT_EQ(describeRoutes(analyseSource("import io.ktor.server.routing.*\n\n" + routing)),
              "GET /api/v1/items@7\nPOST /api/v1@8\nGET /health@11\nDELETE /gone@13");
    // The same text without the Ktor import gives no routes, since names such as get and route are
    // ordinary functions elsewhere.
    EXPECT_EQ(describeRoutes(analyseSource(routing)), "");
}

// The package line as read by hand, against the pattern it stands for.
struct KotlinPackageCase {
    const char* label;
    const char* blanked;
    const char* package;
};

void PrintTo(const KotlinPackageCase& c, std::ostream* os)
{
    *os << c.label;
}

class KotlinPackageTest : public ::testing::TestWithParam<KotlinPackageCase> {};

// Checks the function against the table and against the regular expression, so a row whose
// expected value was written wrongly shows up as well.
TEST_P(KotlinPackageTest, ReadsWhatThePatternReads)
{
    // Static, so the pattern is compiled once for the whole table. In multiline mode ^ also
    // matches after a line feed, \s+ may cross lines, and \w covers ASCII only because Unicode
    // properties are not switched on.
    static const QRegularExpression pattern(QStringLiteral(R"(^[ \t]*package\s+([\w.]+))"),
                                            QRegularExpression::MultilineOption);
    const QString blanked = QString::fromUtf8(GetParam().blanked);
    EXPECT_EQ(kotlinPackageName(blanked).toStdString(), GetParam().package);
    // Without a match captured(1) is a null string, which QString treats as equal to an empty one.
    EXPECT_EQ(kotlinPackageName(blanked), pattern.match(blanked).captured(1));
}

// Because whitespace after the keyword may include line feeds, "package\npackage a" reads the
// second keyword as the name. A lone carriage return does not start a line, so that row is empty.
// The split literal in the non ASCII row is needed: joined, the letter a would be read as a
// further hex digit of \xa9.
const KotlinPackageCase kPackageCases[] = {
    {"first line", "package a.b\nclass X\n", "a.b"},
    {"after blank lines and tabs", "\n\t \npackage   x_1.y.\n", "x_1.y."},
    {"name on the next line", "package\n\n  a.b\n", "a.b"},
    {"other text before on its line", "val x = 1; package a\npackage b\n", "b"},
    {"no space after the keyword", "packagea\npackage c\n", "c"},
    {"digit first name", "package 1a\n", "1a"},
    {"semicolon after name", "package a.b;\n", "a.b"},
    {"keyword then keyword", "package\npackage a\n", "package"},
    {"carriage returns only", "x\rpackage a\r", ""},
    {"non ASCII name",
     "package \xc3\xa9"
     "a\npackage b\n",
     "b"},
    {"non ASCII after name", "package a\xc3\xa9\n", "a"},
    {"surrogate pair before", "// \xf0\x9f\x98\x80\npackage a\n", "a"},
    {"keyword alone", "package", ""},
    {"empty", "", ""},
};

INSTANTIATE_TEST_SUITE_P(KotlinPackages, KotlinPackageTest, ::testing::ValuesIn(kPackageCases),
                         NamedBy<&KotlinPackageCase::label>());

} // namespace

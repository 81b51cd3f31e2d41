/*
 * Checks how SymbolParser lists the members of a class body or an object literal when given only
 * the text between the braces. The table compares kinds, names, lines and order through `brief`,
 * with the mode choosing between the object scanner and the class scanner. A second test looks at
 * the snippets and at the set of keys a member carries.
 */
#include "analysis/SymbolParser.h"
#include "fallbacks_support.h"
#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <ostream>

using fallbacks_support::brief;

namespace {

struct MemberCase {
    const char* name;
    // For a class body this is the language, "js" or "php"; a mode the scanner does not know, such
    // as "ruby", gives no members.
    const char* mode; // "object" for object literals, else the class mode
    const char* body;
    const char* expected;
};

// Shows a failing case by its name.
void PrintTo(const MemberCase& c, std::ostream* out)
{
    *out << c.name;
}

// Members come pattern by pattern, not by line. In the first row `save @4` leads as a short
// method, then the arrow `reset @5`, then `load @3` with its function value, and the plain `size
// @2` comes last. In PHP a constructor parameter with a visibility, `private $d`, counts as a
// property too.
constexpr MemberCase kMemberCases[] = {
    {"objectKindsInPassOrder", "object",
     "\n  size: 1,\n  load: function () { return 1; },\n  save() { return 2; },\n  reset: () => 0\n",
     "method save @4; function reset @5; method load @3; property size @2"},
    {"objectSwitchDefaultIsAProperty", "object",
     "run(x) {\n  switch (x) {\n  default:\n    return 1;\n  }\n}\n",
     "method run @1; property default @3"},
    {"objectNestedKeyAfterItsBraceIsNot", "object", "a: { b: 1,\n  c: 2 }\n",
     "property a @1; property c @2"},
    {"jsConstructorAndComparisonProperties", "js",
     "\n  constructor() { this.a = 1; }\n  check() { return this.a === 2; }\n",
     "method constructor @2; method check @3; property a @2; property a @3"},
    {"jsOnlyAsyncMethodsAmongAccessorsAndStatics", "js",
     "\n  get size() { return 1; }\n  static make() { return 2; }\n  async load() { return 3; }\n",
     "method load @4"},
    {"jsControlStatementsAreNoMethods", "js", "\n  run() {\n    if (x) {\n    }\n  }\n",
     "method run @2"},
    {"phpVisibilityDecidesProperties", "php",
     "\n  var $a;\n  private int $b;\n  public static $c;\n  public function __construct(private $d) {}\n",
     "method __construct @5; property $c @4; property $d @5"},
    {"phpConstantsNeedACapital", "php",
     "\n  const lower = 1;\n  const UPPER = 2;\n  protected const _X = 3;\n",
     "constant UPPER @3; constant _X @4"},
    {"phpMethodsWithAndWithoutVisibility", "php",
     "\n  public static function make() {\n    function inner() {}\n  }\n  function plain() {}\n",
     "method make @2; method inner @3; method plain @5"},
    {"unknownModeFindsNothing", "ruby", "\n  def run; end\n", ""},
};

class MemberScannerTest : public ::testing::TestWithParam<MemberCase> {};

TEST_P(MemberScannerTest, MembersComeInPatternOrderWithBodyLines)
{
    const MemberCase& c = GetParam();
    const QString body = QString::fromUtf8(c.body);
    // Both scanners are static, so no parser object is needed. Only the class scanner takes a
    // mode.
    const QVariantList members =
        QLatin1String(c.mode) == QLatin1String("object")
            ? SymbolParser::parseObjectMembers(body)
            : SymbolParser::parseClassMembers(body, QString::fromUtf8(c.mode));
    // As a std::string the result is compared by content with the expected text and printed
    // readably on failure.
    EXPECT_EQ(brief(members).toStdString(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(ClassBodies, MemberScannerTest, ::testing::ValuesIn(kMemberCases),
                         NamedBy<&MemberCase::name>());

// Two methods in one body show that each snippet ends at its own closing brace and does not start
// from the first method.
TEST(MemberScannerSnippets, MethodsTakeTheirOwnBlockAndArrowsTheirLine)
{
    const QVariantList classMembers = SymbolParser::parseClassMembers(
        QStringLiteral("\n  first() {\n    return 1;\n  }\n\n  second() {\n    return 2;\n  }\n"),
        QStringLiteral("js"));
    ASSERT_EQ(classMembers.size(), 2);
    const QVariantMap second = classMembers.at(1).toMap();
    EXPECT_EQ(second.value("line").toInt(), 6);
    EXPECT_EQ(second.value("snippet").toString(), QStringLiteral("second() {\n    return 2;\n  }"));

    // An object left open: the arrow property on its last line keeps that whole line.
    const QVariantList objectMembers =
        SymbolParser::parseObjectMembers(QStringLiteral("\n  a: 1,\n  go: (x) => x + 1, tail"));
    ASSERT_EQ(objectMembers.size(), 2);
    // `go` is first although `a` stands above it, because arrow functions are listed before plain
    // properties.
    const QVariantMap go = objectMembers.first().toMap();
    EXPECT_EQ(go.value("kind").toString(), QStringLiteral("function"));
    EXPECT_EQ(go.value("snippet").toString(), QStringLiteral("go: (x) => x + 1, tail"));
    for (const QVariant& entry : objectMembers) {
        const QVariantMap member = entry.toMap();
        // QVariantMap returns its keys sorted, so this list must stay in alphabetical order.
        // Functions and plain properties must carry the same keys, and a key added to members has
        // to be added here.
        EXPECT_EQ(member.keys(), (QStringList{"calledBy", "calls", "detail", "kind", "line",
                                              "members", "name", "snippet"}));
    }
}

} // namespace

/*
 * Checks how parameter and return lists are read from source text, in three steps: cutting a list
 * at its top-level commas, building one parameter map, and enriching symbol maps from their
 * snippets. Value tables drive the first and last step, and small helpers flatten the enriched
 * maps to one line so that a row can state its expectation as text. The closing tests send whole
 * symbol lists through enrichSymbolSignatures to pin what must stay untouched.
 */
#include "signatures_support.h"

#include "syntax/SignatureParts.h"
#include "syntax/TextSignatures.h"

#include <gtest/gtest.h>

#include <QVariantList>

namespace {

// The label becomes part of the gtest name, so it must be unique in its table and hold only
// letters, digits or underscores.
struct SplitCase {
    const char* label;
    const char* text;
    QStringList parts;
};

// Found by gtest through argument-dependent lookup; without it a failing case would be shown as
// raw bytes.
void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << c.label;
}

class SplitTopLevelPartsTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTopLevelPartsTest, CutsAtTopLevelCommasOnly)
{
    const SplitCase& c = GetParam();
    EXPECT_EQ(splitTopLevelSignatureParts(QString::fromUtf8(c.text)), c.parts);
}

// Empty pieces vanish, so " , a ,, b , " gives a and b. A closer without an opener does not upset
// the nesting: "a) , b" still splits. An opener that never closes does: the < in "a = x < 3, b, c"
// keeps both later commas nested, and the text stays whole. The > in => and -> belongs to an arrow
// and is not a closing bracket.
INSTANTIATE_TEST_SUITE_P(
    ParameterLists, SplitTopLevelPartsTest,
    ::testing::Values(
        SplitCase{"blank", "   ", {}}, SplitCase{"strayCommas", " , a ,, b , ", {"a", "b"}},
        SplitCase{"generics",
                  "Map<String, List<int>> m, int n",
                  {"Map<String, List<int>> m", "int n"}},
        SplitCase{"nestedCall",
                  "a = f(1, g(2, 3)), b = [1, 2], c = {x: 1, y: 2}",
                  {"a = f(1, g(2, 3))", "b = [1, 2]", "c = {x: 1, y: 2}"}},
        SplitCase{"quotedCommas", "sep = ',', q = \"a,b\", r", {"sep = ','", "q = \"a,b\"", "r"}},
        SplitCase{"escapedQuote", "s = 'it\\'s, fine', t", {"s = 'it\\'s, fine'", "t"}},
        SplitCase{"strayCloser", "a) , b", {"a)", "b"}},
        SplitCase{"arrowInsideGenerics",
                  "cb: Array<(a, b) => void>, n: number",
                  {"cb: Array<(a, b) => void>", "n: number"}},
        SplitCase{"rustArrow",
                  "f: Box<dyn Fn(i32) -> i32>, x: i32",
                  {"f: Box<dyn Fn(i32) -> i32>", "x: i32"}},
        SplitCase{"unmatchedLess", "a = x < 3, b, c", {"a = x < 3, b, c"}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.label); });

TEST(SignatureParameter, AlwaysWritesTrimmedNameAndType)
{
    const QVariantMap p = makeSignatureParameter(QStringLiteral("  x "), QString());
    // QVariantMap returns its keys sorted, so the comparison does not depend on insertion order,
    // and it also proves that no third key was written.
    EXPECT_EQ(p.keys(), (QStringList{"name", "type"}));
    EXPECT_EQ(p.value("name").toString(), "x");
    EXPECT_EQ(p.value("type").toString(), "");
}

// Sets no "parameters" or "returns" key, so anything the tests read there was put in by the
// enrichment.
QVariantMap callable(const QString& kind, const QString& name, const QString& snippet)
{
    return testSymbol(kind, name, 1, snippet);
}

// "name:type" per parameter, joined with "; ".
QString parameterText(const QVariantMap& symbol)
{
    // An untyped parameter keeps its colon, so b=2 in Python reads "b:". A symbol without the key
    // gives empty text.
    QStringList out;
    for (const QVariant& p : symbol.value("parameters").toList())
        out << p.toMap().value("name").toString() + ":" + p.toMap().value("type").toString();
    return out.join("; ");
}

// Joins the return entries with " | " and checks on the way that each one holds a "text" key and
// nothing else.
QString returnText(const QVariantMap& symbol)
{
    QStringList out;
    for (const QVariant& r : symbol.value("returns").toList()) {
        EXPECT_EQ(r.toMap().keys(), QStringList{"text"});
        out << r.toMap().value("text").toString();
    }
    return out.join(" | ");
}

struct TextCase {
    const char* label;
    const char* language;
    const char* kind;
    const char* name;
    const char* snippet;
    const char* parameters;
    const char* returns;
};

void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.label;
}

class TextSignatureTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextSignatureTest, ReadsParametersAndReturnsFromSnippet)
{
    const TextCase& c = GetParam();
    const QVariantMap out = enrichCallableSignature(
        callable(c.kind, c.name, QString::fromUtf8(c.snippet)), QString::fromLatin1(c.language));
    EXPECT_EQ(parameterText(out), QString::fromUtf8(c.parameters));
    EXPECT_EQ(returnText(out), QString::fromUtf8(c.returns));
    // A signature read from text must not carry this key, which the tests below set on an already
    // described symbol.
    EXPECT_FALSE(out.contains("signatureSource"));
}

// A declared return type wins over return statements: the Python row gives int, not a + b. Without
// one, up to three distinct returned expressions are listed: in returnStatementsCapped the second
// 1 is a repeat, "return {" is passed over, and d would be the fourth. With neither, the text is
// "none". Receivers such as self, a lone void and the array parameter values[] yield no parameter.
INSTANTIATE_TEST_SUITE_P(
    Languages, TextSignatureTest,
    ::testing::Values(
        TextCase{
            "cpp", "cpp", "function", "add",
            "static inline int add(const std::vector<int>& items, int n = 3) const {\n  return n;\n}",
            "items:const std::vector<int>&; n:int", "int"},
        TextCase{"cppTrailingReturn", "cpp", "function", "make", "auto make(int n) -> Widget* {",
                 "n:int", "Widget*"},
        TextCase{"cppArraySuffixDropped", "cpp", "function", "fill",
                 "void fill(int values[], int n)", "n:int", "void"},
        TextCase{"php", "php", "method", "save",
                 "public function save(?User $user, array &$rows = []): bool {\n  return true;\n}",
                 "$user:?User; $rows:array &", "bool"},
        TextCase{"pythonSkipsSelf", "python", "method", "add",
                 "def add(self, a: int, b=2) -> int:\n    return a + b", "a:int; b:", "int"},
        TextCase{"goNameBeforeType", "go", "method", "Save",
                 "func (s *Store) Save(key string, values ...int) (int, error) {",
                 "key:string; values:...int", "(int, error)"},
        TextCase{"goNoResult", "go", "function", "run",
                 "func run(ctx context.Context) {\n\treturn\n}", "ctx:context.Context", "none"},
        TextCase{"java", "java", "method", "find",
                 "public static List<String> find(Map<String, Integer> index, String key) {",
                 "index:Map<String, Integer>; key:String", "List<String>"},
        TextCase{"javaConstructor", "java", "constructor", "Point",
                 "Point(int x, int y) {\n  this.x = x;", "x:int; y:int", "none"},
        TextCase{"tsOptionalAndModifier", "ts", "method", "load",
                 "async load(private id?: string, opts: Options = null) {\n  return fetch(id);\n}",
                 "id:string; opts:Options", "fetch(id)"},
        TextCase{"swiftLabels", "swift", "function", "move",
                 "func move(by delta: Int, _ point: Point) -> Bool {", "delta:Int; point:Point",
                 "Bool"},
        TextCase{"rustSelf", "rust", "method", "push", "fn push(&mut self, item: T) {", "item:T",
                 "none"},
        TextCase{"voidList", "cpp", "function", "tick", "void tick(void)", "", "void"},
        TextCase{
            "returnStatementsCapped", "js", "function", "pick",
            "function pick(a) {\n  if (a) return 1;\n  if (!a) return 1;\n  return {\n  return b;\n"
            "  return c;\n  return d;\n}",
            "a:", "1 | b | c"},
        TextCase{"bareReturnStaysOnItsLine", "js", "function", "stop",
                 "function stop() {\n  return\n}", "", "none"}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.label); });

TEST(TextSignatures, LeavesDescribedAndNonCallableSymbolsButVisitsMembers)
{
    // The stored x:y contradicts the snippet's int a, so a second reading of the snippet would
    // show.
    QVariantMap described = callable("method", "f", "int f(int a)");
    described.insert("signatureSource", "ast");
    described.insert("parameters", QVariantList{QVariantMap{{"name", "x"}, {"type", "y"}}});
    const QVariantMap owner = testSymbol("class", "C", 1, "class C {",
                                         {described, callable("method", "g", "int g(long b)")});

    const QVariantList out = enrichSymbolSignatures(QVariantList{owner}, "cpp");
    ASSERT_EQ(out.size(), 1);
    const QVariantMap outOwner = out.first().toMap();
    EXPECT_FALSE(outOwner.contains("parameters"));
    const QVariantList members = outOwner.value("members").toList();
    ASSERT_EQ(members.size(), 2);
    EXPECT_EQ(members.at(0).toMap(), described);
    // The class itself gains no signature, yet the walk goes on into its members and fills in g.
    EXPECT_EQ(parameterText(members.at(1).toMap()), "b:long");
}

TEST(TextSignatures, EmptySnippetKeepsExistingKeys)
{
    // A snippet of blanks counts as empty.
    QVariantMap bare = callable("function", "f", "  ");
    QVariantMap kept = bare;
    kept.insert("returns", QVariantList{QVariantMap{{"text", "int"}}});
    const QVariantList out = enrichSymbolSignatures(QVariantList{bare, kept}, "ts");
    EXPECT_EQ(out.at(0).toMap().value("parameters").toList(), QVariantList());
    EXPECT_EQ(returnText(out.at(0).toMap()), "none");
    // The returns entry that was there beforehand survives, where bare was given "none".
    EXPECT_EQ(returnText(out.at(1).toMap()), "int");
}

} // namespace

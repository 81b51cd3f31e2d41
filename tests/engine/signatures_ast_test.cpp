/*
 * Checks the parameters and return types that applyAstSignatures adds to symbols found beforehand.
 * Each test builds symbols by hand from a kind, a name and a line, passes them in with the source
 * text and a language name, and renders the enriched maps as short strings to compare. One test
 * also sends the result through enrichSymbolSignatures, which fills in what the syntax tree could
 * not match. The table at the end covers one callable per row across several languages.
 */
#include "signatures_support.h"

#include "syntax/AstSignatures.h"
#include "syntax/TextSignatures.h"

#include <gtest/gtest.h>

namespace {

// Optional marks and rest dots arrive as part of the name and modifiers as part of the type, so
// "height?:number" and "x:ref int" need no handling here.
QString describeParameters(const QVariantMap& symbol)
{
    QStringList out;
    for (const QVariant& value : symbol.value("parameters").toList()) {
        const QVariantMap p = value.toMap();
        QString text = p.value("name").toString() + ":" + p.value("type").toString();
        // The key is tested rather than its value, so a parameter with an empty default would
        // still show "=". An untyped one with a default reads "retries:=3".
        if (p.contains("default"))
            text += "=" + p.value("default").toString();
        out << text;
    }
    return out.join("; ");
}

// The brackets hold where the type came from, "declared" or "inferred". They are printed even when
// no source is set, hence "none []" for the Java constructor.
QString describeReturns(const QVariantMap& symbol)
{
    QStringList out;
    for (const QVariant& value : symbol.value("returns").toList()) {
        const QVariantMap r = value.toMap();
        out << r.value("text").toString() + " [" + r.value("source").toString() + "]";
    }
    return out.join(", ");
}

struct Expected {
    const char* name;
    const char* parameters;
    const char* returns;
};

TEST(AstSignatures, TypeScriptParametersAndReturnTypes)
{
    // The line numbers below must follow the fixture: inserting a line in shapes.ts shifts the
    // symbols after it and breaks their match.
    const QByteArray source = readFixture("signatures/shapes.ts");
    const QVariantList members{
        testSymbol("constructor", "constructor", 11), testSymbol("method", "asyncTotal", 13),
        testSymbol("method", "label", 18), testSymbol("method", "asyncCount", 20),
        testSymbol("method", "pick", 22)};
    const QVariantList symbols{testSymbol("function", "area", 1), testSymbol("function", "load", 5),
                               testSymbol("class", "Store", 10, QString(), members),
                               testSymbol("function", "isEmpty", 29),
                               testSymbol("function", "first", 29)};

    const QVariantList out = applyAstSignatures(symbols, source, "ts");
    ASSERT_EQ(out.size(), symbols.size());
    // The class is passed through without a signature of its own, although its members, nested one
    // level down, receive theirs.
    const QVariantMap store = out.at(2).toMap();
    EXPECT_FALSE(store.contains("parameters"));
    EXPECT_FALSE(store.contains("signatureSource"));

    // Members are spliced in where Store stood, so that the list runs in the same order as the
    // expected rows.
    QList<QVariantMap> callables{out.at(0).toMap(), out.at(1).toMap()};
    for (const QVariant& member : store.value("members").toList())
        callables << member.toMap();
    callables << out.at(3).toMap() << out.at(4).toMap();

    // asyncTotal expects its inferred type wrapped in a Promise, while asyncCount expects a plain
    // number despite its name. For pick, three return statements give two distinct types, so the
    // number of paths is added to the text.
    const Expected expected[] = {
        {"area", "width:number; height?:number; ...scales:number[]", "number [declared]"},
        {"load", "id:string; retries:=3", "Promise<string | value of retries> [inferred]"},
        {"constructor", "name:private string; size:public number=10", "none [inferred]"},
        {"asyncTotal", "items:Item[]", "Promise<boolean> [inferred]"},
        {"label", "prefix?:string", "none [declared]"},
        {"asyncCount", "", "number [inferred]"},
        {"pick", "flag:boolean", "string | null (3 return paths) [inferred]"},
        {"isEmpty", "list:string[]", "boolean [inferred]"},
        {"first", "list:string[]", "expression [inferred]"}};
    // One index walks both lists, so their lengths must agree before the loop: two functions, five
    // members and two more functions make nine.
    ASSERT_EQ(callables.size(), int(std::size(expected)));
    for (int i = 0; i < callables.size(); ++i) {
        const QVariantMap& symbol = callables.at(i);
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(symbol.value("name").toString(), expected[i].name);
        EXPECT_EQ(symbol.value("signatureSource").toString(), "ast");
        EXPECT_EQ(describeParameters(symbol), expected[i].parameters);
        EXPECT_EQ(describeReturns(symbol), expected[i].returns);
    }
}

TEST(AstSignatures, UnmatchedSymbolsAreLeftToTheTextPass)
{
    const QByteArray source("function real(a) { return a; }\n");
    const QVariantList symbols{testSymbol("function", "other", 1, "function other(b) {"),
                               testSymbol("function", "real", 1, "function real(a) {"),
                               testSymbol("function", "ghost", 0, "function ghost(c) {")};
    // The syntax tree pass runs first and the text pass second. The result for real must survive
    // the second pass: "value of a" can only come from the body in the source, since its
    // declaration text stops at the brace.
    const QVariantList out =
        enrichSymbolSignatures(applyAstSignatures(symbols, source, "script"), "script");
    EXPECT_FALSE(out.at(0).toMap().contains("signatureSource"));
    EXPECT_EQ(describeParameters(out.at(0).toMap()), "b:");
    EXPECT_EQ(describeReturns(out.at(1).toMap()), "value of a [inferred]");
    EXPECT_EQ(describeParameters(out.at(2).toMap()), "c:");
    EXPECT_TRUE(applyAstSignatures({}, source, "script").isEmpty());
    // A language without a syntax tree reading returns the list unchanged.
    EXPECT_EQ(applyAstSignatures(symbols, source, "css"), symbols);
}

TEST(AstSignatures, DeeplyNestedFunctionValuesDoNotExhaustTheStack)
{
    // Builds 3000 arrow functions, each the body of the one before. A recursive walk could
    // overflow the stack and end the whole test process, so getting to the checks is part of the
    // test. Only the outermost function is described: its parameter is x, and it returns another
    // function.
    QByteArray source("const f = ");
    for (int i = 0; i < 3000; ++i)
        source += "x => ";
    source += "{ return (((((1))))); };\n";
    const QVariantList out = applyAstSignatures({testSymbol("function", "f", 1)}, source, "script");
    EXPECT_EQ(describeParameters(out.value(0).toMap()), "x:");
    EXPECT_EQ(describeReturns(out.value(0).toMap()), "function [inferred]");
}

struct DialectCase {
    const char* label;
    const char* language;
    const char* source;
    const char* kind;
    const char* name;
    const char* parameters;
    const char* returns;
};

void PrintTo(const DialectCase& c, std::ostream* os)
{
    *os << c.label;
}

class AstDialectTest : public ::testing::TestWithParam<DialectCase> {};

TEST_P(AstDialectTest, ReadsTheCallableOfTheSymbolsLine)
{
    const DialectCase& c = GetParam();
    // Methods and constructors are passed as top-level symbols here, without a class around them,
    // so matching cannot depend on the nesting.
    const QVariantList out = applyAstSignatures(
        {testSymbol(c.kind, c.name, 1)}, QByteArray(c.source), QString::fromLatin1(c.language));
    // value(0) gives an empty map for an empty result, so the checks below fail normally instead
    // of the access aborting.
    const QVariantMap symbol = out.value(0).toMap();
    EXPECT_EQ(symbol.value("signatureSource").toString(), "ast");
    EXPECT_EQ(describeParameters(symbol), c.parameters);
    EXPECT_EQ(describeReturns(symbol), c.returns);
}

// Several rows pin how a language's own spelling is normalised. Java's "int a[]" moves the
// brackets to the type, giving "a:int[]". Rust drops the &self receiver and reads "()" as none. A
// bare return counts as null in PHP, making "null | bool (2 return paths)", but as undefined in
// script. Swift appends "(throws)" to the type, or to none.
INSTANTIATE_TEST_SUITE_P(
    Dialects, AstDialectTest,
    ::testing::Values(
        DialectCase{"javaArrays", "java",
                    "class A { int[] f(int a[], String... rest) { return null; } }", "method", "f",
                    "a:int[]; rest:String...", "int[] [declared]"},
        DialectCase{"javaConstructor", "java", "class A { A(int x) {} }", "constructor", "A",
                    "x:int", "none []"},
        DialectCase{"csharpModifiersAndDefault", "csharp",
                    "class A { public Task<int> F(ref int x, int y = 3) { return null; } }",
                    "method", "F", "x:ref int; y:int=3", "Task<int> [declared]"},
        DialectCase{"csharpVoid", "csharp", "class A { void G() { } }", "method", "G", "",
                    "none [declared]"},
        DialectCase{"phpPromotionAndVariadic", "php",
                    "<?php class A { function __construct(private int $x, string ...$more) {} }",
                    "constructor", "__construct", "$x:private int; ...$more:string",
                    "none [inferred]"},
        DialectCase{"phpInferred", "php",
                    "<?php function f(?int $a = 5) { if ($a) return; return $a > 1; }", "function",
                    "f", "$a:?int=5", "null | bool (2 return paths) [inferred]"},
        DialectCase{"rustReceiverSkipped", "rust", "impl A { fn f(&self, x: i32) -> () {} }",
                    "method", "f", "x:i32", "none [declared]"},
        DialectCase{"rustVariadic", "rust",
                    "extern \"C\" { fn printf(fmt: *const u8, ...) -> i32; }", "function", "printf",
                    "fmt:*const u8; ...:", "i32 [declared]"},
        DialectCase{
            "swiftLabelsAndEffects", "swift",
            "func move(by delta: Int, _ p: Point = .zero, xs: Int...) throws -> Bool { return true }",
            "function", "move", "by delta:Int; _ p:Point=.zero; xs:Int...",
            "Bool (throws) [declared]"},
        DialectCase{"swiftThrowsWithoutType", "swift", "func run() throws {}", "function", "run",
                    "", "none (throws) [declared]"},
        DialectCase{"scriptValueOnNextLine", "script",
                    "const handler =\n  function (req, res) { return; };", "function", "handler",
                    "req:; res:", "undefined [inferred]"},
        DialectCase{"scriptSingleParameter", "script", "obj.handler = req => req.ok;", "function",
                    "handler", "req:", "value of req.ok [inferred]"}),
    [](const ::testing::TestParamInfo<DialectCase>& info) {
        // GoogleTest accepts only unique names without spaces or punctuation, and the label is
        // used as it is, so the labels are written in camel case.
        return std::string(info.param.label);
    });

} // namespace

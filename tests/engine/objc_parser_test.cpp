/*
 * Checks what the Objective-C parser finds in a source: classes with their members, plain
 * functions, line ranges, parameters, calls in both directions, imports and snippets. Two tests
 * run the whole engine on fixture files and read its JSON, since imports and calls between files
 * need real files; the others pass source text straight to the parser. The helpers turn the nested
 * QVariant results into short strings, so that one comparison covers structure and order together.
 * Missing keys read as empty values throughout, which lets a wrong result fail an expectation
 * instead of breaking the test.
 */
#include "analysis/SymbolParser.h"

#include "support/EngineRunner.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// Gives a std::string, which GoogleTest can print in readable form. A missing value becomes an
// empty string.
std::string str(const QVariant& value)
{
    return value.toString().toStdString();
}

// A key that is absent gives an empty list, so callers can loop over it or test isEmpty() without
// checking first.
QVariantList listOf(const QVariantMap& map, const char* key)
{
    return map.value(QLatin1String(key)).toList();
}

// First symbol or member (pre-order) with the name, or an empty map.
QVariantMap findSymbol(const QVariantList& symbols, const QString& name)
{
    for (const QVariant& entry : symbols) {
        const QVariantMap symbol = entry.toMap();
        if (symbol.value(QStringLiteral("name")).toString() == name)
            return symbol;
        // Members are searched before the next sibling, so a method inside an earlier class wins
        // over a later function of the same name. An empty map can mean "not found" because a
        // symbol that matched holds at least its name.
        const QVariantMap inner = findSymbol(listOf(symbol, "members"), name);
        if (!inner.isEmpty())
            return inner;
    }
    return QVariantMap();
}

// Joins the names in order, so duplicates and a wrong order show up in the comparison. An empty
// list gives an empty string.
QString namesOf(const QVariantList& entries)
{
    QStringList names;
    for (const QVariant& entry : entries)
        names << entry.toMap().value(QStringLiteral("name")).toString();
    return names.join(QLatin1Char(','));
}

// "kind name@line-endLine [detail] (name: type, ...) -> returns" per symbol,
// members in braces, in order.
QString outline(const QVariantList& symbols)
{
    QStringList parts;
    for (const QVariant& entry : symbols) {
        const QVariantMap symbol = entry.toMap();
        QString part = QStringLiteral("%1 %2@%3")
                           .arg(symbol.value(QStringLiteral("kind")).toString(),
                                symbol.value(QStringLiteral("name")).toString())
                           .arg(symbol.value(QStringLiteral("line")).toInt());
        // The range is written only when the key exists, which keeps a class or function without
        // endLine ("@8") apart from a method on a single line ("@15-15").
        if (symbol.contains(QStringLiteral("endLine")))
            part += QStringLiteral("-%1").arg(symbol.value(QStringLiteral("endLine")).toInt());
        part += QStringLiteral(" [%1]").arg(symbol.value(QStringLiteral("detail")).toString());
        // Tests for the key and not for a non-empty list, so a method without parameters still
        // prints "() -> int" while a class or property prints nothing here.
        if (symbol.contains(QStringLiteral("parameters"))) {
            QStringList parameters;
            for (const QVariant& parameter : listOf(symbol, "parameters"))
                parameters << parameter.toMap().value(QStringLiteral("name")).toString()
                                  + QStringLiteral(": ")
                                  + parameter.toMap().value(QStringLiteral("type")).toString();
            part +=
                QStringLiteral(" (%1) -> %2")
                    .arg(parameters.join(QStringLiteral(", ")), listOf(symbol, "returns")
                                                                    .value(0)
                                                                    .toMap()
                                                                    .value(QStringLiteral("text"))
                                                                    .toString());
        }
        // Recursion uses the same "; " separator inside the braces, so nested members read like
        // top-level symbols.
        const QVariantList members = listOf(symbol, "members");
        if (!members.isEmpty())
            part += QStringLiteral(" {") + outline(members) + QLatin1Char('}');
        parts << part;
    }
    return parts.join(QStringLiteral("; "));
}

// Uses a new parser for each call, so no state carries over from one source to the next. The
// source is handed over as text along with the path.
QVariantMap parse(const QString& source)
{
    SymbolParser parser;
    return parser.parseObjectiveC(QStringLiteral("/tmp/input.m"), source, QStringLiteral("objc"));
}

QString fixture(const QString& relative)
{
    return fixturePath(QStringLiteral("objc/") + relative);
}

TEST(ObjcParser, GreeterClassMethodsFunctionCallsAndImports)
{
    const QVariantMap result =
        runEngine({QStringLiteral("--dump-file"), fixture(QStringLiteral("greeter/Greeter.m"))})
            .json();
    EXPECT_EQ(str(result.value(QStringLiteral("summary"))), "2 top-level symbols");
    const QVariantList symbols = listOf(result, "symbols");
    // Properties and methods are nested in the class, and the function follows it. A void method
    // is reported as returning "none", and the class method is marked in its detail.
    EXPECT_EQ(outline(symbols).toStdString(),
              "class Greeter@8 [] {property name@5 [(nonatomic, copy) Text *]; "
              "method greet:times:@9-12 [] (who: Text *, n: int) -> none; "
              "method log:@13-14 [] (msg: Text *) -> none; "
              "method shared@15-15 [class method] () -> instancetype}; "
              "function helper@18 [] (a: int) -> int");

    const QVariantMap greet = findSymbol(symbols, QStringLiteral("greet:times:"));
    EXPECT_EQ(namesOf(listOf(greet, "calls")).toStdString(), "log:,helper");
    EXPECT_EQ(
        namesOf(listOf(findSymbol(symbols, QStringLiteral("helper")), "calledBy")).toStdString(),
        "greet:times:");
    // Call sites keep what the relations leave out, namely the receiver ("self") and the line of
    // the call itself rather than that of the target.
    const QVariantList sites = listOf(greet, "callSites");
    ASSERT_EQ(sites.size(), 2);
    EXPECT_EQ(str(sites.at(0).toMap().value(QStringLiteral("name"))), "log:");
    EXPECT_EQ(str(sites.at(0).toMap().value(QStringLiteral("qualifier"))), "self");
    EXPECT_EQ(sites.at(0).toMap().value(QStringLiteral("line")).toInt(), 10);
    EXPECT_EQ(str(sites.at(1).toMap().value(QStringLiteral("name"))), "helper");
    EXPECT_EQ(sites.at(1).toMap().value(QStringLiteral("line")).toInt(), 11);
    EXPECT_FALSE(result.contains(QStringLiteral("moduleCallSites")));

    const QVariantList dependencies = listOf(result, "dependencies");
    // Both imports are listed whether or not the file can be found; the exists flag makes the
    // difference.
    ASSERT_EQ(dependencies.size(), 2);
    EXPECT_EQ(str(dependencies.at(0).toMap().value(QStringLiteral("target"))), "Kit/Kit.h");
    EXPECT_FALSE(dependencies.at(0).toMap().value(QStringLiteral("exists")).toBool());
    EXPECT_EQ(str(dependencies.at(1).toMap().value(QStringLiteral("target"))), "Helper.h");
    EXPECT_TRUE(dependencies.at(1).toMap().value(QStringLiteral("exists")).toBool());
    EXPECT_EQ(str(dependencies.at(1).toMap().value(QStringLiteral("type"))), "import");
}

TEST(ObjcParser, CallsAcrossFilesOfOneFolder)
{
    // Keeps the index in a temporary folder, so the runs write no index into the fixture folder.
    // Both runs name the same index file.
    TempDir cache;
    const QString root = fixture(QStringLiteral("shop"));
    // Runs the engine for one file with the whole folder as root, which it needs to resolve a call
    // into a sibling file.
    const auto inProject = [&](const char* name) {
        return runEngine({QStringLiteral("--root"), root, QStringLiteral("--cache"),
                          cache.filePath(QStringLiteral("index.json")), QStringLiteral("--path"),
                          root + QLatin1Char('/') + QLatin1String(name)})
            .json();
    };
    const QVariantMap app = inProject("App.m");
    const QVariantList calls =
        listOf(findSymbol(listOf(app, "symbols"), QStringLiteral("showPrice:")), "calls");
    ASSERT_EQ(namesOf(calls).toStdString(), "formatPrice");
    // The target lives in another file, so the relation must carry that file's path. The second
    // half of the test checks the same link from the called side.
    EXPECT_TRUE(calls.first()
                    .toMap()
                    .value(QStringLiteral("path"))
                    .toString()
                    .endsWith(QLatin1String("/Format.m")));

    const QVariantMap format = inProject("Format.m");
    const QVariantList callers =
        listOf(findSymbol(listOf(format, "symbols"), QStringLiteral("formatPrice")), "calledBy");
    ASSERT_EQ(namesOf(callers).toStdString(), "showPrice:");
    EXPECT_TRUE(callers.first()
                    .toMap()
                    .value(QStringLiteral("path"))
                    .toString()
                    .endsWith(QLatin1String("/App.m")));
}

// One source and the outline of what the parser finds in it.
struct OutlineCase {
    // Plain C strings keep the struct a literal type, so that the table of cases below can be
    // constexpr.
    const char* name;
    const char* source;
    const char* outline;
};

void PrintTo(const OutlineCase& value, std::ostream* out)
{
    *out << value.name;
}

class ObjcOutlineTest : public ::testing::TestWithParam<OutlineCase> {};

TEST_P(ObjcOutlineTest, FindsClassesMembersAndFunctions)
{
    // Converting the outline to std::string makes this a comparison of contents, not of pointers,
    // and gives readable text on failure.
    EXPECT_EQ(outline(listOf(parse(QString::fromUtf8(GetParam().source)), "symbols")).toStdString(),
              GetParam().outline);
}

constexpr OutlineCase kOutlineCases[] = {
    {"interfacesOnly", "@interface A : B\n@property int x;\n@end\n", ""},
    {"categoryAndLateInterface",
     "@implementation Greeter (Extras)\n- (void)wave {\n}\n@end\n"
     "@interface Greeter ()\n@property NSString *title;\n@property (copy) void (^done)(void);\n@end\n",
     "class Greeter@1 [category (Extras)] {property title@6 [NSString *]; method wave@2-3 [] () -> none}"},
    {"emptyCategoryParentheses", "@implementation A ()\n@end\n", "class A@1 []"},
    {"propertiesGoToTheFirstImplementation",
     "@interface A\n@property int x;\n@end\n@implementation A\n@end\n@implementation A\n@end\n",
     "class A@4 [] {property x@2 [int]}; class A@6 []"},
    {"selectors",
     "@implementation S\n- (id)initWithName:(NSString *)n age:(int)a;\n- (int)count;\n"
     "- (void)run:(void (^)(int))block;\n- (void)go:(int)x then:(void (^)(void))b;\n@end\n",
     "class S@1 [] {method initWithName:age:@2-2 [] (n: NSString *, a: int) -> id; "
     "method count@3-3 [] () -> int; method run:@4-4 [] (block: void (^)(int)) -> none; "
     "method go:then:@5-5 [] (x: int, b: void (^)(void)) -> none}"},
    {"blockParameterKeepsTheSelector",
     "@implementation ExceptionCatcher\n"
     "+ (BOOL)catchException:(void(^)(void))tryBlock error:(__autoreleasing NSError **)error {\n"
     "  @try { tryBlock(); return YES; } @catch (NSException *e) { return NO; }\n}\n"
     "- (void)load:(void (^)(NSData *(^)(int), NSError *))done {}\n@end\n",
     "class ExceptionCatcher@1 [] {method catchException:error:@2-4 [class method] "
     "(tryBlock: void(^)(void), error: __autoreleasing NSError **) -> BOOL; "
     "method load:@5-5 [] (done: void (^)(NSData *(^)(int), NSError *)) -> none}"},
    {"unbalancedMethodEndsAtItsEnd", "@implementation U\n- (void)open {\n  if (x) {\n}\n@end\n",
     "class U@1 [] {method open@2-5 [] () -> none}"},
    {"functions",
     "static inline int add(int a, int b) {\n  return a + b;\n}\n"
     "void nothing(void) {\n}\n"
     "int\nsplit(int values[], int) {\n}\n"
     "} else if (x) {\n}\n",
     "function add@1 [] (a: int, b: int) -> int; function nothing@4 [] () -> void; "
     "function split@6 [] (: int values[], int: ) -> int"},
    {"functionsInsideImplementationsAreNotListed",
     "@implementation I\nstatic int inner(int a) {\n  return a;\n}\n@end\nint outer(void) {\n}\n",
     "class I@1 []; function outer@6 [] () -> int"},
    {"commentsAndStringsHideDeclarations",
     "// @implementation Hidden\nconst char *s = \"@implementation Also\";\n/* @property int x; */\n",
     ""},
    {"classesBeforeFunctions",
     "int first(void) {\n}\n@implementation A\n@end\nint second(void) {\n}\n@implementation B\n@end\n"
     "int third(void) {\n}\n",
     "class A@3 []; class B@7 []; function first@1 [] () -> int; function second@5 [] () -> int; "
     "function third@9 [] () -> int"},
    {"implementationWithoutEndStopsAtTheNext",
     "@implementation A\n- (void)a {\n}\n@implementation B\n- (void)b {\n}\n@end\n",
     "class A@1 [] {method a@2-3 [] () -> none}; class B@4 [] {method b@5-6 [] () -> none}"},
    {"unclosedMethodEndsBeforeTheNextMethod",
     "@implementation U\n- (void)a {\n  [self b];\n- (void)b {\n  [self a];\n}\n@end\n",
     "class U@1 [] {method a@2-3 [] () -> none; method b@4-6 [] () -> none}"},
    {"methodClosingAfterLaterMethodsEndsBeforeThem",
     "@implementation N\n- (void)a {\n  x();\n- (void)b {\n}\n}\n@end\n",
     "class N@1 [] {method a@2-3 [] () -> none; method b@4-5 [] () -> none}"},
    {"declarationInsideABodyDoesNotEndIt",
     "@implementation D\n- (void)a {\n  y = z\n    - (int)w;\n  x();\n}\n@end\n",
     "class D@1 [] {method a@2-6 [] () -> none; method w@4-4 [] () -> int}"},
    {"empty", "", ""},
};

// Uses the case name as the test name suffix, so the names must be unique and made of letters and
// digits, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Sources, ObjcOutlineTest, ::testing::ValuesIn(kOutlineCases),
                         [](const ::testing::TestParamInfo<OutlineCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(ObjcParser, LinksSendsAndCallsOncePerTarget)
{
    // Method "a" sends b:c: three times, once nested as a receiver, and must list it once. Its
    // send to itself gives no entry, and neither does "count", which is a property with no method
    // behind it. In b:c: the two calls to twice() also give one entry, and once() sits in a
    // comment.
    const QVariantMap result = parse(QStringLiteral(
        "@interface L\n@property int count;\n@end\n"
        "@implementation L\n"
        "- (void)a {\n  [self b:1 c:2];\n  [self count];\n  [self a];\n  [[self b:1 c:2] b:3 c:4];\n}\n"
        "- (int)b:(int)x c:(int)y {\n  twice(x); twice(y); // once(x);\n  return y;\n}\n"
        "- (void)declared;\n"
        "@end\n"
        "int twice(int v) {\n  [obj declared];\n  return twice(v - 1);\n}\n"));
    const QVariantList symbols = listOf(result, "symbols");
    EXPECT_EQ(namesOf(listOf(findSymbol(symbols, QStringLiteral("a")), "calls")).toStdString(),
              "b:c:");
    EXPECT_EQ(namesOf(listOf(findSymbol(symbols, QStringLiteral("b:c:")), "calls")).toStdString(),
              "twice");
    // The receiver is obj and not self, yet the send links to the method by its selector, even
    // though that method has no body. The recursive call to twice() is left out.
    EXPECT_EQ(namesOf(listOf(findSymbol(symbols, QStringLiteral("twice")), "calls")).toStdString(),
              "declared");
    EXPECT_EQ(
        namesOf(listOf(findSymbol(symbols, QStringLiteral("declared")), "calledBy")).toStdString(),
        "twice");
    // A send that looks like a property read does not make the sender a caller of the property.
    EXPECT_TRUE(listOf(findSymbol(symbols, QStringLiteral("count")), "calledBy").isEmpty());
}

// Bodies that never close, or close only after later definitions, end before
// the next definition: each keeps its own calls and no more.
TEST(ObjcParser, BodiesThatDoNotCloseKeepOnlyTheirOwnCalls)
{
    // Each source holds the same ring, f0 to f1 to f2 to f3 and back to f0, with bodies broken in
    // different ways: never closed, split over preprocessor branches, closed only at the very end,
    // or interrupted by class sections. The last two use methods and mix [self f1] with f2(), so a
    // plain call inside a method must reach a method of that name as well.
    const QString sources[] = {
        QStringLiteral("int f0() {\n  f1();\nint f1() {\n  f2();\nint f2() {\n  f3();\n"
                       "int f3() {\n  f0();\n"),
        QStringLiteral("#ifdef X0\nint f0() {\n  f1();\n#else\n#ifdef X1\nint f1() {\n  f2();\n"
                       "#else\n#ifdef X2\nint f2() {\n  f3();\n#else\nint f3() {\n  f0();\n"),
        QStringLiteral("int f0() {\n  f1();\nint f1() {\n  f2();\nint f2() {\n  f3();\n"
                       "int f3() {\n  f0();\n}\n}\n}\n}\n"),
        QStringLiteral("int f0() {\n  f1();\n@interface I\n@end\nint f1() {\n  f2();\n"
                       "@implementation I\n@end\nint f2() {\n  f3();\nint f3() {\n  f0();\n"),
        QStringLiteral("@implementation A\n- (void)f0 {\n  [self f1];\n- (void)f1 {\n  f2();\n"
                       "- (void)f2 {\n  [self f3];\n- (void)f3 {\n  [self f0];\n@end\n"),
        QStringLiteral(
            "@implementation A\n- (void)f0 {\n  [self f1];\n- (void)f1 {\n  f2();\n"
            "- (void)f2 {\n  [self f3];\n- (void)f3 {\n  [self f0];\n}\n}\n}\n}\n@end\n"),
    };
    // The trace adds the source text to a failure, because the symbol names are the same in all
    // the sources.
    for (const QString& source : sources) {
        SCOPED_TRACE(source.toStdString());
        const QVariantList symbols = listOf(parse(source), "symbols");
        for (int i = 0; i < 4; ++i) {
            const QVariantMap symbol = findSymbol(symbols, QStringLiteral("f%1").arg(i));
            // Exactly one name is expected on each side. For i = 0 the callee is f1 and the caller
            // is f3; adding 3 instead of subtracting 1 keeps the remainder from going negative. A
            // body that ran on into the next definition would list further calls.
            EXPECT_EQ(namesOf(listOf(symbol, "calls")), QStringLiteral("f%1").arg((i + 1) % 4));
            EXPECT_EQ(namesOf(listOf(symbol, "calledBy")), QStringLiteral("f%1").arg((i + 3) % 4));
        }
    }
    // The snippet follows the shortened body: f0 stops before the line that starts f1, and f3
    // stops at the end of the text without the final line break.
    const QVariantList symbols = listOf(parse(sources[0]), "symbols");
    EXPECT_EQ(str(findSymbol(symbols, QStringLiteral("f0")).value(QStringLiteral("snippet"))),
              "int f0() {\n  f1();");
    EXPECT_EQ(str(findSymbol(symbols, QStringLiteral("f3")).value(QStringLiteral("snippet"))),
              "int f3() {\n  f0();");
}

TEST(ObjcParser, SnippetsShowTenLinesAtMost)
{
    // Statements x0 to x9 are 10 characters long each, including the line break. The first 80
    // characters are therefore exactly eight whole statements, which is what body.left(8 * 10)
    // below relies on; changing the statement text means changing that length too.
    QString body;
    for (int i = 0; i < 23; ++i)
        body += QStringLiteral("  x%1 = 1;\n").arg(i);
    // "longer" has 23 statements plus its opening and closing lines, 25 lines in all. "ten" has
    // eight plus those two, which is exactly the limit.
    const QVariantMap result = parse(QStringLiteral("@implementation A\n- (void)longer {\n") + body
                                     + QStringLiteral("}\n- (void)ten {\n") + body.left(8 * 10)
                                     + QStringLiteral("}\n@end\n"));
    const QVariantList symbols = listOf(result, "symbols");
    const QString longer =
        findSymbol(symbols, QStringLiteral("longer")).value(QStringLiteral("snippet")).toString();
    // Ten lines hold nine line breaks, and the tenth comes before the "..." that marks the cut.
    EXPECT_EQ(longer.count(QLatin1Char('\n')), 10);
    EXPECT_TRUE(longer.endsWith(QLatin1String("\n...")));
    const QString ten =
        findSymbol(symbols, QStringLiteral("ten")).value(QStringLiteral("snippet")).toString();
    // At exactly ten lines nothing is cut: nine line breaks, and the closing brace is still the
    // last character.
    EXPECT_EQ(ten.count(QLatin1Char('\n')), 9);
    EXPECT_TRUE(ten.endsWith(QLatin1Char('}')));
}

} // namespace

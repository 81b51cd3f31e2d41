#include "signatures_support.h"

#include "analysis/AstPostStep.h"
#include "analysis/SymbolParser.h"
#include "analysis/SymbolTreeWalk.h"
#include "support/CaseNames.h"
#include "syntax/AstCallSites.h"
#include "syntax/AstSignatures.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// "qualifier|name@line" per site; a site without qualifier must not carry the key.
QStringList describeSites(const QVariant& sites)
{
    QStringList out;
    for (const QVariant& value : sites.toList()) {
        const QVariantMap site = value.toMap();
        EXPECT_NE(site.value("qualifier"), QVariant(QString()));
        out << site.value("qualifier").toString() + "|" + site.value("name").toString() + "@"
                   + QString::number(site.value("line").toInt());
    }
    return out;
}

QVariantMap resultWith(const QVariantList& symbols)
{
    return QVariantMap{{"symbols", symbols}};
}

TEST(AstCallSites, GoCallablesAndModuleCalls)
{
    const QVariantList symbols{
        testSymbol("variable", "defaultPort", 5), testSymbol("function", "main", 7),
        testSymbol("type", "Server", 14, QString(), {testSymbol("method", "Start", 14)}),
        testSymbol("function", "init", 23)};
    const QVariantMap out =
        applyAstCallSites(resultWith(symbols), readFixture("signatures/server.go"), "go");
    const QVariantList written = out.value("symbols").toList();
    ASSERT_EQ(written.size(), 4);
    EXPECT_FALSE(written.at(0).toMap().contains("callSites"));
    EXPECT_EQ(describeSites(written.at(1).toMap().value("callSites")),
              (QStringList{"|NewServer@8", "srv|Start@9", "fmt|Println@10"}));
    const QVariantMap server = written.at(2).toMap();
    EXPECT_FALSE(server.contains("callSites"));
    // The goroutine's calls count for the method; a chain over several lines
    // reports every call at the line where it starts, the outer call first.
    EXPECT_EQ(
        describeSites(server.value("members").toList().value(0).toMap().value("callSites")),
        (QStringList{"s|listen@16", "s.router. Handle(\"/\")|Serve@18", "s.router|Handle@18"}));
    EXPECT_EQ(describeSites(written.at(3).toMap().value("callSites")), QStringList{"|register@23"});
    EXPECT_EQ(describeSites(out.value("moduleCallSites")), QStringList{"|loadPort@5"});
}

TEST(AstCallSites, ScriptCallbacksConstructorsAndModuleCalls)
{
    const QVariantList symbols{
        testSymbol("class", "Widget", 6, QString(), {testSymbol("method", "draw", 7)}),
        testSymbol("function", "helper", 19), testSymbol("function", "start", 21),
        testSymbol("function", "stop", 21)};
    const QVariantMap out =
        applyAstCallSites(resultWith(symbols), readFixture("signatures/widgets.js"), "script");
    const QVariantList written = out.value("symbols").toList();
    // Calls in the anonymous callback belong to the method; a receiver longer
    // than 60 characters leaves the call a member call of an unknown receiver
    // and a computed callee is not recorded.
    EXPECT_EQ(describeSites(written.at(0).toMap().value("members").toList().value(0).toMap().value(
                  "callSites")),
              (QStringList{"ctx|fill@8", "items|forEach@9", "|paint@10", "new|Frame@12",
                           "w|close@13", "(expression)|update@14"}));
    EXPECT_EQ(describeSites(written.at(1).toMap().value("callSites")), QStringList{"|render@19"});
    // Two owners on one line: each function value goes to the symbol of its name.
    EXPECT_EQ(describeSites(written.at(2).toMap().value("callSites")), QStringList{"|boot@21"});
    EXPECT_EQ(describeSites(written.at(3).toMap().value("callSites")), QStringList{"|halt@21"});
    EXPECT_EQ(describeSites(out.value("moduleCallSites")),
              (QStringList{"|createApp@3", "app|mount@4"}));
}

TEST(AstCallSites, OwnerAndModuleCapsKeepTheFirstDistinctSites)
{
    QByteArray source("function big() {\n");
    for (int i = 0; i < 250; ++i)
        source += "  f" + QByteArray::number(i) + "(); f0();\n";
    source += "}\n";
    for (int i = 0; i < 320; ++i)
        source += "g" + QByteArray::number(i) + "();\n";

    const QVariantMap out =
        applyAstCallSites(resultWith({testSymbol("function", "big", 1)}), source, "script");
    const QStringList owned =
        describeSites(out.value("symbols").toList().value(0).toMap().value("callSites"));
    ASSERT_EQ(owned.size(), 200);
    EXPECT_EQ(owned.first(), "|f0@2");
    EXPECT_EQ(owned.last(), "|f199@201");
    const QStringList module = describeSites(out.value("moduleCallSites"));
    ASSERT_EQ(module.size(), 300);
    EXPECT_EQ(module.last(), "|g299@552");
}

TEST(AstCallSites, FilesWithoutModuleCallsOrGrammarKeepTheirKeys)
{
    const QVariantMap input{{"symbols", QVariantList{testSymbol("function", "f", 1)}},
                            {"moduleCallSites", QVariantList{QVariantMap{{"name", "old"}}}}};
    const QVariantMap out = applyAstCallSites(input, "function f() { g(); }\n", "script");
    EXPECT_EQ(out.value("moduleCallSites"), input.value("moduleCallSites"));
    EXPECT_EQ(applyAstCallSites(input, "f()", "text"), input);
}

TEST(AstCallSites, BodiesWithoutOwnSitesNeverHideATopLevelCall)
{
    // A property owns no sites: its calls go to the module list, where a
    // later top-level call of the same name must still appear. A Swift
    // initialiser makes its own calls.
    const QVariantMap python = applyAstCallSites(
        resultWith({testSymbol("function", "helper", 1),
                    testSymbol("class", "Box", 5, QString(), {testSymbol("property", "size", 7)})}),
        "def helper():\n    return 1\n\n\nclass Box:\n    @property\n    def size(self):\n"
        "        return helper()\n\n\nx = helper()\ny = helper()\n",
        "python");
    EXPECT_EQ(describeSites(python.value("moduleCallSites")),
              (QStringList{"|helper@8", "|helper@11"}));

    const QVariantMap swift =
        applyAstCallSites(resultWith({testSymbol("class", "Store", 1, QString(),
                                                 {testSymbol("initializer", "init", 2)})}),
                          "class Store {\n    init() { setup() }\n}\nsetup()\n", "swift");
    EXPECT_EQ(describeSites(swift.value("moduleCallSites")), (QStringList{"|setup@4"}));
    const QVariantMap init =
        swift.value("symbols").toList().value(0).toMap().value("members").toList().value(0).toMap();
    EXPECT_EQ(describeSites(init.value("callSites")), (QStringList{"|setup@2"}));
}

QString returnText(const QVariantMap& symbol)
{
    return symbol.value("returns").toList().value(0).toMap().value("text").toString();
}

TEST(AstCallSites, OneWalkForBothStepsAgreesWithTheSignatureStepAlone)
{
    // Returns of nested functions and classes stay theirs; a wrapped function
    // is found under its variable; two functions share a line; of two
    // symbols with one key, the one the text declares once, only the first
    // takes the declaration's sites.
    const QByteArray source = "function outer(a) {\n"
                              "  function inner() { return 'x'; }\n"
                              "  class Local { m() { return 1; } }\n"
                              "  if (a) { return inner(); }\n"
                              "  return a > 1;\n"
                              "}\n"
                              "const wrapped = wrap(() => {\n"
                              "  return new Store();\n"
                              "});\n"
                              "const pick = (x) => x.y; const put = (x) => { save(x); };\n"
                              "async function load() { await fetch(); }\n"
                              "outer(1);\n";
    const QVariantList symbols{
        testSymbol("function", "outer", 1, QString(),
                   {testSymbol("function", "inner", 2),
                    testSymbol("class", "Local", 3, QString(), {testSymbol("method", "m", 3)})}),
        testSymbol("function", "wrapped", 7),
        testSymbol("function", "pick", 10),
        testSymbol("function", "put", 10),
        testSymbol("function", "load", 11),
        testSymbol("function", "load", 11)};
    const QVariantMap together = enrichAstResult("script", resultWith(symbols), source);
    EXPECT_EQ(together, applyAstCallSites(resultWith(applyAstSignatures(symbols, source, "script")),
                                          source, "script"));

    const QVariantList out = together.value("symbols").toList();
    ASSERT_EQ(out.size(), 6);
    const QVariantMap outer = out.at(0).toMap();
    EXPECT_EQ(returnText(outer), "result of inner() | boolean (2 return paths)");
    const QVariantList members = outer.value("members").toList();
    EXPECT_EQ(returnText(members.at(0).toMap()), "string");
    EXPECT_EQ(returnText(members.at(1).toMap().value("members").toList().value(0).toMap()),
              "number");
    EXPECT_EQ(returnText(out.at(1).toMap()), "Store");
    EXPECT_EQ(describeSites(out.at(1).toMap().value("callSites")), QStringList{"new|Store@8"});
    EXPECT_EQ(returnText(out.at(2).toMap()), "value of x.y");
    EXPECT_EQ(describeSites(out.at(3).toMap().value("callSites")), QStringList{"|save@10"});
    EXPECT_EQ(returnText(out.at(4).toMap()), "Promise<void>");
    EXPECT_EQ(describeSites(out.at(4).toMap().value("callSites")), QStringList{"|fetch@11"});
    EXPECT_EQ(returnText(out.at(5).toMap()), "Promise<void>");
    EXPECT_FALSE(out.at(5).toMap().contains("callSites"));
    EXPECT_EQ(describeSites(together.value("moduleCallSites")),
              (QStringList{"|wrap@7", "|outer@12"}));
}

TEST(AstCallSites, AWrappedFunctionBelowItsVariableIsOwnedOnlyAsTheSoleFunctionOfItsCall)
{
    // The function starts on a line of its own: it is found through the
    // call around it, only when that call initialises the variable directly
    // and takes no other function.
    const QByteArray source = "const handler = wrap(\n"
                              "  async (req) => {\n"
                              "    save(req);\n"
                              "  }\n"
                              ");\n"
                              "const two = pair(\n"
                              "  () => one(),\n"
                              "  () => other()\n"
                              ");\n"
                              "const late = await defer(\n"
                              "  () => later()\n"
                              ");\n"
                              "const inner = outer(wrap(\n"
                              "  () => deep()\n"
                              "));\n";
    const QVariantList symbols{testSymbol("function", "handler", 1),
                               testSymbol("function", "two", 6), testSymbol("function", "late", 10),
                               testSymbol("function", "inner", 13)};
    const QVariantMap result = enrichAstResult("script", resultWith(symbols), source);
    const QVariantList out = result.value("symbols").toList();
    ASSERT_EQ(out.size(), 4);
    EXPECT_EQ(describeSites(out.at(0).toMap().value("callSites")), QStringList{"|save@3"});
    for (int i = 1; i < 4; ++i)
        EXPECT_FALSE(out.at(i).toMap().contains("callSites")) << i;
    EXPECT_EQ(describeSites(result.value("moduleCallSites")),
              (QStringList{"|wrap@1", "|pair@6", "|one@7", "|other@8", "|defer@10", "|later@11",
                           "|outer@13", "|deep@14"}));
}

struct GrammarCase {
    const char* label;
    const char* language;
    const char* source;
    QStringList sites;
};

void PrintTo(const GrammarCase& c, std::ostream* os)
{
    *os << c.label << " (" << c.language << ")";
}

class ModuleCallSitesTest : public ::testing::TestWithParam<GrammarCase> {};

TEST_P(ModuleCallSitesTest, ReadsNameAndQualifierOfEachCallForm)
{
    const GrammarCase& c = GetParam();
    const QVariantMap out =
        applyAstCallSites(resultWith({}), QByteArray(c.source), QString::fromLatin1(c.language));
    EXPECT_EQ(describeSites(out.value("moduleCallSites")), c.sites);
}

INSTANTIATE_TEST_SUITE_P(
    CallFormsPerGrammar, ModuleCallSitesTest,
    ::testing::Values(
        GrammarCase{"python", "python", "os.path.join(a)\nrun()\n", {"os.path|join@1", "|run@2"}},
        GrammarCase{"cppScoped",
                    "cpp",
                    "int x = std::max(1, 2);\nauto y = obj->size();\n",
                    {"std::|max@1", "obj|size@2"}},
        GrammarCase{"rustTurbofishReadWithoutItsTypeArguments",
                    "rust",
                    "fn main() { a::b::c(1); mem::size_of::<u8>(); Vec::<u8>::new(); v.push(2); }",
                    {"a::b::|c@1", "mem::|size_of@1", "Vec::|new@1", "v|push@1"}},
        GrammarCase{"php",
                    "php",
                    "<?php \\App\\boot(); $o->m(); Foo::bar(); $z?->n(); new \\App\\Model();",
                    {"|boot@1", "$o|m@1", "Foo|bar@1", "$z|n@1", "new|Model@1"}},
        GrammarCase{"java",
                    "java",
                    "class A { void f() { foo.bar(1); new ArrayList<String>(); } }",
                    {"foo|bar@1", "new|ArrayList@1"}},
        GrammarCase{"csharp",
                    "csharp",
                    "class A { void F() { Console.WriteLine(1); new Foo(); } }",
                    {"Console|WriteLine@1", "new|Foo@1"}},
        GrammarCase{"swift", "swift", "foo.bar(1)\nprint(2)\n", {"foo|bar@1", "|print@2"}},
        GrammarCase{"rustChainAfterByteLiteral",
                    "rust",
                    "fn f() { let s = SearcherBuilder::new()\n"
                    "    .binary_detection(BinaryDetection::quit(b'\\x00'))\n"
                    "    .build()\n"
                    "    .search_reader(&m, data, sink); }\n",
                    {"(expression)|search_reader@1", "(expression)|build@1",
                     "SearcherBuilder::new()|binary_detection@1", "SearcherBuilder::|new@1",
                     "BinaryDetection::|quit@2"}},
        GrammarCase{"rustCharRawStringAndLifetimes",
                    "rust",
                    "fn f<'a>(x: &'a T) -> &'a str { x.g('\\''); r#\"a \"b\"\"#.len(); "
                    "y.h(b\"\\\"\"); }",
                    {"x|g@1", "r#\"a \"b\"\"#|len@1", "y|h@1"}},
        GrammarCase{"csharpConditionalAccessAndLiterals",
                    "csharp",
                    "class A { void F() { _typeService?.List(); @\"c:\\\".Trim(); "
                    "$\"{a}\".Trim(); } }",
                    {"_typeService|List@1", "@\"c:\\\"|Trim@1", "$\"{a}\"|Trim@1"}},
        GrammarCase{"csharpLongChain",
                    "csharp",
                    "class A { void F() { builder.WithAaaaaaaaaaaaaaaaaaaa(@\"x\")"
                    ".WithBbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb().Build(); } }",
                    {"(expression)|Build@1",
                     "builder.WithAaaaaaaaaaaaaaaaaaaa(@\"x\")|"
                     "WithBbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb@1",
                     "builder|WithAaaaaaaaaaaaaaaaaaaa@1"}},
        GrammarCase{"cppRawStringAndLongArrowChain",
                    "cpp",
                    "void f() { m_cacheaaaaaaaaaaaaaaaaaaaaaaaaaa->lookupbbbbbbbbbbbbbbbbbbbbbbbbb"
                    "(R\"(a \" b)\")->clear(); }",
                    {"(expression)|clear@1",
                     "m_cacheaaaaaaaaaaaaaaaaaaaaaaaaaa|lookupbbbbbbbbbbbbbbbbbbbbbbbbb@1"}},
        GrammarCase{
            "scriptTemplateAndOptionalChain",
            "script",
            "`a ${b}`.trim();\nrepositoryaaaaaaaaaaaaaaaaaaaaaaa.findbbbbbbbbbbbbbbbbbbbbbbbbbb"
            "(`x`)?.save();\n",
            {"`a ${b}`|trim@1", "(expression)|save@2",
             "repositoryaaaaaaaaaaaaaaaaaaaaaaa|findbbbbbbbbbbbbbbbbbbbbbbbbbb@2"}},
        GrammarCase{
            "pythonPrefixedStrings",
            "python",
            "f\"{x}\".format()\nrb\"\\x00\".decode()\n"
            "sessionaaaaaaaaaaaaaaaaaaaaaaaaaaaa.querybbbbbbbbbbbbbbbbbbbbbbbbbbb(b'x').all()\n",
            {"f\"{x}\"|format@1", "rb\"\\x00\"|decode@2", "(expression)|all@3",
             "sessionaaaaaaaaaaaaaaaaaaaaaaaaaaaa|querybbbbbbbbbbbbbbbbbbbbbbbbbbb@3"}},
        GrammarCase{"scriptNonAsciiAndPrivateNames",
                    "script",
                    "caf\u00e9();\nthis.#secret();\nok();\n",
                    {"|ok@3"}}),
    NamedBy<&GrammarCase::label>());

// Java and C# read their call sites and signatures on the call linker's walk
// when the driver asks for them; the result is the one the post step gives.
struct LinkerWalkCase {
    const char* label;
    const char* language;
    const char* source;
    bool read; // whether the extractor reads them (an error-free tree)
};

void PrintTo(const LinkerWalkCase& c, std::ostream* os)
{
    *os << c.label << " (" << c.language << ")";
}

class CallSitesOnLinkerWalkTest : public ::testing::TestWithParam<LinkerWalkCase> {};

TEST_P(CallSitesOnLinkerWalkTest, GivesWhatThePostStepGives)
{
    const LinkerWalkCase& c = GetParam();
    const QString language = QString::fromLatin1(c.language);
    const QString text = QString::fromUtf8(c.source);
    const QString path = QStringLiteral("/tmp/corvalt-none/Input.") + language;
    const SymbolParser parser;
    const auto extract = [&] {
        return language == QLatin1String("java") ? parser.parseJavaTreeSitter(path, text)
                                                 : parser.parseCSharpTreeSitter(path, text);
    };
    const QVariantMap apart = enrichAstResult(language, extract(), text.toUtf8());
    QVariantMap joined;
    bool read = false;
    {
        const CallSitesInExtractionScope scope(language, text.toUtf8());
        joined = extract();
        read = scope.taken();
    }
    EXPECT_EQ(read, c.read);
    if (!read)
        joined = enrichAstResult(language, joined, text.toUtf8());
    EXPECT_EQ(joined, apart);
    // Not alike by being empty: every case has calls to record.
    int sites = apart.value(QStringLiteral("moduleCallSites")).toList().size();
    forEachSymbolPreOrder(apart.value(QStringLiteral("symbols")).toList(),
                          [&sites](const QVariantMap& symbol) {
                              sites += symbol.value(QStringLiteral("callSites")).toList().size();
                          });
    EXPECT_GT(sites, 0);
    // A scope for other bytes or another language is not taken.
    const CallSitesInExtractionScope other(QStringLiteral("python"), text.toUtf8());
    extract();
    EXPECT_FALSE(other.taken());
}

INSTANTIATE_TEST_SUITE_P(
    JavaAndCSharp, CallSitesOnLinkerWalkTest,
    ::testing::Values(
        LinkerWalkCase{"javaMethodsCallsAndReturns", "java",
                       "package a;\nimport java.util.List;\n"
                       "class Box<T> {\n  Box() { init(); }\n"
                       "  int size(List<T> items) { if (items.isEmpty()) { return 0; }\n"
                       "    return helper.count(items) + new Box<String>().size(null); }\n"
                       "  void init() { Runnable r = () -> { run(); }; this.<T>cast(r); }\n"
                       "  class Inner { String name() { return \"x\".trim(); } }\n"
                       "  // noted(call) in a comment\n}\n",
                       true},
        LinkerWalkCase{"javaNamesakesOnOneLine", "java",
                       "class A { void f() { g(); } void f(int x) { h(x); } void g() {} "
                       "void h(int y) { f(); } }\n",
                       true},
        LinkerWalkCase{"javaEnumConstantCalls", "java", "enum E { A(f()), B(g()); E(int x) {} }\n",
                       true},
        LinkerWalkCase{"javaDamaged", "java", "class A { void f() { g(; } void g() { f(); } }\n",
                       false},
        LinkerWalkCase{"csharpTypesAndTopLevelCalls", "csharp",
                       "using System;\nConsole.WriteLine(Build());\n"
                       "static int Build() => new Worker().Run(2);\n"
                       "class Worker { public int Run(int n) { Log(n); return n * 2; }\n"
                       "  void Log(int n) { Console.WriteLine(n); } }\n",
                       true},
        LinkerWalkCase{"csharpOnlyTopLevel", "csharp", "System.Console.WriteLine(1);\nRun();\n",
                       true}),
    NamedBy<&LinkerWalkCase::label>());

TEST(AstCallSites, DeepNestingDoesNotExhaustTheStack)
{
    const int depth = 20000;
    const QByteArray source = "function f() { return " + QByteArray(depth, '[') + "g()"
                              + QByteArray(depth, ']') + "; }\n";
    const QVariantMap out =
        applyAstCallSites(resultWith({testSymbol("function", "f", 1)}), source, "script");
    EXPECT_EQ(describeSites(out.value("symbols").toList().value(0).toMap().value("callSites")),
              QStringList{"|g@1"});
}

} // namespace

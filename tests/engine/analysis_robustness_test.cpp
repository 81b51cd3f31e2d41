#include "analysis/SymbolParser.h"
#include "outline_support.h"
#include "support/HangGuard.h"
#include "support/LargeInputRuns.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using outline_support::symbolNamed;

// One file name per language id the engine detects.
struct LanguageFile {
    const char* language;
    const char* fileName;
};

constexpr LanguageFile kLanguageFiles[] = {
    {"script", "input.js"},   {"jsx", "input.jsx"},   {"ts", "input.ts"},
    {"tsx", "input.tsx"},     {"php", "input.php"},   {"python", "input.py"},
    {"css", "input.css"},     {"scss", "input.scss"}, {"less", "input.less"},
    {"html", "input.html"},   {"json", "input.json"}, {"qml", "input.qml"},
    {"cpp", "input.cpp"},     {"objc", "input.m"},    {"go", "input.go"},
    {"java", "input.java"},   {"csharp", "input.cs"}, {"rust", "input.rs"},
    {"swift", "input.swift"}, {"kotlin", "input.kt"}, {"ruby", "input.rb"},
    {"vbnet", "input.vb"},    {"sql", "input.sql"},   {"shell", "input.sh"},
    {"text", "input.txt"},
};

constexpr int kNestingDepth = 5000;

// One file analysed alone; far more time is allowed than any answer takes,
// so only a runaway scan fails it.
QByteArray garbage()
{
    // A fixed linear congruential sequence: the same bytes on every run.
    QByteArray bytes(16384, '\0');
    quint32 state = 12345;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = char(state >> 24);
    }
    return bytes;
}

QByteArray invalidUtf8()
{
    QByteArray text;
    for (int i = 0; i < 40; ++i)
        text +=
            "function f" + QByteArray::number(i)
            + "(a) { return '\xff\xfe \xc3\x28 \xe2\x28\xa1 \xed\xa0\x80'; }\n\xf8\x88\x80\x80\x80 class C {}\n";
    return text;
}

QByteArray nulFirst()
{
    static const char bytes[] = "\0function f() { return 1; }\nclass A {}\n";
    return QByteArray(bytes, int(sizeof(bytes)) - 1);
}

QByteArray emptyFile()
{
    return QByteArray();
}

QByteArray longLine()
{
    // Just under the size limit, without a single line feed.
    const QByteArray piece = "foo(bar, 1); x = y + z; ";
    return piece.repeated(1900000 / piece.size());
}

QByteArray manyCallLines()
{
    return QByteArray("foo(bar); x = y.z(1);\n").repeated(3000);
}

QByteArray nested(char open, char close)
{
    return "x = " + QByteArray(kNestingDepth, open) + QByteArray(kNestingDepth, close) + "\n";
}

QByteArray nestedBrackets()
{
    return nested('[', ']');
}
QByteArray nestedBraces()
{
    return nested('{', '}');
}
QByteArray nestedParentheses()
{
    return nested('(', ')');
}

QByteArray unclosedNesting()
{
    return "function f() " + QByteArray("{[(").repeated(kNestingDepth / 3) + "\n";
}

struct BadInput {
    const char* name;
    QByteArray (*content)();
    bool yieldsNothing; // no text reaches the parsers
};

constexpr BadInput kBadInputs[] = {
    {"garbage", garbage, false},
    {"invalidUtf8", invalidUtf8, false},
    {"nulFirst", nulFirst, true},
    {"empty", emptyFile, true},
    {"longLine", longLine, false},
    {"manyCallLines", manyCallLines, false},
    {"nestedBrackets", nestedBrackets, false},
    {"nestedBraces", nestedBraces, false},
    {"nestedParentheses", nestedParentheses, false},
    {"unclosedNesting", unclosedNesting, false},
};

void PrintTo(const LanguageFile& file, std::ostream* out)
{
    *out << file.fileName;
}

void PrintTo(const BadInput& input, std::ostream* out)
{
    *out << input.name;
}

using RobustnessCase = std::tuple<LanguageFile, BadInput>;

class BadInputTest : public ::testing::TestWithParam<RobustnessCase> {};

// Whatever the bytes, a file gets one complete answer, quickly, and the run
// succeeds without a word on standard error.
TEST_P(BadInputTest, DumpFilePrintsOneJsonLineQuickly)
{
    const LanguageFile& file = std::get<0>(GetParam());
    const BadInput& input = std::get<1>(GetParam());

    TempDir dir;
    const QString path = dir.write(QLatin1String(file.fileName), input.content());
    const EngineRun run = dumpWithinAMinute(path);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.err.isEmpty()) << run.err.left(500).constData();
    ASSERT_EQ(run.lines().size(), 1);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(run.lines().first(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    ASSERT_TRUE(document.isObject());

    const QVariantMap result = document.object().toVariantMap();
    EXPECT_EQ(result.value("language").toString(), QLatin1String(file.language));
    EXPECT_TRUE((QStringList{"ast", "heuristic", "recovered"})
                    .contains(result.value("analysisSourceMode").toString()));
    if (input.yieldsNothing)
        EXPECT_TRUE(result.value("symbols").toList().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(EveryLanguage, BadInputTest,
                         ::testing::Combine(::testing::ValuesIn(kLanguageFiles),
                                            ::testing::ValuesIn(kBadInputs)),
                         [](const ::testing::TestParamInfo<RobustnessCase>& info) {
                             return std::string(std::get<0>(info.param).language) + "_"
                                    + std::get<1>(info.param).name;
                         });

// C / C++ declarations nested 60,000 deep between two functions: the walks keep
// their own stacks, so the answer comes and lists both functions.
TEST(CppDeepNesting, FunctionsAroundDeepNamespacesAndStructsAreListed)
{
    const QByteArray openers[] = {"namespace n {\n", "struct S {\n"};
    const QByteArray closers[] = {"}\n", "};\n"};
    for (int i = 0; i < 2; ++i) {
        TempDir dir;
        const QString path =
            dir.write(QStringLiteral("deep.cpp"),
                      "int first(int a) { return a; }\n" + openers[i].repeated(60000) + "int x;\n"
                          + closers[i].repeated(60000) + "int second() { return first(1); }\n");
        const EngineRun run = runEngine({QStringLiteral("--dump-file"), path});
        ASSERT_EQ(run.exitCode, 0);
        ASSERT_EQ(run.lines().size(), 1);
        QStringList names;
        for (const QVariant& symbol : run.json().value(QStringLiteral("symbols")).toList())
            names << symbol.toMap().value(QStringLiteral("name")).toString();
        EXPECT_TRUE(names.contains(QStringLiteral("first"))) << openers[i].constData();
        EXPECT_TRUE(names.contains(QStringLiteral("second"))) << openers[i].constData();
    }
}

// An Objective-C method body of 50,000 unclosed "[" lines, then 100,000
// one-word lines before a C function: the bracket and function scans stay
// linear and find both.
TEST(ObjcHostileText, UnclosedSendsAndOneWordLinesKeepMethodAndFunction)
{
    TempDir dir;
    const QString path =
        dir.write(QStringLiteral("hostile.m"),
                  "@implementation H\n- (void)run {\n" + QByteArray("[obj send\n").repeated(50000)
                      + "}\n@end\n" + QByteArray("word\n").repeated(100000)
                      + "int helper(int a) {\n    return a;\n}\n");
    const EngineRun run = runEngine({QStringLiteral("--dump-file"), path});
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.lines().size(), 1);
    const QVariantList symbols = run.json().value(QStringLiteral("symbols")).toList();
    ASSERT_EQ(symbols.size(), 2);
    const QVariantList members = symbols.at(0).toMap().value(QStringLiteral("members")).toList();
    ASSERT_EQ(members.size(), 1);
    EXPECT_EQ(members.at(0).toMap().value(QStringLiteral("name")).toString(), QLatin1String("run"));
    EXPECT_EQ(symbols.at(1).toMap().value(QStringLiteral("name")).toString(),
              QLatin1String("helper"));
}

// Pages near a stylesheet are parsed for its consumers: pages nested deeper
// than any real page must not hold the sheet's answer up.
TEST(HostilePages, DeeplyNestedPagesBesideAStylesheet)
{
    TempDir dir;
    const QByteArray link = "<link rel=\"stylesheet\" href=\"site.css\">\n";
    dir.write(QStringLiteral("nested.html"), link + QByteArray("<div>").repeated(80000));
    dir.write(QStringLiteral("unclosed.html"), link + QByteArray("<b ").repeated(100000));
    const QString sheet = dir.write(QStringLiteral("site.css"), ".a { color: red; }\n");
    QElapsedTimer timer;
    timer.start();
    const EngineRun run = runEngine({QStringLiteral("--dump-file"), sheet});
    EXPECT_LT(timer.elapsed(), kHangGuardMs);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.lines().size(), 1);
}

// Inputs that keep one grammar's lexer or error recovery busy for long
// without allocating much, or that make it hold gigabytes, at the largest size
// the engine reads.
constexpr int kLargestFile = 2 * 1024 * 1024;

QByteArray filled(const QByteArray& piece)
{
    return piece.repeated(kLargestFile / piece.size());
}

QByteArray quoteLine()
{
    return filled("\"");
}
QByteArray commentOpenerLines()
{
    return filled("/*\n");
}
QByteArray genericOpeners()
{
    return filled("a<");
}
QByteArray quoteLines()
{
    return filled("\"\n");
}
QByteArray backslashLines()
{
    return filled("\\\n");
}
QByteArray nestedDivs()
{
    return filled("<div>");
}

QByteArray deepScssRules()
{
    return QByteArray(".a{").repeated(60000) + QByteArray("}").repeated(60000);
}
QByteArray qmlUnclosedImports()
{
    return filled("import \"x\n");
}
QByteArray scssImportOptionOpeners()
{
    return filled("@import (\n");
}
QByteArray blankLines()
{
    return filled(" \n");
}

// Three levels of objects whose keys are all written with an escape, so no key
// is found where it is written.
QByteArray escapedJsonKeys()
{
    QByteArray inner = "{";
    for (int k = 0; k < 20; ++k)
        inner += (k ? ",\"\\u0061" : "\"\\u0061") + QByteArray::number(k) + "\":1";
    inner += "}";
    QByteArray middle = "{";
    for (int k = 0; k < 80; ++k)
        middle += (k ? ",\"\\u0062" : "\"\\u0062") + QByteArray::number(k) + "\":" + inner;
    middle += "}";
    QByteArray text = "{";
    for (int k = 0; k < 80 && text.size() + middle.size() < kLargestFile; ++k)
        text += (k ? ",\"\\u0063" : "\"\\u0063") + QByteArray::number(k) + "\":" + middle;
    return text + "}";
}

struct HostileInput {
    const char* name;
    const char* fileName;
    const char* language;
    QByteArray (*content)();
};

constexpr HostileInput kHostileInputs[] = {
    {"swiftQuoteLine", "input.swift", "swift", quoteLine},
    {"swiftCommentOpenerLines", "input.swift", "swift", commentOpenerLines},
    {"javaQuoteLine", "input.java", "java", quoteLine},
    {"javaGenericOpeners", "input.java", "java", genericOpeners},
    {"csharpQuoteLines", "input.cs", "csharp", quoteLines},
    {"pythonBackslashLines", "input.py", "python", backslashLines},
    {"htmlNestedDivs", "input.html", "html", nestedDivs},
    {"jsonEscapedKeys", "input.json", "json", escapedJsonKeys},
    {"scssDeepRules", "input.scss", "scss", deepScssRules},
    {"scssImportOptionOpeners", "input.scss", "scss", scssImportOptionOpeners},
    {"qmlUnclosedImports", "input.qml", "qml", qmlUnclosedImports},
    {"qmlBlankLines", "input.qml", "qml", blankLines},
};

void PrintTo(const HostileInput& input, std::ostream* out)
{
    *out << input.name;
}

class HostileInputTest : public ::testing::TestWithParam<HostileInput> {};

// The parse bound stops each of these after a few seconds of parsing or a few
// hundred megabytes; the file still gets its one complete answer.
TEST_P(HostileInputTest, DumpFileAnswersWithinTheParseBound)
{
    TempDir dir;
    const QString path = dir.write(QLatin1String(GetParam().fileName), GetParam().content());
    const EngineRun run = dumpWithinAMinute(path);
    EXPECT_TRUE(answeredOnceAs(run, GetParam().language));
    EXPECT_TRUE(childrenStayedUnderAGigabyte());
}

INSTANTIATE_TEST_SUITE_P(LargestSize, HostileInputTest, ::testing::ValuesIn(kHostileInputs),
                         [](const ::testing::TestParamInfo<HostileInput>& info) {
                             return std::string(info.param.name);
                         });

// Damaged text of middling size that once drove error recovery to gigabytes
// inside one step of a parser: every language id, several sizes.
struct MiddleSizeGenerator {
    const char* name;
    const char* piece; // repeated up to the size
};

constexpr MiddleSizeGenerator kMiddleSizeGenerators[] = {
    {"genericOpeners", "a<"},       {"genericOpenerLines", "a<\n"},  {"genericListLines", "a<b,\n"},
    {"commentOpenerLines", "/*\n"}, {"templateOpenerLines", "${\n"}, {"serverTagLines", "<%\n"},
    {"castLines", "(A)\n"},         {"attributeCallLines", "[A(\n"},
};

constexpr int kMiddleSizesKb[] = {4, 16, 48, 128, 512};

void PrintTo(const MiddleSizeGenerator& generator, std::ostream* out)
{
    *out << generator.name;
}

using MiddleSizeCase = std::tuple<LanguageFile, MiddleSizeGenerator>;

class MiddleSizeInputTest : public ::testing::TestWithParam<MiddleSizeCase> {};

// Each size answers with one complete result; the limits are far above what
// the parse bounds allow, so that only a runaway fails them.
TEST_P(MiddleSizeInputTest, EverySizeAnswersOneLineWithinGenerousLimits)
{
    const LanguageFile& file = std::get<0>(GetParam());
    const QByteArray piece = std::get<1>(GetParam()).piece;
    for (int kilobytes : kMiddleSizesKb) {
        SCOPED_TRACE(std::to_string(kilobytes) + " KB");
        TempDir dir;
        const QString path = dir.write(QLatin1String(file.fileName),
                                       piece.repeated(kilobytes * 1024 / piece.size()));
        ASSERT_TRUE(answeredOnceAs(dumpWithinAMinute(path), file.language));
    }
    EXPECT_TRUE(childrenStayedUnderAGigabyte());
}

std::vector<MiddleSizeCase> middleSizeCases()
{
    std::vector<MiddleSizeCase> cases;
    for (const LanguageFile& file : kLanguageFiles) {
        for (const MiddleSizeGenerator& generator : kMiddleSizeGenerators) {
            cases.push_back(MiddleSizeCase{file, generator});
        }
    }
    return cases;
}

std::string middleSizeCaseName(const ::testing::TestParamInfo<MiddleSizeCase>& info)
{
    return std::string(std::get<0>(info.param).language) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(EveryLanguage, MiddleSizeInputTest, ::testing::ValuesIn(middleSizeCases()),
                         middleSizeCaseName);

// Inputs that once made one line parser slow: each still gets one line.
struct ParserHostileInput {
    const char* name;
    const char* fileName;
    QByteArray (*content)();
};

constexpr ParserHostileInput kParserHostileInputs[] = {
    {"rubyNestedInterpolation", "input.rb",
     [] { return "def m\n  x = " + QByteArray("\"#{").repeated(100000) + "\nend\n"; }},
    {"rubyOpenInterpolations", "input.rb",
     [] { return QByteArray("x = \"#{a\n").repeated(30000); }},
    {"rubySingletonClasses", "input.rb",
     [] { return QByteArray("class << self\ndef a = 1\n").repeated(30000); }},
    {"shellOpenHeaders", "input.sh", [] { return QByteArray("f() {\n").repeated(20000); }},
    {"shellLongLine", "input.sh",
     [] { return "f() {\n  " + QByteArray("echo $1; ").repeated(110000) + "\n}\n"; }},
    {"aspxUnclosedControls", "input.aspx",
     [] { return QByteArray("<asp:Label runat=server <% ").repeated(55000); }},
    {"aspxCrowdedScriptOpenings", "input.aspx",
     [] { return QByteArray("<script <script runat=\"server\" ").repeated(50000) + ">"; }},
    {"aspxLongLine", "input.aspx",
     [] {
         return QByteArray("<%= a %><asp:B runat=server OnClick='f'><%@ Page %>\xff ")
             .repeated(35000);
     }},
    {"aspxDeepControls", "input.aspx",
     [] {
         return QByteArray("<asp:Panel runat=\"server\" ID=\"p\">").repeated(5000)
                + QByteArray("</asp:Panel>").repeated(5000);
     }},
    {"htmlManyInlineBlocks", "input.html",
     [] {
         return QByteArray("<style>.a{}</style><script>function f(){}</script>\n").repeated(20000);
     }},
    {"vbNestedClasses", "input.vb", [] { return QByteArray("Class C\n").repeated(100000); }},
    {"vbNestedNamespaces", "input.vb", [] { return QByteArray("Namespace N\n").repeated(100000); }},
    {"vbOpenSubs", "input.vb",
     [] { return "Module M\n" + QByteArray("Sub S()\n").repeated(20000) + "End Module\n"; }},
    {"vbBlankRunInReturnType", "input.vb",
     [] {
         return "Class K\nFunction F() As A" + QByteArray(1000000, ' ')
                + "b\nEnd Function\nEnd Class\n";
     }},
    {"vbLongBodyLine", "input.vb",
     [] {
         return "Class K\nSub F()\n" + QByteArray("foo(bar, 1); x = y + z; ").repeated(70000)
                + "\nEnd Sub\nEnd Class\n";
     }},
    {"vbLongContinuation", "input.vb",
     [] {
         return "Class K\nSub F(a,\n" + QByteArray("b,\n").repeated(100000)
                + "c)\nEnd Sub\nEnd Class\n";
     }},
    {"qmlUnclosedFunctions", "input.qml",
     [] {
         QByteArray text;
         for (int i = 0; i < 40000; ++i)
             text += "function f" + QByteArray::number(i) + "() {\n  f" + QByteArray::number(i + 1)
                     + "();\n";
         return text;
     }},
    {"kotlinNestedClasses", "input.kt", [] { return QByteArray("class A {").repeated(100000); }},
    {"kotlinNestedTemplates", "input.kt",
     [] { return "val s = " + QByteArray("\"${").repeated(100000) + "\n"; }},
    {"kotlinFunHeaders", "input.kt", [] { return QByteArray(";fun ").repeated(200000); }},
    {"kotlinFunctionsOnOneLine", "input.kt",
     [] { return QByteArray(";fun a(){}").repeated(20000); }},
    {"kotlinModifierLines", "input.kt",
     [] { return QByteArray("public\n@A(x) @B(y)\n").repeated(60000); }},
    {"kotlinDeepeningIndents", "input.kt",
     [] {
         QByteArray text = "class Z {\n";
         for (int i = 1; i < 1200; ++i)
             text += QByteArray(i, ' ') + "fun a()\n";
         return text;
     }},
    {"kotlinNestedKtorRoutes", "input.kt",
     [] {
         return "import io.ktor\n" + QByteArray("route(\"a\") {").repeated(100000)
                + QByteArray("get(\"b\") {}").repeated(1000);
     }},
    {"kotlinUnclosedKtorCalls", "input.kt",
     [] { return "import io.ktor\n" + QByteArray("get(\"a\"").repeated(200000) + ") {"; }},
};

void PrintTo(const ParserHostileInput& input, std::ostream* out)
{
    *out << input.name;
}

class ParserHostileInputTest : public ::testing::TestWithParam<ParserHostileInput> {};

TEST_P(ParserHostileInputTest, DumpFilePrintsOneJsonLine)
{
    TempDir dir;
    const QString path = dir.write(QLatin1String(GetParam().fileName), GetParam().content());
    const EngineRun run = dumpWithinAMinute(path);
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.lines().size(), 1);
    QJsonParseError error;
    QJsonDocument::fromJson(run.lines().first(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
}

INSTANTIATE_TEST_SUITE_P(LineParsers, ParserHostileInputTest,
                         ::testing::ValuesIn(kParserHostileInputs),
                         [](const ::testing::TestParamInfo<ParserHostileInput>& info) {
                             return std::string(info.param.name);
                         });

// Definitions whose bodies never close, or close only at the end of the
// file, each calling the next. A body taken to run on would take in every
// later definition's calls, and the answer would grow with the square of the
// file; each keeps its own call, and the answer stays in proportion.
struct UnclosedBodyShape {
    const char* name;
    const char* fileName;
    const char* language;
    const char* head;   // written once, first
    const char* piece;  // repeated: %1 the definition's number, %2 the next one's
    const char* closer; // written once per piece, after all of them
    // The definitions' name without its number, where the language's answer
    // links their calls; null where it lists no calls for such text.
    const char* linkedName;
};

constexpr UnclosedBodyShape kUnclosedBodyShapes[] = {
    {"objcFunctions", "input.m", "objc", "", "int f%1() {\n  f%2();\n", "", "f"},
    {"objcConditionalFunctions", "input.m", "objc", "",
     "#ifdef X%1\nint f%1() {\n  f%2();\n#else\n", "", "f"},
    {"objcMethods", "input.m", "objc", "@implementation A\n", "- (void)f%1 {\n  [self f%2];\n", "",
     "f"},
    {"objcFunctionsClosedAtTheEnd", "input.mm", "objc", "", "int f%1() {\n  f%2();\n", "}\n", "f"},
    {"objcMethodsClosedAtTheEnd", "input.m", "objc", "@implementation A\n",
     "- (void)f%1 {\n  [self f%2];\n", "}\n", "f"},
    {"cppFunctions", "input.cpp", "cpp", "", "int f%1() {\n  f%2();\n", "", nullptr},
    {"cppConditionalFunctions", "input.cpp", "cpp", "",
     "#ifdef X%1\nint f%1() {\n  f%2();\n#else\n", "", nullptr},
    {"scriptFunctions", "input.js", "script", "", "function f%1() {\n  f%2();\n", "", "f"},
    {"tsxFunctions", "input.tsx", "tsx", "", "function f%1() {\n  f%2();\n", "", "f"},
    {"phpFunctions", "input.php", "php", "<?php\n", "function f%1() {\n  f%2();\n", "", "f"},
    {"phpFunctionsClosedAtTheEnd", "input.php", "php", "<?php\n", "function f%1() {\n  f%2();\n",
     "}\n", nullptr},
    {"phpFunctionsAfterMarkup", "input.php", "php",
     "<html>\n<?php echo 1; ?>\n<p>text</p>\n<?php\n", "function f%1() {\n  f%2();\n", "", "f"},
    {"phpFunctionsAfterParsedCode", "input.php", "php",
     "<?php\nclass Kept {\n  public function run() { helper(); }\n}\nfunction helper() {}\n",
     "function f%1() {\n  f%2();\n", "", "f"},
    {"phpMethods", "input.php", "php", "<?php\nclass A {\n",
     "public function f%1() {\n  $this->f%2();\n", "", nullptr},
    {"pythonDefinitions", "input.py", "python", "", "def f%1(:\n  f%2()\n", "", "f"},
    {"pythonOpenParameterLists", "input.py", "python", "", "def f%1(a,\n  f%2()\n", "", "f"},
    {"tsPhpStyleFunctions", "input.ts", "ts", "<?php\n", "function f%1() {\n  f%2();\n", "", "f"},
    {"rubyMethods", "input.rb", "ruby", "", "def f%1\n  f%2\n", "", "f"},
    {"rubyMethodsClosedAtTheEnd", "input.rb", "ruby", "", "def f%1\n  f%2\n", "end\n", "f"},
    {"kotlinFunctions", "input.kt", "kotlin", "", "fun f%1() {\n  f%2()\n", "", "f"},
    {"kotlinFunctionsClosedAtTheEnd", "input.kt", "kotlin", "", "fun f%1() {\n  f%2()\n", "}\n",
     "f"},
    {"vbSubs", "input.vb", "vbnet", "Module M\n", "Sub F%1()\n  F%2()\n", "", "F"},
    {"vbFunctions", "input.vb", "vbnet", "", "Function F%1() As Integer\n  Return F%2()\n", "",
     "F"},
    {"shellFunctions", "input.sh", "shell", "", "f%1() {\n  f%2\n", "", "f"},
    {"shellKeywordFunctions", "input.sh", "shell", "", "function f%1 {\n  f%2\n", "}\n", "f"},
    {"sqlProcedures", "input.sql", "sql", "", "CREATE PROCEDURE f%1 AS\nBEGIN\n  EXEC f%2;\n", "",
     "f"},
    {"sqlFunctions", "input.sql", "sql", "",
     "CREATE FUNCTION f%1() RETURNS int AS $$\nBEGIN\n  SELECT f%2();\n", "", "f"},
    {"javaMethods", "input.java", "java", "class A {\n", "void f%1() {\n  f%2();\n", "", nullptr},
    {"csharpMethods", "input.cs", "csharp", "class A {\n", "void f%1() {\n  f%2();\n", "", nullptr},
    {"rustFunctions", "input.rs", "rust", "", "fn f%1() {\n  f%2();\n", "", "f"},
    {"goFunctions", "input.go", "go", "package a\n", "func f%1() {\n  f%2()\n", "", nullptr},
    {"swiftFunctions", "input.swift", "swift", "", "func f%1() {\n  f%2()\n", "", nullptr},
    {"scssMixins", "input.scss", "scss", "", "@mixin f%1 {\n  @include f%2;\n", "", "f"},
    {"qmlFunctions", "input.qml", "qml", "", "function f%1() {\n  f%2();\n", "", "f"},
};

void PrintTo(const UnclosedBodyShape& shape, std::ostream* out)
{
    *out << shape.name;
}

QByteArray unclosedBodies(const UnclosedBodyShape& shape, int kilobytes)
{
    QByteArray text = shape.head;
    int count = 0;
    for (; text.size() < kilobytes * 1024; ++count)
        text += QString::fromLatin1(shape.piece).arg(count).arg(count + 1).toLatin1();
    return text + QByteArray(shape.closer).repeated(count);
}

QStringList relationNames(const QVariantMap& symbol, const char* key)
{
    QStringList names;
    for (const QVariant& entry : symbol.value(QLatin1String(key)).toList())
        names << entry.toMap().value(QStringLiteral("name")).toString();
    return names;
}

class UnclosedBodyTest : public ::testing::TestWithParam<UnclosedBodyShape> {};

TEST_P(UnclosedBodyTest, AnswerStaysInProportionAndCallsStayWithTheirCaller)
{
    const UnclosedBodyShape& shape = GetParam();
    const QByteArray text = unclosedBodies(shape, 16);
    TempDir dir;
    const EngineRun run = dumpWithinAMinute(dir.write(QLatin1String(shape.fileName), text));
    ASSERT_TRUE(answeredOnceAs(run, shape.language));
    EXPECT_LE(run.out.size(), 64 * text.size());
    if (!shape.linkedName)
        return;
    const QVariantList symbols = run.json().value(QStringLiteral("symbols")).toList();
    const QString name = QLatin1String(shape.linkedName);
    const QVariantMap caller = symbolNamed(symbols, name + QLatin1String("40"));
    ASSERT_FALSE(caller.isEmpty());
    EXPECT_TRUE(relationNames(caller, "calls").contains(name + QLatin1String("41")));
    const QVariantMap callee = symbolNamed(symbols, name + QLatin1String("41"));
    EXPECT_TRUE(relationNames(callee, "calledBy").contains(name + QLatin1String("40")));
    EXPECT_FALSE(relationNames(callee, "calledBy").contains(name + QLatin1String("0")));
}

INSTANTIATE_TEST_SUITE_P(LineParsersAndFallbacks, UnclosedBodyTest,
                         ::testing::ValuesIn(kUnclosedBodyShapes),
                         [](const ::testing::TestParamInfo<UnclosedBodyShape>& info) {
                             return std::string(info.param.name);
                         });

// Shapes that once broke a bound at some size the engine accepts: definitions
// whose parameter lists or bodies never close, C whose lines end in a
// carriage return alone, and a script of invalid UTF-8. From 4 KB to the 2 MB
// limit each answers once, within 64 times its input, and its answer grows in
// step with the input. Time and memory figures are the benchmark's.
struct GrowthShape {
    const char* name;
    const char* fileName;
    const char* language;
    QByteArray (*make)(int kilobytes);
};

QByteArray numberedLines(const char* head, const char* piece, int kilobytes)
{
    const UnclosedBodyShape shape{"", "", "", head, piece, "", nullptr};
    return unclosedBodies(shape, kilobytes);
}

QByteArray pythonOpenParameterLists(int kilobytes)
{
    return numberedLines("", "def f%1(\n", kilobytes);
}
QByteArray pythonOpenParameterListsWithCalls(int kilobytes)
{
    return numberedLines("", "def f%1(a,\n  f%2()\n", kilobytes);
}
QByteArray scriptOpenBodies(int kilobytes)
{
    return numberedLines("", "function f%1() {\n", kilobytes);
}
QByteArray phpStyleScriptFunctions(int kilobytes)
{
    return numberedLines("<?php\n", "function f%1() {\n  f%2();\n", kilobytes);
}
QByteArray shellFunctions(int kilobytes)
{
    return numberedLines("", "f%1() {\n  f%2\n", kilobytes);
}
QByteArray vbSubs(int kilobytes)
{
    return numberedLines("Module M\n", "Sub F%1()\n  F%2()\n", kilobytes);
}
QByteArray kotlinFunctions(int kilobytes)
{
    return numberedLines("", "fun f%1() {\n  f%2()\n", kilobytes);
}
QByteArray rustFunctions(int kilobytes)
{
    return numberedLines("", "fn f%1() {\n  f%2();\n", kilobytes);
}
QByteArray pythonDefinitions(int kilobytes)
{
    return numberedLines("", "def f%1(:\n  f%2()\n", kilobytes);
}
QByteArray rubyMethods(int kilobytes)
{
    return numberedLines("", "def f%1\n  f%2\n", kilobytes);
}
QByteArray repeatedLines(const QByteArray& line, int kilobytes)
{
    return line.repeated(kilobytes * 1024 / line.size());
}
QByteArray openTagLines(int kilobytes)
{
    return repeatedLines("a<\n", kilobytes);
}
QByteArray commentOpenerLines(int kilobytes)
{
    return repeatedLines("/*\n", kilobytes);
}
// Enum heads made by macros that never close, and lines of bare macros: each
// is read a bounded way.
QByteArray openEnumHeadLines(int kilobytes)
{
    return repeatedLines("typedef NS_ENUM(int, E\n", kilobytes);
}
QByteArray bareMacroLines(int kilobytes)
{
    return repeatedLines("A_B\n", kilobytes);
}
QByteArray carriageReturnLines(int kilobytes)
{
    return numberedLines("", "int f%1(int a) { return f%2(a); }\r", kilobytes);
}
QByteArray pythonUnclosedParameterLists(int kilobytes)
{
    return numberedLines("", "def f%1(:\n  f%2()\n", kilobytes);
}
// A stylesheet of one class selector per line, without any rule body.
QByteArray shortRuleLines(int kilobytes)
{
    return QByteArray(".b\n").repeated(kilobytes * 1024 / 3);
}

QByteArray genericOpenerLines(int kilobytes)
{
    return QByteArray("a<\n").repeated(kilobytes * 1024 / 3);
}

QByteArray invalidUtf8Lines(int kilobytes)
{
    const QByteArray piece = "function f(a) { return '\xff\xfe \xc3\x28'; }\n\xf8\x88 class C {}\n";
    return piece.repeated(kilobytes * 1024 / piece.size());
}

// Terminal output written into source: every name in colour.
QByteArray colouredFunctions(int kilobytes)
{
    return numberedLines("", "\x1b[38;5;81mfn\x1b[0m f%1() {\n  \x1b[1mf%2\x1b[0m();\n", kilobytes);
}

// One line of generated code: types that each hold a member of the same name
// calling a function of its own. The namesakes share their line, so each
// member must keep its own facts; were they shared, every member would hold
// every call of the line.
QByteArray namesakesOnOneLine(const char* head, const char* piece, int kilobytes)
{
    return numberedLines(head, piece, kilobytes) + "\n";
}
QByteArray scriptNamesakes(int kilobytes)
{
    return namesakesOnOneLine(
        "", "function x%1() { return %1; } class A%1 { m() { return x%1(); } } ", kilobytes);
}
QByteArray phpNamesakes(int kilobytes)
{
    return namesakesOnOneLine(
        "<?php ", "function x%1() { return %1; } class A%1 { function m() { return x%1(); } } ",
        kilobytes);
}
QByteArray cppNamesakes(int kilobytes)
{
    return namesakesOnOneLine(
        "", "int x%1() { return %1; } struct A%1 { int get() { return x%1(); } }; ", kilobytes);
}
QByteArray goNamesakes(int kilobytes)
{
    return namesakesOnOneLine(
        "package p; ",
        "func x%1() int { return %1 }; type A%1 struct{}; func (A%1) M() int { return x%1() }; ",
        kilobytes);
}
QByteArray javaNamesakes(int kilobytes)
{
    return namesakesOnOneLine(
        "", "class A%1 { int m() { return x%1(); } int x%1() { return %1; } } ", kilobytes);
}
QByteArray csharpNamesakes(int kilobytes)
{
    return namesakesOnOneLine(
        "", "class A%1 { int M() { return X%1(); } int X%1() { return %1; } } ", kilobytes);
}
QByteArray rustNamesakes(int kilobytes)
{
    return namesakesOnOneLine(
        "", "fn x%1() -> i32 { %1 } struct A%1; impl A%1 { fn m(&self) -> i32 { x%1() } } ",
        kilobytes);
}
QByteArray swiftNamesakes(int kilobytes)
{
    return namesakesOnOneLine(
        "", "func x%1() -> Int { return %1 }; class A%1 { func m() -> Int { return x%1() } }; ",
        kilobytes);
}
QByteArray kotlinNamesakes(int kilobytes)
{
    return namesakesOnOneLine("", "fun x%1() = %1; class A%1 { fun m() = x%1() }; ", kilobytes);
}
QByteArray rubyNamesakes(int kilobytes)
{
    return namesakesOnOneLine("", "def x%1; %1; end; class A%1; def m; x%1; end; end; ", kilobytes);
}
QByteArray vbNamesakes(int kilobytes)
{
    return namesakesOnOneLine("",
                              "Class A%1 : Function M() As Integer : Return X%1() : End Function : "
                              "Function X%1() As Integer : Return %1 : End Function : End Class : ",
                              kilobytes);
}
QByteArray shellNamesakes(int kilobytes)
{
    return namesakesOnOneLine("", "x%1() { :; }; a() { x%1; }; ", kilobytes);
}
QByteArray objcNamesakes(int kilobytes)
{
    return namesakesOnOneLine(
        "", "@implementation A%1 - (int)m { return x%1(); } @end int x%1(void) { return %1; } ",
        kilobytes);
}

// `piece` with %1 replaced by a running number, after `head`, to `kilobytes`.
QByteArray numberedPieces(const char* head, const char* piece, int kilobytes)
{
    QByteArray text = head;
    for (int count = 0; text.size() < kilobytes * 1024; ++count)
        text += QByteArray(piece).replace("%1", QByteArray::number(count));
    return text;
}

// Imports repeated, each binding a name of its own: every repeat adds to one
// entry, never copying what the entry holds (once quadratic in Python).
QByteArray pythonRepeatedImports(int kilobytes)
{
    return numberedPieces("", "import os\nfrom a import b%1\n", kilobytes);
}
QByteArray pythonImportsInFunctions(int kilobytes)
{
    return numberedPieces("", "def f%1():\n    import os\n    return os\n", kilobytes);
}
QByteArray scriptRepeatedImports(int kilobytes)
{
    return numberedPieces("", "import { a%1 } from './x';\nconst y = require('./y');\n", kilobytes);
}
QByteArray scriptRequiresInFunctions(int kilobytes)
{
    return numberedPieces("", "function f%1() {\n  const x = require('./x');\n  return x;\n}\n",
                          kilobytes);
}
QByteArray phpRepeatedUses(int kilobytes)
{
    return numberedPieces("<?php\n", "use App\\Models\\{N%1};\nrequire_once 'x.php';\n", kilobytes);
}
QByteArray javaRepeatedImports(int kilobytes)
{
    return numberedPieces("package p;\n", "import a.B%1;\nimport java.util.List;\n", kilobytes);
}
QByteArray csharpRepeatedUsings(int kilobytes)
{
    return numberedPieces("", "using System;\nusing A%1 = System.Text;\n", kilobytes);
}
QByteArray goRepeatedImports(int kilobytes)
{
    return numberedPieces("package p\n", "import \"fmt\"\nimport f%1 \"fmt\"\n", kilobytes);
}
QByteArray rustRepeatedUses(int kilobytes)
{
    return numberedPieces("", "use std::io;\nuse std::io::{R%1};\n", kilobytes);
}
QByteArray swiftRepeatedImports(int kilobytes)
{
    return numberedPieces("", "import Foundation\nimport struct M%1.T\n", kilobytes);
}
QByteArray kotlinRepeatedImports(int kilobytes)
{
    return numberedPieces("package p\n", "import a.b.C\nimport a.B%1\n", kilobytes);
}
QByteArray rubyRepeatedRequires(int kilobytes)
{
    return numberedPieces("", "require 'x'\nrequire_relative 'y%1'\n", kilobytes);
}
QByteArray cRepeatedIncludes(int kilobytes)
{
    return numberedPieces("", "#include <stdio.h>\n#include \"a%1.h\"\n", kilobytes);
}
QByteArray objcRepeatedImports(int kilobytes)
{
    return numberedPieces("", "#import <Foundation/Foundation.h>\n#import \"a%1.h\"\n", kilobytes);
}
QByteArray stylesheetRepeatedImports(int kilobytes)
{
    return numberedPieces("", "@import 'a';\n@import 'b%1';\n", kilobytes);
}
QByteArray shellRepeatedSources(int kilobytes)
{
    return numberedPieces("", "source ./a.sh\n. ./b%1.sh\n", kilobytes);
}
QByteArray vbRepeatedImports(int kilobytes)
{
    return numberedPieces("", "Imports System\nImports A%1 = System.Text\n", kilobytes);
}
QByteArray qmlRepeatedImports(int kilobytes)
{
    return numberedPieces("", "import QtQuick 2.0\nimport \"x%1.js\" as X%1\n", kilobytes);
}
// Every line continued: the file is one preprocessor line, read once.
QByteArray continuedLines(int kilobytes)
{
    return numberedPieces("", "#define M%1(x) \\\n  x + \\\nint a%1 = 1 + \\\n", kilobytes);
}
// One long line of 2,000 exported names among declarations: a list, not
// minified code, so the declarations stay.
QByteArray oneLongExportLine(int kilobytes)
{
    QByteArrayList names;
    for (int i = 0; i < 2000; ++i)
        names << "n" + QByteArray::number(i);
    const QByteArray head = "export { " + names.join(", ") + " };\n";
    return numberedPieces(head.constData(),
                          "export function f%1(a: number): number { return a + 1; }\n", kilobytes);
}

void PrintTo(const GrowthShape& shape, std::ostream* out)
{
    *out << shape.name;
}

const GrowthShape kGrowthShapes[] = {
    {"pythonOpenParameterLists", "input.py", "python", pythonOpenParameterLists},
    {"pythonOpenParameterListsWithCalls", "input.py", "python", pythonOpenParameterListsWithCalls},
    {"pythonUnclosedParameterLists", "input.py", "python", pythonUnclosedParameterLists},
    {"scriptOpenBodies", "input.js", "script", scriptOpenBodies},
    {"tsPhpStyleFunctions", "input.ts", "ts", phpStyleScriptFunctions},
    {"mjsPhpStyleFunctions", "input.mjs", "script", phpStyleScriptFunctions},
    {"tsxOpenBodies", "input.tsx", "tsx", scriptOpenBodies},
    {"qmlOpenBodies", "input.qml", "qml", scriptOpenBodies},
    {"htmlOpenTagLines", "input.html", "html", openTagLines},
    {"cssCommentOpenerLines", "input.css", "css", commentOpenerLines},
    {"cssShortRuleLines", "input.css", "css", shortRuleLines},
    {"cppCommentOpenerLines", "input.cpp", "cpp", commentOpenerLines},
    {"csharpCommentOpenerLines", "input.cs", "csharp", commentOpenerLines},
    {"cCarriageReturnLines", "input.c", "cpp", carriageReturnLines},
    {"objcHeaderOpenEnumHeads", "input.h", "cpp", openEnumHeadLines},
    {"cBareMacroLines", "input.c", "cpp", bareMacroLines},
    {"scriptInvalidUtf8Lines", "input.js", "script", invalidUtf8Lines},
    {"rustColouredFunctions", "input.rs", "rust", colouredFunctions},
    {"scriptNamesakesOnOneLine", "input.js", "script", scriptNamesakes},
    {"jsxNamesakesOnOneLine", "input.jsx", "jsx", scriptNamesakes},
    {"tsNamesakesOnOneLine", "input.ts", "ts", scriptNamesakes},
    {"tsxNamesakesOnOneLine", "input.tsx", "tsx", scriptNamesakes},
    {"phpNamesakesOnOneLine", "input.php", "php", phpNamesakes},
    {"cppNamesakesOnOneLine", "input.cpp", "cpp", cppNamesakes},
    {"objcNamesakesOnOneLine", "input.m", "objc", objcNamesakes},
    {"goNamesakesOnOneLine", "input.go", "go", goNamesakes},
    {"javaNamesakesOnOneLine", "input.java", "java", javaNamesakes},
    {"csharpNamesakesOnOneLine", "input.cs", "csharp", csharpNamesakes},
    {"rustNamesakesOnOneLine", "input.rs", "rust", rustNamesakes},
    {"swiftNamesakesOnOneLine", "input.swift", "swift", swiftNamesakes},
    {"kotlinNamesakesOnOneLine", "input.kt", "kotlin", kotlinNamesakes},
    {"rubyNamesakesOnOneLine", "input.rb", "ruby", rubyNamesakes},
    {"vbnetNamesakesOnOneLine", "input.vb", "vbnet", vbNamesakes},
    {"shellNamesakesOnOneLine", "input.sh", "shell", shellNamesakes},
    {"pythonRepeatedImports", "input.py", "python", pythonRepeatedImports},
    {"pythonImportsInFunctions", "input.py", "python", pythonImportsInFunctions},
    {"scriptRepeatedImports", "input.js", "script", scriptRepeatedImports},
    {"scriptRequiresInFunctions", "input.js", "script", scriptRequiresInFunctions},
    {"jsxRepeatedImports", "input.jsx", "jsx", scriptRepeatedImports},
    {"tsRepeatedImports", "input.ts", "ts", scriptRepeatedImports},
    {"tsxRepeatedImports", "input.tsx", "tsx", scriptRepeatedImports},
    {"phpRepeatedUses", "input.php", "php", phpRepeatedUses},
    {"javaRepeatedImports", "input.java", "java", javaRepeatedImports},
    {"csharpRepeatedUsings", "input.cs", "csharp", csharpRepeatedUsings},
    {"goRepeatedImports", "input.go", "go", goRepeatedImports},
    {"rustRepeatedUses", "input.rs", "rust", rustRepeatedUses},
    {"swiftRepeatedImports", "input.swift", "swift", swiftRepeatedImports},
    {"kotlinRepeatedImports", "input.kt", "kotlin", kotlinRepeatedImports},
    {"rubyRepeatedRequires", "input.rb", "ruby", rubyRepeatedRequires},
    {"cRepeatedIncludes", "input.c", "cpp", cRepeatedIncludes},
    {"cppRepeatedIncludes", "input.cpp", "cpp", cRepeatedIncludes},
    {"objcRepeatedImports", "input.m", "objc", objcRepeatedImports},
    {"cssRepeatedImports", "input.css", "css", stylesheetRepeatedImports},
    {"scssRepeatedImports", "input.scss", "scss", stylesheetRepeatedImports},
    {"lessRepeatedImports", "input.less", "less", stylesheetRepeatedImports},
    {"shellRepeatedSources", "input.sh", "shell", shellRepeatedSources},
    {"vbRepeatedImports", "input.vb", "vbnet", vbRepeatedImports},
    {"qmlRepeatedImports", "input.qml", "qml", qmlRepeatedImports},
    {"hContinuedLines", "input.h", "cpp", continuedLines},
    {"cContinuedLines", "input.c", "cpp", continuedLines},
    {"cppContinuedLines", "input.cpp", "cpp", continuedLines},
    {"hppContinuedLines", "input.hpp", "cpp", continuedLines},
    {"ccContinuedLines", "input.cc", "cpp", continuedLines},
    {"hhContinuedLines", "input.hh", "cpp", continuedLines},
    {"cxxContinuedLines", "input.cxx", "cpp", continuedLines},
    {"hxxContinuedLines", "input.hxx", "cpp", continuedLines},
    {"objcContinuedLines", "input.m", "objc", continuedLines},
    {"objcppContinuedLines", "input.mm", "objc", continuedLines},
    {"tsOneLongExportLine", "input.ts", "ts", oneLongExportLine},
};

class GrowthShapeTest : public ::testing::TestWithParam<GrowthShape> {};

TEST_P(GrowthShapeTest, AnswersWithinTheBoundsAndGrowsLinearly)
{
    const GrowthShape& shape = GetParam();
    double perByteAt128 = 0;
    for (int kilobytes : {4, 128, 2040}) {
        SCOPED_TRACE(std::to_string(kilobytes) + " KB");
        TempDir dir;
        const QByteArray text = shape.make(kilobytes).left(kLargestFile);
        const EngineRun run = dumpWithinAMinute(dir.write(QLatin1String(shape.fileName), text));
        ASSERT_TRUE(answeredOnceAs(run, shape.language));
        EXPECT_LE(run.out.size(), 64 * text.size());
        // The parse stops on its work count, never on the time guard, so the
        // answer is the same on a busy machine.
        EXPECT_FALSE(run.out.contains("stopped by its time limit"));
        const double perByte = double(run.out.size()) / double(text.size());
        if (kilobytes == 128)
            perByteAt128 = perByte;
        if (kilobytes == 2040)
            EXPECT_LE(perByte, 1.5 * perByteAt128);
    }
    EXPECT_TRUE(childrenStayedUnderAGigabyte());
}

INSTANTIATE_TEST_SUITE_P(UpToTheLimit, GrowthShapeTest, ::testing::ValuesIn(kGrowthShapes),
                         [](const ::testing::TestParamInfo<GrowthShape>& info) {
                             return std::string(info.param.name);
                         });

// A stylesheet of one class selector per line gets a damaged tree up to some
// size and no tree past it; either way its answer lists the same selectors,
// neighbouring occurrences of one class folded into the first.
TEST(ShortRuleLinesTest, ListSameSelectorsWithAndWithoutATree)
{
    const auto listed = [](int kilobytes) {
        TempDir dir;
        const EngineRun run =
            dumpWithinAMinute(dir.write(QStringLiteral("sheet.css"), shortRuleLines(kilobytes)));
        QStringList first;
        for (const QVariant& item :
             run.json().value(QStringLiteral("symbols")).toList().mid(0, 50)) {
            const QVariantMap symbol = item.toMap();
            first << symbol.value(QStringLiteral("kind")).toString() + QLatin1Char(' ')
                         + symbol.value(QStringLiteral("name")).toString() + QLatin1Char(' ')
                         + symbol.value(QStringLiteral("line")).toString();
        }
        return first;
    };
    const QStringList withTree = listed(128);
    ASSERT_EQ(withTree.size(), 50);
    EXPECT_EQ(withTree.at(1), QStringLiteral("class b 5"));
    EXPECT_EQ(listed(1024), withTree);
}

// Without a tree, an occurrence of a class folds into the first one listed
// before it on a neighbouring line, as the merge with a damaged tree folds
// them; the summary still counts every occurrence.
TEST(ShortRuleLinesTest, PatternReadingWithoutATreeFoldsNeighbours)
{
    const QString text =
        QStringLiteral(".a {}\n.x {}\n.a {}\n.y {}\n.z {}\n.w {}\n.a {}\n--v: 1;\n");
    const QVariantMap result =
        SymbolParser().parseCssMerged(QStringLiteral("/nonexistent/s.css"), text);
    QStringList listed;
    for (const QVariant& item : result.value(QStringLiteral("symbols")).toList()) {
        const QVariantMap symbol = item.toMap();
        listed << symbol.value(QStringLiteral("name")).toString() + QLatin1Char('@')
                      + symbol.value(QStringLiteral("line")).toString();
    }
    EXPECT_EQ(listed.join(QLatin1Char(' ')), QStringLiteral("a@1 x@2 y@4 z@5 w@6 a@7 --v@8"));
    EXPECT_TRUE(result.value(QStringLiteral("summary"))
                    .toString()
                    .startsWith(QLatin1String("8 selectors")));
}

// A page that gets no syntax tree, because its tags never close or nest
// deeper than any real page, says that its elements were not read instead of
// answering as a page without elements.
struct UnreadPage {
    const char* name;
    QByteArray text;
    const char* notice;
};

void PrintTo(const UnreadPage& page, std::ostream* out)
{
    *out << page.name;
}

class UnreadPageTest : public ::testing::TestWithParam<UnreadPage> {};

TEST_P(UnreadPageTest, SaysItsElementsWereNotRead)
{
    TempDir dir;
    const EngineRun run =
        dumpWithinAMinute(dir.write(QStringLiteral("page.html"), GetParam().text));
    ASSERT_TRUE(answeredOnceAs(run, "html"));
    const QVariantMap result = run.json();
    EXPECT_EQ(result.value(QStringLiteral("analysisSourceMode")).toString(),
              QStringLiteral("heuristic"));
    QStringList messages;
    for (const QVariant& notice : result.value(QStringLiteral("analysisNotices")).toList())
        messages << notice.toMap().value(QStringLiteral("message")).toString();
    EXPECT_TRUE(messages.join(QLatin1Char('\n')).contains(QLatin1String(GetParam().notice)))
        << messages.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    HtmlPages, UnreadPageTest,
    ::testing::Values(UnreadPage{"openTagLines", QByteArray("a<\n").repeated(43690),
                                 "took too long to build"},
                      UnreadPage{"nestedDeeperThanAnyPage", QByteArray("<div>").repeated(500),
                                 "more than 400 levels deep"}),
    [](const ::testing::TestParamInfo<UnreadPage>& info) { return std::string(info.param.name); });

// Hostile shapes whose records once took far more memory than the 400 MB an
// analysis may use: a stylesheet of one short rule line repeated, read by
// its pattern reader once the tree runs out of work, and definitions whose
// bodies or parameter lists never close, damaged trees merged with their
// fallback readings. The same short rule lines as a script or C++ file: the
// repair's trial texts blank rows from the top to the bottom of the file, and
// telling the first tree of that change once copied most of it. The peak is
// that of the one engine process.
struct MemoryCase {
    const char* name;
    const char* fileName;
    const char* language;
    QByteArray (*make)(int kilobytes);
    int kilobytes;
    // Tighter than the 400 MB an analysis may use where a shape once came
    // within a few megabytes of it, so that it keeps its headroom.
    long boundMegabytes = 400;
};

void PrintTo(const MemoryCase& memoryCase, std::ostream* out)
{
    *out << memoryCase.name;
}

const MemoryCase kMemoryCases[] = {
    {"stylesheetShortRuleLines512KB", "input.css", "css", shortRuleLines, 512},
    // The largest sheet whose trees still fit their budget: the damaged tree,
    // the repaired one and a record per selector were once held at once.
    {"stylesheetShortRuleLines614KB", "input.css", "css", shortRuleLines, 614, 350},
    {"stylesheetShortRuleLines1MB", "input.css", "css", shortRuleLines, 1024},
    {"stylesheetShortRuleLines2MB", "input.css", "css", shortRuleLines, 2040},
    {"scriptShortRuleLines2MB", "input.js", "script", shortRuleLines, 2040},
    {"cppShortRuleLines2MB", "input.cpp", "cpp", shortRuleLines, 2040},
    {"scriptOpenBodies2MB", "input.js", "script", scriptOpenBodies, 2040},
    {"tsxOpenBodies2MB", "input.tsx", "tsx", scriptOpenBodies, 2040},
    {"pythonOpenParameterListsWithCalls2MB", "input.py", "python",
     pythonOpenParameterListsWithCalls, 2040},
    // Unclosed definitions that each call the next: every symbol carries its
    // relation records, so any copy of the tree shows at this size.
    {"shellFunctions2MB", "input.sh", "shell", shellFunctions, 2040},
    {"vbSubs2MB", "input.vb", "vbnet", vbSubs, 2040},
    {"kotlinFunctions2MB", "input.kt", "kotlin", kotlinFunctions, 2040},
    {"scriptPhpStyleFunctions2MB", "input.js", "script", phpStyleScriptFunctions, 2040},
    {"pythonDefinitions2MB", "input.py", "python", pythonDefinitions, 2040},
    {"rubyPythonDefinitions2MB", "input.rb", "ruby", pythonDefinitions, 2040},
    // Each method keeps a scope for its calls made on self; the peak grows
    // linearly (120, 222, 425 MB at 0.5, 1 and 2 MB).
    {"rubyMethods2MB", "input.rb", "ruby", rubyMethods, 2040, 450},
    // Damaged trees whose symbols are merged with the fallback parser's.
    {"rustFunctions2MB", "input.rs", "rust", rustFunctions, 2040},
    {"csharpShellFunctions2MB", "input.cs", "csharp", shellFunctions, 2040},
    // Trees of over 60 bytes per input byte, built again by each pass of the
    // repair: at the largest size whose parse still finishes, no more than
    // two of them may be held at once.
    {"goGenericOpenerLines1400KB", "input.go", "go", genericOpenerLines, 1400},
};

class MemoryBoundTest : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(MemoryBoundTest, PeakStaysUnderTheBound)
{
    const MemoryCase& memoryCase = GetParam();
    TempDir dir;
    const QString path = dir.write(QLatin1String(memoryCase.fileName),
                                   memoryCase.make(memoryCase.kilobytes).left(kLargestFile));
    const long peak = dumpPeakKilobytes(path);
    ASSERT_GT(peak, 0) << "the engine did not answer";
    EXPECT_LT(peak, memoryCase.boundMegabytes * 1024L) << peak << " KB";
    EXPECT_TRUE(answeredOnceAs(dumpWithinAMinute(path), memoryCase.language));
}

INSTANTIATE_TEST_SUITE_P(HostileShapes, MemoryBoundTest, ::testing::ValuesIn(kMemoryCases),
                         [](const ::testing::TestParamInfo<MemoryCase>& info) {
                             return std::string(info.param.name);
                         });

// A code-behind file beside a page of unclosed server controls: its back-link
// pass reads the page, and stops where no tag can close.
TEST(WebFormsRobustnessTest, CodeBehindBesideAnUnclosedPageAnswers)
{
    TempDir dir;
    dir.write(QStringLiteral("Big.aspx"),
              QByteArray("<asp:Label runat=server <% ").repeated(55000));
    const QString path = dir.write(QStringLiteral("Big.aspx.cs"), "class Big { void Go() {} }\n");
    const EngineRun run = dumpWithinAMinute(path);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.json().value("language").toString(), QStringLiteral("csharp"));
}

// The text dependency scans read each text once, also where a closing mark
// never comes or directives stand below long blank runs.
TEST(TextDependencyRobustnessTest, HostileTextsAnswerQuickly)
{
    const QString blankRun = QString(1 << 20, QLatin1Char('\n'));
    const QString unclosedIncludes = QStringLiteral("#include <a\n").repeated(100000);
    const QString unclosedUses = QStringLiteral("use a::b\nmod\n").repeated(100000);
    const QString longLine = QStringLiteral("import ") + QString(2 << 20, QLatin1Char('a'));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(SymbolParser::extractCppDependencies(QStringLiteral("/nonexistent/a.cpp"),
                                                   blankRun + QStringLiteral("#include <x>"))
                  .size(),
              1);
    EXPECT_TRUE(
        SymbolParser::extractCppDependencies(QStringLiteral("/nonexistent/a.cpp"), unclosedIncludes)
            .isEmpty());
    EXPECT_EQ(SymbolParser::extractObjectiveCDependencies(QStringLiteral("/nonexistent/a.m"),
                                                          unclosedIncludes + QStringLiteral(">"))
                  .size(),
              1);
    EXPECT_TRUE(SymbolParser::extractRustDependencies(unclosedUses + blankRun).isEmpty());
    EXPECT_TRUE(SymbolParser::extractJavaDependencies(longLine + blankRun + longLine).isEmpty());
    EXPECT_TRUE(SymbolParser::extractCSharpDependencies(QStringLiteral("using\n").repeated(200000)
                                                        + blankRun)
                    .isEmpty());
    EXPECT_LT(timer.elapsed(), kHangGuardMs);
}

// A function holding a 60,000-term sum or 60,000 nested parentheses: the file
// still answers, with the functions around it listed.
TEST(DeepExpressionTest, NeighbouringFunctionsAreListed)
{
    const QByteArray sum = QByteArray("1 + ").repeated(59999) + "1";
    const QByteArray parentheses = QByteArray(60000, '(') + "1" + QByteArray(60000, ')');
    const std::pair<const char*, QByteArray> files[] = {
        {"sum.go", "package p\nfunc before() {}\nfunc deep() int {\n\treturn " + sum
                       + "\n}\nfunc after() {}\n"},
        {"parentheses.go", "package p\nfunc before() {}\nfunc deep() int {\n\treturn " + parentheses
                               + "\n}\nfunc after() {}\n"},
        {"sum.rs", "fn before() {}\nfn deep() -> i32 {\n    " + sum + "\n}\nfn after() {}\n"},
    };
    for (const auto& file : files) {
        TempDir dir;
        const QString path = dir.write(QLatin1String(file.first), file.second);
        QElapsedTimer timer;
        timer.start();
        const EngineRun run = runEngine({QStringLiteral("--dump-file"), path});
        EXPECT_LT(timer.elapsed(), kHangGuardMs) << file.first;
        ASSERT_EQ(run.exitCode, 0) << file.first;
        ASSERT_EQ(run.lines().size(), 1) << file.first;
        QStringList names;
        for (const QVariant& symbol : run.json().value(QStringLiteral("symbols")).toList())
            names << symbol.toMap().value(QStringLiteral("name")).toString();
        EXPECT_EQ(names, (QStringList{QStringLiteral("before"), QStringLiteral("deep"),
                                      QStringLiteral("after")}))
            << file.first;
    }
}

// Damaged files whose declarations sit after long runs of space-only lines
// or of one-word lines: the regex fallbacks still reach everything after them.
TEST(FallbackHostileText, DeclarationsAfterLongRunsAreListed)
{
    const QByteArray spaces = QByteArray("    \n").repeated(40000);
    const std::pair<const char*, QByteArray> files[] = {
        {"runs.cs",
         "class A {\n  void Run() {\n  }\n" + spaces
             + "}\nclass B {\n  public void Go() {\n  }\n  void Later() { int x = (1; }\n}\n"},
        {"Runs.java",
         "class A {\n  void run() {\n  }\n" + spaces
             + "}\nclass B {\n  public void go() {\n  }\n  void later() { int x = (1; }\n}\n"},
    };
    for (const auto& file : files) {
        TempDir dir;
        const QString path = dir.write(QLatin1String(file.first), file.second);
        const EngineRun run = runEngine({QStringLiteral("--dump-file"), path});
        ASSERT_EQ(run.exitCode, 0) << file.first;
        ASSERT_EQ(run.lines().size(), 1) << file.first;
        QStringList names;
        QList<QVariantMap> pending;
        for (const QVariant& symbol : run.json().value(QStringLiteral("symbols")).toList())
            pending << symbol.toMap();
        while (!pending.isEmpty()) {
            const QVariantMap symbol = pending.takeFirst();
            names << symbol.value(QStringLiteral("name")).toString().toLower();
            for (const QVariant& member : symbol.value(QStringLiteral("members")).toList())
                pending << member.toMap();
        }
        for (const char* expected : {"go", "later"})
            EXPECT_TRUE(names.contains(QLatin1String(expected))) << file.first << " " << expected;
    }

    TempDir dir;
    const QString path =
        dir.write(QStringLiteral("words.cpp"), QByteArray("word\n").repeated(50000) + "int f( {\n");
    const EngineRun run = runEngine({QStringLiteral("--dump-file"), path});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.lines().size(), 1);
}

// Every regex fallback, called on its own, over texts built against linear
// reading: each answers with a complete result.
struct FallbackText {
    const char* name;
    QByteArray (*content)();
};

QByteArray fallbackFilled(const QByteArray& piece)
{
    return piece.repeated(kLargestFile / piece.size());
}

constexpr FallbackText kFallbackTexts[] = {
    {"spaceLines", [] { return "class A {\n" + fallbackFilled("   \n") + "void m() {}\n"; }},
    {"oneWordLines", [] { return fallbackFilled("word\n"); }},
    {"modifierLines", [] { return fallbackFilled("public static\n"); }},
    {"unclosedParameterLists", [] { return fallbackFilled("int f(a\n"); }},
    {"unclosedClasses", [] { return fallbackFilled("class A {\n"); }},
    {"unclosedObjects", [] { return fallbackFilled("const a = {\n"); }},
    {"unclosedCommentBraces", [] { return fallbackFilled("// fn a() {\n"); }},
    {"nestedClasses",
     [] { return QByteArray("class A {\n").repeated(60000) + QByteArray("}\n").repeated(60000); }},
    {"deepPythonClasses",
     [] {
         QByteArray text;
         for (int depth = 0; text.size() < kLargestFile / 2; ++depth)
             text += QByteArray(depth, ' ') + "class A:\n" + QByteArray(depth + 1, ' ')
                     + "def m(self): pass\n";
         return text;
     }},
    {"longLineOfDeclarations", [] { return fallbackFilled("function a(){ f( "); }},
    {"unclosedGenerics", [] { return fallbackFilled("template <class T\nimpl<T\n"); }},
};

void PrintTo(const FallbackText& text, std::ostream* out)
{
    *out << text.name;
}

using FallbackCase = std::tuple<const char*, FallbackText>;

// Prints the language as text, not as the address of its literal.
void PrintTo(const FallbackCase& c, std::ostream* out)
{
    *out << std::get<0>(c) << ", " << std::get<1>(c).name;
}

class FallbackHostileTest : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(FallbackHostileTest, AnswersWithACompleteResult)
{
    const QString language = QLatin1String(std::get<0>(GetParam()));
    const QString text = QString::fromUtf8(std::get<1>(GetParam()).content());
    SymbolParser parser;
    QElapsedTimer timer;
    timer.start();
    QVariantMap result;
    if (language == QLatin1String("script"))
        result = parser.parseScriptLike(QStringLiteral("/nowhere/a.jsx"), text, true);
    else if (language == QLatin1String("php"))
        result = parser.parsePhp(QStringLiteral("/nowhere/a.php"), text);
    else if (language == QLatin1String("python"))
        result = parser.parsePython(QStringLiteral("/nowhere/a.py"), text);
    else if (language == QLatin1String("cpp"))
        result = parser.parseCppLike(QStringLiteral("/nowhere/a.cpp"), text, language);
    else if (language == QLatin1String("java"))
        result = parser.parseJava(QStringLiteral("/nowhere/A.java"), text);
    else if (language == QLatin1String("csharp"))
        result = parser.parseCSharp(QStringLiteral("/nowhere/A.cs"), text);
    else
        result = parser.parseRust(QStringLiteral("/nowhere/a.rs"), text);
    EXPECT_LT(timer.elapsed(), kHangGuardMs);
    EXPECT_TRUE(stoppedByNoTimeLimit(result));
    EXPECT_TRUE(result.value(QStringLiteral("summary"))
                    .toString()
                    .endsWith(QLatin1String("top-level symbols")));
}

INSTANTIATE_TEST_SUITE_P(Fallbacks, FallbackHostileTest,
                         ::testing::Combine(::testing::Values("script", "php", "python", "cpp",
                                                              "java", "csharp", "rust"),
                                            ::testing::ValuesIn(kFallbackTexts)),
                         [](const ::testing::TestParamInfo<FallbackCase>& info) {
                             return std::string(std::get<0>(info.param)) + "_"
                                    + std::get<1>(info.param).name;
                         });

// A route chain of 20,000 verbs is followed to its route call once, not once
// per verb.
TEST(RouteChainTest, TwentyThousandVerbsAnswerOneLine)
{
    TempDir dir;
    const QString path =
        dir.write(QStringLiteral("routes.js"),
                  "router.route('/a')" + QByteArray(".get(h).post(h)").repeated(10000) + ";\n");
    const EngineRun run = dumpWithinAMinute(path);
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.lines().size(), 1);
    EXPECT_EQ(run.json().value(QStringLiteral("language")).toString(), QStringLiteral("script"));
}

// One function called from 20,000 others: its callers are listed once each,
// with each new caller compared only with callers of its own name.
TEST(RelationFanInTest, TwentyThousandCallersOfOneFunction)
{
    QByteArray source = "function hub() {}\n";
    for (int i = 0; i < 20000; ++i)
        source += "function f" + QByteArray::number(i) + "() { hub(); hub(); }\n";
    TempDir dir;
    const QString path = dir.write(QStringLiteral("fanin.js"), source);
    const EngineRun run = dumpWithinAMinute(path);
    ASSERT_EQ(run.exitCode, 0);
    const QVariantList symbols = run.json().value(QStringLiteral("symbols")).toList();
    ASSERT_FALSE(symbols.isEmpty());
    EXPECT_EQ(symbols.first().toMap().value(QStringLiteral("calledBy")).toList().size(), 20000);
}

// A damaged file of 20,000 declarations of one name: merging the tree's and
// the fallback's symbols compares each only with its neighbours by line.
TEST(SymbolMergeTest, TwentyThousandNamesakesInADamagedFile)
{
    QByteArray source;
    for (int i = 0; i < 20000; ++i)
        source += "function a(){ return " + QByteArray::number(i) + "; }\n";
    source += "function broken( {\n";
    TempDir dir;
    const QString path = dir.write(QStringLiteral("namesakes.js"), source);
    const EngineRun run = dumpWithinAMinute(path);
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.lines().size(), 1);
    EXPECT_EQ(run.json().value(QStringLiteral("analysisConfidence")).toString(),
              QStringLiteral("medium"));
}

} // namespace

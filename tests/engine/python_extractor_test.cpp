/*
 * Checks what Python source turns into: symbols with members, decorators, parameters, return
 * descriptions and calls. Short snippets go straight to SymbolParser by way of extract, while the
 * fixture, the very long sum and the run of continuation lines go through runEngine, whose exit
 * code and single output line are asserted before the JSON is read. Helpers flatten the resulting
 * maps to strings, so that one comparison covers a whole parameter or return list. A table of
 * function bodies feeds the parameterized test of return inference.
 */
#include "analysis/SymbolParser.h"

#include "script_test_outline.h"

#include <gtest/gtest.h>

#include <ostream>

using script_test::outline;
using script_test::str;

namespace {

// The "text" of every return entry, joined by " ; ".
std::string returnTexts(const QVariantMap& symbol)
{
    // A symbol without a returns key gives an empty string, the same as one with an empty list;
    // the rows for bodies that never return expect just that.
    QStringList texts;
    for (const QVariant& entry : symbol.value(QStringLiteral("returns")).toList())
        texts << entry.toMap().value(QStringLiteral("text")).toString();
    return texts.join(QStringLiteral(" ; ")).toStdString();
}

// "name:type=default" per parameter.
std::string parameterList(const QVariantMap& symbol)
{
    QStringList out;
    for (const QVariant& entry : symbol.value(QStringLiteral("parameters")).toList()) {
        const QVariantMap parameter = entry.toMap();
        // The colon is written even when the type is empty, so an untyped parameter reads "a:" and
        // an untyped one with a default reads "key:=None".
        QString text = parameter.value(QStringLiteral("name")).toString() + QLatin1Char(':')
                       + parameter.value(QStringLiteral("type")).toString();
        // The key's presence decides, not its text, so an empty default would still show as a
        // trailing equals sign.
        if (parameter.contains(QStringLiteral("default")))
            text += QLatin1Char('=') + parameter.value(QStringLiteral("default")).toString();
        out << text;
    }
    return out.join(QLatin1Char(' ')).toStdString();
}

// Runs the parser in-process on the given text. The path is not meant to exist, so the result has
// to come from the text argument.
QVariantMap extract(const QString& text)
{
    SymbolParser parser;
    return parser.parsePythonTreeSitter(QStringLiteral("/nonexistent/sample.py"), text);
}

// value(0) gives an invalid variant when the list is empty, where at(0) would break its
// precondition. A result without symbols thus becomes an empty map, and the caller's comparison
// fails in the normal way.
QVariantMap firstSymbol(const QVariantMap& result)
{
    return result.value(QStringLiteral("symbols")).toList().value(0).toMap();
}

TEST(PythonExtractor, ViewsFileGivesClassesDecoratorsSignaturesAndCalls)
{
    const EngineRun run =
        runEngine({QStringLiteral("--dump-file"), fixturePath(QStringLiteral("python/views.py"))});
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.lines().size(), 1);
    const QVariantMap result = run.json();
    const QVariantList symbols = result.value(QStringLiteral("symbols")).toList();
    EXPECT_EQ(outline(result),
              "class Box @1\n"
              "  method __init__ @2\n"
              "  property area @5 (@property)\n"
              "  method grow @7\n"
              "function items @13 (@app.route(\"/items\", methods=[\"GET\", \"POST\"]))\n"
              "function helper @15");
    EXPECT_EQ(str(result.value(QStringLiteral("summary"))), "3 top-level symbols");

    const QVariantList members = symbols.at(0).toMap().value(QStringLiteral("members")).toList();
    EXPECT_EQ(parameterList(members.at(0).toMap()), "size:int=3");
    EXPECT_EQ(str(members.at(0).toMap().value(QStringLiteral("signatureSource"))), "ast");
    // When a function can end in several ways, the list opens with a summary that joins the types
    // and counts the paths. Here that is two returns plus the implicit None, which makes three,
    // and an entry for each of them follows.
    EXPECT_EQ(returnTexts(members.at(2).toMap()),
              "expression | str | None (3 return paths) ; expression (line 9) ; str (line 11) ; "
              "None (falls off the end)");
    const QVariantList growReturns =
        members.at(2).toMap().value(QStringLiteral("returns")).toList();
    EXPECT_TRUE(growReturns.at(0).toMap().value(QStringLiteral("summary")).toBool());
    EXPECT_EQ(growReturns.at(1).toMap().value(QStringLiteral("lines")).toList(), QVariantList{9});

    const QVariantMap items = symbols.at(1).toMap();
    // rfind limited to position 0 can match at the very start and nowhere else, so this is a
    // prefix test: the snippet includes the decorator as well as the def.
    EXPECT_TRUE(str(items.value(QStringLiteral("snippet"))).rfind("@app.route(", 0) == 0);
    const QVariantList calls = items.value(QStringLiteral("calls")).toList();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(str(calls.first().toMap().value(QStringLiteral("name"))), "helper");
    EXPECT_EQ(returnTexts(symbols.at(2).toMap()), "Generator (yields)");
}

TEST(PythonExtractor, DefinitionsNestedClassesAndGuardedDefinitionsAreListed)
{
    const QVariantMap result = extract(QStringLiteral("@a\n"
                                                      "@b(1)\n"
                                                      "class Shape:\n"
                                                      "    size = compute()\n"
                                                      "    class Inner:\n"
                                                      "        def hidden(self): pass\n"
                                                      "    @property\n"
                                                      "    def size(self): return 1\n"
                                                      "    @size.setter\n"
                                                      "    def size(self, value): pass\n"
                                                      "    @functools.cached_property\n"
                                                      "    def cached(self): pass\n"
                                                      "if __name__ == '__main__':\n"
                                                      "    def guarded(): pass\n"
                                                      "def outer():\n"
                                                      "    def inner(): pass\n"
                                                      "    return inner()\n"
                                                      "def outer():\n"
                                                      "    pass\n"));
    // Functions nested in functions stay out; classes nested in classes and
    // definitions under a module-level if are listed.
    EXPECT_EQ(outline(result), "class Shape @3 (@a, @b(1))\n"
                               "  class Inner @5\n"
                               "    method hidden @6\n"
                               "  property size @8 (@property)\n"
                               "  method size @10 (@size.setter)\n"
                               "  method cached @12 (@functools.cached_property)\n"
                               "function guarded @14\n"
                               "function outer @15\n"
                               "function outer @18");
    const QVariantList members = firstSymbol(result).value(QStringLiteral("members")).toList();
    // Member 0 is the nested class, so 1 and 2 are the getter and the setter named size. Both lose
    // self, and the setter keeps value.
    EXPECT_EQ(parameterList(members.at(1).toMap()), "");
    EXPECT_EQ(parameterList(members.at(2).toMap()), "value:");
    EXPECT_FALSE(result.value(QStringLiteral("analysisHasAstErrors")).toBool());
}

TEST(PythonExtractor, ParametersKeepStarsDefaultsAndLeaveOutTheReceiver)
{
    // Inside a class a leading self or cls is dropped. The bare slash and star in g are markers,
    // not parameters, so x and y are what is left. In h the first name is this, so it stays, and
    // so does the self after it; the line break inside the type is folded to one blank, which
    // gives "dict[ str, int]".
    const QString definition =
        QStringLiteral("    def f(self, a, b: int = 3, *args, key=None, **kw): pass\n"
                       "    def g(cls, x, /, *, y): pass\n"
                       "    def h(this, self, z: dict[\n"
                       "            str, int]): pass\n");
    const QVariantMap asMethods = extract(QStringLiteral("class C:\n") + definition);
    const QVariantList members = firstSymbol(asMethods).value(QStringLiteral("members")).toList();
    EXPECT_EQ(parameterList(members.at(0).toMap()), "a: b:int=3 *args: key:=None **kw:");
    EXPECT_EQ(parameterList(members.at(1).toMap()), "x: y:");
    EXPECT_EQ(parameterList(members.at(2).toMap()), "this: self: z:dict[ str, int]");

    // Outside a class self is a parameter like any other.
    const QVariantMap asFunction = extract(QStringLiteral("def f(self, a): pass\n"));
    EXPECT_EQ(parameterList(firstSymbol(asFunction)), "self: a:");
}

// One row of the inference table: a function body and the exact text that returnTexts must give
// for it.
struct ReturnCase {
    // Used as the generated test's name, so it must be unique and hold just letters, digits and
    // underscores, as GoogleTest demands.
    const char* name;
    // The template in the test indents the first line itself, so the body starts without blanks
    // and later lines bring their own.
    const char* body; // the lines after "def f(x):", indented by four spaces
    const char* returns;
};

// GoogleTest finds this by argument-dependent lookup and prints the label instead of the bytes of
// the struct.
void PrintTo(const ReturnCase& value, std::ostream* out)
{
    *out << value.name;
}

// Lines in the expected texts count the def as 1: in ifElifNoElse the returns stand on 3 and 5,
// and the missing else adds the fall-through None as a third path. In everyBranchReturns the two
// equal types merge into one entry. An empty text means that control neither returns nor reaches
// the end, as with raise or an endless loop. For calls the callee's form matters: str(x) gives
// str, but obj.str() is described as the result of that call, since a method may share a builtin's
// name.
constexpr ReturnCase kReturnCases[] = {
    {"pass", "pass", "None (no return statement)"},
    {"oneInt", "x = 1\n    return 1", "int"},
    {"ifElifNoElse", "if x:\n        return 1\n    elif x > 2:\n        return 'a'",
     "int | str | None (3 return paths) ; int (line 3) ; str (line 5) ; None (falls off the end)"},
    {"everyBranchReturns", "if x:\n        return 1\n    else:\n        return 2",
     "int (lines 3, 5)"},
    {"bareReturnAndOffEnd", "if x:\n        return", "None (line 3; falls off the end)"},
    {"onlyRaises", "raise ValueError()", ""},
    {"whileTrue", "while True:\n        x += 1", ""},
    {"annotationWins", "yield 1", "int"}, // see the annotated definition below
    {"yieldInReturn", "return (yield x)", "Generator (yields)"},
    {"nestedYieldIsNotOurs", "def g():\n        yield 1\n    return g", "value of g"},
    {"conditional", "return x if x else None",
     "value of x | None (1 return paths) ; value of x ; None"},
    {"builtinCall", "return str(x)", "str"},
    {"lenCall", "return len(x)", "int"},
    {"dottedJoin", "return os.path.join(x, 'a')", "str"},
    {"bareJoin", "return join(x)", "str"},
    {"dottedBuiltinName", "return obj.str()", "result of obj.str()"},
    {"classCall", "return models.User()", "User"},
    {"plainCall", "return fetch()", "result of fetch()"},
    {"longCallee", "return aaaaaaaaaa.bbbbbbbbbb.cccccccccc.dddddddddd.fetch()",
     "result of fetch()"},
    {"fString", "return f'{x}'", "str"},
    {"bytes", "return b'x'", "bytes"},
    {"rawBytes", "return rb'x'", "bytes"},
    {"upperRawBytes", "return Br'x'", "bytes"},
    {"rawString", "return r'x'", "str"},
    {"tuple", "return 1, 2", "tuple"},
    {"longSubscript", "return aaaaaaaaaa.bbbbbbbbbb.cccccccccc.dddddddddd[0]", "item"},
    {"subscript", "return x[0]", "item of x"},
    {"intSum", "return 1 + 2", "int"},
    {"mixedSum", "return 1 + 2.5", "expression"},
    {"stringSum", "return 'a' + 'b'", "str"},
    {"nameProduct", "return x * 2", "expression"},
    {"self", "return self", "self"},
    {"await", "return await x", "value of x"},
    {"comparison", "return x == 1", "bool"},
    {"lambda", "return lambda: 1", "Callable"},
    {"generatorExpression", "return (i for i in x)", "Generator"},
    {"dictComprehension", "return {k: 1 for k in x}", "dict"},
};

class PythonReturnTypes : public ::testing::TestWithParam<ReturnCase> {};

TEST_P(PythonReturnTypes, InfersFromTheBodyAlone)
{
    const ReturnCase& c = GetParam();
    // This row alone gets "-> int" in its definition. Its body yields, which would otherwise read
    // as a generator, so the expected int shows that the annotation takes precedence.
    const bool annotated = qstrcmp(c.name, "annotationWins") == 0;
    // The two-argument form of arg fills both places in one pass, so a percent sign with a digit
    // in a body would not be taken for a placeholder.
    const QString text =
        QStringLiteral("def f(x)%1:\n    %2\n")
            .arg(annotated ? QStringLiteral(" -> int") : QString(), QString::fromUtf8(c.body));
    EXPECT_EQ(returnTexts(firstSymbol(extract(text))), c.returns) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(FunctionBodies, PythonReturnTypes, ::testing::ValuesIn(kReturnCases),
                         [](const ::testing::TestParamInfo<ReturnCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(PythonExtractor, AnnotationIsTheOnlyEntryAndLongSumsAreFolded)
{
    // The annotation runs over two lines and the body yields. A single entry results, with the
    // break and the indentation folded to one blank.
    const QVariantMap annotated =
        extract(QStringLiteral("def f() -> Dict[str,\n    int]:\n    yield 1\n"));
    const QVariantList returns = firstSymbol(annotated).value(QStringLiteral("returns")).toList();
    ASSERT_EQ(returns.size(), 1);
    EXPECT_EQ(str(returns.first().toMap().value(QStringLiteral("text"))), "Dict[str, int]");
    EXPECT_EQ(str(returns.first().toMap().value(QStringLiteral("source"))), "annotation");

    QStringList terms;
    // The sum parses to a left-nested tree about 50000 levels deep. Inference that recursed once
    // per operator could exhaust the stack, so the exit code is checked before the type.
    for (int i = 0; i < 50000; ++i)
        terms << QStringLiteral("1");
    TempDir dir;
    const QString path =
        dir.write(QStringLiteral("sum.py"), (QStringLiteral("def f():\n    return ")
                                             + terms.join(QStringLiteral(" + ")) + '\n')
                                                .toUtf8());
    const EngineRun run = runEngine({QStringLiteral("--dump-file"), path});
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.lines().size(), 1);
    const QVariantMap sum = firstSymbol(run.json());
    EXPECT_EQ(str(sum.value(QStringLiteral("name"))), "f");
    EXPECT_EQ(returnTexts(sum), "int");
}

// The lexer rescans a run of line continuations from every position; the
// parse bound stops it in good time and the file still answers.
TEST(PythonExtractor, FiftyThousandContinuationLinesAnswer)
{
    TempDir dir;
    // Each repetition is a backslash and a newline, so the file is nothing but continued lines.
    // The checks stop at the exit code, the single output line and the language; they say nothing
    // about symbols.
    const QString path =
        dir.write(QStringLiteral("continued.py"), QByteArray("\\\n").repeated(50000));
    const EngineRun run = runEngine({QStringLiteral("--dump-file"), path});
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.lines().size(), 1);
    EXPECT_EQ(str(run.json().value(QStringLiteral("language"))), "python");
}

} // namespace

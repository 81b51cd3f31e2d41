/*
 * Feeds short and very large byte strings to the text rewriting passes and compares the results
 * with the exact bytes expected. A table drives one parameterized test: a case names a pass,
 * runPass calls the function behind it, and the shared helper gets input, result and expectation
 * together. Two plain tests build their inputs in code, one around the argument list limit, the
 * other from deep nesting and very long lines. Blanked text turns into as many spaces as it had
 * bytes, so what follows keeps its row and column.
 */
#include "support/RewrittenText.h"
#include "syntax/CFamilyRewrites.h"
#include "syntax/CppAttributeMacros.h"
#include "syntax/CppMacroPrepass.h"
#include "syntax/CppMacroStatements.h"

#include <gtest/gtest.h>

#include <ostream>

// The C-family text passes at the edges of their input: the end of the
// text, unterminated comments and literals, bytes outside ASCII, argument
// lists at the length limit, deep nesting and long lines.

namespace {

// ShapesC and ShapesCpp stand for one function, called with its flag set or cleared; the other
// values have a function each.
enum class Pass { Macros, Annotations, ShapesC, ShapesCpp, Statements };

QByteArray runPass(Pass pass, const QByteArray& input)
{
    switch (pass) {
    case Pass::Macros: return blankCppMacros(input);
    case Pass::Annotations: return blankCppAttributeMacros(input);
    case Pass::ShapesC: return rewriteCFamilyShapes(input, true);
    case Pass::ShapesCpp: return rewriteCFamilyShapes(input, false);
    case Pass::Statements: return rewriteCppMacroStatements(input);
    }
    // Reached only by a value without a case above. The input then comes back unchanged, and tests
    // that expect no change would pass without running anything, so a new enumerator needs its
    // case.
    return input;
}

// gtest takes the test name from the name field, so it must be unique in the table and hold only
// letters, digits and underscores.
struct TextCase {
    const char* name;
    Pass pass;
    QByteArray input;
    QByteArray expected;
};

// gtest finds this by argument-dependent lookup and prints the case by name; without it a failure
// would show the struct as raw bytes.
void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.name;
}

class CFamilyTextEdgesTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(CFamilyTextEdgesTest, RewritesKeepingRows)
{
    const TextCase& c = GetParam();
    expectRewriteKeepingRows(c.input, runPass(c.pass, c.input), c.expected);
}

// Expected texts are as long as their inputs: Q_NULLPTR, nine bytes, becomes 0 and eight spaces,
// and the semicolon added after TAILQ_FOREACH takes the place of a space. An open comment runs to
// the end of the text, so the Q_OBJECT after it stays, while an open string ends with its line in
// the Macros pass and the next row is blanked again. Hex escapes swallow all hex digits that
// follow, so a letter from a to f right after one needs a split literal.
INSTANTIATE_TEST_SUITE_P(
    Edges, CFamilyTextEdgesTest,
    ::testing::Values(
        TextCase{"macroAtEndOfFile", Pass::Macros, "int x;\nQ_OBJECT", "int x;\n        "},
        TextCase{"macroListUnclosedAtEnd", Pass::Macros, "int x;\nQ_PROPERTY(int y",
                 "int x;\n          (int y"},
        TextCase{"unterminatedCommentHidesMacro", Pass::Macros, "int a; /* Q_OBJECT\nQ_OBJECT",
                 "int a; /* Q_OBJECT\nQ_OBJECT"},
        TextCase{"unterminatedStringEndsAtLine", Pass::Macros, "s = \"Q_OBJECT\nQ_OBJECT",
                 "s = \"Q_OBJECT\n        "},
        TextCase{
            "nonAsciiAroundMacros", Pass::Macros,
            "int \xc3\xa9t\xc3\xa9 = Q_NULLPTR; // \xe2\x80\x94\nclass \xc3\x89 MYLIB_EXPORT W {};",
            "int \xc3\xa9t\xc3\xa9 = 0        ; // \xe2\x80\x94\nclass \xc3\x89              W {};"},
        TextCase{"constantAfterCaseStays", Pass::Macros, "case GRID_HIDDEN: return ENV_HIDDEN;",
                 "case GRID_HIDDEN: return ENV_HIDDEN;"},
        TextCase{"attributeAfterTypeBlanked", Pass::Macros, "static MY_INLINE int f(void);",
                 "static           int f(void);"},
        TextCase{"qtWordsAtEndOfFile", Pass::Macros, "signals", "       "},
        TextCase{"stringConcatMacro", Pass::Annotations, "printf(\"%\" PRIu64 \"\\n\", v);",
                 "printf(\"%\"        \"\\n\", v);"},
        TextCase{"suffixAgainstLiteralStays", Pass::Annotations,
                 "auto s = \"x\"s; auto k = \"km\"_len;", "auto s = \"x\"s; auto k = \"km\"_len;"},
        TextCase{"guardedMember", Pass::Annotations, "int count_ GUARDED_BY(mu_);",
                 "int count_                ;"},
        TextCase{"unusedParameters", Pass::Annotations,
                 "void f(char *UNUSED dest, size_t UNUSED n, int argc __unused);",
                 "void f(char *       dest, size_t        n, int argc         );"},
        TextCase{"annotationAfterBlankedOne", Pass::Annotations,
                 "void f(int a) LOCKS_EXCLUDED(mu_) REQUIRES(x) {}",
                 "void f(int a)                                 {}"},
        TextCase{"printflikeBeforeName", Pass::Annotations,
                 "static int printflike(2, 3) fmt_line(int, const char *, ...);",
                 "static int                  fmt_line(int, const char *, ...);"},
        TextCase{"nonAsciiParameter", Pass::Annotations,
                 "void f(int \xc3\xa9 __unused) PRINTFLIKE(1, 2);",
                 "void f(int \xc3\xa9 __unused)                 ;"},
        TextCase{"unterminatedLiteralThenAnnotation", Pass::Annotations,
                 "x = \"abc\nLIB_ATTR int y;", "x = \"abc\nLIB_ATTR int y;"},
        TextCase{"annotationAtEndOfFile", Pass::Annotations, "class LOCKABLE", "class LOCKABLE"},
        TextCase{"cppWordsRenamedInC", Pass::ShapesC, "int new = this->class; int renew, newer;",
                 "int _ew = _his->_lass; int renew, newer;"},
        TextCase{"operatorWordsAfterIso646", Pass::ShapesC,
                 "#include <iso646.h>\nint and = 1; int not;",
                 "#include <iso646.h>\nint and = 1; int not;"},
        TextCase{"statementMacroInUnclosedBody", Pass::ShapesC,
                 "void f() { TAILQ_FOREACH(c, &l, e) {\n x(",
                 "void f() { TAILQ_FOREACH(c, &l, e);{\n x("},
        TextCase{"typeArgumentInCall", Pass::ShapesC, "void f() { x = va_arg(ap, const char *); }",
                 "void f() { x = va_arg(ap, 0           ); }"},
        TextCase{"newArrayOfPointers", Pass::ShapesCpp, "void f() { p = new T*[n]; q = new T[n]; }",
                 "void f() { p = new T [n]; q = new T[n]; }"},
        TextCase{"linkageBlockInHeader", Pass::ShapesCpp,
                 "#ifdef __cplusplus\nextern \"C\" {\n#endif\nint f();\n",
                 "#ifdef __cplusplus\n            \n#endif\nint f();\n"},
        TextCase{"bareMacroAtEndOfFile", Pass::Statements, "int x;\nNS_ASSUME_NONNULL_END",
                 "int x;\n                     "},
        TextCase{"enumHeadMacro", Pass::Statements,
                 "typedef NS_ENUM(NSInteger, Kind) {\n  KindA,\n};",
                 "        enum               Kind  {\n  KindA,\n};"},
        TextCase{"objcEndAtEndOfFile", Pass::Statements, "int x;\n@end", "int x;\n    "},
        TextCase{"nonAsciiBareMacro", Pass::Statements, "// \xc3\xa9\nTEST_BEGIN\nint \xc3\xa9;\n",
                 "// \xc3\xa9\n          \nint \xc3\xa9;\n"}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return info.param.name; });

// An argument list is taken with its macro only when it closes within 4000
// bytes of its "(": one byte further, only the word is blanked (or nothing,
// where the word alone stands nowhere an annotation does).
TEST(CFamilyTextEdges, ArgumentListAtTheLengthLimit)
{
    // With 3999 filler bytes the ")" is the 4000th byte after the "(", still inside the limit.
    // Word, "(", filler and ")" all go: 15 + 1 + 3999 + 1 = 4016 spaces.
    const QByteArray within = "CORE_DEPRECATED(" + QByteArray(3999, 'x') + ") void f();";
    expectRewriteKeepingRows(within, blankCppMacros(within),
                             QByteArray(15 + 1 + 3999 + 1, ' ') + " void f();");
    // One more filler byte moves the ")" to 4001, so the list stays and only the 15 bytes of the
    // word turn into spaces.
    const QByteArray beyond = "CORE_DEPRECATED(" + QByteArray(4000, 'x') + ") void f();";
    expectRewriteKeepingRows(beyond, blankCppMacros(beyond),
                             QByteArray(15, ' ') + "(" + QByteArray(4000, 'x') + ") void f();");

    // The same boundary in the annotations pass; the word has 10 bytes here, so 4011 bytes are
    // blanked.
    const QByteArray guarded = "int count_ GUARDED_BY(" + QByteArray(3999, 'a') + ");";
    expectRewriteKeepingRows(guarded, blankCppAttributeMacros(guarded),
                             "int count_ " + QByteArray(10 + 1 + 3999 + 1, ' ') + ";");
    // Past the limit this pass leaves the word as well, so the input serves as its own
    // expectation.
    const QByteArray longer = "int count_ GUARDED_BY(" + QByteArray(4000, 'a') + ");";
    expectRewriteKeepingRows(longer, blankCppAttributeMacros(longer), longer);
}

// Nesting 5,000 deep, lists that never close and a 2 MB line: every pass
// reads them through (macro words still blanked) and changes nothing else.
TEST(CFamilyTextEdges, DeepNestingAndLongLines)
{
    const Pass passes[] = {Pass::Macros, Pass::Annotations, Pass::ShapesC, Pass::ShapesCpp,
                           Pass::Statements};
    // "{(" opens two levels per copy, so 5,000 copies nest 10,000 deep; the other openers nest one
    // level each.
    const QByteArray openers[] = {"(", "{", "{(", "f(", "TAILQ_HEAD("};
    for (const Pass pass : passes) {
        for (const QByteArray& opener : openers) {
            const QByteArray nested = "void f() " + opener.repeated(5000);
            EXPECT_EQ(runPass(pass, nested), nested) << int(pass) << " " << opener.constData();
        }
        // 700,000 copies of three bytes give one row of 2.1 million bytes, inside a call and a
        // body that are both still open.
        const QByteArray longLine = "void f() {\n x = f(" + QByteArray("a, ").repeated(700000);
        EXPECT_EQ(runPass(pass, longLine), longLine) << int(pass);
        const QByteArray closed = longLine + "0);\n}\n";
        EXPECT_EQ(runPass(pass, closed), closed) << int(pass);
    }
    // No list closes, so the words are blanked alone and their "(" stays. The const text is copied
    // first because replace edits in place.
    const QByteArray macros = "void f() " + QByteArray("Q_OBJECT(").repeated(5000);
    EXPECT_EQ(blankCppMacros(macros), QByteArray(macros).replace("Q_OBJECT", "        "));
}

} // namespace

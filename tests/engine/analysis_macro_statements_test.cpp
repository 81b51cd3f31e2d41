/*
 * Checks that macro statements in C-family text are rewritten in place: an enum head turns into a
 * plain enum and a bare macro line into spaces, so later text keeps its offset and its line. Each
 * row pairs one input with its exact output. Two tables, one for enum heads and one for bare macro
 * lines, feed the same test body, which rewrites the input and hands input, result and expected
 * text to a shared helper. Both tables end with near misses that guard against rewriting too much.
 */
#include "support/CaseNames.h"
#include "support/RewrittenText.h"
#include "syntax/CppMacroStatements.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Both texts of a row need the same length and the same line breaks, so count the blanks when
// adding one. In nsEnum the typedef and its space give 8 spaces, enum takes 4 columns and 16
// spaces follow, which leaves E at offset 28 as in the input.
struct StatementCase {
    // Feeds the test name generator as well as PrintTo, so it must be unique within its table and
    // use only characters GoogleTest accepts in a test name.
    const char* name;
    QByteArray input;
    // A near miss repeats its input here. The exception is insideCommentStays, where the macro
    // inside the comment survives but the @end after it still turns into four spaces.
    QByteArray expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StatementCase. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const StatementCase& c, std::ostream* os)
{
    *os << c.name;
}

// Carries no state of its own; it exists so that both tables can be instantiated on one test body.
class MacroStatementTest : public ::testing::TestWithParam<StatementCase> {};

TEST_P(MacroStatementTest, RewritesKeepingLengthAndLines)
{
    const StatementCase& c = GetParam();
    // The input is passed along with the result because an unchanged length and unchanged rows can
    // only be judged against the text before the rewrite.
    expectRewriteKeepingRows(c.input, rewriteCppMacroStatements(c.input), c.expected);
}

// An enum head made by a macro reads as the enum it declares, whatever the
// macro's prefix; the name keeps its place.
INSTANTIATE_TEST_SUITE_P(
    EnumHeads, MacroStatementTest,
    ::testing::Values(
        StatementCase{"nsEnum", "typedef NS_ENUM(NSUInteger, E) {\n A,\n B\n};",
                      "        enum                E  {\n A,\n B\n};"},
        StatementCase{"nsOptions", "typedef NS_OPTIONS(NSUInteger, O) {\n A = 1 << 0\n};",
                      "        enum                   O  {\n A = 1 << 0\n};"},
        StatementCase{"cfEnumWithoutTypedef", "CF_ENUM(CFIndex, K) { A };",
                      "enum             K  { A };"},
        StatementCase{"closedEnum", "typedef NS_CLOSED_ENUM(NSInteger, C) { A };",
                      "        enum                      C  { A };"},
        StatementCase{"errorEnum", "typedef NS_ERROR_ENUM(MyDomain, Err) { A };",
                      "        enum                    Err  { A };"},
        StatementCase{"braceOnNextLine", "typedef NS_ENUM(unsigned int, E)\n{\n A\n};",
                      "        enum                  E \n{\n A\n};"},
        StatementCase{"anonymous", "NS_ENUM(NSInteger) { A };", "enum               { A };"},
        // Near misses: no brace after the list, a call, a macro of another
        // tail, a lower-case word.
        StatementCase{"noBraceStays", "x = MY_ENUM(a, b);", "x = MY_ENUM(a, b);"},
        StatementCase{"availabilityStays", "NS_ENUM_AVAILABLE(10_5, 2_0) {",
                      "NS_ENUM_AVAILABLE(10_5, 2_0) {"},
        StatementCase{"nameNotAnIdentifierStays", "NS_ENUM(int, 1) { A };",
                      "NS_ENUM(int, 1) { A };"},
        StatementCase{"lowerCaseStays", "ns_enum(int, E) { A };", "ns_enum(int, E) { A };"}),
    NamedBy<&StatementCase::name>());

// A macro alone on its line between declarations is no part of the next one.
INSTANTIATE_TEST_SUITE_P(
    BareMacroLines, MacroStatementTest,
    ::testing::Values(
        StatementCase{"beforeObjcDirective", "NS_ASSUME_NONNULL_BEGIN\n@interface A\n",
                      "                       \n@interface A\n"},
        StatementCase{"afterObjcEnd", "@end\n\nNS_ASSUME_NONNULL_END\n",
                      "    \n\n                     \n"},
        StatementCase{"beforeTypedef", "NS_ASSUME_NONNULL_BEGIN\ntypedef int T;",
                      "                       \ntypedef int T;"},
        StatementCase{"afterFunctionBody", "T_BEGIN(a) {\n}\nTEST_END\n\nTEST_BEGIN(b) {\n}\n",
                      "T_BEGIN(a) {\n}\n        \n\nTEST_BEGIN(b) {\n}\n"},
        StatementCase{"withArgumentsAndComment", "int a;\nDIAG_IGNORE(\"-Wx\") // why\nint b;\n",
                      "int a;\n                   // why\nint b;\n"},
        StatementCase{"beforeTypeAndDeclarator", "int a;\nMY_FIELDS\nFoo *b;\n",
                      "int a;\n         \nFoo *b;\n"},
        StatementCase{"runOfMacros", "int a;\nDIAG_PUSH\nDIAG_IGNORE_X\nint b;",
                      "int a;\n         \n             \nint b;"},
        StatementCase{"afterPreprocessorLine", "#include <x.h>\nBEGIN_DECLS\nint f(void);",
                      "#include <x.h>\n           \nint f(void);"},
        // Near misses: a macro that may be the type of what follows, a
        // value inside an expression, an enum's last or only constant, a
        // macro-defined function head, a statement with its semicolon.
        StatementCase{"returnTypeMacroStays", "int a;\nMY_RESULT_T\nfoo(void);",
                      "int a;\nMY_RESULT_T\nfoo(void);"},
        StatementCase{"typeOfVariableStays", "int a;\nMY_TYPE_T\nb;", "int a;\nMY_TYPE_T\nb;"},
        StatementCase{"valueStays", "int a =\n  MAX_SIZE\n  ;", "int a =\n  MAX_SIZE\n  ;"},
        StatementCase{"lastEnumConstantStays", "enum {\n  A_ONE,\n  A_TWO\n};",
                      "enum {\n  A_ONE,\n  A_TWO\n};"},
        StatementCase{"onlyEnumConstantStays", "enum {\n  A_ONE\n};", "enum {\n  A_ONE\n};"},
        StatementCase{"functionHeadStays", "}\nDEFINE_HOOK(x)\n{\n}", "}\nDEFINE_HOOK(x)\n{\n}"},
        StatementCase{"withSemicolonStays", "int a;\nMY_MACRO(x);\nint b;",
                      "int a;\nMY_MACRO(x);\nint b;"},
        StatementCase{"notFirstOnLineStays", "int a; MY_MACRO\nint b;", "int a; MY_MACRO\nint b;"},
        StatementCase{"capitalsWithoutUnderscoreStay", "int a;\nDWORD\nint b;",
                      "int a;\nDWORD\nint b;"},
        StatementCase{"insideCommentStays", "/*\nNS_ASSUME_NONNULL_BEGIN\n*/\n@end",
                      "/*\nNS_ASSUME_NONNULL_BEGIN\n*/\n    "},
        StatementCase{"defineStays", "#define X \\\n  MY_MACRO\nint a;",
                      "#define X \\\n  MY_MACRO\nint a;"}),
    NamedBy<&StatementCase::name>());

} // namespace

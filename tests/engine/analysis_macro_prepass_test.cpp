#include "support/CaseNames.h"
#include "support/RewrittenText.h"
#include "syntax/CppMacroPrepass.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// Holds one input and its complete expected output. Unchanged text is written twice and not left
// empty, so a new case always has to fill all three members.
struct PrepassCase {
    // Becomes part of the test's name, so it may hold only characters gtest accepts there and must
    // be unique within its group. The names in use are single words in camel case.
    const char* name;
    // Only a fragment is needed, not a file that would compile: "v < QT_VERSION_CHECK(5, 15, 0))"
    // even has a parenthesis too many, which shows that the match stops at the macro's own closing
    // one.
    QByteArray input;
    // Has to be as long as the input, so each removed character is written as a space. "p =
    // Q_NULLPTR;" becomes "p = 0", eight spaces and ";", since the macro has nine characters and
    // the 0 takes one of them. In the same way "signals:" becomes "public :", with one space for
    // the seventh letter. When a case is edited, the spaces have to be counted again.
    QByteArray expected;
};

// gtest finds this overload through the namespace of PrepassCase and prints the short name with a
// failing test. Without it the parameter would appear as a dump of its bytes, which says nothing
// about the case.
void PrintTo(const PrepassCase& c, std::ostream* os)
{
    *os << c.name;
}

// Adds no state or setup, and serves only to tie the test to its parameter type. The groups below
// all instantiate this one suite and are told apart by their prefix, so each prefix must be
// different, while a case name needs to be unique only inside its own group.
class CppMacroPrepassTest : public ::testing::TestWithParam<PrepassCase> {};

// Runs once for every case of every group. A change to the rewrite is therefore checked against
// the texts that must change and the texts that must stay: blanking LIB_CONSTEXPR more loosely,
// for example, would repair nothing if LIB_CONSTEXPRX were then blanked too.
TEST_P(CppMacroPrepassTest, BlanksMacrosKeepingLength)
{
    // A reference is enough, as gtest keeps the parameter alive while the test runs.
    const PrepassCase& c = GetParam();
    // The input is handed over along with the result and the expected text, so the rewrite can be
    // held against what it started from as well as against the wanted output. The expected text
    // alone pins every column: for "API_PUBLIC(int) *make();" the eleven characters up to the
    // parenthesis turn into eleven spaces, int stays where it was, and the closing parenthesis
    // becomes one more space.
    expectRewriteKeepingRows(c.input, blankCppMacros(c.input), c.expected);
}

// Similar words are treated by their context. "public slots:" loses slots, but the variable in
// "int slots = 3;" stays. LIB_EXTERN(Foo) before a name keeps Foo as the type, LIB_EXTERN(x); with
// nothing after it is left as a call, and LIB_API(Foo) is blanked together with its argument. A
// #define keeps its macros through a line continued with a backslash, and the Q_OBJECT on the line
// after it is blanked again. Strings, comments and longer words that contain a macro name are not
// touched, and a carriage return before the line feed stays.
INSTANTIATE_TEST_SUITE_P(
    QtAndExportMacros, CppMacroPrepassTest,
    ::testing::Values(
        PrepassCase{"qObject", "class A {\n    Q_OBJECT\n};", "class A {\n            \n};"},
        PrepassCase{"qPropertyThroughParen", "  Q_PROPERTY(int x READ x (y)) int a;",
                    "                               int a;"},
        PrepassCase{"publicSlots", "public slots:\n", "public      :\n"},
        PrepassCase{"signalsBecomePublic", "signals:\n", "public :\n"},
        PrepassCase{"qSignalsBecomePublic", "Q_SIGNALS :", "public    :"},
        PrepassCase{"emitStatement", "  emit changed(1);", "       changed(1);"},
        PrepassCase{"qEmitStatement", "Q_EMIT changed();", "       changed();"},
        PrepassCase{"slotsVariableStays", "int slots = 3;", "int slots = 3;"},
        PrepassCase{"nullptrValue", "p = Q_NULLPTR;", "p = 0        ;"},
        PrepassCase{"versionCheckValue", "v < QT_VERSION_CHECK(5, 15, 0))",
                    "v < 0                         )"},
        PrepassCase{"exportMacro", "class MYLIB_EXPORT Widget {};",
                    "class              Widget {};"},
        PrepassCase{"attributeWithArguments", "CORE_DEPRECATED(\"x\") void f();",
                    "                     void f();"},
        PrepassCase{"wrapperKeepsType", "API_PUBLIC(int) *make();", "           int  *make();"},
        PrepassCase{"wrapperKeepsTypeBeforeName", "LIB_EXTERN(Foo) name;", "           Foo  name;"},
        PrepassCase{"wrapperCallStays", "LIB_EXTERN(x);", "LIB_EXTERN(x);"},
        PrepassCase{"apiSuffixIsAnAttribute", "LIB_API(Foo) name;", "             name;"},
        PrepassCase{"namespaceMacros", "QT_BEGIN_NAMESPACE\nMY_END_NAMESPACE\n",
                    "                  \n                \n"},
        PrepassCase{"defineLeftAlone", "#define X Q_OBJECT \\\n  Q_OBJECT\nQ_OBJECT",
                    "#define X Q_OBJECT \\\n  Q_OBJECT\n        "},
        PrepassCase{"indentedDefine", "  #  define Y Q_GADGET\n", "  #  define Y Q_GADGET\n"},
        PrepassCase{"stringAndCommentLeftAlone", "s = \"Q_OBJECT\"; // Q_OBJECT\n/* Q_OBJECT */",
                    "s = \"Q_OBJECT\"; // Q_OBJECT\n/* Q_OBJECT */"},
        PrepassCase{"partOfLongerWord", "x1Q_OBJECT xQ_OBJECT", "x1Q_OBJECT xQ_OBJECT"},
        PrepassCase{"carriageReturnBlanked", "Q_OBJECT\r\nint a;", "        \r\nint a;"},
        PrepassCase{"plainCodeUnchanged", "int main() { return 0; }\n",
                    "int main() { return 0; }\n"}),
    NamedBy<&PrepassCase::name>());

// Every suffix form of the attribute, wrapper, Qt and namespace macros is
// still recognised, and constants of plain C that only look like macros stay.
INSTANTIATE_TEST_SUITE_P(
    MacroSuffixForms, CppMacroPrepassTest,
    ::testing::Values(
        PrepassCase{"constexprWithStandard", "LIB_CONSTEXPR14 int f();",
                    "                int f();"},
        PrepassCase{"constexprBare", "LIB_CONSTEXPR int f();", "              int f();"},
        PrepassCase{"constexprWithLetters", "LIB_CONSTEXPRX int f();", "LIB_CONSTEXPRX int f();"},
        PrepassCase{"noUniqueAddress", "LIB_NO_UNIQUE_ADDRESS int a;",
                    "                      int a;"},
        PrepassCase{"maybeUnused", "LIB_MAYBE_UNUSED int a;", "                 int a;"},
        PrepassCase{"forceInline", "LIB_FORCE_INLINE int f();", "                 int f();"},
        PrepassCase{"deprecatedExport", "class LIB_DEPRECATED_EXPORT A;",
                    "class                       A;"},
        PrepassCase{"wrapperDeclspec", "LIB_DECLSPEC(int) f();", "             int  f();"},
        PrepassCase{"qmlMacro", "QML_ELEMENT\n", "           \n"},
        PrepassCase{"kdeMacro", "K_PLUGIN_CLASS(A)\n", "                 \n"},
        PrepassCase{"qtBeginMocNamespace", "QT_BEGIN_MOC_NAMESPACE\n", "                      \n"},
        PrepassCase{"namespaceInMiddle", "LIB_BEGIN_NAMESPACE_V2\n", "                      \n"},
        PrepassCase{"plainConstantsStay", "return C_OK + LL_WARNING + MAX_API_LEN;",
                    "return C_OK + LL_WARNING + MAX_API_LEN;"},
        PrepassCase{"trailingUnderscoreStays", "LIB_EXPORT_ x;", "LIB_EXPORT_ x;"}),
    NamedBy<&PrepassCase::name>());

// Objective-C in a header, which no C or C++ grammar reads: declarations at
// the start of a row at file level go through their "@end" or ";", keeping
// the preprocessor lines inside and a property's declarator unless its type
// is a block; "@" inside a body or a literal, and a block or declaration
// without its end, stay.
INSTANTIATE_TEST_SUITE_P(ObjectiveCDeclarations, CppMacroPrepassTest,
                         ::testing::Values(PrepassCase{"objcInterfaceAndDeclarationsAhead",
                                                       "@class A, B;\n"
                                                       "@protocol P;\n"
                                                       "typedef int T;\n"
                                                       "@interface A : NSObject <P>\n"
                                                       "#if X\n"
                                                       "@property (nonatomic) Foo *n; // @end\n"
                                                       "@property (copy) void (^done)(void);\n"
                                                       "#endif\n"
                                                       "- (void)run:(int)n;\n"
                                                       "@end\n"
                                                       "int f(void);\n",
                                                       "            \n"
                                                       "            \n"
                                                       "typedef int T;\n"
                                                       "                           \n"
                                                       "#if X\n"
                                                       "                      Foo *n;        \n"
                                                       "                                    \n"
                                                       "#endif\n"
                                                       "                   \n"
                                                       "    \n"
                                                       "int f(void);\n"},
                                           PrepassCase{"objcProtocolPastEndInComment",
                                                       "@protocol P <NSObject>\n"
                                                       "- (NSString *)s; /* \"@end\" */\n"
                                                       "@end\n"
                                                       "enum E { e };\n",
                                                       "                      \n"
                                                       "                             \n"
                                                       "    \n"
                                                       "enum E { e };\n"},
                                           PrepassCase{"objcInsideBodyStays",
                                                       "void f() {\n"
                                                       "@try { g(); } @catch (id e) {}\n"
                                                       "}\n",
                                                       "void f() {\n"
                                                       "@try { g(); } @catch (id e) {}\n"
                                                       "}\n"},
                                           PrepassCase{"objcLiteralAndUnendedClassStay",
                                                       "const char* s = \"@interface\";\n"
                                                       "@class A\n"
                                                       "int x;\n",
                                                       "const char* s = \"@interface\";\n"
                                                       "@class A\n"
                                                       "int x;\n"},
                                           PrepassCase{"objcBlocksWithoutEndStay",
                                                       "@interface B\n"
                                                       "int y;\n"
                                                       "@interface C\n"
                                                       "int z;\n",
                                                       "@interface B\n"
                                                       "int y;\n"
                                                       "@interface C\n"
                                                       "int z;\n"},
                                           PrepassCase{
                                               "objcImplementationImportAliasAndGenericProperty",
                                               "@implementation Foo\n"
                                               "- (void)run {\n"
                                               "    x();\n"
                                               "}\n"
                                               "  @end\n"
                                               "@import UIKit;\n"
                                               "@compatibility_alias A B;\n"
                                               "@interface Bar\n"
                                               "@property (copy) NSArray<NSString *> *names;\n"
                                               "@end\n"
                                               "int g;\n",
                                               "                   \n"
                                               "             \n"
                                               "        \n"
                                               " \n"
                                               "      \n"
                                               "              \n"
                                               "                         \n"
                                               "              \n"
                                               "                 NSArray<NSString *> *names;\n"
                                               "    \n"
                                               "int g;\n"},
                                           PrepassCase{"objcLoneEndStillBlanked",
                                                       "@interface B\n"
                                                       "@end\n"
                                                       "@end\n",
                                                       "            \n"
                                                       "    \n"
                                                       "    \n"}),
                         NamedBy<&PrepassCase::name>());

} // namespace

#include "support/CaseNames.h"
#include "support/EngineRunner.h"
#include "support/SymbolLines.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <vector>

namespace {

struct NameCase {
    const char* label;
    const char* file;
    const char* text;
    // "name@line" that must be listed.
    std::vector<const char*> listed;
    // Names that must not be listed at any line.
    std::vector<const char*> absent;
};

void PrintTo(const NameCase& c, std::ostream* out)
{
    *out << c.label;
}

class CFamilyNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(CFamilyNameTest, SymbolsAreNamedAndPlacedByTheirOwnName)
{
    const NameCase& c = GetParam();
    TempDir dir;
    const QVariantMap dump = dumpFileJson(dir.write(QLatin1String(c.file), c.text));
    expectSymbolsAtLines(dump, c.listed, c.absent);
}

// Enum heads made by macros: the enum and each constant on its own line, in a
// header (read as C/C++) and in an Objective-C file, where the head is no
// function.
const NameCase kEnumHeads[] = {
    {"ns enum in a header",
     "SDImageCacheConfig.h",
     "#import <Foundation/Foundation.h>\n\nNS_ASSUME_NONNULL_BEGIN\n\n"
     "typedef NS_ENUM(NSUInteger, ExpireType) {\n    ExpireAccess,\n    ExpireModify,\n"
     "    ExpireCreate = 4\n};\n\nNS_ASSUME_NONNULL_END\n",
     {"ExpireType@5", "ExpireAccess@6", "ExpireModify@7", "ExpireCreate@8"},
     {"NS_ENUM", "NS_ASSUME_NONNULL_BEGIN", "NS_ASSUME_NONNULL_END"}},
    {"options, closed and error enums in a header",
     "Options.h",
     "typedef NS_OPTIONS(NSUInteger, Opt) {\n  OptA = 1 << 0,\n  OptB = 1 << 1,\n};\n"
     "typedef NS_CLOSED_ENUM(NSInteger, Closed) {\n  ClosedA\n};\n"
     "typedef NS_ERROR_ENUM(MyErrorDomain, MyError) {\n  MyErrorBad = 1\n};\n"
     "typedef CF_ENUM(CFIndex, Cf) {\n  CfOne\n};\n",
     {"Opt@1", "OptA@2", "OptB@3", "Closed@5", "ClosedA@6", "MyError@8", "MyErrorBad@9", "Cf@11",
      "CfOne@12"},
     {"NS_OPTIONS", "NS_CLOSED_ENUM", "NS_ERROR_ENUM", "CF_ENUM"}},
    // Near miss: a plain C enum and a function made by an upper-case macro
    // call stay as they were.
    {"plain enum and a macro call stay",
     "plain.h",
     "enum Color {\n  RED,\n  GREEN\n};\nint f(void) { return MY_ENUM(1, 2); }\n",
     {"Color@1", "RED@2", "GREEN@3", "f@5"},
     {"MY_ENUM"}},
    {"ns enum in an objective-c file is no function",
     "Modes.m",
     "#import <Foundation/Foundation.h>\n\ntypedef NS_ENUM(NSUInteger, Mode) {\n    ModeA,\n"
     "    ModeB\n};\n\nstatic int helper(int a) {\n    return a + 1;\n}\n\n"
     "@implementation Foo\n- (void)run {\n    helper(1);\n}\n@end\n",
     {"helper@8", "Foo@12", "run@13"},
     {"NS_ENUM"}},
};

INSTANTIATE_TEST_SUITE_P(EnumHeads, CFamilyNameTest, ::testing::ValuesIn(kEnumHeads),
                         NamedBy<&NameCase::label>());

// A macro alone on its line is no part of the declaration after it.
const NameCase kBareMacroLines[] = {
    {"nonnull region in a header",
     "Region.h",
     "#import <Foundation/Foundation.h>\n\nNS_ASSUME_NONNULL_BEGIN\n\n"
     "typedef struct { int x; } Point;\nextern int counter;\n\nNS_ASSUME_NONNULL_END\n",
     {"Point@5", "counter@6"},
     {"NS_ASSUME_NONNULL_BEGIN", "NS_ASSUME_NONNULL_END"}},
    {"objective-c interface between nonnull macros",
     "WindowController.h",
     "#import <Cocoa/Cocoa.h>\n\nNS_ASSUME_NONNULL_BEGIN\n\n"
     "@interface WindowController : NSWindowController\n\n@end\n\nNS_ASSUME_NONNULL_END\n",
     {},
     {"NS_ASSUME_NONNULL_BEGIN", "NS_ASSUME_NONNULL_END", "end"}},
    {"test macros and diagnostic pragmas in C",
     "t.c",
     "#include \"t.h\"\n\nstatic int\nhelper(int a) {\n\treturn a;\n}\n\nDIAG_PUSH\n"
     "DIAG_IGNORE_SIZE\n\nTEST_BEGIN(test_one) {\n\thelper(1);\n}\nTEST_END\n\nDIAG_POP\n\n"
     "int counter;\n",
     {"helper@3", "counter@18"},
     {"DIAG_PUSH", "DIAG_IGNORE_SIZE", "TEST_END", "DIAG_POP"}},
    // Near miss: a macro that is the return type of the function on the
    // next line stays part of it.
    {"return type macro on its own line stays",
     "r.c",
     "int a;\nMY_RESULT_T\nfoo(void)\n{\n\treturn 0;\n}\n",
     {"a@1", "foo@2"},
     {}},
};

INSTANTIATE_TEST_SUITE_P(BareMacroLines, CFamilyNameTest, ::testing::ValuesIn(kBareMacroLines),
                         NamedBy<&NameCase::label>());

// Each declarator of a declaration that spans lines stands on the line it is
// named on; a one-line declaration keeps its line.
const NameCase kDeclaratorLines[] = {
    {"fields of one declaration over two lines",
     "shared.c",
     "struct shared {\n    robj *ok, *err, *emptybulk,\n    *czero, *cone;\n    int single;\n};\n"
     "static const char *first,\n    *second;\n",
     {"ok@2", "err@2", "emptybulk@2", "czero@3", "cone@3", "single@4", "first@6", "second@7"},
     {}},
    {"c++ members over two lines",
     "shared.cc",
     "class Pool {\n  int used_, free_,\n      spare_;\n};\n",
     {"Pool@1", "used_@2", "free_@2", "spare_@3"},
     {}},
};

INSTANTIATE_TEST_SUITE_P(DeclaratorLines, CFamilyNameTest, ::testing::ValuesIn(kDeclaratorLines),
                         NamedBy<&NameCase::label>());

} // namespace

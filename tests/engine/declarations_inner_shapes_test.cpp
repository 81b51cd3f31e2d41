// Declarations and calls that stand inside other code: anonymous classes a
// PHP function or method creates, Python definitions under a module-level
// match, Kotlin calls in default values and property initializers, a C
// function whose header a macro splits over lines, and a script function
// whose body holds template text that breaks its string. Each fixture holds a near
// miss: a definition inside a function's own match, an annotation's
// arguments, a second function that must keep its own calls.
#include "outline_support.h"
#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <gtest/gtest.h>

namespace {

using InnerCase = outline_support::OutlineCase;

const InnerCase kInner[] = {
    {"php anonymous classes created in a function and a method", "jobs.php",
     "function makeHandler @2 \"\"\n"
     "  class class@anonymous @3 \"extends BaseHandler\"\n"
     "    method handle @4 \"\"\n"
     "class Dispatcher @7 \"\"\n"
     "  method queue @8 \"\"\n"
     "    class class@anonymous @9 \"\"\n"
     "      method perform @10 \"\"\n"
     "class class@anonymous @16 \"implements Listener\"\n"
     "  method listen @17 \"\"\n"
     "function notify @19 \"\""},
    {"python definitions under a module-level match", "platform.py",
     "function open_file @5 \"\"\n"
     "class Console @8 \"\"\n"
     "  method write @9 \"\"\n"
     "function open_file @12 \"\"\n"
     "function dispatch @16 \"\""},
    {"c function with a macro between its storage class and its type", "server.c",
     "function add_one @4 \"\"\n"
     "function twice @9 \"\""},
    {"script function holding template text keeps its locals", "gallery.js",
     "function render @1 \"\"\n"
     "function caption @7 \"\"\n"
     "variable limit @11 \"\""},
    {"typescript function holding template text keeps its locals", "gallery.ts",
     "function render @1 \"exported\"\n"
     "variable limit @7 \"exported\""},
};

class InnerDeclarations : public ::testing::TestWithParam<InnerCase> {};

TEST_P(InnerDeclarations, AreListedOnceWhereTheyStand)
{
    const QVariantMap result = outline_support::expectOutline(QStringLiteral("inner"), GetParam());
    // Every symbol has its end.
    for (const QVariant& entry : result.value(QStringLiteral("symbols")).toList())
        EXPECT_TRUE(entry.toMap().contains(QStringLiteral("endLine")))
            << entry.toMap().value(QStringLiteral("name")).toString().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, InnerDeclarations, ::testing::ValuesIn(kInner),
                         NamedBy<&InnerCase::label>());

// The call sites of a declaration, those its header and initializer make
// included.
struct InnerCallCase {
    const char* label;
    const char* fixture;
    const char* symbol;
    const char* callSites; // name@line(:qualifier) of each call site
};

void PrintTo(const InnerCallCase& call, std::ostream* out)
{
    *out << call.label;
}

const InnerCallCase kInnerCalls[] = {
    {"kotlin default parameter value, not the annotation's arguments", "Garden.kt", "water",
     "defaultAmount@7 spray@8"},
    {"kotlin property initializer with a receiver", "Garden.kt", "planted", "isPlanted@2:repo"},
    {"kotlin typed property initializer", "Garden.kt", "size", "computeSize@3"},
    {"kotlin property delegate", "Garden.kt", "rows", "layout@4"},
    {"kotlin top-level property initializer", "Garden.kt", "shared", "Garden@15 makeRepo@15"},
    {"near miss: kotlin property with a getter only", "Garden.kt", "label", ""},
    {"php method of an anonymous class in a function", "jobs.php", "handle", "notify@4"},
    {"c function whose header a macro splits", "server.c", "twice", "add_one@12"},
};

class InnerCalls : public ::testing::TestWithParam<InnerCallCase> {};

TEST_P(InnerCalls, AreCallSitesOfTheDeclaration)
{
    const InnerCallCase& call = GetParam();
    const QVariantMap result =
        dumpFileJson(fixturePath(QStringLiteral("inner/%1").arg(call.fixture)));
    const QVariantMap symbol = outline_support::symbolNamed(
        result.value(QStringLiteral("symbols")).toList(), QLatin1String(call.symbol));
    ASSERT_FALSE(symbol.isEmpty());
    EXPECT_EQ(outline_support::callSites(symbol), call.callSites);
}

INSTANTIATE_TEST_SUITE_P(Languages, InnerCalls, ::testing::ValuesIn(kInnerCalls),
                         NamedBy<&InnerCallCase::label>());

} // namespace

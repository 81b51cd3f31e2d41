#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <QStringList>
#include <QVariantList>

#include <gtest/gtest.h>

// A function's text shows the functions declared inside it ("function
// inner(", "def inner(", "func inner(", "fun inner(", "fn inner("); declaring
// a function is not calling it. Each fixture has outer, which declares inner
// and never calls it, and user, which declares helper and calls it.

namespace {

struct NestedCase {
    const char* label;
    const char* file;
};

const NestedCase kCases[] = {
    {"javascript", "nested.js"}, {"typescript", "nested.ts"}, {"python", "nested.py"},
    {"qml", "nested.qml"},       {"swift", "nested.swift"},   {"rust", "nested.rs"},
    {"kotlin", "nested.kt"},     {"php", "nested.php"},       {"go closures", "nested.go"},
};

void PrintTo(const NestedCase& c, std::ostream* out)
{
    *out << c.label;
}

// name -> names of its calls, over the whole symbol tree.
QMap<QString, QStringList> callsByName(const QVariantList& symbols, int depth = 0)
{
    QMap<QString, QStringList> out;
    for (const QVariant& entry : symbols) {
        const QVariantMap symbol = entry.toMap();
        QStringList calls;
        for (const QVariant& call : symbol.value(QStringLiteral("calls")).toList())
            calls << call.toMap().value(QStringLiteral("name")).toString();
        out[symbol.value(QStringLiteral("name")).toString()] += calls;
        if (depth < 8) {
            const auto inner =
                callsByName(symbol.value(QStringLiteral("members")).toList(), depth + 1);
            for (auto it = inner.cbegin(); it != inner.cend(); ++it)
                out[it.key()] += it.value();
        }
    }
    return out;
}

class NestedDeclarationTest : public ::testing::TestWithParam<NestedCase> {};

TEST_P(NestedDeclarationTest, DeclaringANestedFunctionIsNoCall)
{
    const QVariantMap analysis =
        dumpFileJson(fixturePath(QStringLiteral("relations/nested/") + GetParam().file));
    const auto calls = callsByName(analysis.value(QStringLiteral("symbols")).toList());
    ASSERT_TRUE(calls.contains(QStringLiteral("outer")));
    EXPECT_FALSE(calls.value(QStringLiteral("outer")).contains(QStringLiteral("inner")))
        << calls.value(QStringLiteral("outer")).join(QLatin1Char(',')).toStdString();
    // Near miss: a nested function that is called keeps its relation, where
    // the language lists nested functions at all.
    if (calls.contains(QStringLiteral("helper")))
        EXPECT_TRUE(calls.value(QStringLiteral("user")).contains(QStringLiteral("helper")))
            << calls.value(QStringLiteral("user")).join(QLatin1Char(',')).toStdString();
    // No symbol claims to call a function it only contains.
    for (auto it = calls.cbegin(); it != calls.cend(); ++it)
        EXPECT_FALSE(it.value().contains(QStringLiteral("inner"))) << it.key().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, NestedDeclarationTest, ::testing::ValuesIn(kCases),
                         NamedBy<&NestedCase::label>());

// One step further: functions nested two deep, async and generator
// declarations; the real call of outer from runner stays.
TEST(NestedDeclarationDeeper, NoLevelCallsWhatItDeclares)
{
    const QVariantMap analysis =
        dumpFileJson(fixturePath(QStringLiteral("relations/nested/deeper.js")));
    const auto calls = callsByName(analysis.value(QStringLiteral("symbols")).toList());
    for (const char* name : {"outer", "middle", "innermost", "later", "steps"})
        EXPECT_TRUE(calls.value(QString::fromLatin1(name)).isEmpty())
            << name << ": "
            << calls.value(QString::fromLatin1(name)).join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(calls.value(QStringLiteral("runner")), QStringList{QStringLiteral("outer")});
}

} // namespace

namespace {

// A method written inside a function, of an object literal or of a class
// (plain, async, static, getter), is declared there, not called: outer only
// declares inner and inner2; user declares inner as a method and also calls
// the function inner, which stays.
struct MethodCase {
    const char* label;
    const char* file;
};

const MethodCase kMethodCases[] = {
    {"javascript", "methods.js"},
    {"typescript", "methods.ts"},
    {"jsx", "methods.jsx"},
    {"tsx", "methods.tsx"},
};

void PrintTo(const MethodCase& c, std::ostream* out)
{
    *out << c.label;
}

class MethodDeclarationTest : public ::testing::TestWithParam<MethodCase> {};

TEST_P(MethodDeclarationTest, AMethodWrittenInAFunctionIsNoCall)
{
    const QVariantMap analysis =
        dumpFileJson(fixturePath(QStringLiteral("relations/nested/") + GetParam().file));
    const auto calls = callsByName(analysis.value(QStringLiteral("symbols")).toList());
    ASSERT_TRUE(calls.contains(QStringLiteral("outer")));
    EXPECT_TRUE(calls.value(QStringLiteral("outer")).isEmpty())
        << calls.value(QStringLiteral("outer")).join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(calls.value(QStringLiteral("user")), QStringList{QStringLiteral("inner")});
}

INSTANTIATE_TEST_SUITE_P(Languages, MethodDeclarationTest, ::testing::ValuesIn(kMethodCases),
                         NamedBy<&MethodCase::label>());

// Near miss: a call followed by a block is a call with a trailing closure in
// Kotlin, Swift and Ruby, and stays one.
TEST(TrailingClosureCalls, StayCalls)
{
    for (const char* file : {"trailing.kt", "trailing.swift", "trailing.rb"}) {
        const QVariantMap analysis =
            dumpFileJson(fixturePath(QStringLiteral("relations/nested/") + file));
        const auto calls = callsByName(analysis.value(QStringLiteral("symbols")).toList());
        EXPECT_EQ(calls.value(QStringLiteral("outer")), QStringList{QStringLiteral("inner")})
            << file;
    }
}

} // namespace

#include "syntax/AstCallSites.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// "qualifier|name args targs labels" per module site; "-" for what a site
// leaves out.
QStringList describeSites(const QVariant& sites)
{
    QStringList out;
    for (const QVariant& value : sites.toList()) {
        const QVariantMap site = value.toMap();
        const auto part = [&site](const char* key) {
            return site.contains(key) ? site.value(key).toString() : QStringLiteral("-");
        };
        out << site.value("qualifier").toString() + "|" + site.value("name").toString() + " "
                   + part("arguments") + " " + part("typeArguments") + " " + part("labels");
    }
    return out;
}

struct ArgumentCase {
    const char* label;
    const char* language;
    const char* source;
    QStringList sites;
};

void PrintTo(const ArgumentCase& c, std::ostream* os)
{
    *os << c.label << " (" << c.language << ")";
}

class CallSiteArgumentsTest : public ::testing::TestWithParam<ArgumentCase> {};

// What each call writes between its parentheses and in its type arguments,
// read in the walk over the whole tree: counts, spreads, macros, labels and
// receivers in every grammar form the walk reads.
TEST_P(CallSiteArgumentsTest, CountsWhatEachCallWrites)
{
    const ArgumentCase& c = GetParam();
    const QVariantMap out =
        applyAstCallSites(QVariantMap{{"symbols", QVariantList()}}, QByteArray(c.source),
                          QString::fromLatin1(c.language));
    EXPECT_EQ(describeSites(out.value("moduleCallSites")), c.sites);
}

INSTANTIATE_TEST_SUITE_P(
    ArgumentsPerGrammar, CallSiteArgumentsTest,
    ::testing::Values(
        // A capitalised name may widen into several arguments; the constants
        // and a lower-case name do not, and a comment is no argument.
        ArgumentCase{"cMacroArguments",
                     "cpp",
                     "void f() { a(NULL, EOF); b(FOO, x); c(); d(/* one */ y); e(TRUE, FALSE_); }",
                     {"|a 2 - -", "|b - - -", "|c 0 - -", "|d 1 - -", "|e - - -"}},
        // Receivers are simplified; one past the limit is an expression.
        ArgumentCase{"cppReceivers",
                     "cpp",
                     "void f() { obj . size (); p->q->run(1); "
                     "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz0123456789->go(); "
                     "make<Foo>(1, 2); }",
                     {"obj|size 0 - -", "p->q|run 1 - -", "(expression)|go 0 - -", "|make 2 1 -"}},
        ArgumentCase{"csharpTypeArguments",
                     "csharp",
                     "class A { void M() { Get<int, string>(); Plain(1); o.Find<T>(x, y); } }",
                     {"|Get 0 2 -", "|Plain 1 - -", "o|Find 2 1 -"}},
        ArgumentCase{"javaTypeArguments",
                     "java",
                     "class A { void m() { List.<String>of(); new ArrayList<>(); run(a, b); } }",
                     {"List|of 0 1 -", "new|ArrayList 0 0 -", "|run 2 - -"}},
        ArgumentCase{"tsSpreadAndTypes",
                     "ts",
                     "f<number>(...xs); g(1, 2); new Box<string>(v);",
                     {"|f - 1 -", "|g 2 - -", "new|Box 1 1 -"}},
        ArgumentCase{"pythonForms",
                     "python",
                     "f(*a)\ng(x for x in y)\nh(a, b=1)\nk(**kw)\n",
                     {"|f - - -", "|g 1 - -", "|h 2 - -", "|k - - -"}},
        ArgumentCase{"goForms",
                     "go",
                     "package p\nfunc m() { f(g()); h(a, b...); k() }\n",
                     {"|f - - -", "|g 0 - -", "|h - - -", "|k 0 - -"}},
        ArgumentCase{"swiftLabels",
                     "swift",
                     "func m() { f(x: 1, 2) { }\n g() }\n",
                     {"|f 3 - x:_:{}", "|g 0 - -"}},
        ArgumentCase{"phpForms",
                     "php",
                     "<?php run(...$xs); $o->m(1); Foo::bar(1, 2);",
                     {"|run - - -", "$o|m 1 - -", "Foo|bar 2 - -"}}),
    [](const ::testing::TestParamInfo<ArgumentCase>& info) { return info.param.label; });

} // namespace

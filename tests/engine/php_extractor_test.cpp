/*
 * Checks the symbol list that a file dump yields for PHP input: a fixture with a class, a constant
 * and a function, a temporary file with nested declarations, and a page of inline HTML. The tests
 * dump a file to a variant map and compare the flattened outline, which pins order, nesting and
 * line numbers at once. Summary, snippets and call links are then read from the same map.
 */
#include "script_test_outline.h"

#include <gtest/gtest.h>

using script_test::outline;
using script_test::str;

namespace {

TEST(PhpExtractor, ClassMembersTopLevelDeclarationsAndCalls)
{
    const QVariantMap result = dumpFileJson(fixturePath(QStringLiteral("php/UserController.php")));
    const QVariantList symbols = result.value(QStringLiteral("symbols")).toList();
    EXPECT_EQ(outline(result), "constant VERSION @3\n"
                               "class UserController @4\n"
                               "  constant MAX_ITEMS @5\n"
                               "  property $name @6\n"
                               "  property $email @6\n"
                               "  method index @7\n"
                               "  method load @8\n"
                               "function helper @10");
    EXPECT_EQ(str(result.value(QStringLiteral("summary"))), "3 top-level symbols");
    EXPECT_EQ(str(result.value(QStringLiteral("analysisSourceMode"))), "ast");

    // The indexes follow the outline above: symbol 1 is the class, and among its members 1 and 2
    // are the properties, 3 is index and 4 is load. Reordering the fixture shifts them.
    const QVariantList members = symbols.at(1).toMap().value(QStringLiteral("members")).toList();
    const QVariantMap name = members.at(1).toMap();
    const QVariantMap email = members.at(2).toMap();
    // One statement that declares two properties gives two members, and both carry the whole
    // statement as snippet.
    EXPECT_EQ(str(name.value(QStringLiteral("snippet"))), "public $name, $email;");
    EXPECT_EQ(name.value(QStringLiteral("snippet")), email.value(QStringLiteral("snippet")));
    const QVariantList calls = members.at(3).toMap().value(QStringLiteral("calls")).toList();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(str(calls.first().toMap().value(QStringLiteral("name"))), "load");
    const QVariantList calledBy = members.at(4).toMap().value(QStringLiteral("calledBy")).toList();
    ASSERT_EQ(calledBy.size(), 1);
    EXPECT_EQ(str(calledBy.first().toMap().value(QStringLiteral("name"))), "index");
}

// Only the root's own children are read.
TEST(PhpExtractor, NestedDeclarationsStayOutAndKindsFollowTheDeclaration)
{
    TempDir dir;
    const QString path = dir.write(QStringLiteral("nested.php"),
                                   "<?php\n"
                                   "namespace Inner {\n"
                                   "  class Hidden {}\n"
                                   "}\n"
                                   "if (true) { function conditional() {} }\n"
                                   "interface Shape { public function area(); }\n"
                                   "trait Greets { public function hello() {} }\n"
                                   "class Box { const lower = 1; const LIMIT = Other::MAX; }\n"
                                   "function twice() {}\n"
                                   "function twice() {}\n");
    const QVariantMap result = dumpFileJson(path);
    EXPECT_EQ(outline(result), "interface Shape @6\n"
                               "  method area @6\n"
                               "trait Greets @7\n"
                               "  method hello @7\n"
                               "class Box @8\n"
                               "  constant lower @8\n"
                               "  constant LIMIT @8\n"
                               "function twice @9\n"
                               "function twice @10");
}

TEST(PhpExtractor, InlineHtmlGivesNoSymbols)
{
    TempDir dir;
    // The short echo tag holds an expression and no declaration, so the page counts as having no
    // symbols.
    const QString path =
        dir.write(QStringLiteral("page.php"), "<html><body><?= $title ?></body></html>\n");
    const QVariantMap result = dumpFileJson(path);
    EXPECT_TRUE(result.value(QStringLiteral("symbols")).toList().isEmpty());
    EXPECT_EQ(str(result.value(QStringLiteral("summary"))), "0 top-level symbols");
}

} // namespace

/*
 * Checks the outline, calls, parameters and dependencies that the C# syntax-tree parser yields for
 * three fixtures and for an empty text. The first test reads its fixture through dumpFile, while
 * the others call SymbolParser directly, two of them through extractFixture. Either way the result
 * is one QVariantMap, which shared helpers flatten into text. A single string comparison therefore
 * covers order, nesting depth, kind, name, line and the quoted detail of the symbols together.
 */
#include "outline_support.h"

#include "analysis/SymbolParser.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace outline_support;

namespace {

// The parser takes path and text as separate arguments, so the fixture's own path travels beside
// its contents. The same split lets the empty-file test pass a path it never creates.
QVariantMap extractFixture(const QString& name)
{
    QFile file(fixturePath(QStringLiteral("csharp/") + name));
    file.open(QIODevice::ReadOnly);
    SymbolParser parser;
    return parser.parseCSharpTreeSitter(file.fileName(), QString::fromUtf8(file.readAll()));
}

TEST(CSharpExtractor, TypesInNamespacesUsingsCallsAndParams)
{
    const QVariantMap result = dumpFile(fixturePath(QStringLiteral("csharp/Routes.cs")));
    EXPECT_EQ(outline(result), "class Routes @1 \"public, static\"\n"
                               "  property count @1 \"private\"\n"
                               "  property total @1 \"private\"\n"
                               "  property Name @1 \"public\"\n"
                               "  method Map @1 \"protected\"\n"
                               "  method Helper @1 \"static\"\n"
                               "  method Sum @1 \"public\"");
    EXPECT_EQ(str(result.value(QStringLiteral("summary"))), "1 top-level symbols");
    EXPECT_EQ(str(result.value(QStringLiteral("analysisSourceMode"))), "ast");
    // The using repeated inside the namespace is listed once.
    EXPECT_EQ(column(result, "dependencies", "target"), "System | static System.Math");
    // A static using keeps the plain type "using"; the word static is carried by its target.
    EXPECT_EQ(column(result, "dependencies", "type"), "using | using");

    const QVariantList symbols = result.value(QStringLiteral("symbols")).toList();
    // The one call from Map to Helper has to appear from both ends, as calls on the caller and as
    // calledBy on the callee.
    EXPECT_EQ(names(symbolNamed(symbols, QStringLiteral("Map")), "calls"), "Helper");
    EXPECT_EQ(names(symbolNamed(symbols, QStringLiteral("Helper")), "calledBy"), "Map");
    // The grammar keeps a params array out of the parameter nodes.
    EXPECT_EQ(parameters(symbolNamed(symbols, QStringLiteral("Sum"))), "a:int xs:params int[]");
}

TEST(CSharpExtractor, NestedNamespacesAliasAndGlobalUsingsAndSkippedMembers)
{
    const QVariantMap result = extractFixture(QStringLiteral("Catalog.cs"));
    // Events and indexers are not members, enum members are; a nested class
    // is one member with its own; partial halves on two lines are both kept.
    EXPECT_EQ(outline(result), "class Catalog @8 \"internal, abstract\"\n"
                               "  constructor Catalog @10 \"public\"\n"
                               "  method Load @12 \"private\"\n"
                               "  class Item @15 \"public\"\n"
                               "    method Touch @15 \"\"\n"
                               "interface IStore @18 \"public\"\n"
                               "  method Save @20 \"\"\n"
                               "  property Count @21 \"\"\n"
                               "enum Mode @24 \"public\"\n"
                               "  enum member Fast @24 \"\"\n"
                               "  enum member Slow @24 \"\"\n"
                               "class Part @25 \"public\"\n"
                               "class Part @26 \"public\"\n"
                               "struct Pair @27 \"\"\n"
                               "  property Left @27 \"public\"");
    // An alias stays in the target with its equals sign, and global is kept as part of the text,
    // so neither form shrinks to the bare namespace.
    EXPECT_EQ(column(result, "dependencies", "target"),
              "Text = System.Text | global using System.Linq");
    const QVariantList symbols = result.value(QStringLiteral("symbols")).toList();
    // Calls made in a nested class's methods link nothing.
    EXPECT_EQ(names(symbolNamed(symbols, QStringLiteral("Catalog")), "calls"), "");
    // Class and constructor are both named Catalog, so the lookup starts from the class's members;
    // starting from the top-level list gives the class instead.
    const QVariantMap constructor = symbolNamed(
        symbols.at(0).toMap().value(QStringLiteral("members")).toList(), QStringLiteral("Catalog"));
    EXPECT_EQ(names(constructor, "calls"), "Load");
}

TEST(CSharpExtractor, FileScopedNamespaceAndEmptyFile)
{
    const QVariantMap scoped = extractFixture(QStringLiteral("Scoped.cs"));
    EXPECT_EQ(outline(scoped), "class First @3 \"public\"\n"
                               "class Second @4 \"\"\n"
                               "record Third @5 \"\"");
    EXPECT_EQ(str(scoped.value(QStringLiteral("summary"))), "3 top-level symbols");

    SymbolParser parser;
    // Empty text is valid input: it yields zero symbols and no routes, and it must not raise the
    // syntax error flag.
    const QVariantMap empty =
        parser.parseCSharpTreeSitter(QStringLiteral("/tmp/Empty.cs"), QString());
    EXPECT_EQ(outline(empty), "");
    EXPECT_EQ(str(empty.value(QStringLiteral("summary"))), "0 top-level symbols");
    EXPECT_TRUE(empty.value(QStringLiteral("routes")).toList().isEmpty());
    EXPECT_FALSE(empty.value(QStringLiteral("analysisHasAstErrors")).toBool());
}

} // namespace

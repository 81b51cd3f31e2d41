/*
 * Checks what the Java parser lists for a source file: types with their members, imports,
 * signatures and the calls between methods. OrderService.java goes through dumpFile as a fixture
 * path, while the other tests hand text straight to a SymbolParser through extractJava. The
 * helpers of outline_support flatten the resulting map into one string, so a comparison covers the
 * order, line numbers and nesting of the entries as well as their names. The tests share no state,
 * since each one builds its own result.
 */
#include "outline_support.h"

#include "analysis/SymbolParser.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace outline_support;

namespace {

// Parses the given text with a parser of its own, so nothing carries over between calls. The path
// is a label that no test here creates as a file; it comes back as the sourcePath of the imports.
QVariantMap extractJava(const QString& text)
{
    SymbolParser parser;
    return parser.parseJavaTreeSitter(QStringLiteral("/tmp/corvalt-none/Input.java"), text);
}

TEST(JavaExtractor, TypesMembersImportsCallsAndSignatures)
{
    const QVariantMap result = dumpFile(fixturePath(QStringLiteral("java/OrderService.java")));
    EXPECT_EQ(outline(result), "class OrderService @4 \"public, abstract\"\n"
                               "  property a @5 \"private\"\n"
                               "  property b @5 \"private\"\n"
                               "  constant NAME @6 \"public, static\"\n"
                               "  constructor OrderService @7 \"public\"\n"
                               "  method list @8 \"protected\"\n"
                               "  method helper @9 \"private\"\n"
                               "  method run @10 \"\"\n"
                               "  method run @11 \"\"\n"
                               "  class Inner @12 \"static\"\n"
                               "enum Level @14 \"\"\n"
                               "  variant LOW @14 \"\"\n"
                               "  variant HIGH @14 \"\"");
    // Only the outermost types count, here OrderService and Level; the nested class Inner does
    // not.
    EXPECT_EQ(str(result.value(QStringLiteral("summary"))), "2 top-level symbols");
    EXPECT_EQ(str(result.value(QStringLiteral("analysisSourceMode"))), "ast");
    EXPECT_FALSE(result.value(QStringLiteral("analysisHasAstErrors")).toBool());

    // The repeated import is listed once; the static one loses its keyword.
    EXPECT_EQ(column(result, "dependencies", "target"),
              "java.util.List | java.util.Collections.emptyList");
    // value(0) gives an empty map when the list is empty, so a lost import fails the checks below
    // instead of reading past the end.
    const QVariantMap first =
        result.value(QStringLiteral("dependencies")).toList().value(0).toMap();
    EXPECT_EQ(str(first.value(QStringLiteral("type"))), "import");
    EXPECT_EQ(str(first.value(QStringLiteral("detail"))), "import");
    EXPECT_EQ(first.value(QStringLiteral("line")).toInt(), 1);
    EXPECT_EQ(str(first.value(QStringLiteral("sourceLanguage"))), "java");
    // An import counts as existing even when it names a library class and no file of the project.
    EXPECT_TRUE(first.value(QStringLiteral("exists")).toBool());

    const QVariantList symbols = result.value(QStringLiteral("symbols")).toList();
    // The method is looked up from the top-level list although it is a member of OrderService, so
    // this lookup has to reach into members.
    const QVariantMap list = symbolNamed(symbols, QStringLiteral("list"));
    EXPECT_EQ(names(list, "calls"), "helper");
    EXPECT_EQ(parameters(list), "q:String[] more:int...");
    // The same call seen from its other end: list calls helper, so helper must name list as its
    // caller.
    EXPECT_EQ(names(symbolNamed(symbols, QStringLiteral("helper")), "calledBy"), "list");
    // Overloads do not call each other through their own headers.
    for (const QVariant& entry : symbolNamed(symbols, QStringLiteral("OrderService"))
                                     .value(QStringLiteral("members"))
                                     .toList()) {
        // Both overloads have to be visited, and a lookup by name hands back a single entry. The
        // outline above already demands two methods named run, so the loop cannot pass unnoticed
        // by finding none.
        const QVariantMap member = entry.toMap();
        if (member.value(QStringLiteral("name")).toString() == QLatin1String("run")) {
            EXPECT_EQ(names(member, "calls"), "");
            EXPECT_EQ(names(member, "calledBy"), "");
        }
    }
}

TEST(JavaExtractor, InterfacesEnumsRecordsAndNestedTypes)
{
    QFile file(fixturePath(QStringLiteral("java/Shapes.java")));
    // Stops here if the fixture cannot be opened; otherwise the outline would be compared with
    // that of an empty text.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QVariantMap result = extractJava(QString::fromUtf8(file.readAll()));
    // Interface fields are constants; enum body declarations after the
    // constants are members too; a repeated name on another line is listed.
    EXPECT_EQ(outline(result), "interface Shape @6 \"public\"\n"
                               "  constant PI @7 \"\"\n"
                               "  constant SIDES @8 \"\"\n"
                               "  constant CORNERS @8 \"\"\n"
                               "  method area @9 \"\"\n"
                               "class Square @12 \"\"\n"
                               "  method area @13 \"public\"\n"
                               "  method side @15 \"private\"\n"
                               "  class Builder @16 \"public, static\"\n"
                               "enum Color @19 \"\"\n"
                               "  variant RED @20 \"\"\n"
                               "  variant GREEN @20 \"\"\n"
                               "  property code @21 \"private\"\n"
                               "  method code @22 \"public\"\n"
                               "record Point @25 \"\"\n"
                               "class Square @27 \"\"\n"
                               "class Helper @29 \"\"\n"
                               "  method size @30 \"\"\n"
                               "  method run @31 \"\"");
    // An import of a whole package keeps its asterisk in the target.
    EXPECT_EQ(column(result, "dependencies", "target"), "java.util.*");

    // The types are picked by position below because Square occurs twice: Shape is 0, the first
    // Square 1, Color 2, Point 3, the second Square 4 and Helper 5. A type added to the fixture
    // ahead of these shifts the positions.
    const QVariantList symbols = result.value(QStringLiteral("symbols")).toList();
    // An annotation above a method does not hide the calls in its body.
    const QVariantMap square = symbols.at(1).toMap();
    const QVariantMap area =
        symbolNamed(square.value(QStringLiteral("members")).toList(), QStringLiteral("area"));
    EXPECT_EQ(names(area, "calls"), "side");
    // The call inside an anonymous class counts for the enclosing method.
    const QVariantMap helper = symbols.at(5).toMap();
    const QVariantMap run =
        symbolNamed(helper.value(QStringLiteral("members")).toList(), QStringLiteral("run"));
    EXPECT_EQ(names(run, "calls"), "size");
}

TEST(JavaExtractor, FileWithoutTypesKeepsImportsAndCountsZero)
{
    const QVariantMap result =
        extractJava(QStringLiteral("package a.b;\nimport x.Y;\nimport static x.Z.w;\n"));
    // The package line yields neither a symbol nor a dependency.
    EXPECT_EQ(outline(result), "");
    EXPECT_EQ(str(result.value(QStringLiteral("summary"))), "0 top-level symbols");
    EXPECT_EQ(column(result, "dependencies", "target"), "x.Y | x.Z.w");
    // Each import carries the path that was passed to the parser, so two imports give the same
    // path twice.
    EXPECT_EQ(column(result, "dependencies", "sourcePath"),
              "/tmp/corvalt-none/Input.java | /tmp/corvalt-none/Input.java");
}

TEST(JavaExtractor, DamagedFileStillListsWhatTheTreeHolds)
{
    // Good is complete on its own line. In the second class the parameter list of broken is never
    // closed, and the last brace of Bad is absent too. The error flag must be set, yet Good must
    // still be listed; what becomes of Bad is left open.
    const QVariantMap result =
        extractJava(QStringLiteral("class Good { void ok() {} }\nclass Bad { void broken( { }\n"));
    EXPECT_TRUE(result.value(QStringLiteral("analysisHasAstErrors")).toBool());
    const QVariantMap good =
        symbolNamed(result.value(QStringLiteral("symbols")).toList(), QStringLiteral("Good"));
    EXPECT_EQ(str(good.value(QStringLiteral("kind"))), "class");
}

} // namespace

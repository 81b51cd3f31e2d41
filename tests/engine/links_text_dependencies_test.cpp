/*
 * Feeds short source texts to the dependency extractors of SymbolParser and compares the entries
 * they return. A table of cases goes through extract, which picks the extractor for the language,
 * and describe, which flattens the resulting maps into lines of text. Two further tests compare
 * whole entries as compact JSON, so an added, lost or renamed key shows up too, and the last one
 * calls rustDependencyLabel directly. C++ and Objective-C includes are resolved against a fixture
 * folder, so those results depend on what lies there.
 */
#include "analysis/SymbolParser.h"
#include "links/TextDependencies.h"
#include "support/EngineRunner.h"

#include <QDir>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Beside it: util.h and detail/config.h.
QString includingFile()
{
    return fixturePath(QStringLiteral("links/includes/main.cpp"));
}

// QVariantMap and the JSON object both keep their keys sorted, so the output doesn't depend on
// insertion order, and the expected literals below must list their keys alphabetically.
std::string json(const QVariant& value)
{
    return QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact).toStdString();
}

// "line target | label | path | exists | snippet" per entry, one a line; the
// path relative to the including file's folder.
std::string describe(const QVariantList& entries)
{
    const QDir folder = QFileInfo(includingFile()).dir();
    QStringList lines;
    for (const QVariant& entry : entries) {
        const QVariantMap item = entry.toMap();
        const QString path = item.value(QStringLiteral("path")).toString();
        // The line number fills %1 first; the five strings then go in with a single call, which
        // replaces its markers in one pass. Chained calls would rescan inserted text, so a percent
        // sign and digit in a target or snippet could be taken for a marker.
        lines << QStringLiteral("%1 %2 | %3 | %4 | %5 | %6")
                     .arg(item.value(QStringLiteral("line")).toInt())
                     .arg(item.value(QStringLiteral("target")).toString(),
                          item.value(QStringLiteral("label")).toString(),
                          path.isEmpty() ? QString() : folder.relativeFilePath(path),
                          item.value(QStringLiteral("exists")).toBool() ? QStringLiteral("true")
                                                                        : QStringLiteral("false"),
                          item.value(QStringLiteral("snippet")).toString());
    }
    return lines.join(QLatin1Char('\n')).toStdString();
}

enum class Extractor { Cpp, ObjectiveC, Java, CSharp, Rust };

// Only the C++ and Objective-C extractors get the including file, because they look for headers
// beside it; the other three are given nothing but the text.
QVariantList extract(Extractor extractor, const QString& text)
{
    switch (extractor) {
    case Extractor::Cpp: return SymbolParser::extractCppDependencies(includingFile(), text);
    case Extractor::ObjectiveC:
        return SymbolParser::extractObjectiveCDependencies(includingFile(), text);
    case Extractor::Java: return SymbolParser::extractJavaDependencies(text);
    case Extractor::CSharp: return SymbolParser::extractCSharpDependencies(text);
    case Extractor::Rust: return SymbolParser::extractRustDependencies(text);
    }
    return QVariantList();
}

// The name becomes part of the test's name, so it has to be unique within the table and made of
// letters, digits or underscores. An empty expected text means that no entry may be found.
struct TextCase {
    const char* name;
    Extractor extractor;
    const char* text;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TextCase; without it a failing case would be printed as raw bytes.
void PrintTo(const TextCase& c, std::ostream* out)
{
    *out << c.name;
}

class TextDependencyTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextDependencyTest, Entries)
{
    const TextCase& c = GetParam();
    EXPECT_EQ(describe(extract(c.extractor, QString::fromUtf8(c.text))), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TextDependencyTest,
    ::testing::Values(
        TextCase{"CppSameHeaderTwiceKeepsFirst", Extractor::Cpp,
                 "#include <vector>\nint x;\n#include <vector>\n",
                 "1 vector | vector |  | true | #include <vector>"},
        TextCase{"CppBareNamesCountAsFound", Extractor::Cpp,
                 "#include \"nowhere.h\"\n#include <string>\n",
                 "1 nowhere.h | nowhere.h |  | true | #include \"nowhere.h\"\n"
                 "2 string | string |  | true | #include <string>"},
        TextCase{"CppFolderNamesNotBesideStayMissing", Extractor::Cpp,
                 "#include \"missing/util.h\"\n#include <sys/types.h>\n",
                 "1 missing/util.h | missing/util.h |  | false | #include \"missing/util.h\"\n"
                 "2 sys/types.h | sys/types.h |  | false | #include <sys/types.h>"},
        TextCase{"CppBothFormsResolveBesideTheFile", Extractor::Cpp,
                 "#include \"util.h\"\n#include <detail/config.h>\n"
                 "#include \"../includes/./util.h\"\n",
                 "1 util.h | util.h | util.h | true | #include \"util.h\"\n"
                 "2 detail/config.h | detail/config.h | detail/config.h | true | "
                 "#include <detail/config.h>\n"
                 "3 ../includes/./util.h | ../includes/./util.h | util.h | true | "
                 "#include \"../includes/./util.h\""},
        TextCase{"CppBlankAfterHashOrMacroNameIsNoInclude", Extractor::Cpp,
                 "# include <vector>\n#include HEADER\n#include <>\n#include_next <a.h>\n", ""},
        TextCase{"CppLineOfEachDirectiveBelowBlankLines", Extractor::Cpp,
                 "\n\n   #include <a.h>\n\n\n\t#include\"b.h\"\n",
                 "3 a.h | a.h |  | true | #include <a.h>\n"
                 "6 b.h | b.h |  | true | #include\"b.h\""},
        TextCase{"ObjectiveCImportAndInclude", Extractor::ObjectiveC,
                 "#import <Foundation/Foundation.h>\n#include \"util.h\"\n#import \"util.h\"\n",
                 "1 Foundation/Foundation.h | Foundation/Foundation.h |  | false | "
                 "#import <Foundation/Foundation.h>\n"
                 "2 util.h | util.h | util.h | true | #include \"util.h\""},
        TextCase{"JavaImportsWithoutStatic", Extractor::Java,
                 "package a;\nimport java.util.*;\nimport static java.lang.Math.max;\n"
                 "  import java.util.List ;\nimport java.util.*;\n",
                 "2 java.util.* | java.util.* |  | true | import java.util.*;\n"
                 "4 java.util.List | java.util.List |  | true | import java.util.List ;"},
        TextCase{"CSharpPlainUsingsOnly", Extractor::CSharp,
                 "using System.Text;\nusing static System.Math;\nusing Json = System.Text.Json;\n"
                 "global using System.Linq;\nclass A {\n  void F() {\n    using var s = Open();\n"
                 "    using (var t = Open()) {}\n  }\n}\n",
                 "1 System.Text | System.Text |  | true | using System.Text;"},
        TextCase{
            "RustLabels", Extractor::Rust,
            "use std::collections::HashMap;\nuse std::io::Result as IoResult;\n"
            "use crate::model::{User, Group};\npub use self::inner::Thing;\n",
            "1 std::collections::HashMap | std |  | true | use std::collections::HashMap;\n"
            "2 std::io::Result as IoResult | IoResult |  | true | "
            "use std::io::Result as IoResult;\n"
            "3 crate::model::{User, Group} | crate |  | true | use crate::model::{User, Group};"},
        TextCase{"RustUseThenModLines", Extractor::Rust,
                 "mod tests;\npub mod api;\nmod inline { }\nuse serde;\nmod serde;\n",
                 "4 serde | serde |  | true | use serde;\n1 tests | tests |  | true | mod tests;"},
        TextCase{"RustBracedGroupOverLines", Extractor::Rust, "use std::{\n    fmt,\n    io,\n};\n",
                 "1 std::{\n    fmt,\n    io,\n} | std |  | true | use std::{"},
        TextCase{"RustUseInsideAFunction", Extractor::Rust,
                 "fn main() {\n    use std::fmt::Write;\n    use std::io::Read as R;\n}\n",
                 "2 std::fmt::Write | std |  | true | use std::fmt::Write;\n"
                 "3 std::io::Read as R | R |  | true | use std::io::Read as R;"},
        TextCase{"RustKeywordMustStandAlone", Extractor::Rust,
                 "user_id;\nuse;\nuse  ;\nmodule x;\n", ""},
        TextCase{"NothingToFind", Extractor::Java, "class A {}\n", ""}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST(TextDependencyRecordTest, CppEntryKeys)
{
    const QVariantList entries = SymbolParser::extractCppDependencies(
        includingFile(), QStringLiteral("  #include \"util.h\"\n"));
    // This has to stop the test on a wrong count, since first() must not be called on an empty
    // list.
    ASSERT_EQ(entries.size(), 1);
    // The two paths depend on where the fixtures lie, so take removes them from the map as they
    // are checked. What remains is the same everywhere and is compared in full.
    QVariantMap entry = entries.first().toMap();
    EXPECT_EQ(QDir::cleanPath(entry.take(QStringLiteral("path")).toString()),
              QDir::cleanPath(fixturePath(QStringLiteral("links/includes/util.h"))));
    EXPECT_EQ(QDir::cleanPath(entry.take(QStringLiteral("sourcePath")).toString()),
              QDir::cleanPath(includingFile()));
    EXPECT_EQ(json(entry),
              R"({"detail":"include","diagnosticsMode":"none","exists":true,"label":"util.h",)"
              R"("line":1,"snippet":"#include \"util.h\"","snippetKind":"line_excerpt",)"
              R"("sourceLanguage":"cpp","target":"util.h","type":"include"})");
}

// These extractors get no file name, so path and sourcePath are present but empty, and exists is
// true all the same. A Rust mod line is reported with the detail and type of a use line.
TEST(TextDependencyRecordTest, NameOnlyEntriesHaveNoSourcePath)
{
    struct Expected {
        QVariantList entries;
        const char* json;
    };
    const Expected cases[] = {
        {SymbolParser::extractJavaDependencies(QStringLiteral("import a.B;")),
         R"({"detail":"import","diagnosticsMode":"none","exists":true,"label":"a.B","line":1,)"
         R"("path":"","snippet":"import a.B;","snippetKind":"line_excerpt","sourceLanguage":"java",)"
         R"("sourcePath":"","target":"a.B","type":"import"})"},
        {SymbolParser::extractCSharpDependencies(QStringLiteral("using A.B;")),
         R"({"detail":"using","diagnosticsMode":"none","exists":true,"label":"A.B","line":1,)"
         R"("path":"","snippet":"using A.B;","snippetKind":"line_excerpt","sourceLanguage":"csharp",)"
         R"("sourcePath":"","target":"A.B","type":"using"})"},
        {SymbolParser::extractRustDependencies(QStringLiteral("mod a;")),
         R"({"detail":"use","diagnosticsMode":"none","exists":true,"label":"a","line":1,)"
         R"("path":"","snippet":"mod a;","snippetKind":"line_excerpt","sourceLanguage":"rust",)"
         R"("sourcePath":"","target":"a","type":"use"})"},
    };
    for (const Expected& c : cases) {
        ASSERT_EQ(c.entries.size(), 1);
        EXPECT_EQ(json(c.entries.first()), c.json);
    }
}

// An alias after "as" wins, so super::x as y gives y, but one inside braces doesn't count:
// crate::a::{b, c as d} gives crate. Otherwise the label is the first non-empty path segment,
// which makes ::std::fmt give std. A bare braced group or a lone :: comes back as it is, and blank
// input gives an empty label.
TEST(RustDependencyLabelTest, Labels)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"   ", ""},
        {"  std::fmt  ", "std"},
        {"crate::a::{b, c as d}", "crate"},
        {"super::x as y", "y"},
        {"::std::fmt", "std"},
        {"serde", "serde"},
        {"{a, b}", "{a, b}"},
        {"::", "::"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rustDependencyLabel(QString::fromUtf8(c.first)).toStdString(), c.second)
            << c.first;
}

} // namespace

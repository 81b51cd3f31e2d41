/*
 * Checks the symbols and dependencies reported for Rust code along two paths. One runs the engine
 * on a fixture crate, where module declarations can be matched with real files. The others hand
 * text straight to the tree-sitter parser and compare results that rest on the text alone. Symbols
 * are compared as an indented outline and dependencies as one line each, so order and duplicates
 * count as well as content.
 */
#include "analysis/SymbolParser.h"
#include "script_test_outline.h"
#include "support/EngineRunner.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using script_test::outline;

// Nothing exists beside this path, so the outcome cannot depend on files of the machine that runs
// the test.
QVariantMap extractRust(const QString& text)
{
    SymbolParser parser;
    return parser.parseRustTreeSitter(QStringLiteral("/nonexistent/sample.rs"), text);
}

// "type target | label | file name of path | exists" per dependency.
std::string dependencyList(const QVariantMap& result)
{
    // Only the file name of the path is kept, which makes the text independent of where the
    // fixtures lie. An empty path leaves two spaces between the bars, as in "use a::b | a |  |
    // true".
    QStringList lines;
    for (const QVariant& entry : result.value(QStringLiteral("dependencies")).toList()) {
        const QVariantMap item = entry.toMap();
        lines << QStringLiteral("%1 %2 | %3 | %4 | %5")
                     .arg(item.value("type").toString(), item.value("target").toString(),
                          item.value("label").toString(),
                          QFileInfo(item.value("path").toString()).fileName(),
                          item.value("exists").toBool() ? QStringLiteral("true")
                                                        : QStringLiteral("false"));
    }
    return lines.join(QLatin1Char('\n')).toStdString();
}

// Keeps the order and any repeats of the relation list, so comparing with a one-element list also
// proves that there is no second relation.
QStringList relationNames(const QVariantMap& symbol, const char* key)
{
    QStringList out;
    for (const QVariant& entry : symbol.value(QLatin1String(key)).toList())
        out << entry.toMap().value(QStringLiteral("name")).toString();
    return out;
}

TEST(RustExtractorTest, CrateRootEndToEnd)
{
    const QString path = fixturePath(QStringLiteral("rust/src/lib.rs"));
    const EngineRun run = runEngine({QStringLiteral("--dump-file"), path});
    // Without a successful run there is no output worth parsing, so the test stops here and shows
    // what the engine wrote to its error stream.
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const QVariantMap result = run.json();
    EXPECT_EQ(result.value("summary").toString(), QStringLiteral("9 top-level symbols"));
    EXPECT_FALSE(result.value("analysisHasAstErrors").toBool());
    EXPECT_EQ(outline(result), "module net @4\n"
                               "module util @5\n"
                               "module missing @6\n"
                               "module inner @8 (public)\n"
                               "  function a @9 (public)\n"
                               "  constant K @10\n"
                               "struct Point @13 (public)\n"
                               "enum Shape @17\n"
                               "  variant Circle @18\n"
                               "  variant Square @19\n"
                               "trait Area @22\n"
                               "  method area @23\n"
                               "impl Area for Point @26\n"
                               "  method area @27\n"
                               "function helper @32");
    // The use lines come first, then the modules, each group in source order. A use is labelled by
    // its first segment, or by its alias as with Ser; a module by the file found, or by its own
    // name if there is none. "exists" is true for a use although its path is empty, so it is no
    // proof of a file.
    EXPECT_EQ(dependencyList(result), "use std::collections::{HashMap, HashSet} | std |  | true\n"
                                      "use serde::Serialize as Ser | Ser |  | true\n"
                                      "use crate::model::Item | crate |  | true\n"
                                      "module net | net.rs | net.rs | true\n"
                                      "module util | mod.rs | mod.rs | true\n"
                                      "module missing | missing |  | false");
    const QVariantList dependencies = result.value("dependencies").toList();
    // Index 4 is util, after three uses and net. Its full path is checked because the list above
    // shows only "mod.rs", which would not reveal a wrong folder.
    const QVariantMap util = dependencies.at(4).toMap();
    EXPECT_EQ(QDir::cleanPath(util.value("path").toString()),
              QDir::cleanPath(fixturePath(QStringLiteral("rust/src/util/mod.rs"))));
    EXPECT_EQ(util.value("detail").toString(), QStringLiteral("module dependency"));
    EXPECT_EQ(dependencies.at(0).toMap().value("detail").toString(),
              QStringLiteral("use dependency"));
    EXPECT_EQ(QDir::cleanPath(util.value("sourcePath").toString()), QDir::cleanPath(path));

    const QVariantList symbols = result.value("symbols").toList();
    // Index 7 is the impl block and 8 is helper, following the outline above; a new item in the
    // fixture before them shifts both. The call is checked from both ends: area lists helper, and
    // helper lists area.
    const QVariantMap implArea = symbols.at(7).toMap().value("members").toList().first().toMap();
    EXPECT_EQ(relationNames(implArea, "calls"), QStringList{QStringLiteral("helper")});
    EXPECT_EQ(relationNames(symbols.at(8).toMap(), "calledBy"),
              QStringList{QStringLiteral("area")});
}

struct RustCase {
    const char* name;
    const char* text;
    const char* outline;
};

// Lets GoogleTest name a failing case instead of dumping the bytes of its pointers.
void PrintTo(const RustCase& c, std::ostream* out)
{
    *out << c.name;
}

class RustOutlineTest : public ::testing::TestWithParam<RustCase> {};

TEST_P(RustOutlineTest, Symbols)
{
    EXPECT_EQ(outline(extractRust(QString::fromUtf8(GetParam().text))), GetParam().outline);
}

INSTANTIATE_TEST_SUITE_P(
    ItemForms, RustOutlineTest,
    ::testing::Values(
        RustCase{"Visibility", "pub fn a() {}\npub(crate) fn b() {}\nfn c() {}\n",
                 "function a @1 (public)\nfunction b @2 (public)\nfunction c @3"},
        RustCase{"ImplBlocks",
                 "impl Display for P {}\nimpl Display for P {}\n"
                 "impl<T> Stack<T> {\n  pub fn new() -> Self { todo!() }\n  fn compute(&self) {}\n"
                 "  pub const N: usize = 1;\n  type Item = u8;\n}\n",
                 "impl Display for P @1\nimpl Display for P @2\nimpl Stack<T> @3\n"
                 "  method new @4 (public)\n  method compute @5\n  constant N @6"},
        RustCase{"TraitWithRequiredAndProvidedFunctions",
                 "pub trait T {\n  fn required(&self);\n  fn provided(&self) {}\n}\n",
                 "trait T @1 (public)\n  method required @2\n  method provided @3"},
        RustCase{
            "InlineModuleListsItsItems",
            "mod tests {\n  fn a() {}\n  fn b() {}\n  struct S;\n  mod deeper {}\n}\n",
            "module tests @1\n  function a @2\n  function b @3\n  struct S @4\n  module deeper @5"},
        RustCase{"ConstantsAndStaticsButNoOtherItems",
                 "const C: u8 = 1;\nstatic S: u8 = 2;\ntype A = u8;\nmacro_rules! m { () => {} }\n"
                 "struct Unit;\n",
                 "constant C @1\nconstant S @2\nstruct Unit @5"}),
    [](const ::testing::TestParamInfo<RustCase>& info) { return std::string(info.param.name); });

// Four rules show in three result lines: visibility words are cut from the target, the repeated
// std::io is listed once, a brace group stays one entry, and the use inside module m is absent.
// The alias w within the braces does not become the label, which stays self.
TEST(RustExtractorTest, UseDeclarations)
{
    const QVariantMap result = extractRust(QStringLiteral(
        "pub use a::b;\nuse std::io;\nuse std::io;\npub(crate) use self::x::{y, z as w};\n"
        "mod m {\n  use inner::thing;\n}\n"));
    EXPECT_EQ(dependencyList(result), "use a::b | a |  | true\n"
                                      "use std::io | std |  | true\n"
                                      "use self::x::{y, z as w} | self |  | true");
}

// No use stands at the top level here, and both are still reported. Such entries differ from those
// in the crate root: their detail is "use" instead of "use dependency", and sourcePath is empty,
// so code reading dependencies cannot count on a source path.
TEST(RustExtractorTest, UseLinesInsideAFunctionComeFromTheText)
{
    const QVariantMap result = extractRust(
        QStringLiteral("fn main() {\n    use std::fmt;\n    use std::io::Write as W;\n}\n"));
    EXPECT_EQ(dependencyList(result), "use std::fmt | std |  | true\n"
                                      "use std::io::Write as W | W |  | true");
    for (const QVariant& entry : result.value("dependencies").toList()) {
        const QVariantMap item = entry.toMap();
        EXPECT_EQ(item.value("detail").toString(), QStringLiteral("use"));
        EXPECT_EQ(item.value("sourcePath").toString(), QString());
    }
}

// Empty text is valid input: it gives empty lists, a summary that still states the count, and no
// syntax error flag.
TEST(RustExtractorTest, EmptyFile)
{
    const QVariantMap result = extractRust(QString());
    EXPECT_EQ(result.value("summary").toString(), QStringLiteral("0 top-level symbols"));
    EXPECT_TRUE(result.value("symbols").toList().isEmpty());
    EXPECT_TRUE(result.value("dependencies").toList().isEmpty());
    EXPECT_FALSE(result.value("analysisHasAstErrors").toBool());
}

} // namespace

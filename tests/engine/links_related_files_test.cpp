/*
 * Writes small sets of files into a temporary folder and checks which of them
 * SymbolParser::findRelatedFiles ties to a given file, and under which type. The table of cases
 * covers the naming rules: each row becomes one test with its own folder, and the results are
 * flattened to "path type" strings that must match in order. A separate test asks about several
 * files of one folder tree in turn, then adds files and asks again, so that a listing remembered
 * from an earlier call would show up as a wrong answer.
 */
#include "analysis/FileStatus.h"
#include "analysis/SymbolParser.h"
#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <QDir>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>

namespace {

struct RelatedCase {
    const char* name;
    QStringList files;    // created below the temporary root
    QString analysed;     // relative to the root
    QStringList expected; // "relative/path type", in result order
};

// Lets a failure message show the case name; GoogleTest finds the function by argument type, so it
// must stay in the namespace of RelatedCase.
void PrintTo(const RelatedCase& c, std::ostream* os)
{
    *os << c.name;
}

class RelatedFilesTest : public ::testing::TestWithParam<RelatedCase> {};

TEST_P(RelatedFilesTest, ListsExistingFilesByNamingRule)
{
    const RelatedCase& c = GetParam();
    TempDir root;
    // Every file gets the same text, so only names and folders can make a difference.
    for (const QString& file : c.files)
        root.write(file, "x\n");
    // The analysed file exists on disk too, so a rule that returned it would fail the comparison:
    // main.rs expects only mod.rs and lib.rs.
    const QString analysed = root.write(c.analysed, "x\n");

    QStringList actual;
    for (const QVariant& entry : SymbolParser::findRelatedFiles(analysed)) {
        const QVariantMap item = entry.toMap();
        const QString path = item.value(QStringLiteral("path")).toString();
        // The root differs from run to run, so paths are compared relative to it: src/app.js below
        // the root becomes "src/app.js implementation".
        actual << QDir(root.path()).relativeFilePath(path) + QLatin1Char(' ')
                      + item.value(QStringLiteral("type")).toString();
        EXPECT_EQ(item.value(QStringLiteral("label")).toString(), path.section('/', -1));
        EXPECT_EQ(item.value(QStringLiteral("exists")), QVariant(true));
        // The four keys are path, type, label and exists; a new key has to be added here as well.
        EXPECT_EQ(item.size(), 4);
    }
    EXPECT_EQ(actual, c.expected);
}

QStringList list(std::initializer_list<const char*> items)
{
    QStringList result;
    for (const char* item : items)
        result << QString::fromUtf8(item);
    return result;
}

INSTANTIATE_TEST_SUITE_P(
    NamingRules, RelatedFilesTest,
    ::testing::Values(
        RelatedCase{"nothingOnDisk", list({"src/other.js"}), "src/lonely.js", {}},
        RelatedCase{"scriptTests",
                    list({"src/tests/app.test.js", "tests/app.spec.js", "src/tests/app.spec.ts"}),
                    "src/app.js",
                    list({"src/tests/app.test.js test", "src/tests/app.spec.ts test",
                          "tests/app.spec.js test"})},
        RelatedCase{"implementationInParentOnly", list({"src/app.js"}), "src/__tests__/app.test.js",
                    list({"src/app.js implementation"})},
        RelatedCase{"implementationBesideTestNotFound",
                    list({"lib/app.js"}),
                    "lib/app.spec.js",
                    {}},
        RelatedCase{"pythonTests", list({"test_util.py", "util_test.py", "tests/test_util.py"}),
                    "util.py",
                    list({"test_util.py test", "util_test.py test", "tests/test_util.py test"})},
        RelatedCase{"cppHeaders", list({"widget.h", "widget.hpp"}), "widget.cpp",
                    list({"widget.h header", "widget.hpp header"})},
        RelatedCase{"headerImplementations",
                    list({"widget.cpp", "widget.cc", "widget.cxx", "widget.m"}), "widget.h",
                    list({"widget.cpp implementation", "widget.cc implementation",
                          "widget.cxx implementation"})},
        RelatedCase{"upperCaseCppSuffixHasNoHeader", list({"WIDGET.h"}), "WIDGET.CPP", {}},
        RelatedCase{"objcHeader", list({"view.h"}), "view.mm", list({"view.h header"})},
        RelatedCase{"nodeEntry", list({"package.json", "public_html/index.html"}), "index.js",
                    list({"package.json package", "public_html/index.html frontend"})},
        RelatedCase{"manifestEntrypoints", list({"index.js", "index.ts"}), "package.json",
                    list({"index.js entrypoint", "index.ts entrypoint"})},
        RelatedCase{
            "webFormsPage",
            list({"Default.aspx.cs", "Default.aspx.vb", "Default.aspx.designer.cs",
                  "Default.aspx.designer.vb"}),
            "Default.aspx",
            list({"Default.aspx.cs code-behind", "Default.aspx.vb code-behind",
                  "Default.aspx.designer.cs designer", "Default.aspx.designer.vb designer"})},
        RelatedCase{"upperCasePage", list({"HOME.ASPX.cs"}), "HOME.ASPX",
                    list({"HOME.ASPX.cs code-behind"})},
        RelatedCase{"codeBehind", list({"Web/Default.aspx", "Web/Web.csproj"}),
                    "Web/Default.aspx.cs",
                    list({"Web/Web.csproj project", "Web/Default.aspx markup"})},
        RelatedCase{"designer", list({"Default.aspx"}), "Default.aspx.designer.cs",
                    list({"Default.aspx markup"})},
        RelatedCase{"rustFolderNeverItself", list({"mod.rs", "lib.rs"}), "main.rs",
                    list({"mod.rs module", "lib.rs crate"})}),
    NamedBy<&RelatedCase::name>());

// Folders untouched for an hour, so that their listings may be kept.
void age(const QString& folder)
{
    namespace fs = std::filesystem;
    fs::last_write_time(fs::path(folder.toStdString()),
                        fs::file_time_type::clock::now() - std::chrono::hours(1));
}

// The files of a batch ask the same folders; their listings are kept between
// analyses and read again once a folder changes.
TEST(RelatedFilesListing, KeptBetweenAnalysesAndRenewedWhenAFolderChanges)
{
    TempDir root;
    for (const char* name : {"src/a.js", "src/b.js", "src/c.js", "src/d.js", "src/tests/b.test.js"})
        root.write(QString::fromUtf8(name), "x\n");
    // Ageing comes after the writes, because creating a file in a folder sets that folder's
    // modification time to now.
    for (const char* folder : {"src/tests", "src", ""})
        age(root.filePath(QString::fromUtf8(folder)));
    // The scope ends with each call, so two calls act as two analyses.
    const auto relatedOf = [&root](const char* name) {
        const FileStatusScope analysis;
        QStringList found;
        for (const QVariant& entry :
             SymbolParser::findRelatedFiles(root.filePath(QStringLiteral("src/") + name)))
            found << QDir(root.path())
                         .relativeFilePath(entry.toMap().value(QStringLiteral("path")).toString());
        return found;
    };
    // An empty answer for a.js must not carry over to b.js, which shares its folders.
    EXPECT_EQ(relatedOf("a.js"), QStringList());
    EXPECT_EQ(relatedOf("b.js"), list({"src/tests/b.test.js"}));
    EXPECT_EQ(relatedOf("c.js"), QStringList());
    EXPECT_EQ(relatedOf("b.js"), list({"src/tests/b.test.js"}));
    // This changes a folder already listed; the next write creates tests, which was absent when
    // the earlier calls looked.
    root.write(QStringLiteral("src/tests/c.spec.ts"), "x\n");
    root.write(QStringLiteral("tests/d.test.js"), "x\n");
    EXPECT_EQ(relatedOf("c.js"), list({"src/tests/c.spec.ts"}));
    EXPECT_EQ(relatedOf("d.js"), list({"tests/d.test.js"}));
}

} // namespace

// Inputs that once made a text scan grow with the square of the file: a scan
// back from every position, or a regular expression checked or built anew for
// every item. Each runs end to end at sizes from 4 KB to 512 KB.

#include "support/LargeInputRuns.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>

namespace {

struct Generator {
    const char* name;
    const char* fileName;
    const char* language;
    const char* piece; // repeated up to the size
};

constexpr Generator kGenerators[] = {
    {"scriptBacktickLines", "input.js", "script", "`\n"},
    {"jsxBacktickLines", "input.jsx", "jsx", "`\n"},
    {"tsBacktickLines", "input.ts", "ts", "`\n"},
    {"tsxBacktickLines", "input.tsx", "tsx", "`\n"},
    {"scriptCallChain", "input.js", "script", "x()\n."},
    {"shellOneLineOfLessThan", "input.sh", "shell", "<"},
    {"shellHereDocumentsOnOneLine", "input.sh", "shell", "cat <<A "},
    {"shellClosedHereDocuments", "input.sh", "shell", "cat <<A\nA\n"},
    {"htmlTinyInlineScripts", "input.html", "html", "<script>a(</script>"},
    {"scriptMountedRouters", "input.js", "script", "app.use('/a', r)\n"},
};

struct Size {
    const char* name;
    int bytes;
};

constexpr Size kSizes[] = {
    {"4KB", 4 * 1024},     {"16KB", 16 * 1024},   {"48KB", 48 * 1024},
    {"128KB", 128 * 1024}, {"512KB", 512 * 1024},
};

QByteArray filled(const char* piece, int bytes)
{
    const QByteArray unit(piece);
    return unit.repeated(bytes / unit.size() + 1).left(bytes);
}

void PrintTo(const Generator& generator, std::ostream* out)
{
    *out << generator.name;
}

void PrintTo(const Size& size, std::ostream* out)
{
    *out << size.name;
}

using GrowthCase = std::tuple<Generator, Size>;

class ScanGrowthTest : public ::testing::TestWithParam<GrowthCase> {};

// One complete answer, a successful exit and modest memory at every size; the
// time limit is far above what a linear scan needs even on a loaded machine.
TEST_P(ScanGrowthTest, DumpFileAnswersOneJsonLine)
{
    const Generator& generator = std::get<0>(GetParam());
    const Size& size = std::get<1>(GetParam());
    TempDir dir;
    const QString path =
        dir.write(QLatin1String(generator.fileName), filled(generator.piece, size.bytes));
    const EngineRun run = dumpWithinAMinute(path);
    EXPECT_TRUE(answeredOnceAs(run, generator.language));
    EXPECT_TRUE(childrenStayedUnderAGigabyte());
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScanGrowthTest,
                         ::testing::Combine(::testing::ValuesIn(kGenerators),
                                            ::testing::ValuesIn(kSizes)),
                         [](const ::testing::TestParamInfo<GrowthCase>& info) {
                             return std::string(std::get<0>(info.param).name) + "_"
                                    + std::get<1>(info.param).name;
                         });

QStringList symbolNames(const QVariantMap& result)
{
    QStringList names;
    for (const QVariant& symbol : result.value(QStringLiteral("symbols")).toList())
        names << symbol.toMap().value(QStringLiteral("name")).toString();
    return names;
}

// Here-documents that share a terminator word are each closed at their own
// terminator, and code after them is read as code: a function between them and
// the one after the last are both found, and the bodies hide theirs.
TEST(ShellHereDocuments, RepeatedTerminatorsCloseEachBody)
{
    TempDir dir;
    const QByteArray body = "cat <<EOF\nhidden() {\n}\nEOF\n";
    const QString path =
        dir.write(QStringLiteral("docs.sh"), body.repeated(500) + "middle() {\n  echo m\n}\n"
                                                 + body.repeated(500) + "last() {\n  middle\n}\n");
    const EngineRun run = runEngine({QStringLiteral("--dump-file"), path});
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(symbolNames(run.json()), (QStringList{"middle", "last"}));
}

} // namespace

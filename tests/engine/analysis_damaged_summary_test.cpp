/*
 * Runs the engine on stored fixtures and checks the exit code, the source mode and the error flag,
 * then that the number in the summary text equals the length of the symbols list. The table
 * supplies the fixture and its mode; the count comes from the answer itself, so a fixture can gain
 * symbols without a change here.
 */
#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <gtest/gtest.h>

// A damaged file's answer is put together from the tree, its repair and the
// fallback parser; its summary must count the symbols the answer lists.

namespace {

struct DamagedFile {
    const char* label;
    const char* fixture;
    const char* sourceMode;
};

void PrintTo(const DamagedFile& file, std::ostream* out)
{
    *out << file.label;
}

class DamagedSummaryTest : public ::testing::TestWithParam<DamagedFile> {};

TEST_P(DamagedSummaryTest, SummaryCountsTheListedSymbols)
{
    const DamagedFile& file = GetParam();
    const EngineRun run = runEngine(
        {QStringLiteral("--dump-file"),
         fixturePath(QStringLiteral("repair/summaries/") + QString::fromLatin1(file.fixture))});
    // Fatal, because the checks below read JSON that a failed run need not have printed.
    ASSERT_EQ(run.exitCode, 0);
    const QVariantMap analysis = run.json();
    EXPECT_EQ(analysis.value(QStringLiteral("analysisSourceMode")).toString(),
              QString::fromLatin1(file.sourceMode));
    EXPECT_TRUE(analysis.value(QStringLiteral("analysisHasAstErrors")).toBool());
    const int listed = analysis.value(QStringLiteral("symbols")).toList().size();
    // Without this, an empty list summed up as "0 top-level symbols" would pass.
    EXPECT_GT(listed, 1);
    EXPECT_EQ(analysis.value(QStringLiteral("summary")).toString(),
              QStringLiteral("%1 top-level symbols").arg(listed));
}

const DamagedFile kDamagedFiles[] = {
    {"script supplemented by its fallback parser", "supplemented.js", "recovered"},
    {"script repaired with an admitted symbol", "repaired.js", "recovered"},
    {"C++ supplemented by its fallback parser", "supplemented.cpp", "recovered"},
};

INSTANTIATE_TEST_SUITE_P(Files, DamagedSummaryTest, ::testing::ValuesIn(kDamagedFiles),
                         NamedBy<&DamagedFile::label>());

} // namespace

// The bridge's errors (messages and plain descriptions) and the minimum-version gate.

#include "bridge/EngineLocation.h"
#include "bridge/NativeBridgeError.h"

#include <gtest/gtest.h>

using namespace corvalt::app;
namespace location = corvalt::app::engine_location;

TEST(BridgeErrors, MessagesAndDescriptions)
{
    // One error with its two texts: the message is a full sentence, the description a short form
    // naming the kind of error and, for some kinds, its value.
    struct Case {
        NativeBridgeError error;
        const char* message;
        const char* description;
    };
    // The flag of helperMissingAt chooses between "does not exist" and "not an executable file".
    // The path appears in the message only; the description stays the same as for a plain
    // helperMissing.
    const Case cases[] = {
        {NativeBridgeError::failed(2), "Analysis engine exited with status 2.", "failed(2)"},
        {NativeBridgeError::failed(9), "Analysis engine exited with status 9.", "failed(9)"},
        {NativeBridgeError::runtimeRequiresMacOS("15.1.0"),
         "This analysis engine was built for macOS 15.1.0 or later (its minimum-macos.json says "
         "so). Rebuild it for this system.",
         "runtimeRequiresMacOS(\"15.1.0\")"},
        {NativeBridgeError::helperMissing(),
         "Analysis engine is missing. Run scripts/build.sh and keep corvalt-engine beside the app.",
         "helperMissing"},
        {NativeBridgeError::helperMissingAt("/x/y", false),
         "CORVALT_ENGINE points to /x/y, which does not exist.", "helperMissing"},
        {NativeBridgeError::helperMissingAt("/x", true),
         "CORVALT_ENGINE points to /x, which is not an executable file.", "helperMissing"},
        {NativeBridgeError::cancelled(), "Analysis cancelled.", "cancelled"},
        {NativeBridgeError::timedOut(), "Analysis engine exceeded its time limit.", "timedOut"},
        {NativeBridgeError::invalidResponse(), "Analysis engine returned invalid JSON.",
         "invalidResponse"},
        {NativeBridgeError::outputTooLarge(), "Analysis engine returned too much data.",
         "outputTooLarge"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.message(), QString(c.message));
        EXPECT_EQ(c.error.description(), QString(c.description));
        // Compares the characters, not the pointers, so what() has to carry the same text as
        // message().
        EXPECT_STREQ(c.error.what(), c.message);
    }
    // Equality covers the value as well as the kind: status 2 differs from 3, and a missing helper
    // with a path differs from one without, even though their descriptions match.
    EXPECT_EQ(NativeBridgeError::failed(2), NativeBridgeError::failed(2));
    EXPECT_NE(NativeBridgeError::failed(2), NativeBridgeError::failed(3));
    EXPECT_NE(NativeBridgeError::cancelled(), NativeBridgeError::timedOut());
    EXPECT_NE(NativeBridgeError::helperMissing(), NativeBridgeError::helperMissingAt("/x", false));
}

TEST(BridgeErrors, VersionGateReadsAndCompares)
{
    struct Triple {
        const char* text;
        const char* expected;
    };
    for (const Triple& t :
         {Triple{"14", "14.0.0"}, Triple{"13.5.1.9", "13.5.1"}, Triple{"14..2", "14.2.0"},
          Triple{"beta", "0.0.0"}, Triple{"-1.x.+2", "-1.2.0"}}) {
        EXPECT_EQ(location::versionTriple(t.text).text(), QString(t.expected)) << t.text;
    }

    const auto required = location::requiredVersion(R"({"arm64":"15.1","x86_64":"14"})");
    ASSERT_TRUE(required.has_value());
    EXPECT_EQ(required->text(), "15.1.0");
    // A refusal returns the version that is needed, ready for the error message. The minimum is
    // inclusive: 14.5.0 is refused, while exactly 15.1.0 passes.
    EXPECT_EQ(location::refusedVersion(required, location::VersionTriple{14, 5, 0}),
              QString("15.1.0"));
    EXPECT_FALSE(location::refusedVersion(required, location::VersionTriple{15, 1, 0}).has_value());
    // No running macOS version on this platform: the gate passes.
    EXPECT_FALSE(location::runningMacOSVersion().has_value());
    EXPECT_FALSE(location::refusedVersion(required, location::runningMacOSVersion()).has_value());

    // A version given as a number, an array at the top level, broken text and empty input all
    // yield no requirement and no exception.
    for (const char* unusable : {R"({"arm64":14})", "[]", "not json", "{}", ""}) {
        EXPECT_FALSE(location::requiredVersion(unusable).has_value()) << unusable;
    }
}

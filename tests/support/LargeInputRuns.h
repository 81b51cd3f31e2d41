#pragma once

#include "support/EngineRunner.h"

#include <gtest/gtest.h>

// The frame shared by the tests that feed the engine large or hostile input:
// one complete answer and a memory ceiling, far above what a linear engine
// needs, so only a runaway fails them. No figure depends on the machine's
// load: time is left to the runner's own limit.

// --dump-file of one file; a calm machine answers within a minute.
EngineRun dumpWithinAMinute(const QString& path);

// A successful run that printed exactly one JSON object for the language.
::testing::AssertionResult answeredOnceAs(const EngineRun& run, const char* language);

// The largest engine process run by this test so far stayed under a gigabyte.
::testing::AssertionResult childrenStayedUnderAGigabyte();

// The peak resident memory, in kilobytes, of one --dump-file run of `path`
// whose answer is thrown away; -1 when the engine could not be started or
// did not exit normally. Counts no more of this process than it holds when
// called, whatever it held before.
long dumpPeakKilobytes(const QString& path);

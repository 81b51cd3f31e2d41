#pragma once

#include <QVariantMap>
#include <QtGlobal>

#include <gtest/gtest.h>

// Tests of large or hostile input assert no wall time: on a machine shared
// with other work a linear run may take many times its calm time. What they
// check instead is that no limit of time cut the answer short and that the run
// ends at all; the answer's own size and content show a lost part.

// A bound only a runaway reaches, minutes past what a calm machine needs and
// under the test runner's own per-test limit.
constexpr qint64 kHangGuardMs = 4 * 60 * 1000;

// The answer carries no notice that a limit of time stopped its analysis.
::testing::AssertionResult stoppedByNoTimeLimit(const QVariantMap& answer);

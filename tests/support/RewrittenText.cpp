/*
 * Checks the rewritten bytes against the expected text, then against the input's length and line
 * feeds.
 */
#include "support/RewrittenText.h"

#include <gtest/gtest.h>

void expectRewriteKeepingRows(const QByteArray& input, const QByteArray& out,
                              const QByteArray& expected)
{
    EXPECT_EQ(out, expected) << "got: [" << out.constData() << "]";
    // Stops on a mismatch, because the loop reads both arrays at the same index.
    ASSERT_EQ(out.size(), input.size());
    for (int i = 0; i < out.size(); ++i)
        EXPECT_EQ(out.at(i) == '\n', input.at(i) == '\n') << "line feed moved at " << i;
}

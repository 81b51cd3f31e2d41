#pragma once

// For the window's tests: a fake engine that answers every file with one analysis
// written by the test, and the check of the error banner's size and place.

#include "AppTestSupport.h"
#include "WorkspaceTestSupport.h"

#include <QLabel>

#include <gtest/gtest.h>

// A fake engine: runs `prelude`, then answers an index build with statistics, a
// search with no hits, and a file with `analysis`, in which @PATH@ and @NAME@
// stand for the file's path and name.
inline QString writeAnsweringEngine(const TempDir& dir, const QByteArray& analysis,
                                    const QByteArray& prelude = QByteArray())
{
    const QString answer = dir.write(QStringLiteral("engine-answer.json"), analysis);
    return writeFakeEngine(
        dir, prelude
                 + "\n"
                   "if [ \"$3\" = --build-index ]; then echo '{\"files\":1}'; exit 0; fi\n"
                   "if [ \"$3\" = --search ]; then echo '{\"results\":[]}'; exit 0; fi\n"
                   "if [ \"$1\" = --dump-file ]; then p=\"$2\"; else p=\"$4\"; fi\n"
                   "sed -e \"s|@PATH@|$p|g\" -e \"s|@NAME@|$(basename \"$p\")|g\" '"
                 + answer.toUtf8() + "'\n");
}

// Whether the error banner sits in the bottom-leading corner of `area` and is as
// wide as its text needs on one line, up to two thirds of the area, wrapping only
// beyond that: never a narrow column.
inline ::testing::AssertionResult bannerFitsItsText(const QLabel& banner, const QWidget& area)
{
    if (!banner.isVisible()) {
        return ::testing::AssertionFailure() << "the banner is hidden";
    }
    const QFontMetrics metrics = banner.fontMetrics();
    int oneLine = 0;
    for (const QString& line : banner.text().split(QLatin1Char('\n'))) {
        oneLine = qMax(oneLine, metrics.horizontalAdvance(line));
    }
    const int widest = area.width() * 2 / 3;
    const QRect shown = banner.geometry();
    const auto failure = [&] {
        return ::testing::AssertionFailure()
               << "banner " << shown.width() << "x" << shown.height() << " at " << shown.x() << ","
               << shown.y() << " in " << area.width() << "x" << area.height() << ", text needs "
               << oneLine << ": ";
    };
    if (shown.width() > widest + 1) {
        return failure() << "wider than two thirds of the window";
    }
    // The icon, the close button and the padding take about 70 points beside the text.
    const int room = 70;
    if (oneLine + room - 10 > widest
        && (shown.width() < area.width() / 2 || shown.height() <= 2 * metrics.height())) {
        return failure() << "a long text should wrap at two thirds of the window";
    }
    if (oneLine + room + 10 <= widest
        && (shown.width() < oneLine + room - 10 || shown.height() >= 2 * metrics.height() + 8)) {
        return failure() << "a short text should stand on one line";
    }
    if (!area.rect().contains(shown) || shown.left() > 24 || area.height() - shown.bottom() > 24) {
        return failure() << "not in the bottom-leading corner";
    }
    return ::testing::AssertionSuccess();
}

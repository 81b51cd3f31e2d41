#pragma once

// A fake engine for the window's tests that answers every file with one analysis
// written by the test.

#include "AppTestSupport.h"
#include "WorkspaceTestSupport.h"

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

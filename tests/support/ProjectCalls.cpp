/*
 * Writes a project to disk, runs the engine once to build an index and once to query the first
 * file, then flattens the symbol tree of the JSON answer into one text line per calling symbol.
 * Both runs take the same root and cache arguments, which is how the query finds the index just
 * built.
 */
#include "support/ProjectCalls.h"

#include "support/EngineRunner.h"

#include <QFileInfo>
#include <QVariantMap>

#include <gtest/gtest.h>

void describeCalls(const QVariantList& symbols, QStringList& out, CallDetail detail)
{
    for (const QVariant& value : symbols) {
        const QVariantMap symbol = value.toMap();
        QStringList calls;
        for (const QVariant& entry : symbol.value(QStringLiteral("calls")).toList()) {
            const QVariantMap call = entry.toMap();
            const QString path = call.value(QStringLiteral("path")).toString();
            const QString confidence = call.value(QStringLiteral("confidence")).toString();
            QString text = call.value(QStringLiteral("name")).toString();
            const bool lines = detail == CallDetail::LinesAndConfidence;
            const QString line =
                lines ? QLatin1Char(':') + call.value(QStringLiteral("line")).toString()
                      : QString();
            if (!path.isEmpty()) {
                const QString relation = call.value(QStringLiteral("detail")).toString();
                // Keeps the text from the last opening parenthesis on: a detail of "x (import)"
                // leaves "(import)".
                QString evidence = relation.mid(relation.lastIndexOf(QLatin1Char('(')));
                // Inserts before the closing parenthesis, so "(import)" with confidence "high"
                // becomes "(import, high)".
                if (detail == CallDetail::EvidenceAndConfidence || lines)
                    evidence.insert(evidence.size() - 1, QStringLiteral(", ") + confidence);
                text += QLatin1Char('@') + QFileInfo(path).fileName() + line + QLatin1Char(' ')
                        + evidence;
            } else if (lines) {
                text += line + QStringLiteral(" (") + confidence + QLatin1Char(')');
            } else if (detail == CallDetail::EvidenceAndConfidence) {
                text += QStringLiteral(" (") + confidence + QLatin1Char(')');
            } else if (detail == CallDetail::InFileLines) {
                text += QLatin1Char(':') + call.value(QStringLiteral("line")).toString();
            }
            calls << text;
        }
        // Sorting makes the text independent of the engine's call order; repeated calls stay as
        // repeated entries.
        calls.sort();
        if (!calls.isEmpty())
            out << symbol.value(QStringLiteral("name")).toString() + QStringLiteral(": ")
                       + calls.join(QStringLiteral(", "));
        // Members follow their owner as lines of their own, and a symbol without calls still has
        // its members visited.
        describeCalls(symbol.value(QStringLiteral("members")).toList(), out, detail);
    }
}

QStringList projectCalls(const std::vector<SourceFile>& files, CallDetail detail)
{
    // The cache has its own folder, so the index file is not written inside the project being
    // indexed.
    TempDir project;
    TempDir cache;
    for (const SourceFile& file : files)
        project.write(QString::fromUtf8(file.path), QByteArray(file.text));
    const QStringList base{QStringLiteral("--root"), project.path(), QStringLiteral("--cache"),
                           cache.filePath(QStringLiteral("index.bin"))};
    const EngineRun build = runEngine(base + QStringList{QStringLiteral("--build-index")});
    EXPECT_EQ(build.exitCode, 0);
    const EngineRun run =
        runEngine(base
                  + QStringList{QStringLiteral("--path"),
                                project.filePath(QString::fromUtf8(files[0].path))});
    EXPECT_EQ(run.exitCode, 0);
    // EXPECT_EQ records a failure without leaving the function, so the early return keeps a failed
    // run's output from being parsed.
    if (build.exitCode != 0 || run.exitCode != 0)
        return {QStringLiteral("failed")};
    QStringList calls;
    describeCalls(run.json().value(QStringLiteral("symbols")).toList(), calls, detail);
    return calls;
}

#pragma once

// Helpers for tests on a workspace view model: waiting on the event loop, and
// putting the model into states the tests need without running jobs.

#include "ui/WorkspaceViewModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace corvalt::app {

struct WorkspaceViewModelTestAccess {
    static void show(WorkspaceViewModel& model, const FileAnalysis& analysis,
                     const QVector<FileTreeEntry>& entries)
    {
        model.m_scanResult.entries = entries;
        model.m_selectedAnalysis = analysis;
        model.m_selectedEntryID = analysis.path;
    }

    static void setCutFolders(WorkspaceViewModel& model, const QHash<QString, ListingCut>& cuts)
    {
        model.m_scanResult.cutFolders = cuts;
    }

    static void setError(WorkspaceViewModel& model, const QString& message)
    {
        model.publish(model.m_errorMessage, message);
    }
};

} // namespace corvalt::app

// Runs the event loop until done() holds; false when the time ran out first.
inline bool waitFor(const std::function<bool()>& done, int timeoutMs = 15000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

inline void pumpFor(int ms)
{
    waitFor([] { return false; }, ms);
}

// No job of the workspace is running.
inline bool settled(const corvalt::app::WorkspaceViewModel& model)
{
    return !model.isScanning() && !model.isAnalyzingFile() && !model.isIndexing();
}

// A tree row: a folder, or a file of type "code".
inline corvalt::app::FileTreeEntry treeEntry(const QString& path, qint64 depth, bool folder)
{
    corvalt::app::FileTreeEntry entry;
    entry.id = entry.path = path;
    entry.name = path.section('/', -1);
    entry.depth = depth;
    entry.isDirectory = entry.hasChildren = folder;
    entry.fileType = folder ? "folder" : "code";
    return entry;
}

// A symbol with its members.
inline corvalt::app::SymbolItem symbolNamed(const QString& kind, const QString& name, qint64 line,
                                            const QVector<corvalt::app::SymbolItem>& members = {})
{
    corvalt::app::SymbolItem symbol;
    symbol.kind = kind;
    symbol.name = name;
    symbol.line = line;
    symbol.members = members;
    return symbol;
}

#pragma once

// Puts a workspace view model into states the tests need without running jobs.

#include "ui/WorkspaceViewModel.h"

namespace corvalt::app {

struct WorkspaceViewModelTestAccess {
    static void show(WorkspaceViewModel& model, const FileAnalysis& analysis, const QVector<FileTreeEntry>& entries)
    {
        model.m_scanResult.entries = entries;
        model.m_selectedAnalysis = analysis;
        model.m_selectedEntryID = analysis.path;
    }
};

}  // namespace corvalt::app

#pragma once

// A pane that draws what it reads of the workspace and builds its content anew
// only when that changed, however often the workspace announces changes.

#include <QPointer>
#include <QWidget>

namespace corvalt::app {

class WorkspaceViewModel;

class RebuildingPane : public QWidget {
    Q_OBJECT

public:
    void syncWithWorkspace();

protected:
    RebuildingPane(WorkspaceViewModel& workspace, const QString& objectName, QWidget* parent);

    // Follows the workspace from now on; derived constructors call it last.
    void follow();
    // Reads the workspace; true when that differs from what is shown.
    virtual bool readChanged() = 0;
    // The content for what readChanged last read.
    virtual QWidget* buildContent() = 0;

    QPointer<WorkspaceViewModel> m_workspace;

private:
    QWidget* m_content = nullptr;
};

} // namespace corvalt::app

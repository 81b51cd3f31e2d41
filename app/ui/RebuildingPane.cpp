#include "ui/RebuildingPane.h"

#include "ui/WorkspaceViewModel.h"

#include <QApplication>
#include <QVBoxLayout>

namespace corvalt::app {

RebuildingPane::RebuildingPane(WorkspaceViewModel& workspace, const QString& objectName,
                               QWidget* parent)
    : QWidget(parent), m_workspace(&workspace)
{
    setObjectName(objectName);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignTop);
}

void RebuildingPane::follow()
{
    connect(m_workspace, &WorkspaceViewModel::changed, this, [this] { syncWithWorkspace(); });
    syncWithWorkspace();
}

void RebuildingPane::syncWithWorkspace()
{
    if (!m_workspace || !readChanged()) {
        return;
    }
    if (m_content != nullptr) {
        // The focus is let go first: handing it on to a neighbour would scroll the
        // container to that neighbour.
        QWidget* focused = QApplication::focusWidget();
        if (focused != nullptr && m_content->isAncestorOf(focused)) {
            focused->clearFocus();
        }
        // Later: a button of the old content may be the one being pressed.
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = buildContent();
    layout()->addWidget(m_content);
}

} // namespace corvalt::app

/*
 * Builds one view model, hands it to the main window and runs the event loop.
 */
#include "ui/MainWindow.h"
#include "ui/WorkspaceViewModel.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvalt"));

    // Declared before the window, so it is destroyed after it.
    corvalt::app::WorkspaceViewModel workspace;
    const std::unique_ptr<corvalt::app::MainWindow> window =
        corvalt::app::createMainWindow(workspace, QApplication::arguments());
    window->show();
    return application.exec();
}

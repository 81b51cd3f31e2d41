#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QStyle>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvalt"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Corvalt"));
    window.setMinimumSize(1080, 560);
    // Centred at the default size, shrunk to the screen when it is smaller.
    const QRect available = QGuiApplication::primaryScreen() != nullptr
                                ? QGuiApplication::primaryScreen()->availableGeometry()
                                : QRect(0, 0, 1240, 680);
    window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, QSize(1240, 680), available));
    window.show();
    return application.exec();
}

#pragma once

// For the window's tests: a fake engine that answers every file with one analysis
// written by the test, and the check of the error banner's size and place.

#include "AppTestSupport.h"
#include "WorkspaceTestSupport.h"

#include "services/WorkspaceSupport.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>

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

// Saves the window's picture as test-artifacts/<name>.png in the build folder,
// for a person to look at.
inline void savePicture(QWidget& window, const QString& name)
{
    const QString folder = QStringLiteral(CORVALT_BUILD_DIR "/test-artifacts");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.grab().save(path)) << path.toStdString();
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

// The four panes of the main window, by object name.
inline QStringList paneNames()
{
    return {QStringLiteral("sidebar-panel"), QStringLiteral("overview-panel"),
            QStringLiteral("detail-panel"), QStringLiteral("code-panel")};
}

// Whether the window's panes lie side by side without overlapping, inside the
// window, and whether everything each one shows lies within its view: a scroll
// area's content no wider than its viewport, and every visible text, button and
// field within the scroll area's viewport (across) or the pane (both ways).
inline ::testing::AssertionResult panesFit(const QWidget& window)
{
    const QWidget* area = window.findChild<QWidget*>(QStringLiteral("column-splitter"))
                              ->parentWidget()
                              ->parentWidget();
    QList<QRect> placed;
    for (const QString& name : paneNames()) {
        const QWidget* pane = window.findChild<QWidget*>(name);
        if (pane == nullptr || !pane->isVisible()) {
            return ::testing::AssertionFailure() << name.toStdString() << " is not shown";
        }
        const QRect rect(pane->mapTo(&window, QPoint(0, 0)), pane->size());
        for (int i = 0; i < placed.size(); ++i) {
            if (placed.at(i).intersects(rect)) {
                return ::testing::AssertionFailure()
                       << name.toStdString() << " overlaps " << paneNames().at(i).toStdString();
            }
        }
        placed.append(rect);
        const QRect inArea(pane->mapTo(area, QPoint(0, 0)), pane->size());
        if (!area->rect().contains(inArea)) {
            return ::testing::AssertionFailure()
                   << name.toStdString() << " reaches out of the window";
        }
        for (const QScrollArea* scroll : pane->findChildren<QScrollArea*>()) {
            if (scroll->isVisible() && scroll->widget() != nullptr
                && scroll->widget()->width() > scroll->viewport()->width()) {
                return ::testing::AssertionFailure()
                       << scroll->objectName().toStdString() << " holds content "
                       << scroll->widget()->width() << " wide in a view "
                       << scroll->viewport()->width() << " wide";
            }
        }
        for (const QWidget* item : pane->findChildren<QWidget*>()) {
            const bool shownItem = qobject_cast<const QLabel*>(item) != nullptr
                                   || qobject_cast<const QAbstractButton*>(item) != nullptr
                                   || qobject_cast<const QLineEdit*>(item) != nullptr;
            if (!shownItem || !item->isVisible() || item->width() == 0) {
                continue;
            }
            const QWidget* view = pane;
            bool scrolled = false;
            for (const QWidget* up = item->parentWidget(); up != nullptr && up != pane;
                 up = up->parentWidget()) {
                if (const auto* scroll = qobject_cast<const QAbstractScrollArea*>(up)) {
                    view = scroll->viewport();
                    scrolled = true;
                    break;
                }
            }
            const QRect rect(item->mapTo(view, QPoint(0, 0)), item->size());
            const bool across = rect.left() >= 0 && rect.right() < view->width();
            const bool down = scrolled || (rect.top() >= 0 && rect.bottom() < view->height());
            if (!across || !down) {
                return ::testing::AssertionFailure()
                       << name.toStdString() << ": " << item->metaObject()->className() << " "
                       << item->objectName().toStdString() << " at " << rect.x() << "," << rect.y()
                       << " " << rect.width() << "x" << rect.height() << " lies outside its view "
                       << view->width() << "x" << view->height();
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// A folder whose names are as long as real projects make them: a file deep in long
// folders, and an engine whose answer has long symbol names, route paths and
// dependency labels. The file is "@ROOT@/<longFolder>/<longFile>".
struct LongNamesProject {
    static QString longFolder()
    {
        return QStringLiteral("src/modules/organisation_management/environment_deployments");
    }
    static QString longFile()
    {
        return QStringLiteral("environment_deployment_log_streaming_controller_with_retries.ts");
    }

    TempDir dir;
    QString root = dir.filePath(QStringLiteral("long"));
    std::unique_ptr<ScopedEngine> engine;

    LongNamesProject()
    {
        dir.write(QStringLiteral("long/") + longFolder() + '/' + longFile(),
                  "export class EnvironmentDeploymentLogStreamingControllerWithRetries {}\n"
                  "// "
                      + QByteArray("a long comment line that runs on ").repeated(8) + "\n");
        const QByteArray route =
            "/api/v1/organisations/{organisationId}/projects/{projectId}/environments/"
            "{environmentId}/deployments/{deploymentId}/logs/stream";
        engine = std::make_unique<ScopedEngine>(writeAnsweringEngine(
            dir,
            R"({"path":"@PATH@","fileName":"@NAME@","language":"ts","summary":"1 class, 1 route",)"
            R"("analysisSourceMode":"ast","symbols":[{"kind":"class","line":1,)"
            R"("name":"EnvironmentDeploymentLogStreamingControllerWithRetriesAndBackoff",)"
            R"("members":[{"kind":"method","line":1,)"
            R"("name":"streamDeploymentLogsForEnvironmentWithRetriesAndExponentialBackoff"}]}],)"
            R"("routes":[{"owner":"x","method":"GET","path":")"
                + route + R"(","label":"GET )" + route
                + R"(","line":1}],"dependencies":[{"target":"x","type":"import","line":1,)"
                  R"("label":"@organisation/shared-deployment-infrastructure/log-streaming/retry-policies",)"
                  R"("path":"","exists":false}]})"));
    }

    QString file() const
    {
        return corvalt::app::WorkspaceSupport::resolvePath(root, QStringLiteral("/")) + '/'
               + longFolder() + '/' + longFile();
    }
};

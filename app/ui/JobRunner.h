#pragma once

#include "model/AppError.h"

#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent>

#include <optional>

namespace corvalt::app {

// What a background job hands back: its value or the error it threw.
template <class T>
struct JobOutcome {
    std::optional<T> value;
    std::optional<AppError> error;
};

// Runs work on a pool thread and apply(outcome) on the context's thread. When the
// context is destroyed first, the watcher goes with it and apply never runs.
template <class T, class Work, class Apply>
void runJob(QObject* context, QThreadPool* pool, Work work, Apply apply)
{
    auto* watcher = new QFutureWatcher<JobOutcome<T>>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, apply] {
        apply(watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run(pool, [work] {
        JobOutcome<T> outcome;
        try {
            outcome.value = work();
        } catch (const AppError& error) {
            outcome.error = error;
        } catch (const std::exception& error) {
            outcome.error = AppError(QString::fromLocal8Bit(error.what()),
                                     QString::fromLocal8Bit(error.what()));
        }
        return outcome;
    }));
}

} // namespace corvalt::app

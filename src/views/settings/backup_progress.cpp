#include "views/settings/backup_progress.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <memory>
#include <mutex>

namespace backup_progress {
namespace {

// Work shorter than this finishes without a dialog flashing up.
constexpr int kShowAfterMs = 300;

// What the worker last reported, read by the window's timer.
struct Shared
{
    std::mutex mutex;
    QString stage;
    qint64 done = 0;
    qint64 total = 0;
};

} // namespace

void run(QWidget* parent, const QString& title,
         const std::function<void(const BackupService::Progress&)>& work)
{
    auto shared = std::make_shared<Shared>();
    std::exception_ptr error;
    const BackupService::Progress report = [shared](const QString& stage, qint64 done,
                                                    qint64 total) {
        const std::lock_guard<std::mutex> lock(shared->mutex);
        shared->stage = stage;
        shared->done = done;
        shared->total = total;
    };
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            work(report);
        } catch (...) {
            error = std::current_exception();
        }
    }));

    QProgressDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("backupProgress"));
    dialog.setWindowTitle(title);
    dialog.setCancelButton(nullptr); // the copy runs to its end
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumWidth(380);
    dialog.setMinimumDuration(0);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.hide();

    QElapsedTimer since;
    since.start();
    QTimer tick;
    tick.setInterval(50);
    QObject::connect(&tick, &QTimer::timeout, &dialog, [&] {
        if (since.elapsed() < kShowAfterMs)
            return;
        QString stage;
        qint64 done = 0;
        qint64 total = 0;
        {
            const std::lock_guard<std::mutex> lock(shared->mutex);
            stage = shared->stage;
            done = shared->done;
            total = shared->total;
        }
        dialog.setLabelText(stage);
        // Pages can number more than an int holds; the bar only needs the share.
        dialog.setMaximum(total > 0 ? 1000 : 0);
        dialog.setValue(total > 0 ? static_cast<int>(1000 * done / total) : 0);
        if (!dialog.isVisible())
            dialog.show();
    });

    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    tick.start();
    worker->start();
    // Paint and timer events only: input waits until the store is free again.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
    tick.stop();
    if (error)
        std::rethrow_exception(error);
}

} // namespace backup_progress

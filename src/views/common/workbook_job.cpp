#include "views/common/workbook_job.h"

#include "database/connection.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QLocale>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>

namespace workbook_job {
namespace {

// What the worker tells the window, and the window the worker.
struct Shared
{
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};
    std::atomic<bool> cancelled{false};
};

int bar_value(qint64 value)
{
    return static_cast<int>(std::clamp<qint64>(value, 0, 1 << 30));
}

void show_progress(QProgressDialog& dialog, const QString& label, const Shared& shared)
{
    const qint64 total = shared.total;
    const qint64 done = shared.done;
    const QLocale locale;
    QString rows;
    if (shared.cancelled)
        rows = QStringLiteral("Cancelling...");
    else if (total > 0 && done >= total)
        rows =
            QStringLiteral("All %1 rows written; saving the file...").arg(locale.toString(total));
    else if (total > 0)
        rows = QStringLiteral("%1 of %2 rows").arg(locale.toString(done), locale.toString(total));
    else if (done > 0)
        rows = QStringLiteral("%1 rows").arg(locale.toString(done));
    dialog.setLabelText(rows.isEmpty() ? label : label + QLatin1Char('\n') + rows);
    // Until the rows are counted the bar only shows that work goes on.
    dialog.setMaximum(total > 0 ? bar_value(total) : 0);
    dialog.setValue(total > 0 ? bar_value(std::min(done, total)) : 0);
}

} // namespace

Outcome run(QWidget* parent, const QString& title, const QString& label, Job job)
{
    auto shared = std::make_shared<Shared>();
    // On the heap and guarded: should the window go while the job runs, it
    // takes the dialog with it.
    QPointer<QProgressDialog> dialog =
        new QProgressDialog(label, QStringLiteral("Cancel"), 0, 0, parent);
    dialog->setObjectName(QStringLiteral("workbookProgress"));
    dialog->setWindowTitle(title);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumDuration(400);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setMinimumWidth(360);
    QObject::connect(dialog.data(), &QProgressDialog::canceled, dialog.data(),
                     [shared] { shared->cancelled = true; });

    QFutureWatcher<OpResult> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcher<OpResult>::finished, &loop, &QEventLoop::quit);
    QTimer tick;
    tick.setInterval(100);
    QObject::connect(&tick, &QTimer::timeout, dialog.data(), [&dialog, &label, shared] {
        if (dialog)
            show_progress(*dialog, label, *shared);
    });
    watcher.setFuture(QtConcurrent::run([shared, job = std::move(job)] {
        OpResult result;
        try {
            result = job([shared](qint64 done, qint64 total) {
                shared->total = total;
                shared->done = done;
                return !shared->cancelled;
            });
        } catch (const std::exception& e) {
            result = {false, QString::fromUtf8(e.what())};
        }
        // A pooled thread would keep the connection (and its page cache) open.
        Database::close();
        return result;
    }));
    tick.start();
    // The finished signal is queued to this thread: it cannot be missed
    // between this check and the loop.
    if (!watcher.isFinished())
        loop.exec();
    tick.stop();
    delete dialog.data();

    Outcome outcome;
    outcome.result = watcher.result();
    // Cancelled after the last row, the file was written all the same.
    outcome.cancelled = shared->cancelled && !outcome.result.ok;
    return outcome;
}

} // namespace workbook_job

#include "views/common/printer_jobs.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

PrinterJobs::PrinterJobs(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("printerJobs"));
}

void PrinterJobs::run(Work work, Done done)
{
    auto* watcher = new QFutureWatcher<printer_link::Outcome>(this);
    ++m_running;
    connect(watcher, &QFutureWatcher<printer_link::Outcome>::finished, this,
            [this, watcher, done = std::move(done)] {
                --m_running;
                const printer_link::Outcome outcome = watcher->result();
                watcher->deleteLater();
                if (done)
                    done(outcome);
                emit settled();
            });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

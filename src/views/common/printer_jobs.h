#pragma once

#include "platform/printer_link.h"

#include <QObject>

#include <functional>

// Runs printer work (drawing the receipt, sending it) on a worker thread so
// the window never waits for a printer; the answer comes back on the
// window's thread.
class PrinterJobs final : public QObject
{
    Q_OBJECT

public:
    using Work = std::function<printer_link::Outcome()>;
    using Done = std::function<void(const printer_link::Outcome&)>;

    explicit PrinterJobs(QObject* parent);

    void run(Work work, Done done);
    int running() const { return m_running; }

signals:
    // A job has ended and its answer has been dealt with.
    void settled();

private:
    int m_running = 0;
};

#pragma once

#include "op_result.h"

#include <QString>

#include <functional>

class QWidget;

// Runs a long workbook job (an export) on a worker thread while a progress
// dialog over the window says how far it has got and offers Cancel. The
// worker uses a store connection of its own, closed when the job ends; an
// export only reads, so the till goes on selling meanwhile. The window keeps
// drawing, and the job's result comes back to the window's thread through
// the worker's queued "finished" signal; run() returns it then.
namespace workbook_job {

// Told the rows done and the rows in all (0: not known); false once the
// person has cancelled, and the job is to stop.
using Progress = std::function<bool(qint64 done, qint64 total)>;
using Job = std::function<OpResult(const Progress& progress)>;

struct Outcome
{
    OpResult result;
    bool cancelled = false;
};

// `label` says what is being written ("Writing products..."); the dialog
// adds the rows written. The job must not touch widgets.
Outcome run(QWidget* parent, const QString& title, const QString& label, Job job);

} // namespace workbook_job

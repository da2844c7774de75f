#pragma once

#include "services/backup_service.h"

#include <QString>

#include <exception>
#include <functional>
#include <utility>

class QWidget;

// Runs a backup or restore on a worker thread while the window stays alive:
// it repaints, and after a moment shows how far the copy has got. Clicks and
// keys wait until the work is done, so nothing else reaches the store
// meanwhile. The work's own connections are opened on the worker; the
// result, or the error the work threw, comes back to the caller.
namespace backup_progress {

void run(QWidget* parent, const QString& title,
         const std::function<void(const BackupService::Progress&)>& work);

template <typename Result>
Result run(QWidget* parent, const QString& title,
           const std::function<Result(const BackupService::Progress&)>& work)
{
    Result result{};
    run(parent, title, [&](const BackupService::Progress& progress) { result = work(progress); });
    return result;
}

} // namespace backup_progress

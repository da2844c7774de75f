#pragma once

#include "services/backup_service.h"

#include <QElapsedTimer>
#include <QPointer>

class QProgressDialog;
class QWidget;

// Shows how far a backup or restore has got, and keeps the window alive while
// a large store is copied. The dialog appears only when the work takes long
// enough to be noticed; until then user input waits in the queue.
class BackupProgressWindow final
{
public:
    BackupProgressWindow(QWidget* parent, const QString& title);
    ~BackupProgressWindow();
    BackupProgressWindow(const BackupProgressWindow&) = delete;
    BackupProgressWindow& operator=(const BackupProgressWindow&) = delete;

    // The callback to hand to BackupService.
    BackupService::Progress callback();

private:
    void update(const QString& stage, qint64 done, qint64 total);

    QWidget* m_parent;
    QString m_title;
    QPointer<QProgressDialog> m_dialog;
    QElapsedTimer m_since;
};

#include "backup_progress.h"

#include <QCoreApplication>
#include <QProgressDialog>

namespace {
// Work shorter than this finishes without a dialog flashing up.
constexpr qint64 kShowAfterMs = 300;
} // namespace

BackupProgressWindow::BackupProgressWindow(QWidget* parent, const QString& title)
    : m_parent(parent), m_title(title)
{
    m_since.start();
}

BackupProgressWindow::~BackupProgressWindow()
{
    delete m_dialog;
}

BackupService::Progress BackupProgressWindow::callback()
{
    return [this](const QString& stage, qint64 done, qint64 total) { update(stage, done, total); };
}

void BackupProgressWindow::update(const QString& stage, qint64 done, qint64 total)
{
    if (!m_dialog && m_since.elapsed() >= kShowAfterMs) {
        m_dialog = new QProgressDialog(m_parent);
        m_dialog->setObjectName(QStringLiteral("backupProgress"));
        m_dialog->setWindowTitle(m_title);
        m_dialog->setCancelButton(nullptr); // the copy runs to its end
        m_dialog->setWindowModality(Qt::WindowModal);
        m_dialog->setMinimumDuration(0);
        m_dialog->setMinimumWidth(380);
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->show();
    }
    if (m_dialog) {
        m_dialog->setLabelText(stage);
        // Pages can number more than an int holds; the bar only needs the share.
        const int scale = total > 0 ? static_cast<int>(1000 * done / total) : 0;
        m_dialog->setMaximum(total > 0 ? 1000 : 0);
        m_dialog->setValue(scale);
        // The modal dialog keeps clicks away from the window behind it.
        QCoreApplication::processEvents();
    } else {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

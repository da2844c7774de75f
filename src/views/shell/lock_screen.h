#pragma once

#include "controllers/auth_controller.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QTimer;

// What the till shows while it is locked: a user name, a PIN pad and
// nothing of the shop's data. The next operator unlocks it with their own
// PIN; repeated wrong PINs make the name wait, as log-ins do.
class LockScreen final : public QWidget
{
    Q_OBJECT

public:
    explicit LockScreen(QWidget* parent = nullptr);

    // Empties the fields and puts the cursor in the name.
    void reset();

signals:
    void unlocked(const OperatorRecord& user);

private slots:
    void attempt_unlock();

private:
    void press_digit(const QString& digit);

    QLineEdit* m_username = nullptr;
    QLineEdit* m_pin = nullptr;
    QLabel* m_message = nullptr;
};

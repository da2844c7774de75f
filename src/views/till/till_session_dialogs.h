#pragma once

#include "controllers/auth_controller.h"
#include "controllers/till_sessions.h"
#include "database/settings_store.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTableWidget;
class QTextEdit;
class QWidget;

// An amount typed by a person: money with at most two decimals; nothing
// (and `why` set) when it is not.
std::optional<double> typed_money(const QString& text, const QString& what, QString* why);

// Asks for the float counted into the drawer and opens the session with it.
class OpeningFloatDialog final : public QDialog
{
    Q_OBJECT

public:
    OpeningFloatDialog(const OperatorRecord& user, const QString& currency, QWidget* parent);

private:
    void open_session();

    OperatorRecord m_user;
    QLineEdit* m_float;
};

// Cash paid into the drawer or out of it, with its reason.
class CashMovementDialog final : public QDialog
{
    Q_OBJECT

public:
    CashMovementDialog(const OperatorRecord& user, const QString& currency, QWidget* parent);

private:
    void record();

    OperatorRecord m_user;
    QComboBox* m_direction;
    QLineEdit* m_amount;
    QLineEdit* m_reason;
};

// The day close. First the cashier counts the drawer (notes and coins, and
// optionally the card and UPI totals) without seeing what the till expects;
// then the dialog shows expected against counted per tender and, when the
// difference is beyond the limit, asks why; then it closes and prints.
class CloseDialog final : public QDialog
{
    Q_OBJECT

public:
    CloseDialog(const OperatorRecord& user, const SettingsMap& settings, QWidget* parent);
    // The close's report once it is written.
    const std::optional<TillReport>& closed() const { return m_closed; }

private:
    void update_counted();
    std::optional<CloseCount> read_count();
    void review();
    void close_session();

    OperatorRecord m_user;
    SettingsMap m_settings;
    QString m_currency;
    std::vector<double> m_values;
    QStackedWidget* m_pages;
    QTableWidget* m_counts;
    QLabel* m_counted;
    QCheckBox* m_has_card;
    QLineEdit* m_card;
    QCheckBox* m_has_upi;
    QLineEdit* m_upi;
    QLineEdit* m_left;
    QTableWidget* m_review;
    QLabel* m_reason_label;
    QLineEdit* m_reason;
    std::optional<CloseCount> m_count;
    std::optional<TillReport> m_closed;
};

namespace till_session_screens {

// At log-in: when no session is open, the opening float is asked for.
void ask_opening_float(QWidget* parent, const OperatorRecord& user);
// The X report of the open session, printed on the roll (or shown as PDF).
void print_x_report(QWidget* parent, const OperatorRecord& user);
// Makes a report's roll PDF and prints it; a failure is told.
void print_report(QWidget* parent, const TillReport& report);

} // namespace till_session_screens

#pragma once

#include "op_result.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

class Session;

// One tender's part of a till report: what sales took in it, what customers
// paid off their dues in it, what was refunded in it, and for a close what
// the drawer should hold, what was counted and the difference.
struct TenderTakings
{
    QString tender;
    double sales = 0.0;   // sales' payments (cash net of the change given)
    double dues = 0.0;    // dues collected from customers
    double refunds = 0.0; // returns paid back
    double expected = 0.0;
    std::optional<double> counted; // what the cashier counted, when asked
    double difference() const { return counted ? *counted - expected : 0.0; }
};

// Tax of the session's sales at one rate.
struct TaxAtRate
{
    double rate = 0.0;
    double taxable = 0.0;
    double cgst = 0.0;
    double sgst = 0.0;
    double igst = 0.0;
};

// A note or coin and how many were counted.
struct DenominationCount
{
    double value = 0.0;
    qint64 count = 0;
};

// What an X report (the session so far) and a Z report (its close) hold.
struct TillReport
{
    qint64 session_id = 0;
    std::optional<qint64> z_number; // only a close has one
    QString opened_at;              // stored UTC timestamps
    QString closed_at;              // an X report: the moment it was taken
    QString opened_by;
    QString closed_by; // an X report: who took it
    QString first_invoice;
    QString last_invoice;
    QString first_credit_note; // empty when the session took nothing back
    QString last_credit_note;
    qint64 sale_count = 0;
    double gross_sales = 0.0; // before discounts and tax
    double discounts = 0.0;
    double returns = 0.0;   // taken back, after discounts, before tax
    double net_sales = 0.0; // gross - discounts - returns, before tax
    double tax = 0.0;
    std::vector<TaxAtRate> taxes;
    std::vector<TenderTakings> tenders; // every tender the till offers, in its order
    double credit_given = 0.0;          // put on customers' accounts
    double dues_collected = 0.0;        // all tenders
    double cash_in = 0.0;
    double cash_out = 0.0;
    double opening_float = 0.0;
    std::vector<DenominationCount> denominations; // a close: the cash counted
    QString difference_reason;
    std::optional<double> left_in_drawer;

    // What sales took in all tenders, less refunds, credit apart.
    double takings() const;
    const TenderTakings* tender(const QString& name) const;
};

// What the cashier enters at a close.
struct CloseCount
{
    std::vector<DenominationCount> denominations;
    std::optional<double> card; // the terminal's total, when entered
    std::optional<double> upi;  // the app's total, when entered
    QString reason;             // why the drawer differs, when it does
    double left_in_drawer = 0.0;
};

// A past close as the list on the reports screen shows it.
struct ClosedSessionRow
{
    qint64 z_number = 0;
    QString opened_at;
    QString closed_at;
    QString closed_by;
    double net_sales = 0.0;
    double difference = 0.0; // counted less expected, all counted tenders
};

// The open session as the till shows it.
struct OpenSessionInfo
{
    qint64 id = 0;
    QString opened_at;
    double opening_float = 0.0;
};

// A close's outcome: its report, or why it was refused.
struct CloseResult
{
    bool ok = false;
    QString message;
    std::optional<TillReport> report;
};

// The till's sessions: from an opening float to a close. Every sale, dues
// payment and cash movement is recorded in the session open at the time.
namespace till_sessions {

inline const QString kCashIn = QStringLiteral("In");
inline const QString kCashOut = QStringLiteral("Out");

// The open session, opened now by `user_id` when none is: its float is what
// the last close left in the drawer. Inside the caller's write transaction,
// so a record and the session it names are written together.
qint64 open_session_id(Session& session, qint64 user_id);

// Why an amount entered at the till is no amount of money (not finite,
// below 0, beyond the ceiling, or finer than a paisa), or nothing when it is.
std::optional<QString> money_refusal(double amount, const QString& what);

// The open session; nothing when none is open (or it could not be read).
std::optional<OpenSessionInfo> open_session();
// What the last close left in the drawer: the float the next session proposes.
double proposed_float();
// Opens a session with the float counted into the drawer. Refused while
// one is open.
OpResult open_session(qint64 user_id, double opening_float);
// Cash put into the drawer (kCashIn) or taken out of it (kCashOut), with
// the reason. Recorded in the open session (opened when none is).
OpResult record_cash_movement(qint64 user_id, const QString& direction, double amount,
                              const QString& reason);

// The notes and coins the close counts, largest first (setting
// cash_denominations, a comma-separated list).
std::vector<double> denominations();
// The cash the counts make, to the paisa; nothing when a count is negative
// or the sum is no amount.
std::optional<double> counted_cash(const std::vector<DenominationCount>& counts);
// The difference a close accepts without a reason (setting close_difference_limit).
double difference_limit();

// The open session so far, recorded in the audit log. Nothing when no
// session is open or the operator may not print an X report.
std::optional<TillReport> x_report(qint64 user_id);
// The same figures with the counts set beside them: what the close will say,
// before it is written. Nothing when no session is open or the operator may
// not close the till.
std::optional<TillReport> preview_close(qint64 user_id, const CloseCount& count);
// Closes the open session: one write transaction that numbers the close
// (gap-free), keeps the counts and freezes the report. Refused when no
// session is open, a figure is no amount, or a difference beyond the limit
// has no reason, and for an operator who may not close the till.
CloseResult close_session(qint64 user_id, const CloseCount& count);
// The close's work inside the caller's write transaction (counts already
// checked): what close_session runs, for a caller that times it.
CloseResult close_in(Session& session, qint64 user_id, const CloseCount& count);

// The drawer opened without a sale: allowed to the operator with the right,
// or once with a manager's approval; recorded in the audit log.
OpResult record_drawer_opening(qint64 user_id, std::optional<quint64> approval = std::nullopt);

// Past closes, newest first.
std::vector<ClosedSessionRow> closed_sessions(int offset, int limit);
qint64 closed_session_count();
// A close's report as it was frozen when the close was written.
std::optional<TillReport> closed_report(qint64 z_number);

// Today's takings per tender (sales' payments and dues collected, local
// day), in the till's tender order.
std::vector<TenderTakings> todays_takings();

// The figures of a session (inside the caller's scope), as a report before
// any count. Exposed for the close's own transaction and the tests.
TillReport compute_report(Session& session, qint64 session_id);

// A report as the text a close keeps, and back.
QString to_json(const TillReport& report);
std::optional<TillReport> from_json(const QString& text);

} // namespace till_sessions

#pragma once

#include "op_result.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// A customer's account with the shop (the khata): the credit limit, dues
// paid off under receipts of their own number series, and the statement of
// what went on and came off the account.
namespace customer_credit {

// The first receipt of the series is "RCT-0001".
inline const QString kReceiptPrefix = QStringLiteral("RCT-");

// Why `limit` cannot be a credit limit, or nothing: money to the paisa,
// from 0 (no credit) up to the largest amount the till takes.
std::optional<QString> limit_refusal(double limit);

// Sets the customer's credit limit. Lowering it under what they owe leaves
// the debt as it is; it only refuses further credit.
OpResult set_credit_limit(qint64 customer_id, double limit);

// What the printer needs for a dues payment's receipt.
struct DuesReceipt
{
    qint64 payment_id = 0;
    QString receipt_number;
    QDateTime time; // local
    qint64 customer_id = 0;
    QString customer_name;
    std::optional<QString> customer_phone;
    QString tender;
    double amount = 0.0;
    double received = 0.0; // cash: handed over; other tenders: the amount
    double change = 0.0;
    double balance_before = 0.0;
    double balance_after = 0.0;
    QString cashier; // the operator's full name
};

struct DuesPaymentResult
{
    bool ok = false;
    QString message; // why it was refused, or a confirmation
    std::optional<DuesReceipt> receipt;
};

// The tenders dues are paid in: Cash, Card and UPI.
bool takes_dues(const QString& tender);

// Records a payment against what the customer owes, in one transaction: a
// receipt number of its own gap-free series, the open till session, the
// lowered balance. The amount is above 0 and at most what is owed; cash
// received covers it and the rest is change; card and UPI take the amount.
DuesPaymentResult record_dues_payment(qint64 customer_id, const QString& tender, double amount,
                                      double received, qint64 user_id);

// One line of a statement.
struct StatementEntry
{
    enum class Kind {
        CreditSale, // a sale put on the account
        Return,     // goods brought back against the account
        Payment,    // dues paid off
    };
    Kind kind = Kind::CreditSale;
    QDateTime time;    // local
    QString reference; // the invoice, credit note or receipt number
    QString details;
    double charged = 0.0; // what it added to the debt
    double paid = 0.0;    // what it took off
    double balance = 0.0; // owed after it
};

struct CustomerStatement
{
    qint64 customer_id = 0;
    QString customer_name;
    std::optional<QString> phone;
    std::optional<QString> address;
    double credit_limit = 0.0;
    QDate first_day; // local days, both included
    QDate last_day;
    double opening_balance = 0.0; // owed before the first day
    std::vector<StatementEntry> entries;
    double total_charged = 0.0;
    double total_paid = 0.0;
    double closing_balance = 0.0; // owed after the last day
};

struct StatementResult
{
    bool ok = false;
    QString message; // why there is none
    std::optional<CustomerStatement> statement;
};

// The customer's account between two local days, in time order, with a
// running balance that starts from what they owed before the first day
// (worked back from what they owe now, so an opening balance carried in
// from before the till kept accounts is kept too).
StatementResult statement(qint64 customer_id, const QDate& first_day, const QDate& last_day);

} // namespace customer_credit

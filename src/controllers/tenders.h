#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// One tender of a payment: what it pays of the bill and, for cash, what was
// handed over (the rest is the change given back).
struct Tender
{
    QString name;
    double amount = 0.0;
    double received = 0.0; // cash: the amount plus the change; any other tender: the amount
    double change() const { return received > amount ? received - amount : 0.0; }
};

// The ways a bill is paid, and the arithmetic of paying one with several.
// Money is counted in whole paise, so that tenders add up exactly.
namespace tenders {

inline const QString kCash = QStringLiteral("Cash");
inline const QString kCard = QStringLiteral("Card");
inline const QString kUpi = QStringLiteral("UPI");
inline const QString kPoints = QStringLiteral("Loyalty Points");
inline const QString kCredit = QStringLiteral("Customer Credit");
// What a sale paid with more than one tender records as its payment method.
inline const QString kSplit = QStringLiteral("Split");

// The largest amount a payment or a till entry takes: a thousand crore, far
// above any shop's bill (yet well within what a double holds to the paisa),
// so that an amount that is no amount is caught.
constexpr double kMaxAmount = 10000000000.0;

// The tenders the till offers, in the order it shows them.
const QStringList& names();

// Whole paise of an amount as shown (halves to even); nothing when it is no
// finite number or beyond the ceiling.
std::optional<qint64> paise(double amount);

// What is left to pay of `payable` after these tenders (0 when covered).
double remaining(const std::vector<Tender>& list, double payable);

// What the tenders of one name pay together.
double amount_of(const std::vector<Tender>& list, const QString& name);

// Why these tenders cannot pay `payable` (each to the paisa), or nothing
// when they pay it exactly: known names, amounts above 0 and within the
// ceiling, change only from cash, and a sum equal to the payable.
std::optional<QString> refusal(const std::vector<Tender>& list, double payable);

// The sale's payment method: the name of its one tender, "Split" for more.
QString method_name(const std::vector<Tender>& list);

// The same tenders with their figures to the paisa.
std::vector<Tender> rounded(std::vector<Tender> list);

// What the cashier is told when a credit sale goes beyond the customer's limit.
QString over_limit_text(const QString& customer, double limit, double due, double amount,
                        const QString& currency);
// ... and when there is no customer to give credit to.
QString no_customer_text();

} // namespace tenders

/*
 * Checks and sums the tenders that pay a bill. Every amount is converted to whole paise first, so
 * comparisons and totals are exact integers rather than doubles. paise is the single gate:
 * remaining and amount_of count an amount it rejects as zero, while refusal turns such an amount
 * into a message. refusal checks the tenders in list order and returns the first problem it finds,
 * then compares the paise total with the payable. method_name, rounded and the two text builders
 * shape what the till records or shows.
 */
#include "controllers/tenders.h"

#include "number_format.h"

#include <cmath>

namespace tenders {

const QStringList& names()
{
    // Built once on first call and then shared. The order here is the order the tenders are shown
    // and the order report rows are laid out in.
    static const QStringList list = {kCash, kCard, kUpi, kPoints, kCredit};
    return list;
}

std::optional<qint64> paise(double amount)
{
    // NaN, infinities and magnitudes beyond kMaxAmount, positive or negative, give nothing. A
    // negative amount within the ceiling passes and yields negative paise.
    if (!std::isfinite(amount) || std::fabs(amount) > kMaxAmount)
        return std::nullopt;
    // llround after scaling absorbs binary error in the product: 0.29 * 100.0 is
    // 28.999999999999996, which llround takes to 29.
    return static_cast<qint64>(std::llround(number_format::cents(amount) * 100.0));
}

namespace {

qint64 paise_or_zero(double amount)
{
    // An invalid amount counts as nothing, so one bad tender neither spoils a sum nor throws.
    return paise(amount).value_or(0);
}

QString money(qint64 paise_value)
{
    // Converts back for messages: 123456 paise shows as 1234.56.
    return number_format::fixed(static_cast<double>(paise_value) / 100.0, 2);
}

} // namespace

double remaining(const std::vector<Tender>& list, double payable)
{
    // Working in paise means that 100.10 payable, less tenders of 60.05 and 40.05, leaves exactly
    // 0 with no stray fraction.
    qint64 left = paise_or_zero(payable);
    for (const Tender& tender : list)
        left -= paise_or_zero(tender.amount);
    // Overpayment, where change is due, yields 0 and never a negative remainder.
    return left > 0 ? static_cast<double>(left) / 100.0 : 0.0;
}

double amount_of(const std::vector<Tender>& list, const QString& name)
{
    qint64 sum = 0;
    // Names must match exactly. Several tenders of one mode add together.
    for (const Tender& tender : list) {
        if (tender.name == name)
            sum += paise_or_zero(tender.amount);
    }
    return static_cast<double>(sum) / 100.0;
}

std::optional<QString> refusal(const std::vector<Tender>& list, double payable)
{
    if (list.empty())
        return QStringLiteral("No payment was entered.");
    const auto due = paise(payable);
    if (!due)
        return QStringLiteral("The payable amount is not a valid amount.");
    qint64 paid = 0;
    for (const Tender& tender : list) {
        if (!names().contains(tender.name))
            return QStringLiteral("\"%1\" is not a payment mode the till takes.").arg(tender.name);
        // Both figures go through paise because cash change is worked out from received.
        const auto amount = paise(tender.amount);
        const auto received = paise(tender.received);
        if (!amount || !received) {
            return QStringLiteral("A payment must be an amount of at most %1.")
                .arg(number_format::fixed(kMaxAmount, 2));
        }
        // A bill of nothing (all of it discounted) is paid with nothing.
        if (*amount < 0 || (*amount == 0 && *due != 0))
            return QStringLiteral("Each payment must be an amount above 0.00.");
        // Cash may exceed its amount: the surplus is the change.
        if (tender.name == kCash && *received < *amount)
            return QStringLiteral("The cash received is less than the cash payment.");
        // For every mode but cash, received must equal amount to the paisa.
        if (tender.name != kCash && *received != *amount) {
            return QStringLiteral("Change is given only from cash: a %1 payment cannot be more "
                                  "than what remains to pay.")
                .arg(tender.name);
        }
        paid += *amount;
    }
    // Exact equality in paise: a total one paisa short or over is refused, and the message shows
    // both sides.
    if (paid != *due) {
        return QStringLiteral("The payments (%1) do not add up to the payable amount (%2).")
            .arg(money(paid), money(*due));
    }
    return std::nullopt;
}

QString method_name(const std::vector<Tender>& list)
{
    if (list.empty())
        return kCash;
    for (const Tender& tender : list) {
        // A second, different name anywhere makes it Split. Several tenders of the same mode still
        // record that mode.
        if (tender.name != list.front().name)
            return kSplit;
    }
    return list.front().name;
}

std::vector<Tender> rounded(std::vector<Tender> list)
{
    for (Tender& tender : list) {
        // Both figures are rounded, so the change derived from them is in whole paise too.
        tender.amount = number_format::cents(tender.amount);
        tender.received = number_format::cents(tender.received);
    }
    return list;
}

QString over_limit_text(const QString& customer, double limit, double due, double amount,
                        const QString& currency)
{
    // Clamped at zero, so a customer already past the limit is told 0.00. For example, limit 5000
    // and due 5200 gives 0.
    const double left = std::max(0.0, limit - due);
    return QStringLiteral("%1's credit limit is %2%3 and they owe %2%4: at most %2%5 more can go "
                          "on their account, not %2%6. Take the rest in another payment mode.")
        .arg(customer, currency, number_format::fixed(limit, 2), number_format::fixed(due, 2),
             number_format::fixed(left, 2), number_format::fixed(amount, 2));
}

QString no_customer_text()
{
    return QStringLiteral("Only a chosen customer's sale can go on account: a walk-in sale "
                          "cannot. Choose the customer in the till, or another payment mode.");
}

} // namespace tenders

#pragma once

#include <QString>

#include <optional>

// Loyalty points as a tender: each point is worth a set amount of money (the
// `loyalty_point_value` setting), and a sale paid with points takes as many
// whole points as cover its payable.
namespace loyalty {

inline const QString kPaymentMethod = QStringLiteral("Loyalty Points");

// What one point is worth: the setting's amount rounded to the paisa, or 1
// when the setting is missing, not a number or not above 0.
double point_value(const std::optional<QString>& setting);

// The whole points that pay `amount` (as shown, to the paisa) at that value;
// nothing when the figure does not fit a whole number.
std::optional<qint64> points_for(double amount, double point_value);

// What the cashier is told when a customer's points do not cover the sale.
QString short_balance_text(const QString& customer, qint64 balance, qint64 needed, double amount,
                           double point_value, const QString& currency);
// ... and when there is no customer whose points could pay.
QString no_customer_text();

} // namespace loyalty

#pragma once

#include "database/settings_store.h"
#include "gstin.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Indian GST: the shop's registration, GSTINs, state codes, HSN codes, units
// and the tax of one sale line. No store access: callers hand in what they read.
namespace gst {

// How the shop is registered. Only a regular registration collects tax; a
// composition dealer and an unregistered shop charge none.
enum class Registration { Unregistered, Regular, Composition };

// The stored names ("Unregistered", "Regular", "Composition").
QString registration_name(Registration registration);
std::optional<Registration> registration_from_name(const QString& name);

// ---- HSN and units ----

// HSN codes of 4 or 6 digits (turnover up to or over Rs 5 crore), stored as
// "4" or "6"; anything else reads as 4.
int hsn_digits(const SettingsMap& settings);
// An HSN code as a product keeps it: digits only, at most 8. A code a
// registered shop gives has at least `digits` of them; any shop may leave it
// blank.
// Empty text when fine, otherwise what is wrong.
QString hsn_problem(const QString& code, int digits, Registration registration);

struct Unit
{
    QString code; // as printed: NOS, KGS, ...
    QString name;
};
// The official unit quantity codes, NOS first (the default).
const std::vector<Unit>& units();
bool is_unit(const QString& code);
inline QString default_unit()
{
    return QStringLiteral("NOS");
}

// ---- the shop ----

// The shop's GST profile as the settings hold it.
struct Shop
{
    Registration registration = Registration::Unregistered;
    QString gstin;      // as stored, trimmed and in upper case
    QString state_code; // from a valid GSTIN, else empty
    QString legal_name;
};

// The recorded registration. Start-up records it for stores kept before it
// existed, and the settings screen on every save; a store that has recorded
// none charges tax as the till always did, when a GSTIN is filled in.
Registration registration(const SettingsMap& settings);
Shop shop(const SettingsMap& settings);

// ---- one sale line ----

// Where the goods are supplied to: the buyer's GSTIN state, else the state
// of the buyer's address when given, else the shop's own state.
QString place_of_supply(const QString& shop_state, const QString& buyer_gstin,
                        const QString& buyer_state);

struct Supply
{
    Registration registration = Registration::Unregistered;
    // Supply within the shop's state (CGST + SGST) or to another (IGST).
    bool same_state = true;
};
Supply supply(const Shop& shop, const QString& place_of_supply);

struct LineInput
{
    double unit_price = 0.0; // the rate charged per unit, to the paisa
    double quantity = 0.0;
    double discount = 0.0; // per unit, to the paisa
    double rate = 0.0;     // GST rate in per cent
    bool price_includes_tax = false;
    bool exempt = false;
};

// A line's money, each amount to the paisa: total = taxable_value + tax().
struct LineTax
{
    double taxable_value = 0.0;
    double cgst = 0.0;
    double sgst = 0.0;
    double igst = 0.0;
    double rate = 0.0; // the rate charged: 0 when no tax is charged
    double total = 0.0;
    double tax() const;
};

// The line's taxable value and tax heads. Only a regular registration charges
// tax, and never on exempt goods. Tax-exclusive prices: the tax at the rate on
// the amount after discount, to the paisa, is added to it (the till has always
// charged it so). Tax-inclusive (MRP) prices: the tax is taken out of the
// amount, whose total stays exactly price x quantity (less discount) to the
// paisa. The tax goes to its heads by split().
LineTax line_tax(const Supply& supply, const LineInput& line);

// The heads of a line's tax: all IGST for another state; within the state
// CGST and SGST at half the rate each, the tax halved to the paisa (an odd
// paisa goes to CGST), so the heads always add up to the line's tax.
struct Heads
{
    double cgst = 0.0;
    double sgst = 0.0;
    double igst = 0.0;
};
Heads split(double tax, bool same_state);

// A regular shop's invoice of this value or more to a buyer without a GSTIN
// names the buyer: name, address and state.
inline constexpr double kNamedBuyerValue = 50000.0;
bool needs_buyer_particulars(Registration registration, double invoice_value,
                             const QString& buyer_gstin);

// The title of a sale's document: "Invoice" for an unregistered shop, "Bill of
// Supply" for a composition dealer or a sale of only exempt goods, "Tax
// Invoice" when every line is taxable, "Invoice-cum-Bill of Supply" for a mix.
QString document_title(Registration registration, int taxable_lines, int exempt_lines);

} // namespace gst

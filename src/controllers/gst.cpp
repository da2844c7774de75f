#include "controllers/gst.h"

#include "number_format.h"

#include <cmath>

namespace gst {
namespace {

bool is_digit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

QString setting(const SettingsMap& settings, const char* key)
{
    const auto found = settings.find(QLatin1String(key));
    return found == settings.end() ? QString() : found->second.trimmed();
}

// Money in whole paise, from an amount already to the paisa.
qint64 paise(double amount)
{
    return std::llround(amount * 100.0);
}

} // namespace

QString registration_name(Registration registration)
{
    switch (registration) {
    case Registration::Regular:
        return QStringLiteral("Regular");
    case Registration::Composition:
        return QStringLiteral("Composition");
    case Registration::Unregistered:
        break;
    }
    return QStringLiteral("Unregistered");
}

std::optional<Registration> registration_from_name(const QString& name)
{
    for (const Registration r :
         {Registration::Unregistered, Registration::Regular, Registration::Composition}) {
        if (name.trimmed() == registration_name(r))
            return r;
    }
    return std::nullopt;
}

int hsn_digits(const SettingsMap& settings)
{
    return setting(settings, kHsnDigitsKey) == QLatin1String("6") ? 6 : 4;
}

QString hsn_problem(const QString& code, int digits, Registration registration)
{
    for (const QChar c : code) {
        if (!is_digit(c))
            return QStringLiteral("An HSN code holds digits only.");
    }
    if (code.size() > 8)
        return QStringLiteral("An HSN code has at most 8 digits.");
    // A blank code stays allowed: a shop selling to consumers may leave it
    // off (and an older product can still have its price changed).
    if (registration == Registration::Regular && !code.isEmpty() && code.size() < digits) {
        return QStringLiteral("A registered shop gives at least %1 digits of the HSN code.")
            .arg(digits);
    }
    if (!code.isEmpty() && code.size() < 2)
        return QStringLiteral("An HSN code has at least 2 digits.");
    return QString();
}

const std::vector<Unit>& units()
{
    static const std::vector<Unit> list = {
        {QStringLiteral("NOS"), QStringLiteral("Numbers")},
        {QStringLiteral("PCS"), QStringLiteral("Pieces")},
        {QStringLiteral("KGS"), QStringLiteral("Kilograms")},
        {QStringLiteral("GMS"), QStringLiteral("Grammes")},
        {QStringLiteral("LTR"), QStringLiteral("Litres")},
        {QStringLiteral("MLT"), QStringLiteral("Millilitres")},
        {QStringLiteral("MTR"), QStringLiteral("Metres")},
        {QStringLiteral("BOX"), QStringLiteral("Box")},
        {QStringLiteral("PAC"), QStringLiteral("Packs")},
        {QStringLiteral("BAG"), QStringLiteral("Bags")},
        {QStringLiteral("BAL"), QStringLiteral("Bale")},
        {QStringLiteral("BDL"), QStringLiteral("Bundles")},
        {QStringLiteral("BKL"), QStringLiteral("Buckles")},
        {QStringLiteral("BOU"), QStringLiteral("Billion of units")},
        {QStringLiteral("BTL"), QStringLiteral("Bottles")},
        {QStringLiteral("BUN"), QStringLiteral("Bunches")},
        {QStringLiteral("CAN"), QStringLiteral("Cans")},
        {QStringLiteral("CBM"), QStringLiteral("Cubic metres")},
        {QStringLiteral("CCM"), QStringLiteral("Cubic centimetres")},
        {QStringLiteral("CMS"), QStringLiteral("Centimetres")},
        {QStringLiteral("CTN"), QStringLiteral("Cartons")},
        {QStringLiteral("DOZ"), QStringLiteral("Dozens")},
        {QStringLiteral("DRM"), QStringLiteral("Drums")},
        {QStringLiteral("GGK"), QStringLiteral("Great gross")},
        {QStringLiteral("GRS"), QStringLiteral("Gross")},
        {QStringLiteral("GYD"), QStringLiteral("Gross yards")},
        {QStringLiteral("KLR"), QStringLiteral("Kilolitre")},
        {QStringLiteral("KME"), QStringLiteral("Kilometre")},
        {QStringLiteral("MTS"), QStringLiteral("Metric ton")},
        {QStringLiteral("OTH"), QStringLiteral("Others")},
        {QStringLiteral("PRS"), QStringLiteral("Pairs")},
        {QStringLiteral("QTL"), QStringLiteral("Quintal")},
        {QStringLiteral("ROL"), QStringLiteral("Rolls")},
        {QStringLiteral("SET"), QStringLiteral("Sets")},
        {QStringLiteral("SQF"), QStringLiteral("Square feet")},
        {QStringLiteral("SQM"), QStringLiteral("Square metres")},
        {QStringLiteral("SQY"), QStringLiteral("Square yards")},
        {QStringLiteral("TBS"), QStringLiteral("Tablets")},
        {QStringLiteral("TGM"), QStringLiteral("Ten gross")},
        {QStringLiteral("THD"), QStringLiteral("Thousands")},
        {QStringLiteral("TON"), QStringLiteral("Tonnes")},
        {QStringLiteral("TUB"), QStringLiteral("Tubes")},
        {QStringLiteral("UGS"), QStringLiteral("US gallons")},
        {QStringLiteral("UNT"), QStringLiteral("Units")},
        {QStringLiteral("YDS"), QStringLiteral("Yards")},
    };
    return list;
}

bool is_unit(const QString& code)
{
    for (const Unit& unit : units()) {
        if (unit.code == code)
            return true;
    }
    return false;
}

Registration registration(const SettingsMap& settings)
{
    if (const auto recorded = registration_from_name(setting(settings, kRegistrationKey)))
        return *recorded;
    return setting(settings, "store_gstin").isEmpty() ? Registration::Unregistered
                                                      : Registration::Regular;
}

Shop shop(const SettingsMap& settings)
{
    Shop s;
    s.registration = registration(settings);
    s.gstin = normalized_gstin(setting(settings, "store_gstin"));
    s.state_code = state_of_gstin(s.gstin);
    s.legal_name = setting(settings, kLegalNameKey);
    return s;
}

QString place_of_supply(const QString& shop_state, const QString& buyer_gstin,
                        const QString& buyer_state)
{
    QString from_gstin = state_of_gstin(buyer_gstin);
    if (!from_gstin.isEmpty())
        return from_gstin;
    if (state_name(buyer_state))
        return buyer_state;
    return shop_state;
}

Supply supply(const Shop& shop, const QString& place_of_supply)
{
    // A shop whose own state is unknown charges no tax, so the heads never matter there.
    return {shop.registration, place_of_supply.isEmpty() || shop.state_code.isEmpty() ||
                                   place_of_supply == shop.state_code};
}

double LineTax::tax() const
{
    return number_format::cents(cgst + sgst + igst);
}

Heads split(double tax, bool same_state)
{
    const qint64 whole = paise(number_format::cents(tax));
    if (!same_state)
        return {0.0, 0.0, static_cast<double>(whole) / 100.0};
    const qint64 central = whole >= 0 ? (whole + 1) / 2 : whole / 2;
    return {static_cast<double>(central) / 100.0, static_cast<double>(whole - central) / 100.0,
            0.0};
}

LineTax line_tax(const Supply& supply, const LineInput& line)
{
    using number_format::cents;
    const double amount = cents(line.quantity * (line.unit_price - line.discount));
    const bool charged =
        supply.registration == Registration::Regular && !line.exempt && line.rate != 0.0;
    LineTax result;
    result.rate = supply.registration == Registration::Regular && !line.exempt ? line.rate : 0.0;
    if (!charged) {
        result.taxable_value = amount;
        result.total = amount;
        return result;
    }
    double tax = 0.0;
    if (line.price_includes_tax) {
        // The price is what the customer pays: the tax is the part above the
        // taxable value, and the two add up to the amount exactly.
        tax = cents(amount - cents(amount * 100.0 / (100.0 + line.rate)));
        result.taxable_value = cents(amount - tax);
        result.total = amount;
    } else {
        tax = cents(amount * line.rate / 100.0);
        result.taxable_value = amount;
        result.total = cents(amount + tax);
    }
    const Heads heads = split(tax, supply.same_state);
    result.cgst = heads.cgst;
    result.sgst = heads.sgst;
    result.igst = heads.igst;
    return result;
}

bool needs_buyer_particulars(Registration registration, double invoice_value,
                             const QString& buyer_gstin)
{
    return registration == Registration::Regular && !is_valid_gstin(buyer_gstin) &&
           invoice_value >= kNamedBuyerValue;
}

QString document_title(Registration registration, int taxable_lines, int exempt_lines)
{
    switch (registration) {
    case Registration::Unregistered:
        return QStringLiteral("Invoice");
    case Registration::Composition:
        return QStringLiteral("Bill of Supply");
    case Registration::Regular:
        break;
    }
    if (exempt_lines > 0 && taxable_lines == 0)
        return QStringLiteral("Bill of Supply");
    if (exempt_lines > 0)
        return QStringLiteral("Invoice-cum-Bill of Supply");
    return QStringLiteral("Tax Invoice");
}

} // namespace gst

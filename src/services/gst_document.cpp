#include "services/gst_document.h"

#include "clock.h"
#include "number_format.h"
#include "services/document_text.h"

#include <cmath>
#include <map>

namespace gst_document {
namespace {

// Money to the paisa in whole paise, so that sums of rounded lines stay exact.
qint64 paise(double amount)
{
    return std::llround(number_format::cents(amount) * 100.0);
}

double money(qint64 paise)
{
    return static_cast<double>(paise) / 100.0;
}

struct Sums
{
    qint64 taxable = 0, cgst = 0, sgst = 0, igst = 0;
    void add(const InvoiceItem& item)
    {
        taxable += paise(item.taxable_value);
        cgst += paise(item.cgst_amount);
        sgst += paise(item.sgst_amount);
        igst += paise(item.igst_amount);
    }
    RateGroup group(bool exempt, double rate) const
    {
        return {exempt, rate, money(taxable), money(cgst), money(sgst), money(igst)};
    }
};

bool is_walk_in(const QString& name)
{
    return name.trimmed().isEmpty() || name == QLatin1String("Walk-in Customer");
}

} // namespace

double RateGroup::tax() const
{
    return number_format::cents(cgst + sgst + igst);
}

QString state_label(const QString& code)
{
    const auto name = gst::state_name(code);
    if (!name)
        return QString();
    return QStringLiteral("%1 (%2)").arg(*name, code);
}

QString percent(double rate)
{
    QString text = number_format::shortest(rate);
    if (text.endsWith(QLatin1String(".0")))
        text.chop(2);
    return text + QLatin1Char('%');
}

double gross_value(const InvoiceItem& item)
{
    return number_format::cents(item.quantity * item.unit_price);
}

double line_discount(const InvoiceItem& item)
{
    using number_format::cents;
    if (item.discount_amount)
        return cents(*item.discount_amount);
    // A tax-exclusive price leaves the taxable value at quantity x rate less
    // the discount; a tax-inclusive (MRP) one leaves the amount there.
    const double gross = gross_value(item);
    const double after_tax_off = cents(gross - item.taxable_value);
    const double after_amount = cents(gross - item.total_amount);
    if (std::abs(after_tax_off) < 0.005 || std::abs(after_amount) < 0.005)
        return 0.0;
    return after_tax_off > 0.0 ? after_tax_off : 0.0;
}

Particulars particulars(const InvoiceRecord& sale, const SettingsMap& settings)
{
    Particulars p;
    // What the sale recorded of the shop; a record without it reads the shop as it is now.
    const gst::Shop shop = gst::shop(settings);
    const auto recorded = gst::registration_from_name(sale.registration);
    p.registration = recorded.value_or(shop.registration);
    const QString gstin = recorded ? gst::normalized_gstin(sale.supplier_gstin) : shop.gstin;
    if (p.registration != gst::Registration::Unregistered && gst::is_valid_gstin(gstin))
        p.supplier_gstin = gstin;

    int taxable_lines = 0, exempt_lines = 0;
    for (const InvoiceItem& item : sale.items)
        ++(item.tax_exempt ? exempt_lines : taxable_lines);
    p.title = gst::document_title(p.registration, taxable_lines, exempt_lines);
    if (p.registration == gst::Registration::Composition)
        p.composition_note =
            QStringLiteral("composition taxable person, not eligible to collect tax on supplies");

    p.store_name = document_text::setting(settings, "store_name",
                                          document_text::default_setting("store_name"));
    const QString legal = shop.legal_name;
    if (!legal.isEmpty() && legal != p.store_name.trimmed())
        p.legal_name = legal;
    p.supplier_name = legal.isEmpty() ? p.store_name : legal;

    if (!is_walk_in(sale.customer_name))
        p.buyer_name = sale.customer_name;
    p.buyer_address = sale.customer_address.value_or(QString()).trimmed();
    const QString buyer_gstin = gst::normalized_gstin(sale.buyer_gstin);
    if (gst::is_valid_gstin(buyer_gstin))
        p.buyer_gstin = buyer_gstin;
    p.buyer_state = state_label(sale.buyer_state);
    if (p.buyer_state.isEmpty())
        p.buyer_state = state_label(gst::state_of_gstin(p.buyer_gstin));

    p.charges_tax = p.registration == gst::Registration::Regular;
    const QString supplier_state = gst::state_of_gstin(gstin);
    const QString place =
        !sale.place_of_supply.isEmpty()
            ? sale.place_of_supply
            : gst::place_of_supply(supplier_state, p.buyer_gstin, sale.buyer_state);
    if (p.charges_tax)
        p.place_of_supply = state_label(place);

    // The heads as the lines recorded them; with no tax on any line, those
    // that the place of supply calls for.
    bool any_cgst_sgst = false, any_igst = false;
    Sums all;
    qint64 lines_total = 0;
    std::map<double, Sums> by_rate;
    Sums exempt;
    for (const InvoiceItem& item : sale.items) {
        any_cgst_sgst = any_cgst_sgst || item.cgst_amount != 0.0 || item.sgst_amount != 0.0;
        any_igst = any_igst || item.igst_amount != 0.0;
        all.add(item);
        lines_total += paise(item.total_amount);
        if (item.tax_exempt)
            exempt.add(item);
        else
            by_rate[item.gst_rate].add(item);
    }
    const bool inter_state =
        !place.isEmpty() && !supplier_state.isEmpty() && place != supplier_state;
    p.cgst_sgst = p.charges_tax && (any_cgst_sgst || (!any_igst && !inter_state));
    p.igst = p.charges_tax && (any_igst || (!any_cgst_sgst && inter_state));
    if (p.charges_tax) {
        for (const auto& [rate, sums] : by_rate)
            p.rates.push_back(sums.group(false, rate));
        if (exempt_lines > 0)
            p.rates.push_back(exempt.group(true, 0.0));
    }
    p.totals = all.group(false, 0.0);
    p.lines_total = money(lines_total);
    p.adjustment = number_format::cents(sale.net_amount - p.lines_total);

    if (sale.copy == InvoiceRecord::Copy::Duplicate) {
        p.copy_mark = QStringLiteral("DUPLICATE");
        p.reprinted_at =
            sale.printed_at.isValid() ? sale.printed_at.toLocalTime() : Clock::now_local();
    } else {
        p.copy_mark = QStringLiteral("ORIGINAL FOR RECIPIENT");
    }
    return p;
}

} // namespace gst_document

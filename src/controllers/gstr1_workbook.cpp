#include "controllers/gstr1_workbook.h"

#include "controllers/gst.h"
#include "controllers/gst_profile.h"
#include "controllers/operation.h"
#include "controllers/sale_line_gst.h"
#include "controllers/workbook_sheet.h"
#include "database/connection.h"
#include "database/row_reader.h"
#include "local_days.h"
#include "timestamps.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using workbook::Sheet;

// Money in whole paise: every sum is exact, and shown to the paisa.
struct Sums
{
    qint64 taxable = 0;
    qint64 igst = 0;
    qint64 cgst = 0;
    qint64 sgst = 0;

    Sums& operator+=(const Sums& other)
    {
        taxable += other.taxable;
        igst += other.igst;
        cgst += other.cgst;
        sgst += other.sgst;
        return *this;
    }
    Sums& operator-=(const Sums& other)
    {
        taxable -= other.taxable;
        igst -= other.igst;
        cgst -= other.cgst;
        sgst -= other.sgst;
        return *this;
    }
    qint64 value() const { return taxable + igst + cgst + sgst; }
};

double rupees(qint64 paise)
{
    return static_cast<double>(paise) / 100.0;
}

QString from_utf8(std::string_view bytes)
{
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

bool is_ascii(std::string_view bytes)
{
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
}

// Whether one name sorts before another as QString orders them. ASCII bytes
// order as their UTF-16 does; other text is compared converted.
bool name_before(std::string_view name, std::string_view other)
{
    if (is_ascii(name) && is_ascii(other))
        return name < other;
    return from_utf8(name) < from_utf8(other);
}

// The month's invoices issued under a regular registration (a sale recorded
// before the registration was kept counts as the shop is now), and their
// lines: both read once in sale-id order over the month's range of ids (sale
// ids grow with each sale; sales of that range outside the month are passed
// over) and summed here, one invoice at a time. The completed ones are the
// return's supplies; all of them are the documents issued. No per-invoice
// query, no sort and no month of lines held anywhere.
constexpr const char* kSalesSql =
    "SELECT id, invoice_number, created_at, net_amount, place_of_supply, buyer_gstin, buyer_name, "
    "status = 'Completed' FROM sales WHERE id BETWEEN ?1 AND ?2 AND created_at >= ?3 "
    "AND created_at < ?4 AND (gst_registration IS NULL OR gst_registration = 'Regular') "
    "ORDER BY id";

// A line recorded before lines kept their HSN code, unit and exemption reads
// them from the product, as its reprint does.
constexpr const char* kLinesSql =
    "SELECT si.sale_id, si.quantity, si.tax_rate, si.tax_amount, si.total_amount, "
    "si.taxable_value, si.cgst_amount, si.sgst_amount, si.igst_amount, si.gst_rate, "
    "COALESCE(si.tax_exempt, p.tax_exempt, 0), "
    "CASE WHEN si.product_name IS NULL THEN p.hsn_code ELSE si.hsn_code END, "
    "COALESCE(si.unit, p.unit), COALESCE(si.product_name, p.name) FROM sale_items si "
    "LEFT JOIN products p ON si.product_name IS NULL AND p.id = si.product_id "
    "WHERE si.sale_id BETWEEN ?1 AND ?2 ORDER BY si.sale_id";

// The month's credit notes against invoices issued under a regular
// registration, line by line: what each line took back by tax head (as the
// note records it) and the sale line's rate, HSN code and unit. A note is
// reported in the month it was issued, whatever the month of its invoice.
// Few enough to read apart from the invoices' one pass.
constexpr const char* kNotesSql =
    "SELECT r.id, r.credit_note_number, r.created_at, r.net_amount, s.created_at, s.net_amount, "
    "s.place_of_supply, s.buyer_gstin, s.buyer_name, i.quantity, i.taxable_value, "
    "i.igst_amount, i.cgst_amount, i.sgst_amount, si.taxable_value, si.cgst_amount, "
    "si.sgst_amount, si.igst_amount, si.gst_rate, si.total_amount, si.tax_amount, si.tax_rate, "
    "COALESCE(si.tax_exempt, p.tax_exempt, 0), "
    "CASE WHEN si.product_name IS NULL THEN p.hsn_code ELSE si.hsn_code END, "
    "COALESCE(si.unit, p.unit), COALESCE(si.product_name, p.name) FROM sale_returns r "
    "JOIN sales s ON s.id = r.sale_id JOIN sale_return_items i ON i.return_id = r.id "
    "JOIN sale_items si ON si.id = i.sale_item_id "
    "LEFT JOIN products p ON si.product_name IS NULL AND p.id = si.product_id "
    "WHERE r.created_at >= ?1 AND r.created_at < ?2 AND s.status = 'Completed' "
    "AND (s.gst_registration IS NULL OR s.gst_registration = 'Regular') ORDER BY r.id, i.id";

// Texts are kept as the store's bytes until a row shows them: most invoices
// only add to the summaries.
struct Invoice
{
    qint64 id = 0;
    std::string number;
    std::string created_at;
    double value = 0.0;
    QString place; // state code
    std::string buyer_gstin;
    std::string buyer_name;
    std::vector<std::pair<double, Sums>> taxed; // by rate, ascending
    Sums nil;                                   // taxable at 0 %
    Sums exempt;

    void add_taxed(double rate, const Sums& sums)
    {
        const auto at = std::lower_bound(
            taxed.begin(), taxed.end(), rate,
            [](const std::pair<double, Sums>& entry, double r) { return entry.first < r; });
        if (at != taxed.end() && !(rate < at->first))
            at->second += sums;
        else
            taxed.insert(at, {rate, sums});
    }
};

struct HsnLine
{
    QString description;
    double quantity = 0.0;
    Sums sums;
};

// An HSN summary row while the month is read, keyed by the store's bytes.
struct HsnPart
{
    std::string code;
    std::string unit;
    double rate = 0.0;
    std::string description; // the least name, as HsnLine's
    double quantity = 0.0;
    Sums sums;
};

// Where a supply went, by the return's four kinds.
enum Kind { InterRegistered, IntraRegistered, InterUnregistered, IntraUnregistered, kKinds };

class Gstr1Writer
{
public:
    Gstr1Writer(lxw_workbook* book, const QString& shop_state, double threshold,
                const local_days::DaysOfRange& days)
        : m_shop_state(shop_state), m_default_unit(gst::default_unit().toStdString()), m_days(days),
          m_threshold(threshold), m_b2b(book, "b2b", 16), m_b2cl(book, "b2cl", 10),
          m_b2cs(book, "b2cs", 10), m_cdnr(book, "cdnr", 16), m_cdnur(book, "cdnur", 11),
          m_exemp(book, "exemp", 4), m_hsn(book, "hsn", 11), m_docs(book, "docs", 5)
    {
        m_bold = m_b2b.format();
        format_set_bold(m_bold);
        m_money = m_b2b.format();
        format_set_num_format(m_money, "0.00");
        m_day = m_b2b.format();
        format_set_num_format(m_day, "dd-mmm-yyyy");
        m_plain = m_b2b.format();
        m_b2b.plain_headers({QStringLiteral("GSTIN/UIN of Recipient"),
                             QStringLiteral("Receiver Name"), QStringLiteral("Invoice Number"),
                             QStringLiteral("Invoice date"), QStringLiteral("Invoice Value"),
                             QStringLiteral("Place Of Supply"), QStringLiteral("Reverse Charge"),
                             QStringLiteral("Applicable % of Tax Rate"),
                             QStringLiteral("Invoice Type"), QStringLiteral("E-Commerce GSTIN"),
                             QStringLiteral("Rate"), QStringLiteral("Taxable Value"),
                             QStringLiteral("Integrated Tax"), QStringLiteral("Central Tax"),
                             QStringLiteral("State/UT Tax"), QStringLiteral("Cess Amount")},
                            m_bold);
        m_b2cl.plain_headers({QStringLiteral("Invoice Number"), QStringLiteral("Invoice date"),
                              QStringLiteral("Invoice Value"), QStringLiteral("Place Of Supply"),
                              QStringLiteral("Applicable % of Tax Rate"), QStringLiteral("Rate"),
                              QStringLiteral("Taxable Value"), QStringLiteral("Integrated Tax"),
                              QStringLiteral("Cess Amount"), QStringLiteral("E-Commerce GSTIN")},
                             m_bold);
        m_b2cs.plain_headers({QStringLiteral("Type"), QStringLiteral("Place Of Supply"),
                              QStringLiteral("Applicable % of Tax Rate"), QStringLiteral("Rate"),
                              QStringLiteral("Taxable Value"), QStringLiteral("Integrated Tax"),
                              QStringLiteral("Central Tax"), QStringLiteral("State/UT Tax"),
                              QStringLiteral("Cess Amount"), QStringLiteral("E-Commerce GSTIN")},
                             m_bold);
        m_cdnr.plain_headers({QStringLiteral("GSTIN/UIN of Recipient"),
                              QStringLiteral("Receiver Name"), QStringLiteral("Note Number"),
                              QStringLiteral("Note Date"), QStringLiteral("Note Type"),
                              QStringLiteral("Place Of Supply"), QStringLiteral("Reverse Charge"),
                              QStringLiteral("Note Supply Type"), QStringLiteral("Note Value"),
                              QStringLiteral("Applicable % of Tax Rate"), QStringLiteral("Rate"),
                              QStringLiteral("Taxable Value"), QStringLiteral("Integrated Tax"),
                              QStringLiteral("Central Tax"), QStringLiteral("State/UT Tax"),
                              QStringLiteral("Cess Amount")},
                             m_bold);
        m_cdnur.plain_headers({QStringLiteral("UR Type"), QStringLiteral("Note Number"),
                               QStringLiteral("Note Date"), QStringLiteral("Note Type"),
                               QStringLiteral("Place Of Supply"), QStringLiteral("Note Value"),
                               QStringLiteral("Applicable % of Tax Rate"), QStringLiteral("Rate"),
                               QStringLiteral("Taxable Value"), QStringLiteral("Integrated Tax"),
                               QStringLiteral("Cess Amount")},
                              m_bold);
        m_exemp.plain_headers({QStringLiteral("Description"), QStringLiteral("Nil Rated Supplies"),
                               QStringLiteral("Exempted(other than nil rated/non GST supply)"),
                               QStringLiteral("Non-GST Supplies")},
                              m_bold);
        m_hsn.plain_headers(
            {QStringLiteral("HSN"), QStringLiteral("Description"), QStringLiteral("UQC"),
             QStringLiteral("Total Quantity"), QStringLiteral("Total Value"),
             QStringLiteral("Rate"), QStringLiteral("Taxable Value"),
             QStringLiteral("Integrated Tax Amount"), QStringLiteral("Central Tax Amount"),
             QStringLiteral("State/UT Tax Amount"), QStringLiteral("Cess Amount")},
            m_bold);
        m_docs.plain_headers({QStringLiteral("Nature of Document"), QStringLiteral("Sr. No. From"),
                              QStringLiteral("Sr. No. To"), QStringLiteral("Total Number"),
                              QStringLiteral("Cancelled")},
                             m_bold);
    }

    // The next document of the month, from a row of kSalesSql; false when it
    // was not completed (cancelled), and so holds no supplies.
    bool start_invoice(const RowReader& sale)
    {
        finish_invoice();
        const std::string_view number = sale.utf8(1);
        if (m_documents == 0)
            m_first_number.assign(number);
        m_last_number.assign(number);
        ++m_documents;
        if (sale.integer(7) == 0) {
            ++m_cancelled;
            return false;
        }
        Invoice& inv = m_invoice;
        inv.id = sale.integer(0);
        inv.number.assign(number);
        inv.created_at.assign(sale.utf8(2));
        inv.value = sale.real(3);
        const std::string_view place = sale.utf8(4);
        if (place.empty()) {
            inv.place = m_shop_state;
        } else {
            if (place != m_place_bytes) {
                m_place_bytes.assign(place);
                m_place = from_utf8(place);
            }
            inv.place = m_place;
        }
        inv.buyer_gstin.assign(sale.utf8(5));
        inv.buyer_name.assign(sale.utf8(6));
        inv.taxed.clear();
        inv.nil = Sums();
        inv.exempt = Sums();
        ++m_invoices;
        return true;
    }

    // One line of the invoice, from a row of kLinesSql.
    void add_line(const RowReader& line)
    {
        sale_line_gst::Recorded recorded;
        if (!line.is_null(5))
            recorded.taxable_value = line.real(5);
        recorded.cgst = line.real(6);
        recorded.sgst = line.real(7);
        recorded.igst = line.real(8);
        recorded.gst_rate = line.real(9);
        recorded.total_amount = line.real(4);
        recorded.tax_amount = line.real(3);
        recorded.tax_rate = line.real(2);
        const sale_line_gst::Figures f = sale_line_gst::figures(recorded);
        const Sums sums{sale_line_gst::paise(f.taxable_value), sale_line_gst::paise(f.igst),
                        sale_line_gst::paise(f.cgst), sale_line_gst::paise(f.sgst)};
        const bool exempt = line.integer(10) != 0;
        const double rate = exempt ? 0.0 : f.gst_rate;
        if (exempt)
            m_invoice.exempt += sums;
        else if (rate == 0.0)
            m_invoice.nil += sums;
        else
            m_invoice.add_taxed(rate, sums);

        HsnPart& hsn = hsn_part(line.utf8(11), line.utf8(12), rate, line.utf8(13));
        hsn.quantity += line.real(1);
        hsn.sums += sums;
    }

    // One line of a credit note of the month, from a row of kNotesSql.
    void add_note_line(const RowReader& line)
    {
        if (line.integer(0) != m_note.id)
            start_note(line);
        // The sale line's rate, read by the rule its reprint uses.
        sale_line_gst::Recorded recorded;
        if (!line.is_null(14))
            recorded.taxable_value = line.real(14);
        recorded.cgst = line.real(15);
        recorded.sgst = line.real(16);
        recorded.igst = line.real(17);
        recorded.gst_rate = line.real(18);
        recorded.total_amount = line.real(19);
        recorded.tax_amount = line.real(20);
        recorded.tax_rate = line.real(21);
        const double gst_rate = sale_line_gst::figures(recorded).gst_rate;
        // What the note took back, by head, as it records it.
        const Sums sums{sale_line_gst::paise(line.real(10)), sale_line_gst::paise(line.real(11)),
                        sale_line_gst::paise(line.real(12)), sale_line_gst::paise(line.real(13))};
        const bool exempt = line.integer(22) != 0;
        const double rate = exempt ? 0.0 : gst_rate;
        if (exempt)
            m_note.exempt += sums;
        else if (rate == 0.0)
            m_note.nil += sums;
        else
            m_note.add_taxed(rate, sums);
        // The HSN summary is of the month's supplies less what came back.
        HsnPart& hsn = hsn_part(line.utf8(23), line.utf8(24), rate, line.utf8(25));
        hsn.quantity -= line.real(9);
        hsn.sums -= sums;
    }

    qint64 invoices() const { return m_invoices; }

    // The summaries, once every invoice and credit note is in.
    void finish()
    {
        finish_invoice();
        finish_note();
        write_b2cs();
        write_exemp();
        gather_hsn();
        write_hsn();
        write_docs();
        for (Sheet* sheet :
             {&m_b2b, &m_b2cl, &m_b2cs, &m_cdnr, &m_cdnur, &m_exemp, &m_hsn, &m_docs})
            sheet->set_widths(10);
    }

private:
    QString place_text(const QString& code) const
    {
        return code + QLatin1Char('-') + gst::state_name(code).value_or(QString());
    }

    void finish_invoice()
    {
        if (m_invoice.id == 0)
            return;
        const Invoice& inv = m_invoice;
        const bool registered = !inv.buyer_gstin.empty();
        const bool inter = inv.place != m_shop_state;
        for (const auto& [rate, sums] : inv.taxed) {
            if (registered)
                b2b_row(inv, rate, sums);
            else if (inter && inv.value > m_threshold)
                b2cl_row(inv, rate, sums);
            else
                m_b2cs_sums[{inv.place, rate}] += sums;
        }
        const int kind = registered ? (inter ? InterRegistered : IntraRegistered)
                                    : (inter ? InterUnregistered : IntraUnregistered);
        m_nil[kind] += inv.nil.value();
        m_exempt[kind] += inv.exempt.value();
        m_invoice.id = 0;
    }

    // The HSN summary's part of a code, unit and rate, named by the least
    // name of its lines.
    HsnPart& hsn_part(std::string_view code, std::string_view unit, double rate,
                      std::string_view name)
    {
        if (unit.empty())
            unit = m_default_unit;
        // The key's parts with their lengths, so no two keys run together.
        m_key.clear();
        for (const std::string_view part : {code, unit}) {
            const auto size = static_cast<quint32>(part.size());
            m_key.append(reinterpret_cast<const char*>(&size), sizeof size);
            m_key.append(part);
        }
        const double key_rate = rate + 0.0; // -0 and 0 are one rate
        m_key.append(reinterpret_cast<const char*>(&key_rate), sizeof key_rate);
        auto found = m_hsn_parts.find(m_key);
        if (found == m_hsn_parts.end()) {
            HsnPart part;
            part.code.assign(code);
            part.unit.assign(unit);
            part.rate = rate;
            found = m_hsn_parts.emplace(m_key, std::move(part)).first;
        }
        HsnPart& hsn = found->second;
        if (hsn.description.empty() || (!name.empty() && name_before(name, hsn.description)))
            hsn.description.assign(name);
        return hsn;
    }

    void start_note(const RowReader& line)
    {
        finish_note();
        Invoice& note = m_note;
        note.id = line.integer(0);
        note.number.assign(line.utf8(1));
        if (m_notes == 0)
            m_first_note.assign(note.number);
        m_last_note.assign(note.number);
        ++m_notes;
        note.created_at.assign(line.utf8(2));
        note.value = line.real(3);
        const std::string_view place = line.utf8(6);
        note.place = place.empty() ? m_shop_state : from_utf8(place);
        note.buyer_gstin.assign(line.utf8(7));
        note.buyer_name.assign(line.utf8(8));
        note.taxed.clear();
        note.nil = Sums();
        note.exempt = Sums();
        // A note against a large inter-state invoice to an unregistered buyer
        // is listed on its own, as that invoice was: by the limit of the
        // invoice's month.
        const auto sold = timestamps::from_stored(from_utf8(line.utf8(4)));
        const QDate sold_on = sold ? sold->toLocalTime().date() : m_days.day_of(note.created_at);
        m_note_large = line.real(5) > Gstr1Workbook::b2cl_threshold(sold_on);
    }

    // A credit note's parts go where its invoice's went: its own rows for a
    // registered buyer (cdnr) and for a large inter-state invoice (cdnur),
    // otherwise off the month's b2cs, nil and exempt sums.
    void finish_note()
    {
        if (m_note.id == 0)
            return;
        const Invoice& note = m_note;
        const bool registered = !note.buyer_gstin.empty();
        const bool inter = note.place != m_shop_state;
        for (const auto& [rate, sums] : note.taxed) {
            if (registered)
                cdnr_row(note, rate, sums);
            else if (inter && m_note_large)
                cdnur_row(note, rate, sums);
            else
                m_b2cs_sums[{note.place, rate}] -= sums;
        }
        const int kind = registered ? (inter ? InterRegistered : IntraRegistered)
                                    : (inter ? InterUnregistered : IntraUnregistered);
        m_nil[kind] -= note.nil.value();
        m_exempt[kind] -= note.exempt.value();
        m_note.id = 0;
    }

    void cdnr_row(const Invoice& note, double rate, const Sums& sums)
    {
        const int r = m_cdnr_row++;
        m_cdnr.text(r, 0, from_utf8(note.buyer_gstin), m_plain);
        m_cdnr.text(r, 1, from_utf8(note.buyer_name), m_plain);
        m_cdnr.text(r, 2, from_utf8(note.number), m_plain);
        m_cdnr.date(r, 3, m_days.day_of(note.created_at), m_day);
        m_cdnr.text(r, 4, QStringLiteral("C"), m_plain);
        m_cdnr.text(r, 5, place_text(note.place), m_plain);
        m_cdnr.text(r, 6, QStringLiteral("N"), m_plain);
        m_cdnr.text(r, 7, QStringLiteral("Regular B2B"), m_plain);
        m_cdnr.real(r, 8, note.value, m_money);
        m_cdnr.real(r, 10, rate, m_plain);
        money_cells(m_cdnr, r, 11, {sums.taxable, sums.igst, sums.cgst, sums.sgst, 0});
    }

    void cdnur_row(const Invoice& note, double rate, const Sums& sums)
    {
        const int r = m_cdnur_row++;
        m_cdnur.text(r, 0, QStringLiteral("B2CL"), m_plain);
        m_cdnur.text(r, 1, from_utf8(note.number), m_plain);
        m_cdnur.date(r, 2, m_days.day_of(note.created_at), m_day);
        m_cdnur.text(r, 3, QStringLiteral("C"), m_plain);
        m_cdnur.text(r, 4, place_text(note.place), m_plain);
        m_cdnur.real(r, 5, note.value, m_money);
        m_cdnur.real(r, 7, rate, m_plain);
        money_cells(m_cdnur, r, 8, {sums.taxable, sums.igst, 0});
    }

    void b2b_row(const Invoice& inv, double rate, const Sums& sums)
    {
        const int r = m_b2b_row++;
        m_b2b.text(r, 0, from_utf8(inv.buyer_gstin), m_plain);
        m_b2b.text(r, 1, from_utf8(inv.buyer_name), m_plain);
        m_b2b.text(r, 2, from_utf8(inv.number), m_plain);
        m_b2b.date(r, 3, m_days.day_of(inv.created_at), m_day);
        m_b2b.real(r, 4, inv.value, m_money);
        m_b2b.text(r, 5, place_text(inv.place), m_plain);
        m_b2b.text(r, 6, QStringLiteral("N"), m_plain);
        m_b2b.text(r, 8, QStringLiteral("Regular B2B"), m_plain);
        m_b2b.real(r, 10, rate, m_plain);
        money_cells(m_b2b, r, 11, {sums.taxable, sums.igst, sums.cgst, sums.sgst, 0});
    }

    void b2cl_row(const Invoice& inv, double rate, const Sums& sums)
    {
        const int r = m_b2cl_row++;
        m_b2cl.text(r, 0, from_utf8(inv.number), m_plain);
        m_b2cl.date(r, 1, m_days.day_of(inv.created_at), m_day);
        m_b2cl.real(r, 2, inv.value, m_money);
        m_b2cl.text(r, 3, place_text(inv.place), m_plain);
        m_b2cl.real(r, 5, rate, m_plain);
        money_cells(m_b2cl, r, 6, {sums.taxable, sums.igst, 0});
    }

    void money_cells(Sheet& sheet, int row, int column, std::initializer_list<qint64> paise)
    {
        for (const qint64 amount : paise)
            sheet.real(row, column++, rupees(amount), m_money);
    }

    void write_b2cs()
    {
        int r = 1;
        for (const auto& [key, sums] : m_b2cs_sums) {
            const auto& [place, rate] = key;
            m_b2cs.text(r, 0, QStringLiteral("OE"), m_plain);
            m_b2cs.text(r, 1, place_text(place), m_plain);
            m_b2cs.real(r, 3, rate, m_plain);
            money_cells(m_b2cs, r, 4, {sums.taxable, sums.igst, sums.cgst, sums.sgst, 0});
            ++r;
        }
    }

    void write_exemp()
    {
        static const std::array<QString, kKinds> kDescriptions = {
            QStringLiteral("Inter-State supplies to registered persons"),
            QStringLiteral("Intra-State supplies to registered persons"),
            QStringLiteral("Inter-State supplies to unregistered persons"),
            QStringLiteral("Intra-State supplies to unregistered persons")};
        for (int k = 0; k < kKinds; ++k) {
            m_exemp.text(k + 1, 0, kDescriptions[static_cast<size_t>(k)], m_plain);
            money_cells(m_exemp, k + 1, 1,
                        {m_nil[static_cast<size_t>(k)], m_exempt[static_cast<size_t>(k)], 0});
        }
    }

    // The month's HSN rows by their texts as shown, in the order they are
    // listed; a part's least name is kept as each line's would have been.
    void gather_hsn()
    {
        for (const auto& [key, part] : m_hsn_parts) {
            HsnLine& hsn = m_hsn_lines[{from_utf8(part.code), from_utf8(part.unit), part.rate}];
            const QString name = from_utf8(part.description);
            if (hsn.description.isEmpty() || (!name.isEmpty() && name < hsn.description))
                hsn.description = name;
            hsn.quantity += part.quantity;
            hsn.sums += part.sums;
        }
        m_hsn_parts.clear();
    }

    void write_hsn()
    {
        int r = 1;
        for (const auto& [key, line] : m_hsn_lines) {
            const auto& [code, unit, rate] = key;
            m_hsn.text(r, 0, code, m_plain);
            m_hsn.text(r, 1, line.description, m_plain);
            m_hsn.text(r, 2, unit, m_plain);
            m_hsn.real(r, 3, line.quantity, m_plain);
            money_cells(m_hsn, r, 4, {line.sums.value()});
            m_hsn.real(r, 5, rate, m_plain);
            money_cells(m_hsn, r, 6,
                        {line.sums.taxable, line.sums.igst, line.sums.cgst, line.sums.sgst, 0});
            ++r;
        }
    }

    // Every invoice numbered in the month under the registration, and those
    // of them not completed (cancelled): from the first number to the last;
    // then the month's credit notes, a series of their own that is never
    // cancelled.
    void write_docs()
    {
        int r = 1;
        if (m_documents > 0) {
            m_docs.text(r, 0, QStringLiteral("Invoices for outward supply"), m_plain);
            m_docs.text(r, 1, from_utf8(m_first_number), m_plain);
            m_docs.text(r, 2, from_utf8(m_last_number), m_plain);
            m_docs.integer(r, 3, m_documents, m_plain);
            m_docs.integer(r, 4, m_cancelled, m_plain);
            ++r;
        }
        if (m_notes > 0) {
            m_docs.text(r, 0, QStringLiteral("Credit Note"), m_plain);
            m_docs.text(r, 1, from_utf8(m_first_note), m_plain);
            m_docs.text(r, 2, from_utf8(m_last_note), m_plain);
            m_docs.integer(r, 3, m_notes, m_plain);
            m_docs.integer(r, 4, 0, m_plain);
        }
    }

    QString m_shop_state;
    std::string m_default_unit;
    const local_days::DaysOfRange& m_days;
    double m_threshold;
    Sheet m_b2b, m_b2cl, m_b2cs, m_cdnr, m_cdnur, m_exemp, m_hsn, m_docs;
    lxw_format* m_bold = nullptr;
    lxw_format* m_money = nullptr;
    lxw_format* m_day = nullptr;
    lxw_format* m_plain = nullptr;
    Invoice m_invoice;
    Invoice m_note; // the credit note being read
    bool m_note_large = false;
    qint64 m_notes = 0;
    std::string m_first_note;
    std::string m_last_note;
    qint64 m_invoices = 0;
    qint64 m_documents = 0;
    qint64 m_cancelled = 0;
    std::string m_first_number;
    std::string m_last_number;
    std::string m_place_bytes; // the last place of supply read, and as text
    QString m_place;
    std::string m_key;
    std::unordered_map<std::string, HsnPart> m_hsn_parts;
    int m_b2b_row = 1;
    int m_b2cl_row = 1;
    int m_cdnr_row = 1;
    int m_cdnur_row = 1;
    std::map<std::pair<QString, double>, Sums> m_b2cs_sums;
    std::map<std::tuple<QString, QString, double>, HsnLine> m_hsn_lines;
    std::array<qint64, kKinds> m_nil{};
    std::array<qint64, kKinds> m_exempt{};
};

} // namespace

double Gstr1Workbook::b2cl_threshold(const QDate& month)
{
    return QDate(month.year(), month.month(), 1) < QDate(2024, 8, 1) ? 250000.0 : 100000.0;
}

OpResult Gstr1Workbook::export_gstr1_to_excel(const QDate& month, const QString& filepath,
                                              const ExportProgress& progress)
try {
    const QDate first_day(month.year(), month.month(), 1);
    const QString period = QLocale::c().toString(first_day, QStringLiteral("MMMM yyyy"));
    return run_operation(
        [&]() -> OpResult {
            const auto refused = get_db_read_session([&](Session& s) -> std::optional<QString> {
                const gst::Shop shop = gst::shop(gst_profile::read_settings(s));
                if (shop.registration != gst::Registration::Regular)
                    return QStringLiteral(
                               "The shop is recorded as %1 for GST: it collects no tax and "
                               "files no GSTR-1, so there is no return to export. (A "
                               "composition dealer reports its turnover on CMP-08 and GSTR-4.) "
                               "If the shop is now a regular taxpayer, record its registration "
                               "and GSTIN in Settings first.")
                        .arg(gst::registration_name(shop.registration).toLower());
                if (shop.state_code.isEmpty())
                    return QStringLiteral("The shop's GSTIN in Settings is not a valid GSTIN: "
                                          "enter it before exporting the GSTR-1 workbook.");
                const auto range =
                    local_days::stored_range(first_day, first_day.addMonths(1).addDays(-1));
                // One pass over the month's stretch of the created_at index.
                RowReader span(s, "SELECT COUNT(*), MIN(id), MAX(id) FROM sales "
                                  "WHERE created_at >= ?1 AND created_at < ?2");
                span.bind(1, range.first).bind(2, range.past);
                const bool spanned = span.next();
                const qint64 total = spanned ? span.integer(0) : 0;
                const qint64 lo = spanned && !span.is_null(1) ? span.integer(1) : 0;
                const qint64 hi = spanned && !span.is_null(2) ? span.integer(2) : -1;
                RowReader sales(s, kSalesSql);
                sales.bind(1, lo).bind(2, hi).bind(3, range.first).bind(4, range.past);
                RowReader lines(s, kLinesSql);
                lines.bind(1, lo).bind(2, hi);
                const local_days::DaysOfRange days(first_day, first_day.addMonths(1).addDays(-1));
                workbook::write_workbook(filepath, [&](lxw_workbook* book) {
                    Gstr1Writer writer(book, shop.state_code, b2cl_threshold(first_day), days);
                    bool line_ahead = lines.next();
                    qint64 done = 0;
                    while (sales.next()) {
                        const qint64 id = sales.integer(0);
                        // Lines of sales that are not the month's supplies are passed over.
                        if (writer.start_invoice(sales)) {
                            while (line_ahead && lines.integer(0) < id)
                                line_ahead = lines.next();
                            for (; line_ahead && lines.integer(0) == id; line_ahead = lines.next())
                                writer.add_line(lines);
                        }
                        if (progress && ++done % 1000 == 0 && !progress(done, total))
                            throw workbook::Cancelled();
                    }
                    RowReader notes(s, kNotesSql);
                    notes.bind(1, range.first).bind(2, range.past);
                    while (notes.next())
                        writer.add_note_line(notes);
                    writer.finish();
                    if (progress && !progress(total, total))
                        throw workbook::Cancelled();
                });
                return std::nullopt;
            });
            if (refused)
                return {false, *refused};
            logger::info(QStringLiteral("GSTR-1 workbook for %1 saved: %2").arg(period, filepath));
            return {true, QStringLiteral("The GSTR-1 workbook for %1 was saved.").arg(period)};
        },
        [&](const QString& e) {
            logger::error(QStringLiteral("Error exporting the GSTR-1 workbook: ") + e);
            return OpResult{
                false,
                QStringLiteral("Could not write the GSTR-1 workbook for %1: %2").arg(period, e)};
        });
} catch (const workbook::Cancelled&) {
    logger::info(QStringLiteral("GSTR-1 workbook export cancelled: ") + filepath);
    return {false, QStringLiteral("The export was cancelled.")};
}

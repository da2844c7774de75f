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

#include <array>
#include <map>
#include <tuple>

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
    qint64 value() const { return taxable + igst + cgst + sgst; }
};

double rupees(qint64 paise)
{
    return static_cast<double>(paise) / 100.0;
}

// The month's completed invoices issued under a regular registration (a sale
// recorded before the registration was kept counts as the shop is now), and
// their lines: both read once in sale-id order over the month's range of ids
// (sale ids grow with each sale; sales of that range outside the month are
// passed over) and summed here, one invoice at a time. No per-invoice query,
// no sort and no month of lines held anywhere.
constexpr const char* kSalesSql =
    "SELECT id, invoice_number, created_at, net_amount, place_of_supply, buyer_gstin, buyer_name "
    "FROM sales WHERE id BETWEEN ?1 AND ?2 AND created_at >= ?3 AND created_at < ?4 "
    "AND status = 'Completed' AND (gst_registration IS NULL OR gst_registration = 'Regular') "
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

constexpr const char* kRegularSales =
    "created_at >= ?1 AND created_at < ?2 AND (gst_registration IS NULL OR gst_registration = "
    "'Regular')";

struct Invoice
{
    qint64 id = 0;
    QString number;
    QDate date; // local
    double value = 0.0;
    QString place; // state code
    QString buyer_gstin;
    QString buyer_name;
    std::map<double, Sums> taxed; // by rate
    Sums nil;                     // taxable at 0 %
    Sums exempt;
};

struct HsnLine
{
    QString description;
    double quantity = 0.0;
    Sums sums;
};

// Where a supply went, by the return's four kinds.
enum Kind { InterRegistered, IntraRegistered, InterUnregistered, IntraUnregistered, kKinds };

class Gstr1Writer
{
public:
    Gstr1Writer(lxw_workbook* book, const QString& shop_state, double threshold)
        : m_shop_state(shop_state), m_threshold(threshold), m_b2b(book, "b2b", 16),
          m_b2cl(book, "b2cl", 10), m_b2cs(book, "b2cs", 10), m_exemp(book, "exemp", 4),
          m_hsn(book, "hsn", 11), m_docs(book, "docs", 5)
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

    // The next invoice of the month, from a row of kSalesSql.
    void start_invoice(const RowReader& sale)
    {
        finish_invoice();
        m_invoice = Invoice();
        m_invoice.id = sale.integer(0);
        m_invoice.number = sale.text(1);
        if (const auto at = timestamps::from_stored(sale.text(2)))
            m_invoice.date = at->toLocalTime().date();
        m_invoice.value = sale.real(3);
        m_invoice.place = sale.text(4);
        if (m_invoice.place.isEmpty())
            m_invoice.place = m_shop_state;
        m_invoice.buyer_gstin = sale.text(5);
        m_invoice.buyer_name = sale.text(6);
        ++m_invoices;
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
            m_invoice.taxed[rate] += sums;

        QString unit = line.text(12);
        if (unit.isEmpty())
            unit = gst::default_unit();
        HsnLine& hsn = m_hsn_lines[{line.text(11), unit, rate}];
        const QString name = line.text(13);
        if (hsn.description.isEmpty() || (!name.isEmpty() && name < hsn.description))
            hsn.description = name;
        hsn.quantity += line.real(1);
        hsn.sums += sums;
    }

    qint64 invoices() const { return m_invoices; }

    // The summaries, once every invoice is in.
    void finish(Session& s, const QString& first, const QString& past)
    {
        finish_invoice();
        write_b2cs();
        write_exemp();
        write_hsn();
        write_docs(s, first, past);
        for (Sheet* sheet : {&m_b2b, &m_b2cl, &m_b2cs, &m_exemp, &m_hsn, &m_docs})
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
        const bool registered = !inv.buyer_gstin.isEmpty();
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
    }

    void b2b_row(const Invoice& inv, double rate, const Sums& sums)
    {
        const int r = m_b2b_row++;
        m_b2b.text(r, 0, inv.buyer_gstin, m_plain);
        m_b2b.text(r, 1, inv.buyer_name, m_plain);
        m_b2b.text(r, 2, inv.number, m_plain);
        m_b2b.date(r, 3, inv.date, m_day);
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
        m_b2cl.text(r, 0, inv.number, m_plain);
        m_b2cl.date(r, 1, inv.date, m_day);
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
    // of them not completed (cancelled): from the first number to the last.
    void write_docs(Session& s, const QString& first, const QString& past)
    {
        const QString where = QString::fromLatin1(kRegularSales);
        RowReader counts(
            s, (QStringLiteral("SELECT COUNT(*), COALESCE(SUM(status != 'Completed'), 0), "
                               "(SELECT invoice_number FROM sales WHERE %1 ORDER BY id LIMIT 1), "
                               "(SELECT invoice_number FROM sales WHERE %1 ORDER BY id DESC "
                               "LIMIT 1) FROM sales WHERE %1")
                    .arg(where))
                   .toUtf8()
                   .constData());
        counts.bind(1, first).bind(2, past);
        if (!counts.next() || counts.integer(0) == 0)
            return;
        m_docs.text(1, 0, QStringLiteral("Invoices for outward supply"), m_plain);
        m_docs.text(1, 1, counts.text(2), m_plain);
        m_docs.text(1, 2, counts.text(3), m_plain);
        m_docs.integer(1, 3, counts.integer(0), m_plain);
        m_docs.integer(1, 4, counts.integer(1), m_plain);
    }

    QString m_shop_state;
    double m_threshold;
    Sheet m_b2b, m_b2cl, m_b2cs, m_exemp, m_hsn, m_docs;
    lxw_format* m_bold = nullptr;
    lxw_format* m_money = nullptr;
    lxw_format* m_day = nullptr;
    lxw_format* m_plain = nullptr;
    Invoice m_invoice;
    qint64 m_invoices = 0;
    int m_b2b_row = 1;
    int m_b2cl_row = 1;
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
{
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
                const qint64 total = s.scalar_int("SELECT COUNT(*) FROM sales WHERE "
                                                  "created_at >= ? AND created_at < ?",
                                                  range.first, range.past)
                                         .value_or(0);
                const qint64 lo = s.scalar_int("SELECT MIN(id) FROM sales WHERE created_at >= ? "
                                               "AND created_at < ?",
                                               range.first, range.past)
                                      .value_or(0);
                const qint64 hi = s.scalar_int("SELECT MAX(id) FROM sales WHERE created_at >= ? "
                                               "AND created_at < ?",
                                               range.first, range.past)
                                      .value_or(-1);
                RowReader sales(s, kSalesSql);
                sales.bind(1, lo).bind(2, hi).bind(3, range.first).bind(4, range.past);
                RowReader lines(s, kLinesSql);
                lines.bind(1, lo).bind(2, hi);
                workbook::write_workbook(filepath, [&](lxw_workbook* book) {
                    Gstr1Writer writer(book, shop.state_code, b2cl_threshold(first_day));
                    bool line_ahead = lines.next();
                    qint64 done = 0;
                    while (sales.next()) {
                        const qint64 id = sales.integer(0);
                        writer.start_invoice(sales);
                        // Lines of sales that are not the month's are passed over.
                        while (line_ahead && lines.integer(0) < id)
                            line_ahead = lines.next();
                        for (; line_ahead && lines.integer(0) == id; line_ahead = lines.next())
                            writer.add_line(lines);
                        if (progress && ++done % 1000 == 0)
                            progress(done, total);
                    }
                    writer.finish(s, range.first, range.past);
                    if (progress)
                        progress(total, total);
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
}

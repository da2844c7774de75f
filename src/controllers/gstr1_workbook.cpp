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

// The month's lines of completed invoices issued under a regular
// registration (a sale recorded before the registration was kept counts as
// the shop is now), summed per invoice, rate and HSN code in SQLite and
// handed over invoice by invoice (sale ids grow with each sale). A line's
// taxable value and tax follow the recorded line's rule; one recorded before
// kept its HSN code, unit and exemption reads them from the product.
constexpr const char* kLinesSql =
    "SELECT l.sale_id, l.exempt, l.rate, l.hsn, l.unit, SUM(l.taxable), SUM(l.igst), "
    "SUM(l.cgst), SUM(l.sgst), SUM(l.quantity), MIN(l.name), s.invoice_number, s.created_at, "
    "s.net_amount, s.place_of_supply, s.buyer_gstin, s.buyer_name FROM ("
    "SELECT si.sale_id AS sale_id, COALESCE(si.tax_exempt, p.tax_exempt, 0) != 0 AS exempt, "
    "tillora_line_gst(4, %1) AS rate, "
    "COALESCE(CASE WHEN si.product_name IS NULL THEN p.hsn_code ELSE si.hsn_code END, '') AS hsn, "
    "COALESCE(si.unit, p.unit, '') AS unit, tillora_line_gst(0, %1) AS taxable, "
    "tillora_line_gst(3, %1) AS igst, tillora_line_gst(1, %1) AS cgst, "
    "tillora_line_gst(2, %1) AS sgst, si.quantity AS quantity, "
    "COALESCE(si.product_name, p.name, '') AS name "
    "FROM sales s JOIN sale_items si ON si.sale_id = s.id "
    "LEFT JOIN products p ON si.product_name IS NULL AND p.id = si.product_id "
    "WHERE s.created_at >= ?1 AND s.created_at < ?2 AND s.status = 'Completed' "
    "AND (s.gst_registration IS NULL OR s.gst_registration = 'Regular')) l "
    "JOIN sales s ON s.id = l.sale_id "
    "GROUP BY l.sale_id, l.exempt, l.rate, l.hsn, l.unit ORDER BY l.sale_id";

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

    // One group of lines: an invoice's lines of one exemption, rate, HSN
    // code and unit.
    void add(RowReader& row)
    {
        const qint64 id = row.integer(0);
        if (id != m_invoice.id) {
            finish_invoice();
            m_invoice = Invoice();
            m_invoice.id = id;
            m_invoice.number = row.text(11);
            if (const auto at = timestamps::from_stored(row.text(12)))
                m_invoice.date = at->toLocalTime().date();
            m_invoice.value = row.real(13);
            m_invoice.place = row.text(14);
            if (m_invoice.place.isEmpty())
                m_invoice.place = m_shop_state;
            m_invoice.buyer_gstin = row.text(15);
            m_invoice.buyer_name = row.text(16);
            ++m_invoices;
        }
        const bool exempt = row.integer(1) != 0;
        const double rate = exempt ? 0.0 : row.real(2);
        const Sums sums{row.integer(5), row.integer(6), row.integer(7), row.integer(8)};
        if (exempt)
            m_invoice.exempt += sums;
        else if (rate == 0.0)
            m_invoice.nil += sums;
        else
            m_invoice.taxed[rate] += sums;

        QString unit = row.text(4);
        if (unit.isEmpty())
            unit = gst::default_unit();
        HsnLine& hsn = m_hsn_lines[{row.text(3), unit, rate}];
        const QString name = row.text(10);
        if (hsn.description.isEmpty() || (!name.isEmpty() && name < hsn.description))
            hsn.description = name;
        hsn.quantity += row.real(9);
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
                sale_line_gst::register_sql_function(s);
                const qint64 total =
                    s.scalar_int("SELECT COUNT(*) FROM sales WHERE created_at >= ? AND "
                                 "created_at < ? AND status = 'Completed'",
                                 range.first, range.past)
                        .value_or(0);
                const QByteArray sql = QString::fromLatin1(kLinesSql)
                                           .arg(QString::fromLatin1(sale_line_gst::kSqlArguments))
                                           .toUtf8();
                RowReader lines(s, sql.constData());
                lines.bind(1, range.first).bind(2, range.past);
                workbook::write_workbook(filepath, [&](lxw_workbook* book) {
                    Gstr1Writer writer(book, shop.state_code, b2cl_threshold(first_day));
                    qint64 reported = 0;
                    while (lines.next()) {
                        writer.add(lines);
                        if (progress && writer.invoices() - reported >= 1000) {
                            reported = writer.invoices();
                            progress(reported, total);
                        }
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

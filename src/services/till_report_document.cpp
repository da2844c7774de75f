/*
 * Lays out the X or Z till report as one roll-width PDF. A heading with the shop and cashier comes
 * first, then sections of label-and-figure rows for the session, sales, tax by rate, takings, the
 * cash drawer and, on a close only, the money counted, each set off by roll_layout's divider. Each
 * Figures wraps a two-column table whose block goes into the document in the order the sections
 * are built. The finished document is rendered into the invoices folder under a name made from the
 * Z number, or from the session and time.
 */
#include "services/till_report_document.h"

#include "config.h"
#include "controllers/tenders.h"
#include "number_format.h"
#include "platform/pdf_layout.h"
#include "services/document_text.h"
#include "services/gst_document.h"
#include "services/roll_layout.h"
#include "timestamps.h"

#include <QDir>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

using namespace pdf;
using number_format::fixed;

const Style kTitle = style_of(Face::Bold, 11, 12, Align::Center, 3);
const Style kSub = style_of(Face::Regular, 7.5, 9, Align::Center, 1);
const Style kHeading = style_of(Face::Bold, 8, 10, Align::Left, 1);
const Style kBody = style_of(Face::Regular, 7.5, 9, Align::Left, 0);
const Style kBodyBold = style_of(Face::Bold, 7.5, 9, Align::Left, 0);
const Style kRight = style_of(Face::Regular, 7.5, 9, Align::Right, 0);
const Style kRightBold = style_of(Face::Bold, 7.5, 9, Align::Right, 0);

// The height of one row of figures, and of the strip around them.
constexpr double kRow = 11.0;

// Labels on the left, figures on the right; the figures' column widens for
// a large figure so that it never breaks, and the labels wrap in the rest.
class Figures
{
public:
    // The label column gets the width less 80 and the figure column 60, together the page width
    // less the two 10-point margins. Column 0 is the flexible one, so the labels give way when a
    // figure needs room. Example: an 80 mm roll is 226 points, giving columns of 146 and 60.
    explicit Figures(double width)
    {
        m_table->columns = {width - 80, 60};
        m_table->paddings.push_back({Range{}, 0.0, 0.0, 1.0, 1.0});
        m_table->alignments.push_back({Range{}, std::nullopt, VAlign::Top});
        m_table->flexible_column = 0;
    }
    void add(const QString& label, const QString& figure, bool strong = false)
    {
        m_table->rows.push_back({text_cell(label, strong ? kBodyBold : kBody),
                                 text_cell(figure, strong ? kRightBold : kRight)});
    }
    // Every money figure is written with two decimals.
    void money(const QString& label, double amount, bool strong = false)
    {
        add(label, fixed(amount, 2), strong);
    }
    Block block() const { return m_table; }

private:
    std::shared_ptr<Table> m_table = std::make_shared<Table>();
};

// Shown as local day and minute; text that is not a stored timestamp is printed as it is.
QString local(const QString& stored)
{
    return timestamps::to_local_text(stored, u"dd/MM/yyyy HH:mm"_s);
}

// An amount taken off, shown with its minus; nothing taken off is 0.00, never -0.00.
double less(double amount)
{
    return amount == 0.0 ? 0.0 : -amount;
}

// For the invoice numbers, which are empty when the session has none.
QString or_none(const QString& text)
{
    return text.isEmpty() ? u"none"_s : text;
}

} // namespace

namespace till_report_document {

QString generate_pdf(const TillReport& r, const SettingsMap& settings, int width_mm,
                     pdf::Drawing* drawing)
{
    try {
        // The Z number alone makes a report a close; it decides the titles, the To label, the
        // counted section and the file name.
        const bool close = r.z_number.has_value();
        // Millimetres to points (72 per inch, 25.4 mm per inch), rounded down: 80 mm is 226.77,
        // which gives 226.
        const double width = std::floor(width_mm * 2.83464);
        Document doc;
        doc.page_width = width;
        // Figures' columns assume these 10-point margins on both sides.
        doc.margin_left = doc.margin_right = doc.margin_top = doc.margin_bottom = 10;
        auto& b = doc.blocks;
        const auto add = [&](const Figures& f) { b.push_back(f.block()); };

        b.push_back(text(document_text::setting(settings, "store_name",
                                                document_text::default_setting("store_name")),
                         kTitle));
        b.push_back(text(close ? u"Z REPORT - DAY CLOSE"_s : u"X REPORT - NOT A CLOSE"_s, kTitle));
        // Who took the report or closed the till, named as on every document.
        document_text::add_cashier(b, r.closed_by, kSub);
        b.push_back(roll_layout::divider(width));

        Figures head(width);
        if (close)
            head.add(u"Z number"_s, QString::number(*r.z_number), true);
        head.add(u"Session"_s, QString::number(r.session_id));
        head.add(u"From"_s, local(r.opened_at));
        head.add(close ? u"To"_s : u"Taken at"_s, local(r.closed_at));
        head.add(u"Opened by"_s, r.opened_by);
        head.add(u"First invoice"_s, or_none(r.first_invoice));
        head.add(u"Last invoice"_s, or_none(r.last_invoice));
        // Only the first credit note is tested; when it is set, the last one is printed beside it
        // as a range.
        head.add(u"Credit notes"_s, r.first_credit_note.isEmpty()
                                        ? u"none"_s
                                        : r.first_credit_note + u" - "_s + r.last_credit_note);
        head.add(u"Sales"_s, QString::number(r.sale_count));
        add(head);
        b.push_back(roll_layout::divider(width));

        Figures sales(width);
        sales.money(u"Gross sales"_s, r.gross_sales);
        sales.money(u"Discounts"_s, less(r.discounts));
        sales.money(u"Returns"_s, less(r.returns));
        sales.money(u"Net sales"_s, r.net_sales, true);
        sales.money(u"Tax"_s, r.tax);
        // The total with tax is added here from net sales and tax, not read from the report.
        sales.money(u"Net sales with tax"_s, r.net_sales + r.tax, true);
        add(sales);

        if (!r.taxes.empty()) {
            b.push_back(roll_layout::divider(width));
            b.push_back(text(u"Tax by rate"_s, kHeading));
            Figures taxes(width);
            for (const TaxAtRate& t : r.taxes) {
                taxes.money(gst_document::percent(t.rate) + u" taxable value"_s, t.taxable, true);
                // CGST and SGST are shown as a pair whenever either is non-zero, and IGST only
                // when it is itself non-zero, so one rate can show both kinds.
                if (t.cgst != 0.0 || t.sgst != 0.0) {
                    taxes.money(u"  CGST"_s, t.cgst);
                    taxes.money(u"  SGST"_s, t.sgst);
                }
                if (t.igst != 0.0)
                    taxes.money(u"  IGST"_s, t.igst);
            }
            add(taxes);
        }

        b.push_back(roll_layout::divider(width));
        b.push_back(text(u"Takings"_s, kHeading));
        Figures takings(width);
        // Each tender's sales, then its refunds only when there were some.
        for (const TenderTakings& t : r.tenders) {
            takings.money(t.tender, t.sales);
            if (t.refunds != 0.0)
                takings.money(t.tender + u" refunds"_s, less(t.refunds));
        }
        takings.money(u"Total takings"_s, r.takings(), true);
        takings.money(u"Credit given"_s, r.credit_given);
        takings.money(u"Dues collected"_s, r.dues_collected, true);
        // A second pass lists, under the dues total, only the tenders that collected dues,
        // indented by two spaces.
        for (const TenderTakings& t : r.tenders) {
            if (t.dues != 0.0)
                takings.money(u"  "_s + t.tender, t.dues);
        }
        add(takings);

        b.push_back(roll_layout::divider(width));
        b.push_back(text(u"Cash drawer"_s, kHeading));
        Figures cash(width);
        cash.money(u"Opening float"_s, r.opening_float);
        // A report without a cash tender shows 0.00 on these cash lines instead of dereferencing a
        // missing entry.
        cash.money(u"Cash sales"_s,
                   r.tender(tenders::kCash) ? r.tender(tenders::kCash)->sales : 0.0);
        cash.money(u"Cash dues collected"_s,
                   r.tender(tenders::kCash) ? r.tender(tenders::kCash)->dues : 0.0);
        cash.money(u"Cash paid in"_s, r.cash_in);
        cash.money(u"Cash paid out"_s, less(r.cash_out));
        cash.money(u"Expected cash"_s,
                   r.tender(tenders::kCash) ? r.tender(tenders::kCash)->expected : 0.0, true);
        add(cash);

        if (close) {
            b.push_back(roll_layout::divider(width));
            b.push_back(text(u"Counted"_s, kHeading));
            Figures counted(width);
            // Denominations with a count of zero are left out. Values under 1 keep two decimals in
            // the label and the rest none, so 500 counted 3 times reads "500 x 3" against 1500.00.
            for (const DenominationCount& d : r.denominations) {
                if (d.count != 0)
                    counted.add(fixed(d.value, d.value < 1 ? 2 : 0) + u" x "_s +
                                    QString::number(d.count),
                                fixed(d.value * static_cast<double>(d.count), 2));
            }
            for (const TenderTakings& t : r.tenders) {
                // Only tenders that were counted get the expected, counted and difference rows.
                if (!t.counted)
                    continue;
                counted.money(t.tender + u" expected"_s, t.expected);
                counted.money(t.tender + u" counted"_s, *t.counted);
                counted.money(t.tender + u" difference"_s, t.difference(), true);
            }
            if (!r.difference_reason.isEmpty())
                counted.add(u"Reason"_s, r.difference_reason);
            if (r.left_in_drawer)
                counted.money(u"Left in drawer"_s, *r.left_in_drawer);
            add(counted);
        }
        b.push_back(roll_layout::divider(width));

        // One strip: the roll is as long as what it prints.
        doc.fit_height = true;

        // A close is named by its Z number padded to six digits, so Z 42 gives
        // z_report_000042.pdf. An X report is named by session and local time to the second, so
        // two X reports of a session taken in the same second share a file name.
        const QString name =
            close ? u"z_report_%1.pdf"_s.arg(*r.z_number, 6, 10, QLatin1Char('0'))
                  : u"x_report_%1_%2.pdf"_s.arg(r.session_id)
                        .arg(timestamps::to_local_text(r.closed_at, u"yyyyMMdd_HHmmss"_s));
        QString path = QDir(config::paths().INVOICES_DIR).filePath(name);
        render(doc, path, drawing);
        logger::info(u"Till report PDF generated: %1"_s.arg(path));
        return path;
    } catch (const std::exception& e) {
        // Logs, then rethrows, so the caller still sees the failure.
        logger::error(
            u"Error generating the till report PDF: %1"_s.arg(QString::fromUtf8(e.what())));
        throw;
    }
}

} // namespace till_report_document

/*
 * Builds the roll receipt of one sale as a PDF in the invoices folder, named after the invoice
 * number. gst_document::particulars first turns the sale and settings into the figures and flags
 * that every part reads. generate_receipt_pdf then stacks blocks from top to bottom: shop header,
 * title and copy marks, bill details, item table, summary table, a per-rate GST summary when tax
 * is charged, payment, barcode and footer. The three table builders in the anonymous namespace
 * fill roll_layout's FigureRows or a bare Table sized to the page width. When a Drawing is given,
 * the rendered pages are kept there too, for the roll printer.
 */
#include "services/receipt_document.h"

#include "clock.h"
#include "config.h"
#include "number_format.h"
#include "platform/pdf_layout.h"
#include "services/document_barcode.h"
#include "services/document_text.h"
#include "services/gst_document.h"
#include "services/receipt_printer.h"
#include "services/roll_layout.h"

#include <QDir>
#include <QStringList>

#include <cmath>

namespace {

using namespace pdf;
using gst_document::Particulars;
using number_format::fixed;
using namespace roll_layout;

// One row of labels and figures per particular of a line: the name, HSN with
// quantity, unit and rate, the discount, and for a regular shop the taxable
// value and the tax by head; the line's amount last.
Block item_table(const InvoiceRecord& sale, const Particulars& p, double page_width)
{
    FigureRows rows;
    // The label column gets what the 60-point figure column and 10 points leave, e.g. 226 - 70 =
    // 156 on 80 mm paper.
    rows.table->columns = {page_width - 70, 60};
    rows.add(QStringLiteral("Item / HSN / Qty x Rate"), QStringLiteral("Amount"), true);
    // Lines are numbered from 1 in the order of sale.items.
    int number = 1;
    for (const InvoiceItem& item : sale.items) {
        // The name, and under it the HSN code and the barcode when the line has them.
        QStringList codes;
        if (!item.hsn_code.isEmpty())
            codes << QStringLiteral("HSN ") + item.hsn_code;
        if (item.product_barcode && !item.product_barcode->isEmpty())
            codes << *item.product_barcode;
        // begin_line returns the heading row's index, which end_line needs to give that heading
        // row its own padding.
        const int first = rows.begin_line(number++, item.product_name, codes);
        // Weighed goods show three decimals and counted goods two, e.g. 1.25 at 80 reads "1.250 kg
        // x 80.00" for a kg line; a blank unit falls back to gst::default_unit().
        const QString quantity = fixed(item.quantity, item.sold_by_weight ? 3 : 2) +
                                 QLatin1Char(' ') +
                                 (item.unit.isEmpty() ? gst::default_unit() : item.unit) +
                                 QStringLiteral(" x ") + fixed(item.unit_price, 2);
        const double gross = gst_document::gross_value(item);
        rows.add(quantity, fixed(gross, 2), false, true);
        const double discount = gst_document::line_discount(item);
        // Only an exact zero hides the row; the figure is shown negated, so a discount of 5 reads
        // -5.00.
        if (discount != 0.0)
            rows.add(QStringLiteral("Discount"), fixed(-discount, 2), false, true);
        // Adds nothing for a shop that charges no tax (see add_line_tax).
        rows.add_line_tax(p, item.tax_exempt, item.gst_rate, item.taxable_value, item.cgst_amount,
                          item.sgst_amount, item.igst_amount);
        const bool detailed = discount != 0.0 || p.charges_tax;
        // The Amount row is skipped only when the line has no discount, no tax, and a gross within
        // 0.005 of its total; e.g. gross 100.00 with total 100.00 shows one figure, while a total
        // of 99.99 adds the row.
        if (detailed || std::abs(gross - item.total_amount) >= 0.005)
            rows.add(QStringLiteral("Amount"), fixed(item.total_amount, 2), false, true);
        rows.end_line(first);
    }
    return rows.lines();
}

Block summary_table(const InvoiceRecord& sale, const Particulars& p, double page_width)
{
    // Two shirts plus a line of 1.5 kg rice count as 3 pieces, printed as 3.000.
    double pieces = 0.0;
    // A weighed line is one piece (a bag of rice), whatever it weighs.
    for (const InvoiceItem& item : sale.items)
        pieces += item.sold_by_weight ? 1.0 : item.quantity;
    FigureRows rows;
    rows.table->columns = {page_width - 80, 60};
    rows.add(QStringLiteral("Pcs"), fixed(pieces, 3), true);
    // Tax totals and any nonzero adjustment sit between the piece count and the net total.
    rows.add_tax_totals(p);
    rows.add(QStringLiteral("Net Total"), fixed(sale.net_amount, 2), true);
    // One row per tender, labelled as document_text::tender_rows gives them.
    for (const auto& [label, amount] : document_text::tender_rows(sale.payments))
        rows.add(label, fixed(amount, 2));
    return rows.totals();
}

// The tax per rate: the taxable value and each head, as sums of the lines.
Block rate_summary(const Particulars& p, double page_width)
{
    auto t = std::make_shared<Table>();
    // For a 226-point page the columns are 34, 122 and 60, and the middle one is the flexible
    // column.
    t->columns = {34, page_width - 10 - 34 - 60, 60};
    auto row = [&](const QString& group, const QString& label, double figure) {
        t->rows.push_back({text_cell(group, kBodyBold), text_cell(label, kBody),
                           text_cell(fixed(figure, 2), kBodyRight)});
    };
    for (const auto& rate : p.rates) {
        // An exempt rate has no heads, only its value.
        if (rate.exempt) {
            row(QStringLiteral("Exempt"), QStringLiteral("Value"), rate.taxable_value);
            continue;
        }
        row(gst_document::percent(rate.rate), QStringLiteral("Taxable value"), rate.taxable_value);
        // CGST and SGST each show half the rate (18 becomes 9 and 9) and IGST the whole rate; both
        // flags are checked separately, so the rows follow whatever the particulars set.
        if (p.cgst_sgst) {
            row(QString(), heads_label("CGST", rate.rate / 2.0), rate.cgst);
            row(QString(), heads_label("SGST", rate.rate / 2.0), rate.sgst);
        }
        if (p.igst)
            row(QString(), heads_label("IGST", rate.rate), rate.igst);
        row(QString(), QStringLiteral("Total tax"), rate.tax());
    }
    t->paddings.push_back({Range{}, 0.0, 0.0, 1.0, 1.0});
    t->alignments.push_back({Range{}, std::nullopt, VAlign::Top});
    t->flexible_column = 1;
    return t;
}

} // namespace

// The configured dots count only when the configured printer's width matches the one asked for;
// e.g. a 58 mm printer set to 384 dots still yields default_dots(80) = 576 for an 80 mm receipt.
int ReceiptDocument::printer_dots(const SettingsMap& settings, int width_mm)
{
    const ReceiptPrinterSetup setup = ReceiptPrinterSetup::from_settings(settings);
    return setup.width_mm == width_mm ? setup.dots : receipt_printer::default_dots(width_mm);
}

void ReceiptDocument::add_number_barcode(std::vector<pdf::Block>& blocks, const QString& number,
                                         const SettingsMap& settings, double page_width,
                                         double room)
{
    // Turns the page width in points back into whole millimetres: 226 points gives lround(79.73) =
    // 80 and 164 gives 58, so printer_dots sees the width the receipt was laid out for.
    const int width_mm = static_cast<int>(std::lround(page_width / 2.83464));
    const auto code =
        document_barcode::roll_bars(number, page_width, printer_dots(settings, width_mm), room);
    // When roll_bars cannot fit the number into the room, the receipt goes without the barcode and
    // without the number printed under it.
    if (!code)
        return;
    blocks.push_back(Gap{4});
    blocks.push_back(*code);
    blocks.push_back(Gap{2});
    blocks.push_back(text(number, kNote));
}

QString ReceiptDocument::generate_receipt_pdf(const InvoiceRecord& sale,
                                              const SettingsMap& settings, int width_mm,
                                              pdf::Drawing* drawing)
{
    using document_text::setting;
    try {
        // Everything the layout decides on (title, buyer, tax heads, rates, totals) comes from
        // these particulars, computed once.
        const Particulars p = gst_document::particulars(sale, settings);
        const double width = roll_layout::page_width(width_mm);
        // The name comes from file_invoice_number, so every reprint of a bill uses the same file
        // name.
        QString pdf_path =
            QDir(config::paths().INVOICES_DIR)
                .filePath(QStringLiteral("receipt_%1.pdf")
                              .arg(document_text::file_invoice_number(sale.invoice_number)));
        Document doc = roll_layout::document(width);
        auto& b = doc.blocks;
        add_shop(b, p, settings, width);

        b.push_back(text(p.title.toUpper(), kDocTitle));
        if (!p.composition_note.isEmpty())
            b.push_back(text(p.composition_note, kNote));
        add_copy_marks(b, p);
        b.push_back(Gap{2});

        // An unrecorded sale prints "temp" as its number but gets no barcode further down.
        const QString invoice =
            sale.invoice_number.isEmpty() ? QStringLiteral("temp") : sale.invoice_number;
        b.push_back(labelled(QStringLiteral("Bill No:"), invoice, kBody));
        // The day the sale belongs to is the shop's local day.
        const QString date =
            sale.created_at.isValid()
                ? document_text::local_time(sale.created_at, QStringLiteral("dd/MM/yyyy"))
                : Clock::now_local().toString(QStringLiteral("dd/MM/yyyy"));
        b.push_back(labelled(QStringLiteral("Bill Date:"), date, kBody));
        document_text::add_cashier(b, sale.cashier_name, kBody);
        // A sale without a buyer name is billed to "Cash".
        b.push_back(labelled(QStringLiteral("Customer Name:"),
                             p.buyer_name.isEmpty() ? QStringLiteral("Cash") : p.buyer_name,
                             kBody));
        if (!p.buyer_address.isEmpty())
            b.push_back(labelled(QStringLiteral("Address:"), p.buyer_address, kBody));
        if (!p.buyer_gstin.isEmpty())
            b.push_back(labelled(QStringLiteral("Buyer GSTIN:"), p.buyer_gstin, kBody));
        // The buyer's state shows only with a GSTIN or a name, so a buyer with nothing but a state
        // recorded gets no state line.
        if (!p.buyer_state.isEmpty() && (!p.buyer_gstin.isEmpty() || !p.buyer_name.isEmpty()))
            b.push_back(labelled(QStringLiteral("Buyer State:"), p.buyer_state, kBody));
        // Place of supply and the reverse-charge line appear only for shops that charge tax, and
        // reverse charge is always printed as No.
        if (p.charges_tax) {
            if (!p.place_of_supply.isEmpty())
                b.push_back(labelled(QStringLiteral("Place of supply:"), p.place_of_supply, kBody));
            b.push_back(labelled(QStringLiteral("Reverse charge:"), QStringLiteral("No"), kBody));
        }
        b.push_back(Gap{2});
        b.push_back(divider(width));

        b.push_back(item_table(sale, p, width));
        b.push_back(Gap{2});
        b.push_back(divider(width));
        b.push_back(summary_table(sale, p, width));
        // The rate summary needs both charged tax and at least one rate.
        if (p.charges_tax && !p.rates.empty()) {
            b.push_back(Gap{2});
            b.push_back(divider(width));
            b.push_back(text(QStringLiteral("GST summary"), kBodyBold));
            b.push_back(rate_summary(p, width));
        }
        b.push_back(Gap{3});

        // The Instagram block is dropped when the setting, or its default, is empty.
        const QString instagram =
            setting(settings, "instagram_id", document_text::default_setting("instagram_id"));
        if (!instagram.isEmpty()) {
            b.push_back(divider(width));
            b.push_back(Gap{2});
            b.push_back(labelled(QStringLiteral("Follow us on Instagram:"),
                                 document_text::instagram_handle(instagram), kSub));
            b.push_back(Gap{2});
        }
        // A blank payment method reads Cash; the barcode below gets the page width less both
        // margins and 12 points as room, e.g. 226 - 10 - 10 - 12 = 194 on 80 mm paper.
        b.push_back(labelled(
            QStringLiteral("Payment:"),
            sale.payment_method.isEmpty() ? QStringLiteral("Cash") : sale.payment_method, kBody));
        // The bill's number for the scanner that finds the sale again (a
        // return); a bill not yet recorded has none.
        if (!sale.invoice_number.isEmpty())
            add_number_barcode(b, sale.invoice_number, settings, width,
                               width - doc.margin_left - doc.margin_right - 12);
        b.push_back(Gap{3});
        b.push_back(divider(width));
        b.push_back(Gap{3});

        const QString footer = setting(settings, "receipt_footer_msg",
                                       document_text::default_setting("receipt_footer_msg"));
        // Each line of the footer setting becomes its own centred paragraph, and any line
        // containing "Thank you" turns bold italic.
        for (const QString& piece : footer.split(QLatin1Char('\n'))) {
            Paragraph line = text(piece, kSub);
            if (piece.contains(QLatin1String("Thank you")))
                line.style.face = Face::BoldItalic;
            b.push_back(line);
        }

        // With a drawing, render also keeps the pages there, and receipt_printer::receipt_job can
        // raster those instead of reading the PDF back.
        render(doc, pdf_path, drawing);
        logger::info(QStringLiteral("Thermal receipt PDF generated: %1").arg(pdf_path));
        return pdf_path;
    } catch (const std::exception& e) {
        logger::error(QStringLiteral("Error generating thermal receipt PDF: %1")
                          .arg(QString::fromUtf8(e.what())));
        // The error is logged here and rethrown, so the caller still sees the failure.
        throw;
    }
}

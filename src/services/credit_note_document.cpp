/*
 * Builds the credit note of a return as a PDF, either as a narrow roll strip or as an A4 page, in
 * the invoices folder. The note is first recast as an InvoiceRecord so that
 * gst_document::particulars decides shop, buyer and tax heads as the invoice did. particulars_of
 * then fills a few gaps from the note. Each public method computes those particulars once and
 * passes them to block builders for the header, lines and totals. It stacks the blocks in a fixed
 * order, renders them to the file, logs, and rethrows on failure.
 */
#include "services/credit_note_document.h"

#include "config.h"
#include "number_format.h"
#include "platform/pdf_layout.h"
#include "services/a4_layout.h"
#include "services/document_text.h"
#include "services/file_names.h"
#include "services/gst_document.h"
#include "services/receipt_document.h"
#include "services/roll_layout.h"

#include <QDir>
#include <QStringList>

namespace {

using namespace pdf;
using gst_document::Particulars;
using number_format::fixed;

// The credit note read as the sale document it reverses, so that it names
// the shop and the buyer, picks the tax heads and sums the rates exactly as
// the invoice did.
InvoiceRecord as_invoice(const CreditNoteRecord& note)
{
    // Amounts come from the refund plan, not the original sale, so every total on the note is a
    // refund figure.
    InvoiceRecord r;
    r.invoice_number = note.credit_note_number;
    r.created_at = note.created_at;
    r.total_amount = note.refund.total_amount;
    r.discount_amount = note.refund.discount_amount;
    r.tax_amount = note.refund.tax_amount;
    r.net_amount = note.refund.net_amount;
    r.cashier_name = note.cashier_name;
    r.customer_name = note.customer_name;
    r.customer_phone = note.customer_phone;
    r.customer_address = note.customer_address;
    r.buyer_gstin = note.buyer_gstin;
    r.buyer_state = note.buyer_state;
    r.registration = note.registration;
    r.supplier_gstin = note.supplier_gstin;
    r.place_of_supply = note.place_of_supply;
    // Only a Duplicate note maps to a Duplicate invoice; any other copy value prints as Original.
    r.copy = note.copy == CreditNoteRecord::Copy::Duplicate ? InvoiceRecord::Copy::Duplicate
                                                            : InvoiceRecord::Copy::Original;
    r.printed_at = note.printed_at;
    for (const CreditNoteLine& line : note.refund.lines) {
        InvoiceItem i;
        i.product_id = line.product_id;
        i.product_name = line.product_name;
        i.hsn_code = line.hsn_code;
        i.unit = line.unit;
        i.quantity = line.quantity;
        i.unit_price = line.unit_price;
        i.discount_amount = line.discount_amount;
        i.tax_rate = line.gst_rate;
        i.tax_amount = line.tax_amount;
        i.total_amount = line.total_amount;
        i.taxable_value = line.taxable_value;
        i.cgst_amount = line.cgst_amount;
        i.sgst_amount = line.sgst_amount;
        i.igst_amount = line.igst_amount;
        // The line's GST rate fills both tax_rate and gst_rate, since a credit note line carries
        // just that one rate.
        i.gst_rate = line.gst_rate;
        // No rate and no tax on a taxed shop's line: goods exempt from GST.
        i.tax_exempt = line.gst_rate == 0.0 && line.tax_amount == 0.0;
        i.sold_by_weight = line.sold_by_weight;
        r.items.push_back(std::move(i));
    }
    return r;
}

Particulars particulars_of(const CreditNoteRecord& note, const SettingsMap& settings)
{
    // The state from the note is used only when the buyer has a GSTIN or a name. A walk-in buyer
    // with just a state shows no state line.
    Particulars p = gst_document::particulars(as_invoice(note), settings);
    // A state recorded by its name rather than its code is printed as it is.
    if (p.buyer_state.isEmpty() && !note.buyer_state.trimmed().isEmpty() &&
        (!p.buyer_gstin.isEmpty() || !p.buyer_name.isEmpty()))
        p.buyer_state = note.buyer_state.trimmed();
    // Place of supply falls back to the note's own trimmed value only when the shop charges tax
    // and the particulars left it empty.
    if (p.charges_tax && p.place_of_supply.isEmpty())
        p.place_of_supply = note.place_of_supply.trimmed();
    return p;
}

QString quantity_text(const CreditNoteLine& line)
{
    // Weighed quantities always show three decimals, for example 1.5 as "1.500". Counted ones use
    // number_format's shortest form.
    return line.sold_by_weight ? fixed(line.quantity, 3) : number_format::shortest(line.quantity);
}

QString unit_text(const CreditNoteLine& line)
{
    // A line with no unit shows GST's default unit rather than an empty cell.
    return line.unit.isEmpty() ? gst::default_unit() : line.unit;
}

// What a refund through a tender is called on the note.
QString refund_label(const Tender& tender)
{
    // A tender named tenders::kCredit goes back onto the customer's credit; any other name is
    // labelled, for example "Refund by Cash".
    if (tender.name == tenders::kCredit)
        return QStringLiteral("Taken off customer credit");
    return QStringLiteral("Refund by ") + tender.name;
}

QString walk_in(const QString& name)
{
    // Blank and whitespace-only names print as "Walk-in Customer"; other names print untrimmed.
    return name.trimmed().isEmpty() ? QStringLiteral("Walk-in Customer") : name;
}

QString pdf_path(const QString& prefix, const QString& number)
{
    // The folder is created first so the render can write the file. The same prefix and number
    // always give the same path.
    QDir().mkpath(config::paths().INVOICES_DIR);
    return QDir(config::paths().INVOICES_DIR)
        .filePath(QStringLiteral("%1_%2.pdf").arg(prefix, safe_file_part(number)));
}

// ---- The roll ----

Block roll_lines(const CreditNoteRecord& note, const Particulars& p, double page_width)
{
    using namespace roll_layout;
    FigureRows rows;
    // Two columns: the label takes the page width less 70 and the figure takes 60. For example, a
    // page width of 200 gives 130 and 60.
    rows.table->columns = {page_width - 70, 60};
    rows.add(QStringLiteral("Item / HSN / Qty x Rate"), QStringLiteral("Refund"), true);
    int number = 1;
    for (const CreditNoteLine& line : note.refund.lines) {
        QStringList notes;
        if (!line.hsn_code.isEmpty())
            notes << QStringLiteral("HSN ") + line.hsn_code;
        if (!line.restocked)
            notes << QStringLiteral("Damaged");
        // begin_line returns the first row of this item, and end_line(first) closes the rows added
        // in between as one item.
        const int first = rows.begin_line(number++, line.product_name, notes);
        // The gross amount is quantity times rate rounded by number_format::cents, for example 1.5
        // × 40.00 = 60.00. The quantity shows 3 decimals when weighed and 2 otherwise.
        rows.add(fixed(line.quantity, line.sold_by_weight ? 3 : 2) + QLatin1Char(' ') +
                     unit_text(line) + QStringLiteral(" x ") + fixed(line.unit_price, 2),
                 fixed(number_format::cents(line.quantity * line.unit_price), 2), false, true);
        // The discount row appears only when non-zero and is shown negative because it reduces the
        // refund.
        if (line.discount_amount != 0.0)
            rows.add(QStringLiteral("Discount"), fixed(-line.discount_amount, 2), false, true);
        // Exempt uses the same test as as_invoice: no rate and no tax on the line.
        rows.add_line_tax(p, line.gst_rate == 0.0 && line.tax_amount == 0.0, line.gst_rate,
                          line.taxable_value, line.cgst_amount, line.sgst_amount, line.igst_amount);
        rows.add(QStringLiteral("Refund"), fixed(line.total_amount, 2), false, true);
        rows.end_line(first);
    }
    return rows.lines();
}

Block roll_totals(const CreditNoteRecord& note, const Particulars& p, double page_width)
{
    using namespace roll_layout;
    const RefundPlan& r = note.refund;
    FigureRows rows;
    // The totals' label column is 10 narrower than the lines' (page width less 80).
    rows.table->columns = {page_width - 80, 60};
    if (r.discount_amount != 0.0)
        rows.add(QStringLiteral("Discount"), fixed(r.discount_amount, 2));
    // Tax rows come from the particulars, so the heads shown match those chosen for the original
    // invoice.
    rows.add_tax_totals(p);
    rows.add(QStringLiteral("Total refund"), fixed(r.net_amount, 2), true);
    for (const Tender& tender : r.refunds)
        rows.add(refund_label(tender), fixed(tender.amount, 2));
    if (r.points_restored != 0)
        rows.add(QStringLiteral("Points given back"), QString::number(r.points_restored));
    // "Points taken back" also shows when reversed is 0 but some points were already spent, so the
    // shortfall row below has its counterpart.
    if (r.points_reversed != 0 || r.points_shortfall != 0)
        rows.add(QStringLiteral("Points taken back"), QString::number(r.points_reversed));
    if (r.points_shortfall != 0)
        rows.add(QStringLiteral("Points already spent"), QString::number(r.points_shortfall));
    return rows.totals();
}

// ---- The A4 page ----

const Style kA4Section = a4_layout::style(Face::Bold, 12, 17, "#1f2937", Align::Left, 0, 5);
const Style kA4HeaderRight = a4_layout::style(Face::Bold, 14, 16, "#b91c1c", Align::Right, 0, 2);

// The left column carries the shop's identity, with legal name and GSTIN only when set. The right
// column carries the note's identity and links it to the invoice.
Block a4_header(const CreditNoteRecord& note, const SettingsMap& settings, const Particulars& p)
{
    using namespace a4_layout;
    using document_text::setting;
    std::vector<Block> left;
    left.push_back(text(p.store_name, kTitle));
    if (!p.legal_name.isEmpty())
        left.push_back(text(p.legal_name, kSubBold));
    left.push_back(text(setting(settings, "store_address"), kSub));
    left.push_back(text(QStringLiteral("Phone: ") + setting(settings, "store_phone"), kSub));
    if (!p.supplier_gstin.isEmpty())
        left.push_back(labelled(QStringLiteral("GSTIN:"), p.supplier_gstin, kSub));

    std::vector<Block> right;
    right.push_back(text(QStringLiteral("CREDIT NOTE"), kA4HeaderRight));
    // A void note reverses the whole sale and is marked so under the title.
    if (note.is_void)
        right.push_back(text(QStringLiteral("VOID: the whole sale"), kMarkRight));
    add_copy_marks(right, p);
    right.push_back(Gap{6});
    right.push_back(labelled(QStringLiteral("Credit Note No:"), note.credit_note_number, kDetails));
    right.push_back(
        labelled(QStringLiteral("Date:"),
                 document_text::local_time(note.created_at, QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                 kDetails));
    document_text::add_cashier(right, note.cashier_name, kDetails);
    right.push_back(labelled(QStringLiteral("Against Invoice No:"), note.invoice_number, kDetails));
    right.push_back(
        labelled(QStringLiteral("Invoice Date:"),
                 document_text::local_time(note.invoice_created_at, QStringLiteral("yyyy-MM-dd")),
                 kDetails));
    // Place of supply is printed only for a shop that charges tax, as on the roll.
    if (p.charges_tax && !p.place_of_supply.isEmpty())
        right.push_back(labelled(QStringLiteral("Place of supply:"), p.place_of_supply, kDetails));
    // The credit note number is also printed as a barcode so it can be scanned.
    add_number_barcode(right, note.credit_note_number);
    return header(std::move(left), std::move(right));
}

Block a4_customer(const CreditNoteRecord& note, const Particulars& p)
{
    using namespace a4_layout;
    std::vector<Block> left;
    left.push_back(text(QStringLiteral("ISSUED TO:"), kA4Section));
    left.push_back(labelled(QStringLiteral("Name:"), walk_in(note.customer_name), kSub));
    if (note.customer_phone && !note.customer_phone->trimmed().isEmpty())
        left.push_back(labelled(QStringLiteral("Phone:"), *note.customer_phone, kSub));
    if (!p.buyer_address.isEmpty())
        left.push_back(labelled(QStringLiteral("Address:"), p.buyer_address, kSub));
    if (!p.buyer_gstin.isEmpty())
        left.push_back(labelled(QStringLiteral("GSTIN:"), p.buyer_gstin, kSub));
    if (!p.buyer_state.isEmpty())
        left.push_back(labelled(QStringLiteral("State:"), p.buyer_state, kSub));
    // The buyer block is laid out 300 wide.
    return party(std::move(left), 300);
}

Block a4_lines(const CreditNoteRecord& note, const Particulars& p)
{
    using namespace a4_layout;
    // Each row must follow the column order this table sets up: number, name, HSN, quantity, unit,
    // rate, discount, the tax cells from add_tax_cells, then the refund in the last column.
    auto t = line_table(p, 40, QStringLiteral("Refund"));
    int number = 1;
    for (const CreditNoteLine& line : note.refund.lines) {
        Paragraph name = text(line.product_name, kItem);
        // A line not put back into stock gets an italic second line under its name.
        if (!line.restocked)
            name.runs.push_back(
                Run{QStringLiteral("\nDamaged, written off"), Face::Italic, std::nullopt});
        std::vector<Cell> row = {text_cell(QString::number(number++), kItem),
                                 cell(Block(name)),
                                 text_cell(line.hsn_code, kItem),
                                 text_cell(quantity_text(line), kItemRight),
                                 text_cell(unit_text(line), kItem),
                                 text_cell(fixed(line.unit_price, 2), kItemRight),
                                 text_cell(fixed(line.discount_amount, 2), kItemRight)};
        add_tax_cells(row, p,
                      {line.taxable_value, line.gst_rate == 0.0 && line.tax_amount == 0.0,
                       line.gst_rate, line.cgst_amount, line.sgst_amount, line.igst_amount});
        row.push_back(text_cell(fixed(line.total_amount, 2), kItemRight));
        t->rows.push_back(std::move(row));
    }
    return finish_line_table(std::move(t));
}

// How the refund goes back (left) beside the totals (right).
Block a4_totals(const CreditNoteRecord& note, const Particulars& p)
{
    using namespace a4_layout;
    const RefundPlan& r = note.refund;
    auto refunds = std::make_shared<Table>();
    refunds->columns = {170, 90};
    // The header row has an empty second cell so every row keeps two cells.
    refunds->rows.push_back({text_cell(QStringLiteral("REFUND"), kTextBold), Cell{}});
    for (const Tender& tender : r.refunds)
        refunds->rows.push_back({text_cell(refund_label(tender) + QLatin1Char(':'), kText),
                                 text_cell(fixed(tender.amount, 2), kTextRight)});
    if (r.points_restored != 0)
        refunds->rows.push_back({text_cell(QStringLiteral("Points given back:"), kText),
                                 text_cell(QString::number(r.points_restored), kTextRight)});
    if (r.points_reversed != 0 || r.points_shortfall != 0)
        refunds->rows.push_back({text_cell(QStringLiteral("Points taken back:"), kText),
                                 text_cell(QString::number(r.points_reversed), kTextRight)});
    if (r.points_shortfall != 0)
        refunds->rows.push_back({text_cell(QStringLiteral("Points already spent:"), kText),
                                 text_cell(QString::number(r.points_shortfall), kTextRight)});
    refunds->paddings.push_back({Range{}, 0.0, std::nullopt, 3.0, 3.0});
    // Column 0 is marked flexible, so the refund labels take whatever width the layout adjusts.
    refunds->flexible_column = 0;

    auto totals = std::make_shared<Table>();
    totals->columns = {130, 90};
    auto add = [&](const QString& label, double figure) {
        totals->rows.push_back({text_cell(label, kText), text_cell(fixed(figure, 2), kTextRight)});
    };
    // Unlike the roll, the A4 totals always show the discount, even when it is 0.00.
    add(QStringLiteral("Discount:"), r.discount_amount);
    add_tax_totals(add, p);
    totals->rows.push_back({text_cell(QStringLiteral("Total Refund:"), kTextBold),
                            text_cell(fixed(r.net_amount, 2), kTextRightBold)});
    // The last row is Total Refund; it is the one styled with the red tints.
    style_totals(*totals, static_cast<int>(totals->rows.size()) - 1, "#fee2e2", "#b91c1c");
    return beside_totals(cell(Block(refunds)), std::move(totals));
}

} // namespace

QString CreditNoteDocument::generate_roll_pdf(const CreditNoteRecord& note,
                                              const SettingsMap& settings, int width_mm,
                                              pdf::Drawing* drawing)
{
    using namespace roll_layout;
    using document_text::setting;
    try {
        // The particulars are computed once and shared by every part, so shop, buyer and tax heads
        // agree across the strip.
        const Particulars p = particulars_of(note, settings);
        const double width = roll_layout::page_width(width_mm);
        // The path is fixed, and the invoices folder created, before any block is built.
        const QString path = pdf_path(QStringLiteral("credit_note"), note.credit_note_number);
        Document doc = roll_layout::document(width);
        auto& b = doc.blocks;
        add_shop(b, p, settings, width);

        b.push_back(text(QStringLiteral("CREDIT NOTE"), kDocTitle));
        if (note.is_void)
            b.push_back(text(QStringLiteral("VOID: the whole sale"), kDocTitle));
        add_copy_marks(b, p);
        b.push_back(Gap{2});

        b.push_back(labelled(QStringLiteral("Credit Note No:"), note.credit_note_number, kBody));
        b.push_back(labelled(
            QStringLiteral("Date:"),
            document_text::local_time(note.created_at, QStringLiteral("dd/MM/yyyy HH:mm")), kBody));
        document_text::add_cashier(b, note.cashier_name, kBody);
        b.push_back(labelled(QStringLiteral("Against Invoice No:"), note.invoice_number, kBody));
        b.push_back(labelled(
            QStringLiteral("Invoice Date:"),
            document_text::local_time(note.invoice_created_at, QStringLiteral("dd/MM/yyyy")),
            kBody));
        b.push_back(labelled(QStringLiteral("Customer Name:"), walk_in(note.customer_name), kBody));
        if (note.customer_phone && !note.customer_phone->trimmed().isEmpty())
            b.push_back(labelled(QStringLiteral("Phone:"), *note.customer_phone, kBody));
        if (!p.buyer_gstin.isEmpty())
            b.push_back(labelled(QStringLiteral("Buyer GSTIN:"), p.buyer_gstin, kBody));
        if (!p.buyer_state.isEmpty())
            b.push_back(labelled(QStringLiteral("Buyer State:"), p.buyer_state, kBody));
        if (p.charges_tax && !p.place_of_supply.isEmpty())
            b.push_back(labelled(QStringLiteral("Place of supply:"), p.place_of_supply, kBody));
        // A divider separates the header details from the lines, and the lines from the totals,
        // then the totals from the reason.
        b.push_back(Gap{2});
        b.push_back(divider(width));

        b.push_back(roll_lines(note, p, width));
        b.push_back(Gap{2});
        b.push_back(divider(width));
        b.push_back(roll_totals(note, p, width));
        b.push_back(Gap{3});
        b.push_back(divider(width));
        b.push_back(labelled(QStringLiteral("Reason:"), note.reason, kBody));
        // The barcode width is the page width less both margins and a further 12.
        ReceiptDocument::add_number_barcode(b, note.credit_note_number, settings, width,
                                            width - doc.margin_left - doc.margin_right - 12);

        // With a non-null `drawing`, render also keeps the pages there for the roll printer.
        render(doc, path, drawing);
        logger::info(QStringLiteral("Credit note PDF generated: %1").arg(path));
        return path;
    } catch (const std::exception& e) {
        logger::error(QStringLiteral("Error generating credit note PDF: %1")
                          .arg(QString::fromUtf8(e.what())));
        throw;
    }
}

QString CreditNoteDocument::generate_a4_pdf(const CreditNoteRecord& note,
                                            const SettingsMap& settings)
{
    try {
        const Particulars p = particulars_of(note, settings);
        const QString path = pdf_path(QStringLiteral("credit_note_a4"), note.credit_note_number);
        // The A4 page follows a fixed order: header, red bar, buyer, lines, totals beside refunds,
        // reason, then signatory, with gaps between.
        Document doc = a4_layout::document();
        auto& b = doc.blocks;
        b.push_back(a4_header(note, settings, p));
        b.push_back(Gap{12});
        b.push_back(a4_layout::bar("#b91c1c"));
        b.push_back(Gap{12});
        b.push_back(a4_customer(note, p));
        b.push_back(Gap{12});
        b.push_back(a4_lines(note, p));
        b.push_back(Gap{15});
        b.push_back(a4_totals(note, p));
        b.push_back(Gap{10});
        b.push_back(labelled(QStringLiteral("Reason:"), note.reason, a4_layout::kText));
        b.push_back(Gap{10});
        b.push_back(a4_layout::signatory(p));

        // No drawing is kept for A4; the page goes only to the file.
        render(doc, path);
        logger::info(QStringLiteral("A4 credit note PDF generated: %1").arg(path));
        return path;
    } catch (const std::exception& e) {
        logger::error(QStringLiteral("Error generating A4 credit note PDF: %1")
                          .arg(QString::fromUtf8(e.what())));
        throw;
    }
}

#include "services/credit_note_document.h"

#include "config.h"
#include "number_format.h"
#include "platform/pdf_layout.h"
#include "services/document_barcode.h"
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
    Particulars p = gst_document::particulars(as_invoice(note), settings);
    // A state recorded by its name rather than its code is printed as it is.
    if (p.buyer_state.isEmpty() && !note.buyer_state.trimmed().isEmpty() &&
        (!p.buyer_gstin.isEmpty() || !p.buyer_name.isEmpty()))
        p.buyer_state = note.buyer_state.trimmed();
    if (p.charges_tax && p.place_of_supply.isEmpty())
        p.place_of_supply = note.place_of_supply.trimmed();
    return p;
}

QString quantity_text(const CreditNoteLine& line)
{
    return line.sold_by_weight ? fixed(line.quantity, 3) : number_format::shortest(line.quantity);
}

QString unit_text(const CreditNoteLine& line)
{
    return line.unit.isEmpty() ? gst::default_unit() : line.unit;
}

// What a refund through a tender is called on the note.
QString refund_label(const Tender& tender)
{
    if (tender.name == tenders::kCredit)
        return QStringLiteral("Taken off customer credit");
    return QStringLiteral("Refund by ") + tender.name;
}

QString walk_in(const QString& name)
{
    return name.trimmed().isEmpty() ? QStringLiteral("Walk-in Customer") : name;
}

QString pdf_path(const QString& prefix, const QString& number)
{
    QDir().mkpath(config::paths().INVOICES_DIR);
    return QDir(config::paths().INVOICES_DIR)
        .filePath(QStringLiteral("%1_%2.pdf").arg(prefix, safe_file_part(number)));
}

// ---- The roll ----

Block roll_lines(const CreditNoteRecord& note, const Particulars& p, double page_width)
{
    using namespace roll_layout;
    FigureRows rows;
    rows.table->columns = {page_width - 70, 60};
    rows.add(QStringLiteral("Item / HSN / Qty x Rate"), QStringLiteral("Refund"), true);
    int number = 1;
    for (const CreditNoteLine& line : note.refund.lines) {
        const int first = static_cast<int>(rows.table->rows.size());
        Paragraph name =
            text(QStringLiteral("%1. %2").arg(number++).arg(line.product_name), kBodyBold);
        QStringList notes;
        if (!line.hsn_code.isEmpty())
            notes << QStringLiteral("HSN ") + line.hsn_code;
        if (!line.restocked)
            notes << QStringLiteral("Damaged");
        if (!notes.isEmpty())
            name.runs.push_back(Run{QStringLiteral("\n") + notes.join(QStringLiteral("  ")),
                                    Face::Regular, std::nullopt, true});
        rows.table->rows.push_back({cell(Block(name)), Cell{}});
        rows.add(fixed(line.quantity, line.sold_by_weight ? 3 : 2) + QLatin1Char(' ') +
                     unit_text(line) + QStringLiteral(" x ") + fixed(line.unit_price, 2),
                 fixed(number_format::cents(line.quantity * line.unit_price), 2), false, true);
        if (line.discount_amount != 0.0)
            rows.add(QStringLiteral("Discount"), fixed(-line.discount_amount, 2), false, true);
        if (p.charges_tax) {
            if (line.gst_rate == 0.0 && line.tax_amount == 0.0) {
                rows.add(QStringLiteral("Exempt value"), fixed(line.taxable_value, 2), false, true);
            } else {
                rows.add(QStringLiteral("Taxable value @ ") + gst_document::percent(line.gst_rate),
                         fixed(line.taxable_value, 2), false, true);
                if (p.cgst_sgst) {
                    rows.add(heads_label("CGST", line.gst_rate / 2.0), fixed(line.cgst_amount, 2),
                             false, true);
                    rows.add(heads_label("SGST", line.gst_rate / 2.0), fixed(line.sgst_amount, 2),
                             false, true);
                }
                if (p.igst)
                    rows.add(heads_label("IGST", line.gst_rate), fixed(line.igst_amount, 2), false,
                             true);
            }
        }
        rows.add(QStringLiteral("Refund"), fixed(line.total_amount, 2), false, true);
        rows.table->paddings.push_back(
            {Range{0, first, -1, first}, std::nullopt, std::nullopt, 3.0, std::nullopt});
    }
    auto& t = *rows.table;
    t.paddings.insert(t.paddings.begin(), {Range{}, 0.0, 0.0, 1.0, 1.0});
    for (const int row : rows.indented)
        t.paddings.push_back(
            {Range{0, row, 0, row}, 8.0, std::nullopt, std::nullopt, std::nullopt});
    t.alignments.push_back({Range{}, std::nullopt, VAlign::Top});
    t.flexible_column = 0;
    return rows.table;
}

Block roll_totals(const CreditNoteRecord& note, const Particulars& p, double page_width)
{
    using namespace roll_layout;
    const RefundPlan& r = note.refund;
    FigureRows rows;
    rows.table->columns = {page_width - 80, 60};
    if (r.discount_amount != 0.0)
        rows.add(QStringLiteral("Discount"), fixed(r.discount_amount, 2));
    if (p.charges_tax) {
        rows.add(QStringLiteral("Taxable value"), fixed(p.totals.taxable_value, 2));
        if (p.cgst_sgst) {
            rows.add(QStringLiteral("CGST"), fixed(p.totals.cgst, 2));
            rows.add(QStringLiteral("SGST"), fixed(p.totals.sgst, 2));
        }
        if (p.igst)
            rows.add(QStringLiteral("IGST"), fixed(p.totals.igst, 2));
        rows.add(QStringLiteral("Total tax"), fixed(p.totals.tax(), 2));
    }
    if (p.adjustment != 0.0)
        rows.add(QStringLiteral("Adjustment"), fixed(p.adjustment, 2));
    rows.add(QStringLiteral("Total refund"), fixed(r.net_amount, 2), true);
    for (const Tender& tender : r.refunds)
        rows.add(refund_label(tender), fixed(tender.amount, 2));
    if (r.points_restored != 0)
        rows.add(QStringLiteral("Points given back"), QString::number(r.points_restored));
    if (r.points_reversed != 0 || r.points_shortfall != 0)
        rows.add(QStringLiteral("Points taken back"), QString::number(r.points_reversed));
    if (r.points_shortfall != 0)
        rows.add(QStringLiteral("Points already spent"), QString::number(r.points_shortfall));
    auto& t = *rows.table;
    t.paddings.push_back({Range{}, 0.0, 0.0, 2.0, 2.0});
    t.alignments.push_back({Range{}, std::nullopt, VAlign::Middle});
    t.flexible_column = 0;
    return rows.table;
}

// ---- The A4 page ----

Style a4_style(Face face, double size, double leading, const char* color, Align align,
               double after = 0.0)
{
    Style s = style_of(face, size, leading, align, after);
    s.color = Color::hex(color);
    return s;
}

const Style kA4Title = a4_style(Face::Bold, 22, 22, "#1f2937", Align::Left, 5);
const Style kA4Sub = a4_style(Face::Regular, 10, 13, "#4b5563", Align::Left);
const Style kA4SubBold = a4_style(Face::Bold, 10, 13, "#4b5563", Align::Left);
const Style kA4Section = a4_style(Face::Bold, 12, 17, "#1f2937", Align::Left, 5);
const Style kA4HeaderRight = a4_style(Face::Bold, 14, 16, "#b91c1c", Align::Right, 2);
const Style kA4MarkRight = a4_style(Face::Bold, 10, 13, "#1f2937", Align::Right);
const Style kA4NoteRight = a4_style(Face::Regular, 9, 11, "#4b5563", Align::Right);
const Style kA4Details = a4_style(Face::Regular, 10, 14, "#000000", Align::Right);
const Style kA4Text = a4_style(Face::Regular, 9, 11, "#000000", Align::Left);
const Style kA4TextBold = a4_style(Face::Bold, 9, 11, "#000000", Align::Left);
const Style kA4TextRight = a4_style(Face::Regular, 9, 11, "#000000", Align::Right);
const Style kA4TextRightBold = a4_style(Face::Bold, 9, 11, "#000000", Align::Right);
const Style kA4Item = a4_style(Face::Regular, 8, 10, "#000000", Align::Left);
const Style kA4ItemBold = a4_style(Face::Bold, 8, 10, "#000000", Align::Left);
const Style kA4ItemRight = a4_style(Face::Regular, 8, 10, "#000000", Align::Right);
const Style kA4ItemRightBold = a4_style(Face::Bold, 8, 10, "#000000", Align::Right);
constexpr double kA4Width = 523;

Block a4_header(const CreditNoteRecord& note, const SettingsMap& settings, const Particulars& p)
{
    using document_text::setting;
    std::vector<Block> left;
    left.push_back(text(p.store_name, kA4Title));
    if (!p.legal_name.isEmpty())
        left.push_back(text(p.legal_name, kA4SubBold));
    left.push_back(text(setting(settings, "store_address"), kA4Sub));
    left.push_back(text(QStringLiteral("Phone: ") + setting(settings, "store_phone"), kA4Sub));
    if (!p.supplier_gstin.isEmpty())
        left.push_back(labelled(QStringLiteral("GSTIN:"), p.supplier_gstin, kA4Sub));

    std::vector<Block> right;
    right.push_back(text(QStringLiteral("CREDIT NOTE"), kA4HeaderRight));
    if (note.is_void)
        right.push_back(text(QStringLiteral("VOID: the whole sale"), kA4MarkRight));
    right.push_back(text(p.copy_mark, kA4MarkRight));
    if (p.reprinted_at.isValid())
        right.push_back(text(QStringLiteral("Reprinted ") +
                                 p.reprinted_at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                             kA4NoteRight));
    right.push_back(Gap{6});
    right.push_back(
        labelled(QStringLiteral("Credit Note No:"), note.credit_note_number, kA4Details));
    right.push_back(
        labelled(QStringLiteral("Date:"),
                 document_text::local_time(note.created_at, QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                 kA4Details));
    right.push_back(
        labelled(QStringLiteral("Against Invoice No:"), note.invoice_number, kA4Details));
    right.push_back(
        labelled(QStringLiteral("Invoice Date:"),
                 document_text::local_time(note.invoice_created_at, QStringLiteral("yyyy-MM-dd")),
                 kA4Details));
    if (p.charges_tax && !p.place_of_supply.isEmpty())
        right.push_back(
            labelled(QStringLiteral("Place of supply:"), p.place_of_supply, kA4Details));
    if (const auto code = document_barcode::bars(note.credit_note_number,
                                                 document_barcode::kA4ModulePoints, 221)) {
        right.push_back(Gap{6});
        right.push_back(*code);
    }

    auto t = std::make_shared<Table>();
    t->columns = {290, 233};
    t->rows = {{cell(std::move(left)), cell(std::move(right))}};
    t->alignments.push_back({Range{}, std::nullopt, VAlign::Top});
    t->alignments.push_back({Range{1, 0, 1, 0}, Align::Right, std::nullopt});
    t->paddings.push_back({Range{}, 0.0, 0.0, std::nullopt, 0.0});
    return t;
}

Block a4_rule()
{
    auto t = std::make_shared<Table>();
    t->columns = {kA4Width};
    t->rows = {{Cell{}}};
    t->row_heights = {2.0};
    t->fills.push_back({Range{}, Color::hex("#b91c1c")});
    t->paddings.push_back({Range{}, std::nullopt, std::nullopt, 0.0, 0.0});
    return t;
}

Block a4_customer(const CreditNoteRecord& note, const Particulars& p)
{
    std::vector<Block> left;
    left.push_back(text(QStringLiteral("ISSUED TO:"), kA4Section));
    left.push_back(labelled(QStringLiteral("Name:"), walk_in(note.customer_name), kA4Sub));
    if (note.customer_phone && !note.customer_phone->trimmed().isEmpty())
        left.push_back(labelled(QStringLiteral("Phone:"), *note.customer_phone, kA4Sub));
    if (!p.buyer_address.isEmpty())
        left.push_back(labelled(QStringLiteral("Address:"), p.buyer_address, kA4Sub));
    if (!p.buyer_gstin.isEmpty())
        left.push_back(labelled(QStringLiteral("GSTIN:"), p.buyer_gstin, kA4Sub));
    if (!p.buyer_state.isEmpty())
        left.push_back(labelled(QStringLiteral("State:"), p.buyer_state, kA4Sub));
    auto t = std::make_shared<Table>();
    t->columns = {300, 223};
    t->rows = {{cell(std::move(left)), Cell{}}};
    t->alignments.push_back({Range{}, std::nullopt, VAlign::Top});
    t->paddings.push_back({Range{}, 0.0, std::nullopt, std::nullopt, 0.0});
    return t;
}

void grid_style(Table& t)
{
    t.fills.push_back({Range{0, 0, -1, 0}, Color::hex("#f3f4f6")});
    t.alignments.push_back({Range{}, std::nullopt, VAlign::Middle});
    t.paddings.push_back({Range{}, 3.0, 3.0, 5.0, 5.0});
    t.rules.push_back({Range{}, Table::Edge::Grid, Line{0.5, Color::hex("#e5e7eb")}});
}

Block a4_lines(const CreditNoteRecord& note, const Particulars& p)
{
    struct Column
    {
        QString title;
        double width;
        bool right;
    };
    std::vector<Column> columns = {
        {QStringLiteral("#"), 16, false},    {QStringLiteral("Description"), 0, false},
        {QStringLiteral("HSN"), 40, false},  {QStringLiteral("Qty"), 40, true},
        {QStringLiteral("Unit"), 28, false}, {QStringLiteral("Rate"), 46, true},
        {QStringLiteral("Disc."), 40, true}};
    if (p.charges_tax) {
        columns.push_back({QStringLiteral("Taxable value"), 52, true});
        columns.push_back({QStringLiteral("GST"), 30, true});
        if (p.cgst_sgst) {
            columns.push_back({QStringLiteral("CGST"), 42, true});
            columns.push_back({QStringLiteral("SGST"), 42, true});
        }
        if (p.igst)
            columns.push_back({QStringLiteral("IGST"), 44, true});
    }
    columns.push_back({QStringLiteral("Refund"), 54, true});

    auto t = std::make_shared<Table>();
    double fixed_width = 0.0;
    for (const Column& c : columns)
        fixed_width += c.width;
    std::vector<Cell> header;
    for (Column& c : columns) {
        if (c.width == 0)
            c.width = kA4Width - fixed_width;
        t->columns.push_back(c.width);
        header.push_back(text_cell(c.title, c.right ? kA4ItemRightBold : kA4ItemBold));
    }
    t->rows.push_back(std::move(header));

    int number = 1;
    for (const CreditNoteLine& line : note.refund.lines) {
        Paragraph name = text(line.product_name, kA4Item);
        if (!line.restocked)
            name.runs.push_back(
                Run{QStringLiteral("\nDamaged, written off"), Face::Italic, std::nullopt});
        std::vector<Cell> row = {text_cell(QString::number(number++), kA4Item),
                                 cell(Block(name)),
                                 text_cell(line.hsn_code, kA4Item),
                                 text_cell(quantity_text(line), kA4ItemRight),
                                 text_cell(unit_text(line), kA4Item),
                                 text_cell(fixed(line.unit_price, 2), kA4ItemRight),
                                 text_cell(fixed(line.discount_amount, 2), kA4ItemRight)};
        if (p.charges_tax) {
            const bool exempt = line.gst_rate == 0.0 && line.tax_amount == 0.0;
            row.push_back(text_cell(fixed(line.taxable_value, 2), kA4ItemRight));
            row.push_back(
                text_cell(exempt ? QStringLiteral("Exempt") : gst_document::percent(line.gst_rate),
                          kA4ItemRight));
            if (p.cgst_sgst) {
                row.push_back(text_cell(fixed(line.cgst_amount, 2), kA4ItemRight));
                row.push_back(text_cell(fixed(line.sgst_amount, 2), kA4ItemRight));
            }
            if (p.igst)
                row.push_back(text_cell(fixed(line.igst_amount, 2), kA4ItemRight));
        }
        row.push_back(text_cell(fixed(line.total_amount, 2), kA4ItemRight));
        t->rows.push_back(std::move(row));
    }
    grid_style(*t);
    t->flexible_column = 1;
    return t;
}

// How the refund goes back (left) beside the totals (right).
Block a4_totals(const CreditNoteRecord& note, const Particulars& p)
{
    const RefundPlan& r = note.refund;
    auto refunds = std::make_shared<Table>();
    refunds->columns = {170, 90};
    refunds->rows.push_back({text_cell(QStringLiteral("REFUND"), kA4TextBold), Cell{}});
    for (const Tender& tender : r.refunds)
        refunds->rows.push_back({text_cell(refund_label(tender) + QLatin1Char(':'), kA4Text),
                                 text_cell(fixed(tender.amount, 2), kA4TextRight)});
    if (r.points_restored != 0)
        refunds->rows.push_back({text_cell(QStringLiteral("Points given back:"), kA4Text),
                                 text_cell(QString::number(r.points_restored), kA4TextRight)});
    if (r.points_reversed != 0 || r.points_shortfall != 0)
        refunds->rows.push_back({text_cell(QStringLiteral("Points taken back:"), kA4Text),
                                 text_cell(QString::number(r.points_reversed), kA4TextRight)});
    if (r.points_shortfall != 0)
        refunds->rows.push_back({text_cell(QStringLiteral("Points already spent:"), kA4Text),
                                 text_cell(QString::number(r.points_shortfall), kA4TextRight)});
    refunds->paddings.push_back({Range{}, 0.0, std::nullopt, 3.0, 3.0});
    refunds->flexible_column = 0;

    auto totals = std::make_shared<Table>();
    totals->columns = {130, 90};
    auto add = [&](const QString& label, double figure) {
        totals->rows.push_back(
            {text_cell(label, kA4Text), text_cell(fixed(figure, 2), kA4TextRight)});
    };
    add(QStringLiteral("Discount:"), r.discount_amount);
    if (p.charges_tax) {
        add(QStringLiteral("Taxable value:"), p.totals.taxable_value);
        if (p.cgst_sgst) {
            add(QStringLiteral("CGST:"), p.totals.cgst);
            add(QStringLiteral("SGST:"), p.totals.sgst);
        }
        if (p.igst)
            add(QStringLiteral("IGST:"), p.totals.igst);
        add(QStringLiteral("Total tax:"), p.totals.tax());
    } else {
        add(QStringLiteral("Subtotal:"), p.lines_total);
    }
    if (p.adjustment != 0.0)
        add(QStringLiteral("Adjustment:"), p.adjustment);
    totals->rows.push_back({text_cell(QStringLiteral("Total Refund:"), kA4TextBold),
                            text_cell(fixed(r.net_amount, 2), kA4TextRightBold)});
    const int last = static_cast<int>(totals->rows.size()) - 1;
    totals->alignments.push_back({Range{}, std::nullopt, VAlign::Middle});
    totals->paddings.push_back({Range{}, std::nullopt, std::nullopt, 4.0, 4.0});
    totals->rules.push_back(
        {Range{0, 0, -1, last - 1}, Table::Edge::Below, Line{0.5, Color::hex("#f3f4f6")}});
    totals->fills.push_back({Range{0, last, -1, last}, Color::hex("#fee2e2")});
    totals->rules.push_back(
        {Range{0, last, -1, last}, Table::Edge::Grid, Line{0.5, Color::hex("#b91c1c")}});
    totals->flexible_column = 0;

    auto t = std::make_shared<Table>();
    t->columns = {303, 220};
    t->rows = {{cell(Block(refunds)), cell(Block(totals))}};
    t->alignments.push_back({Range{}, std::nullopt, VAlign::Top});
    t->paddings.push_back({Range{}, 0.0, 0.0, std::nullopt, std::nullopt});
    return t;
}

Block a4_signatory(const Particulars& p)
{
    std::vector<Block> right;
    right.push_back(text(QStringLiteral("For ") + p.supplier_name, kA4TextRightBold));
    right.push_back(Gap{26});
    right.push_back(text(QStringLiteral("Authorised Signatory"), kA4TextRight));
    auto t = std::make_shared<Table>();
    t->columns = {263, 260};
    t->rows = {{Cell{}, cell(std::move(right))}};
    t->alignments.push_back({Range{}, std::nullopt, VAlign::Top});
    t->paddings.push_back({Range{}, 0.0, 0.0, std::nullopt, std::nullopt});
    return t;
}

} // namespace

QString CreditNoteDocument::generate_roll_pdf(const CreditNoteRecord& note,
                                              const SettingsMap& settings, int width_mm)
{
    using namespace roll_layout;
    using document_text::setting;
    try {
        const Particulars p = particulars_of(note, settings);
        const double width = roll_layout::page_width(width_mm);
        const QString path = pdf_path(QStringLiteral("credit_note"), note.credit_note_number);
        Document doc;
        doc.page_width = width;
        doc.fit_height = true;
        doc.margin_left = doc.margin_right = doc.margin_top = doc.margin_bottom = 10;
        auto& b = doc.blocks;

        b.push_back(text(p.store_name, kTitle));
        if (!p.legal_name.isEmpty())
            b.push_back(text(p.legal_name, kSub));
        b.push_back(text(setting(settings, "store_address"), kSub));
        b.push_back(text(QStringLiteral("Tel: ") + setting(settings, "store_phone"), kSub));
        if (!p.supplier_gstin.isEmpty())
            b.push_back(text(QStringLiteral("GSTIN: ") + p.supplier_gstin, kSub));
        b.push_back(Gap{5});
        b.push_back(divider(width));
        b.push_back(Gap{2});

        b.push_back(text(QStringLiteral("CREDIT NOTE"), kDocTitle));
        if (note.is_void)
            b.push_back(text(QStringLiteral("VOID: the whole sale"), kDocTitle));
        b.push_back(text(p.copy_mark, kDocTitle));
        if (p.reprinted_at.isValid())
            b.push_back(text(QStringLiteral("Reprinted ") +
                                 p.reprinted_at.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")),
                             kNote));
        b.push_back(Gap{2});

        b.push_back(labelled(QStringLiteral("Credit Note No:"), note.credit_note_number, kBody));
        b.push_back(labelled(
            QStringLiteral("Date:"),
            document_text::local_time(note.created_at, QStringLiteral("dd/MM/yyyy HH:mm")), kBody));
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
        b.push_back(Gap{2});
        b.push_back(divider(width));

        b.push_back(roll_lines(note, p, width));
        b.push_back(Gap{2});
        b.push_back(divider(width));
        b.push_back(roll_totals(note, p, width));
        b.push_back(Gap{3});
        b.push_back(divider(width));
        b.push_back(labelled(QStringLiteral("Reason:"), note.reason, kBody));
        if (!note.cashier_name.isEmpty())
            b.push_back(labelled(QStringLiteral("Cashier:"), note.cashier_name, kBody));
        ReceiptDocument::add_number_barcode(b, note.credit_note_number, settings, width,
                                            width - doc.margin_left - doc.margin_right - 12);

        render(doc, path);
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
        Document doc;
        doc.margin_left = doc.margin_right = doc.margin_top = doc.margin_bottom = 36;
        auto& b = doc.blocks;
        b.push_back(a4_header(note, settings, p));
        b.push_back(Gap{12});
        b.push_back(a4_rule());
        b.push_back(Gap{12});
        b.push_back(a4_customer(note, p));
        b.push_back(Gap{12});
        b.push_back(a4_lines(note, p));
        b.push_back(Gap{15});
        b.push_back(a4_totals(note, p));
        b.push_back(Gap{10});
        b.push_back(labelled(QStringLiteral("Reason:"), note.reason, kA4Text));
        if (!note.cashier_name.isEmpty())
            b.push_back(labelled(QStringLiteral("Cashier:"), note.cashier_name, kA4Text));
        b.push_back(Gap{10});
        b.push_back(a4_signatory(p));

        render(doc, path);
        logger::info(QStringLiteral("A4 credit note PDF generated: %1").arg(path));
        return path;
    } catch (const std::exception& e) {
        logger::error(QStringLiteral("Error generating A4 credit note PDF: %1")
                          .arg(QString::fromUtf8(e.what())));
        throw;
    }
}

/*
 * Supplies the shared pieces of the A4 sale documents: the text styles, the page, and the tables
 * that make up the head, buyer block, line grid, totals and signature. Each top-level table spans
 * kWidth (523 points) in total, for example 290 + 233 in the head, 303 + 220 beside the totals and
 * 263 + 260 under the signatory. Callers build a line table with line_table, add rows whose cells
 * follow its columns (add_tax_cells for the tax part), then call finish_line_table. Totals rows
 * are added through add_tax_totals's callback and boxed by style_totals.
 */
#include "services/a4_layout.h"

#include "number_format.h"
#include "services/document_barcode.h"

namespace a4_layout {

using namespace pdf;
using gst_document::Particulars;
using number_format::fixed;

// style_of takes everything except the colour and the space before, which are set here afterwards.
Style style(Face face, double size, double leading, const char* color, Align align, double before,
            double after)
{
    Style s = style_of(face, size, leading, align, after);
    s.color = Color::hex(color);
    s.space_before = before;
    return s;
}

const Style kTitle = style(Face::Bold, 22, heading1_style().leading, "#1f2937", Align::Left,
                           heading1_style().space_before, 5);
const Style kSub = style(Face::Regular, 10, 13, "#4b5563", Align::Left);
const Style kSubBold = style(Face::Bold, 10, 13, "#4b5563", Align::Left);
const Style kDetails = style(Face::Regular, 10, 14, "#000000", Align::Right);
const Style kMarkRight = style(Face::Bold, 10, 13, "#1f2937", Align::Right);
const Style kNoteRight = style(Face::Regular, 9, 11, "#4b5563", Align::Right);
const Style kText = style(Face::Regular, 9, 11, "#000000", Align::Left);
const Style kTextBold = style(Face::Bold, 9, 11, "#000000", Align::Left);
const Style kTextRight = style(Face::Regular, 9, 11, "#000000", Align::Right);
const Style kTextRightBold = style(Face::Bold, 9, 11, "#000000", Align::Right);
const Style kItem = style(Face::Regular, 8, 10, "#000000", Align::Left);
const Style kItemBold = style(Face::Bold, 8, 10, "#000000", Align::Left);
const Style kItemRight = style(Face::Regular, 8, 10, "#000000", Align::Right);
const Style kItemRightBold = style(Face::Bold, 8, 10, "#000000", Align::Right);

Document document()
{
    Document doc;
    // A4 in points, with 36-point margins on every side, leaving 523.28 points of width; kWidth
    // rounds this down to 523.
    doc.page_width = 595.28;
    doc.page_height = 841.89;
    doc.margin_left = doc.margin_right = doc.margin_top = doc.margin_bottom = 36;
    return doc;
}

Block header(std::vector<Block> left, std::vector<Block> right)
{
    auto t = std::make_shared<Table>();
    t->columns = {290, 233};
    // 290 + 233 = 523. Both cells are aligned to the top, and the right-hand cell is
    // right-aligned.
    t->rows = {{cell(std::move(left)), cell(std::move(right))}};
    t->alignments.push_back({Range{}, std::nullopt, VAlign::Top});
    t->alignments.push_back({Range{1, 0, 1, 0}, Align::Right, std::nullopt});
    t->paddings.push_back({Range{}, 0.0, 0.0, std::nullopt, 0.0});
    return t;
}

// The copy mark is always printed; the reprint time is added only when reprinted_at is valid.
void add_copy_marks(std::vector<Block>& right, const Particulars& p)
{
    right.push_back(text(p.copy_mark, kMarkRight));
    if (p.reprinted_at.isValid())
        right.push_back(text(QStringLiteral("Reprinted ") +
                                 p.reprinted_at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                             kNoteRight));
}

void add_number_barcode(std::vector<Block>& right, const QString& number)
{
    // When bars yields nothing, neither the gap nor a barcode is added.
    if (const auto code = document_barcode::bars(number, document_barcode::kA4ModulePoints, 221)) {
        right.push_back(Gap{6});
        right.push_back(*code);
    }
}

Block bar(const char* color)
{
    auto t = std::make_shared<Table>();
    t->columns = {kWidth};
    // A single empty cell, 2 points tall and filled, with zero padding, so only the colour shows
    // across the full width.
    t->rows = {{Cell{}}};
    t->row_heights = {2.0};
    t->fills.push_back({Range{}, Color::hex(color)});
    t->paddings.push_back({Range{}, std::nullopt, std::nullopt, 0.0, 0.0});
    return t;
}

Block party(std::vector<Block> left, double width)
{
    auto t = std::make_shared<Table>();
    // The empty second column takes the rest of the width, so width 260 leaves 263 and the table
    // spans 523.
    t->columns = {width, kWidth - width};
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

// Description is given width 0 as a marker, then gets kWidth minus the fixed widths. For example,
// a quantity width of 36 with tax charged, CGST and SGST: 16+40+36+28+46+40+52+30+42+42+54 = 426,
// so Description gets 97. Without tax the columns add up to 260, leaving 263.
std::shared_ptr<Table> line_table(const Particulars& p, double quantity_width,
                                  const QString& amount_title)
{
    struct Column
    {
        QString title;
        double width;
        bool right;
    };
    std::vector<Column> columns = {
        {QStringLiteral("#"), 16, false},    {QStringLiteral("Description"), 0, false},
        {QStringLiteral("HSN"), 40, false},  {QStringLiteral("Qty"), quantity_width, true},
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
    columns.push_back({amount_title, 54, true});

    auto t = std::make_shared<Table>();
    double fixed_width = 0.0;
    for (const Column& c : columns)
        fixed_width += c.width;
    std::vector<Cell> header;
    for (Column& c : columns) {
        if (c.width == 0)
            c.width = kWidth - fixed_width;
        t->columns.push_back(c.width);
        header.push_back(text_cell(c.title, c.right ? kItemRightBold : kItemBold));
    }
    t->rows.push_back(std::move(header));
    return t;
}

void add_tax_cells(std::vector<Cell>& row, const Particulars& p, const LineTax& tax)
{
    // Nothing is added when tax is not charged, matching line_table, which then has no tax
    // columns.
    if (!p.charges_tax)
        return;
    row.push_back(text_cell(fixed(tax.taxable_value, 2), kItemRight));
    row.push_back(text_cell(tax.exempt ? QStringLiteral("Exempt") : gst_document::percent(tax.rate),
                            kItemRight));
    if (p.cgst_sgst) {
        row.push_back(text_cell(fixed(tax.cgst, 2), kItemRight));
        row.push_back(text_cell(fixed(tax.sgst, 2), kItemRight));
    }
    if (p.igst)
        row.push_back(text_cell(fixed(tax.igst, 2), kItemRight));
}

Block finish_line_table(std::shared_ptr<Table> t)
{
    grid_style(*t);
    // Figures and codes stay whole; the description wraps in what is left.
    t->flexible_column = 1;
    return t;
}

void add_tax_totals(const std::function<void(const QString&, double)>& add, const Particulars& p)
{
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
    // The adjustment row appears only when it is non-zero, after the tax rows or the subtotal.
    if (p.adjustment != 0.0)
        add(QStringLiteral("Adjustment:"), p.adjustment);
}

void style_totals(Table& t, int last, const char* fill, const char* line)
{
    t.alignments.push_back({Range{}, std::nullopt, VAlign::Middle});
    t.paddings.push_back({Range{}, std::nullopt, std::nullopt, 4.0, 4.0});
    // The light rule runs under rows 0 to last - 1. Only row last is filled and boxed, so rows
    // after it (the invoice's payment rows) get neither.
    t.rules.push_back(
        {Range{0, 0, -1, last - 1}, Table::Edge::Below, Line{0.5, Color::hex("#f3f4f6")}});
    t.fills.push_back({Range{0, last, -1, last}, Color::hex(fill)});
    t.rules.push_back({Range{0, last, -1, last}, Table::Edge::Grid, Line{0.5, Color::hex(line)}});
    t.flexible_column = 0;
}

Block beside_totals(Cell left, std::shared_ptr<Table> totals)
{
    auto t = std::make_shared<Table>();
    t->columns = {303, 220};
    // The totals table sits nested in the right cell of 220 points, with 303 points for the left
    // cell; 303 + 220 = 523.
    t->rows = {{std::move(left), cell(Block(std::move(totals)))}};
    t->alignments.push_back({Range{}, std::nullopt, VAlign::Top});
    t->paddings.push_back({Range{}, 0.0, 0.0, std::nullopt, std::nullopt});
    return t;
}

Block signatory(const Particulars& p)
{
    std::vector<Block> right;
    right.push_back(text(QStringLiteral("For ") + p.supplier_name, kTextRightBold));
    right.push_back(Gap{26});
    right.push_back(text(QStringLiteral("Authorised Signatory"), kTextRight));
    auto t = std::make_shared<Table>();
    // The left cell is empty, pushing the supplier's name and the signature space into the right
    // 260 points.
    t->columns = {263, 260};
    t->rows = {{Cell{}, cell(std::move(right))}};
    t->alignments.push_back({Range{}, std::nullopt, VAlign::Top});
    t->paddings.push_back({Range{}, 0.0, 0.0, std::nullopt, std::nullopt});
    return t;
}

} // namespace a4_layout

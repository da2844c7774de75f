/*
 * Provides the shared pieces of the roll documents: text styles, the page width from the paper's
 * millimetres, a page that grows with its content, the shop header, copy marks, dividers and
 * FigureRows. FigureRows gathers two-column label-and-figure rows into one Table and records which
 * rows to indent. A caller adds rows, wrapping each sale line between begin_line and end_line. It
 * then finishes with lines() for an item table or totals() for a summary; these set the table-wide
 * padding, alignment and flexible column.
 */
#include "services/roll_layout.h"

#include "number_format.h"
#include "services/document_text.h"

#include <cmath>

namespace roll_layout {

using namespace pdf;

// Styles shared by the receipt builders; the four body styles differ only in face and alignment.
const Style kTitle = style_of(Face::Bold, 11, 12, Align::Center, 3);
const Style kSub = style_of(Face::Regular, 7.5, 12, Align::Center, 1);
const Style kNote = style_of(Face::Regular, 7.5, 9, Align::Center, 1);
const Style kDocTitle = style_of(Face::Bold, 9, 11, Align::Center, 1);
const Style kBody = style_of(Face::Regular, 7.5, 9, Align::Left, 0);
const Style kBodyBold = style_of(Face::Bold, 7.5, 9, Align::Left, 0);
const Style kBodyRight = style_of(Face::Regular, 7.5, 9, Align::Right, 0);
const Style kBodyRightBold = style_of(Face::Bold, 7.5, 9, Align::Right, 0);

double page_width(int width_mm)
{
    // Converts millimetres to points, rounded down: 80 mm gives floor(226.77) = 226 and 58 mm
    // gives 164.
    return std::floor(width_mm * 2.83464);
}

Document document(double page_width)
{
    Document doc;
    doc.page_width = page_width;
    // fit_height makes the page as long as its content, one strip of roll.
    doc.fit_height = true;
    doc.margin_left = doc.margin_right = doc.margin_top = doc.margin_bottom = 10;
    return doc;
}

void add_shop(std::vector<Block>& b, const gst_document::Particulars& p,
              const SettingsMap& settings, double page_width)
{
    using document_text::setting;
    b.push_back(text(p.store_name, kTitle));
    if (!p.legal_name.isEmpty())
        b.push_back(text(p.legal_name, kSub));
    // Address and phone are always pushed; legal name and GSTIN only when present.
    b.push_back(text(setting(settings, "store_address"), kSub));
    b.push_back(text(QStringLiteral("Tel: ") + setting(settings, "store_phone"), kSub));
    if (!p.supplier_gstin.isEmpty())
        b.push_back(text(QStringLiteral("GSTIN: ") + p.supplier_gstin, kSub));
    b.push_back(Gap{5});
    b.push_back(divider(page_width));
    b.push_back(Gap{2});
}

void add_copy_marks(std::vector<Block>& b, const gst_document::Particulars& p)
{
    b.push_back(text(p.copy_mark, kDocTitle));
    if (p.reprinted_at.isValid())
        b.push_back(text(QStringLiteral("Reprinted ") +
                             p.reprinted_at.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")),
                         kNote));
}

Block divider(double page_width)
{
    auto t = std::make_shared<Table>();
    t->columns = {page_width};
    // One empty cell across the page; its 0.5-wide rule above is the visible line.
    t->rows = {{Cell{}}};
    t->paddings.push_back({Range{}, std::nullopt, std::nullopt, 0.0, 0.0});
    t->rules.push_back({Range{}, Table::Edge::Above, Line{0.5, Color::hex("#9ca3af")}});
    return t;
}

void FigureRows::add(const QString& label, const QString& figure, bool strong, bool indent)
{
    // The index taken before the push is the new row's index, kept for the indent and bold lists.
    const int row = static_cast<int>(table->rows.size());
    table->rows.push_back({text_cell(label, strong ? kBodyBold : kBody),
                           text_cell(figure, strong ? kBodyRightBold : kBodyRight)});
    if (indent)
        indented.push_back(row);
    if (strong)
        bold.push_back(row);
}

int FigureRows::begin_line(int number, const QString& name, const QStringList& notes)
{
    const int first = static_cast<int>(table->rows.size());
    Paragraph head = text(QStringLiteral("%1. %2").arg(number).arg(name), kBodyBold);
    if (!notes.isEmpty())
        head.runs.push_back(Run{QStringLiteral("\n") + notes.join(QStringLiteral("  ")),
                                Face::Regular, std::nullopt, true});
    // The figure cell of a heading row stays empty.
    table->rows.push_back({cell(Block(head)), Cell{}});
    return first;
}

// Needs the index begin_line returned; the padding targets only that heading row.
void FigureRows::end_line(int first)
{
    // Lines stand apart from each other.
    table->paddings.push_back(
        {Range{0, first, -1, first}, std::nullopt, std::nullopt, 3.0, std::nullopt});
}

void FigureRows::add_line_tax(const gst_document::Particulars& p, bool exempt, double rate,
                              double taxable_value, double cgst, double sgst, double igst)
{
    using number_format::fixed;
    // A shop that charges no tax shows no per-line tax rows at all.
    if (!p.charges_tax)
        return;
    // An exempt line shows just its value, with no rate or heads.
    if (exempt) {
        add(QStringLiteral("Exempt value"), fixed(taxable_value, 2), false, true);
        return;
    }
    add(QStringLiteral("Taxable value @ ") + gst_document::percent(rate), fixed(taxable_value, 2),
        false, true);
    // CGST and SGST show half the rate each and IGST the full rate, as the particulars' flags
    // choose.
    if (p.cgst_sgst) {
        add(heads_label("CGST", rate / 2.0), fixed(cgst, 2), false, true);
        add(heads_label("SGST", rate / 2.0), fixed(sgst, 2), false, true);
    }
    if (p.igst)
        add(heads_label("IGST", rate), fixed(igst, 2), false, true);
}

Block FigureRows::lines()
{
    auto& t = *table;
    // The table-wide padding goes in front, ahead of the entries end_line added and the indent
    // entries added next.
    t.paddings.insert(t.paddings.begin(), {Range{}, 0.0, 0.0, 1.0, 1.0});
    // Each row added with indent gets an 8-point padding entry on its label cell, setting it under
    // its line's heading.
    for (const int row : indented)
        t.paddings.push_back(
            {Range{0, row, 0, row}, 8.0, std::nullopt, std::nullopt, std::nullopt});
    t.alignments.push_back({Range{}, std::nullopt, VAlign::Top});
    t.flexible_column = 0;
    return table;
}

void FigureRows::add_tax_totals(const gst_document::Particulars& p)
{
    using number_format::fixed;
    if (p.charges_tax) {
        add(QStringLiteral("Taxable value"), fixed(p.totals.taxable_value, 2));
        if (p.cgst_sgst) {
            add(QStringLiteral("CGST"), fixed(p.totals.cgst, 2));
            add(QStringLiteral("SGST"), fixed(p.totals.sgst, 2));
        }
        if (p.igst)
            add(QStringLiteral("IGST"), fixed(p.totals.igst, 2));
        add(QStringLiteral("Total tax"), fixed(p.totals.tax(), 2));
    }
    // The adjustment row shows whenever the adjustment is nonzero, with or without tax.
    if (p.adjustment != 0.0)
        add(QStringLiteral("Adjustment"), fixed(p.adjustment, 2));
}

Block FigureRows::totals()
{
    auto& t = *table;
    // Summary rows get 2 points where item rows get 1, and they are centred vertically rather than
    // top-aligned.
    t.paddings.push_back({Range{}, 0.0, 0.0, 2.0, 2.0});
    t.alignments.push_back({Range{}, std::nullopt, VAlign::Middle});
    t.flexible_column = 0;
    return table;
}

QString heads_label(const char* head, double rate)
{
    // heads_label("CGST", 9) gives "CGST " followed by percent(9).
    return QLatin1String(head) + QLatin1Char(' ') + gst_document::percent(rate);
}

} // namespace roll_layout

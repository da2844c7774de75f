#pragma once

#include "platform/pdf_layout.h"
#include "services/gst_document.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

// What the A4 documents of a sale (the tax invoice, the credit note) are
// made of: their styles, the head with the shop on the left and the
// document's particulars on the right, the grid of lines and the totals.
namespace a4_layout {

// The text area's width between the page's margins.
constexpr double kWidth = 523;

pdf::Style style(pdf::Face face, double size, double leading, const char* color, pdf::Align align,
                 double before = 0.0, double after = 0.0);

extern const pdf::Style kTitle;
extern const pdf::Style kSub;
extern const pdf::Style kSubBold;
extern const pdf::Style kDetails;
extern const pdf::Style kMarkRight;
extern const pdf::Style kNoteRight;
extern const pdf::Style kText;
extern const pdf::Style kTextBold;
extern const pdf::Style kTextRight;
extern const pdf::Style kTextRightBold;
// The line and tax tables hold many figures across the page: a smaller size.
extern const pdf::Style kItem;
extern const pdf::Style kItemBold;
extern const pdf::Style kItemRight;
extern const pdf::Style kItemRightBold;

// An A4 page with its margins.
pdf::Document document();

// The shop (left) beside the document's particulars (right, right-aligned).
pdf::Block header(std::vector<pdf::Block> left, std::vector<pdf::Block> right);
// The copy's mark and, on a reprint, when it was printed again.
void add_copy_marks(std::vector<pdf::Block>& right, const gst_document::Particulars& p);
// The document's number as a barcode for the till's scanner, when it can be drawn.
void add_number_barcode(std::vector<pdf::Block>& right, const QString& number);
// A coloured band across the page under the head.
pdf::Block bar(const char* color);
// The buyer's particulars in a column of this width on the left.
pdf::Block party(std::vector<pdf::Block> left, double width);

// The grid tables: a filled header row, thin lines around every cell,
// narrow padding so that many figures fit across the page.
void grid_style(pdf::Table& t);

// The table of lines, its header row written: #, Description, HSN, Qty,
// Unit, Rate, Disc., the tax columns the particulars call for, and the
// line's amount under `amount_title`. The description takes what the other
// columns leave.
std::shared_ptr<pdf::Table> line_table(const gst_document::Particulars& p, double quantity_width,
                                       const QString& amount_title);
// A line's tax cells, in the columns line_table wrote.
struct LineTax
{
    double taxable_value = 0.0;
    bool exempt = false;
    double rate = 0.0;
    double cgst = 0.0;
    double sgst = 0.0;
    double igst = 0.0;
};
void add_tax_cells(std::vector<pdf::Cell>& row, const gst_document::Particulars& p,
                   const LineTax& tax);
// The table's style once every line is in.
pdf::Block finish_line_table(std::shared_ptr<pdf::Table> t);

// The rows of the totals between the discount and the final figure: the
// taxable value and each head with the total tax (a shop that charges
// tax), else the subtotal; then any adjustment.
void add_tax_totals(const std::function<void(const QString&, double)>& add,
                    const gst_document::Particulars& p);
// The totals' style: a light rule under each row, the last row (the final
// figure) boxed and filled.
void style_totals(pdf::Table& t, int last, const char* fill, const char* line);
// Something on the left (a QR code, how the refund goes back) beside the totals.
pdf::Block beside_totals(pdf::Cell left, std::shared_ptr<pdf::Table> totals);

// Who answers for the document: the supplier's name over the signature space.
pdf::Block signatory(const gst_document::Particulars& p);

} // namespace a4_layout

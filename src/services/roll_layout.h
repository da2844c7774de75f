#pragma once

#include "database/settings_store.h"
#include "platform/pdf_layout.h"
#include "services/gst_document.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// What the roll documents of a sale (the receipt, the credit note) are made
// of: their styles, the rule between their parts and the rows of labels and
// figures.
namespace roll_layout {

extern const pdf::Style kTitle;
extern const pdf::Style kSub;
extern const pdf::Style kNote;
extern const pdf::Style kDocTitle;
extern const pdf::Style kBody;
extern const pdf::Style kBodyBold;
extern const pdf::Style kBodyRight;
extern const pdf::Style kBodyRightBold;

// The paper's width in points, whole points.
double page_width(int width_mm);

// A strip of paper this wide, as long as what it prints.
pdf::Document document(double page_width);

// The shop at the head of the strip: its name, legal name, address,
// telephone and GSTIN, then a rule.
void add_shop(std::vector<pdf::Block>& blocks, const gst_document::Particulars& p,
              const SettingsMap& settings, double page_width);

// The copy's mark and, on a reprint, when it was printed again.
void add_copy_marks(std::vector<pdf::Block>& blocks, const gst_document::Particulars& p);

// A rule across the whole paper, then an empty band one text line high.
pdf::Block divider(double page_width);

// Rows of a label on the left and a figure on the right. The figures'
// column widens for a large figure, so that a figure is never broken; the
// labels wrap in what is left.
struct FigureRows
{
    std::shared_ptr<pdf::Table> table = std::make_shared<pdf::Table>();
    std::vector<int> indented;
    std::vector<int> bold;

    void add(const QString& label, const QString& figure, bool strong = false, bool indent = false);

    // One line of a document, between begin_line and end_line: its number
    // and name in bold with the notes (codes, HSN) under them, then its
    // figures, indented.
    int begin_line(int number, const QString& name, const QStringList& notes);
    void end_line(int first);
    // A line's taxable value and tax by head, for a shop that charges tax.
    void add_line_tax(const gst_document::Particulars& p, bool exempt, double rate,
                      double taxable_value, double cgst, double sgst, double igst);
    // The table of lines once every line is in.
    pdf::Block lines();

    // The taxable value, each head and the total tax (for a shop that
    // charges tax), then any adjustment.
    void add_tax_totals(const gst_document::Particulars& p);
    // The table of totals once every row is in.
    pdf::Block totals();
};

// "CGST 9%".
QString heads_label(const char* head, double rate);

} // namespace roll_layout

#pragma once

#include "platform/pdf_layout.h"

#include <QString>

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
};

// "CGST 9%".
QString heads_label(const char* head, double rate);

} // namespace roll_layout

#include "services/roll_layout.h"

#include "services/gst_document.h"

#include <cmath>

namespace roll_layout {

using namespace pdf;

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
    return std::floor(width_mm * 2.83464);
}

Block divider(double page_width)
{
    auto t = std::make_shared<Table>();
    t->columns = {page_width};
    t->rows = {{Cell{}}};
    t->paddings.push_back({Range{}, std::nullopt, std::nullopt, 0.0, 0.0});
    t->rules.push_back({Range{}, Table::Edge::Above, Line{0.5, Color::hex("#9ca3af")}});
    return t;
}

void FigureRows::add(const QString& label, const QString& figure, bool strong, bool indent)
{
    const int row = static_cast<int>(table->rows.size());
    table->rows.push_back({text_cell(label, strong ? kBodyBold : kBody),
                           text_cell(figure, strong ? kBodyRightBold : kBodyRight)});
    if (indent)
        indented.push_back(row);
    if (strong)
        bold.push_back(row);
}

QString heads_label(const char* head, double rate)
{
    return QLatin1String(head) + QLatin1Char(' ') + gst_document::percent(rate);
}

} // namespace roll_layout

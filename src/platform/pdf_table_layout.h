#pragma once

#include "platform/pdf_layout.h"

#include <optional>
#include <vector>

namespace pdf::detail {

class Canvas;

// How one cell is drawn, once the table's style commands are applied.
struct CellStyle
{
    double pad_left = 6, pad_right = 6, pad_top = 3, pad_bottom = 3;
    Align align = Align::Left;
    VAlign valign = VAlign::Bottom;
    std::optional<Color> fill;
    std::optional<Line> top, bottom, left, right;
};

// A table as it is drawn: the style of every cell and the column widths. The
// cells' blocks stack from the top of their box; a nested table is laid out
// the same way.
class TableLayout
{
public:
    TableLayout(Canvas& canvas, const Table& table);

    double row_height(size_t row) const;
    // All rows together.
    double height() const;

    // Draws the row with its top at `top`; returns its height.
    double draw_row(size_t row, double left, double top) const;

private:
    double measure_row(size_t row) const;

    Canvas& m_canvas;
    const Table& m_table;
    std::vector<std::vector<CellStyle>> m_styles;
    std::vector<double> m_columns;
    mutable std::vector<double> m_heights; // measured rows; -1 until measured
};

} // namespace pdf::detail

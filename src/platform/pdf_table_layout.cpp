#include "platform/pdf_table_layout.h"

#include "platform/pdf_canvas.h"
#include "platform/pdf_text_layout.h"

#include <algorithm>

namespace pdf::detail {

namespace {

int resolve(int index, int count)
{
    return index < 0 ? count + index : index;
}

bool in_range(const Range& r, int col, int row, int cols, int rows)
{
    return col >= resolve(r.col0, cols) && col <= resolve(r.col1, cols) &&
           row >= resolve(r.row0, rows) && row <= resolve(r.row1, rows);
}

std::vector<std::vector<CellStyle>> cell_styles(const Table& t)
{
    const int cols = static_cast<int>(t.columns.size());
    const int rows = static_cast<int>(t.rows.size());
    std::vector<std::vector<CellStyle>> styles(static_cast<size_t>(rows),
                                               std::vector<CellStyle>(static_cast<size_t>(cols)));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            CellStyle& s = styles[static_cast<size_t>(r)][static_cast<size_t>(c)];
            for (const auto& cmd : t.paddings) {
                if (!in_range(cmd.range, c, r, cols, rows))
                    continue;
                s.pad_left = cmd.left.value_or(s.pad_left);
                s.pad_right = cmd.right.value_or(s.pad_right);
                s.pad_top = cmd.top.value_or(s.pad_top);
                s.pad_bottom = cmd.bottom.value_or(s.pad_bottom);
            }
            for (const auto& cmd : t.alignments) {
                if (!in_range(cmd.range, c, r, cols, rows))
                    continue;
                s.align = cmd.align.value_or(s.align);
                s.valign = cmd.valign.value_or(s.valign);
            }
            for (const auto& cmd : t.fills) {
                if (in_range(cmd.range, c, r, cols, rows))
                    s.fill = cmd.color;
            }
            for (const auto& cmd : t.rules) {
                if (!in_range(cmd.range, c, r, cols, rows))
                    continue;
                const int c0 = resolve(cmd.range.col0, cols), c1 = resolve(cmd.range.col1, cols);
                const int r0 = resolve(cmd.range.row0, rows), r1 = resolve(cmd.range.row1, rows);
                switch (cmd.edge) {
                case Table::Edge::Above:
                    s.top = cmd.line;
                    break;
                case Table::Edge::Below:
                    s.bottom = cmd.line;
                    break;
                case Table::Edge::Grid:
                    s.top = s.bottom = s.left = s.right = cmd.line;
                    break;
                case Table::Edge::Box:
                    if (r == r0)
                        s.top = cmd.line;
                    if (r == r1)
                        s.bottom = cmd.line;
                    if (c == c0)
                        s.left = cmd.line;
                    if (c == c1)
                        s.right = cmd.line;
                    break;
                }
            }
        }
    }
    return styles;
}

const std::vector<Block>& content_of(const Cell& cell)
{
    static const std::vector<Block> empty_line = {Block(text(QString(), body_style()))};
    return cell.content.empty() ? empty_line : cell.content;
}

// The widest word of the cell's paragraphs: what cannot be broken.
double widest_word(Canvas& canvas, const std::vector<Block>& blocks)
{
    double widest = 0.0;
    for (const Block& b : blocks) {
        if (const auto* p = std::get_if<Paragraph>(&b))
            widest = std::max(widest, TextLayout::widest_word(canvas, *p));
    }
    return widest;
}

// The widest the cell's content is when nothing wraps.
double natural_width(Canvas& canvas, const std::vector<Block>& blocks)
{
    double widest = 0.0;
    for (const Block& b : blocks) {
        if (const auto* p = std::get_if<Paragraph>(&b))
            widest = std::max(widest, TextLayout::natural_width(canvas, *p));
        else if (const auto* i = std::get_if<Image>(&b))
            widest = std::max(widest, i->width);
        else if (const auto* t = std::get_if<std::shared_ptr<Table>>(&b))
            widest = std::max(widest, (*t)->width());
    }
    return widest;
}

double block_height(Canvas& canvas, const Block& b, double width, bool include_before)
{
    if (const auto* p = std::get_if<Paragraph>(&b))
        return TextLayout(canvas, *p, width).height(include_before);
    if (const auto* g = std::get_if<Gap>(&b))
        return g->height;
    if (const auto* i = std::get_if<Image>(&b))
        return i->height;
    const auto& t = std::get<std::shared_ptr<Table>>(b);
    return TableLayout(canvas, *t).height();
}

double content_height(Canvas& canvas, const std::vector<Block>& blocks, double width)
{
    double h = 0.0;
    for (const Block& b : blocks)
        h += block_height(canvas, b, width, true);
    return h;
}

// Draws blocks stacked from `top` inside a box of `width`; images and
// tables follow the given alignment, paragraphs their own.
void draw_blocks(Canvas& canvas, const std::vector<Block>& blocks, double x, double width,
                 double top, Align align)
{
    double y = top;
    for (const Block& b : blocks) {
        if (const auto* p = std::get_if<Paragraph>(&b)) {
            y -= TextLayout(canvas, *p, width).draw(x, y);
        } else if (const auto* g = std::get_if<Gap>(&b)) {
            y -= g->height;
        } else if (const auto* i = std::get_if<Image>(&b)) {
            canvas.draw_image(*i, aligned_x(x, width, i->width, align), y);
            y -= i->height;
        } else {
            const auto& t = std::get<std::shared_ptr<Table>>(b);
            const TableLayout l(canvas, *t);
            const double left = aligned_x(x, width, t->width(), align);
            for (size_t r = 0; r < t->rows.size(); ++r)
                y -= l.draw_row(r, left, y);
        }
    }
}

} // namespace

TableLayout::TableLayout(Canvas& canvas, const Table& t)
    : m_canvas(canvas), m_table(t), m_styles(cell_styles(t)), m_columns(t.columns)
{
    const size_t cols = t.columns.size();
    // Neighbouring cells keep their contents apart, whatever their padding.
    for (auto& row : m_styles) {
        for (size_t c = 0; c < cols; ++c) {
            if (c > 0)
                row[c].pad_left = std::max(row[c].pad_left, kColumnGap / 2.0);
            if (c + 1 < cols)
                row[c].pad_right = std::max(row[c].pad_right, kColumnGap / 2.0);
        }
    }
    if (!t.flexible_column || *t.flexible_column < 0 ||
        static_cast<size_t>(*t.flexible_column) >= cols)
        return;
    const size_t flexible = static_cast<size_t>(*t.flexible_column);
    const double floor = t.columns[flexible] / 3.0;
    // What each other column needs: its widest content unwrapped, and at the
    // least its longest word.
    std::vector<double> content(cols, 0.0), words(cols, 0.0);
    for (size_t c = 0; c < cols; ++c) {
        if (c == flexible)
            continue;
        for (size_t r = 0; r < t.rows.size(); ++r) {
            if (c >= t.rows[r].size())
                continue;
            const CellStyle& s = m_styles[r][c];
            const auto& blocks = content_of(t.rows[r][c]);
            content[c] =
                std::max(content[c], natural_width(canvas, blocks) + s.pad_left + s.pad_right);
            words[c] = std::max(words[c], widest_word(canvas, blocks) + s.pad_left + s.pad_right);
        }
    }
    const double total = t.width();
    double others = 0.0;
    for (size_t c = 0; c < cols; ++c) {
        if (c != flexible)
            others += content[c];
    }
    if (total - others >= floor) {
        for (size_t c = 0; c < cols; ++c) {
            if (c != flexible)
                m_columns[c] = content[c];
        }
        m_columns[flexible] = total - others;
        return;
    }
    for (size_t c = 0; c < cols; ++c) {
        if (c == flexible)
            continue;
        const double take = std::min(words[c] - m_columns[c], m_columns[flexible] - floor);
        if (take > 0.0) {
            m_columns[c] += take;
            m_columns[flexible] -= take;
        }
    }
}

double TableLayout::row_height(size_t r) const
{
    // Each row is measured once: flowing a table asks for a row's height
    // before drawing it, and drawing asks again.
    if (m_heights.size() != m_table.rows.size())
        m_heights.assign(m_table.rows.size(), -1.0);
    if (m_heights[r] < 0.0)
        m_heights[r] = measure_row(r);
    return m_heights[r];
}

double TableLayout::measure_row(size_t r) const
{
    const Table& t = m_table;
    if (r < t.row_heights.size() && t.row_heights[r])
        return *t.row_heights[r];
    double h = 0.0;
    for (size_t c = 0; c < m_columns.size() && c < t.rows[r].size(); ++c) {
        const CellStyle& s = m_styles[r][c];
        const double inner = m_columns[c] - s.pad_left - s.pad_right;
        h = std::max(h, content_height(m_canvas, content_of(t.rows[r][c]), inner) + s.pad_top +
                            s.pad_bottom);
    }
    return h;
}

double TableLayout::height() const
{
    double h = 0.0;
    for (size_t r = 0; r < m_table.rows.size(); ++r)
        h += row_height(r);
    return h;
}

double TableLayout::draw_row(size_t r, double left, double top) const
{
    const Table& t = m_table;
    const double h = row_height(r);
    double x = left;
    for (size_t c = 0; c < m_columns.size(); ++c) {
        const double w = m_columns[c];
        const CellStyle& s = m_styles[r][c];
        if (s.fill)
            m_canvas.fill_rectangle(*s.fill, x, top - h, w, h);
        if (c < t.rows[r].size()) {
            const auto& blocks = content_of(t.rows[r][c]);
            const double inner_w = w - s.pad_left - s.pad_right;
            double offset = 0.0;
            if (s.valign != VAlign::Top) {
                const double free =
                    h - s.pad_top - s.pad_bottom - content_height(m_canvas, blocks, inner_w);
                offset = s.valign == VAlign::Middle ? free / 2.0 : free;
            }
            draw_blocks(m_canvas, blocks, x + s.pad_left, inner_w,
                        top - s.pad_top - std::max(0.0, offset), s.align);
        }
        if (s.top)
            m_canvas.stroke(*s.top, x, top, x + w, top);
        if (s.bottom)
            m_canvas.stroke(*s.bottom, x, top - h, x + w, top - h);
        if (s.left)
            m_canvas.stroke(*s.left, x, top, x, top - h);
        if (s.right)
            m_canvas.stroke(*s.right, x + w, top, x + w, top - h);
        x += w;
    }
    return h;
}

} // namespace pdf::detail

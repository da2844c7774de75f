#include "platform/pdf_page_flow.h"

#include "platform/pdf_table_layout.h"
#include "platform/pdf_text_layout.h"

namespace pdf::detail {

int PageFlow::render(const Document& d, const QString& path)
{
    m_document = &d;
    m_area_left = d.margin_left + kInset;
    m_area_width = d.page_width - d.margin_left - d.margin_right - 2 * kInset;
    m_area_top = d.page_height - d.margin_top - kInset;
    m_area_bottom = d.margin_bottom + kInset;
    new_page();
    for (const Block& block : d.blocks)
        flow(block);
    m_canvas.check();
    m_canvas.save(path);
    return m_pages;
}

void PageFlow::new_page()
{
    m_canvas.add_page(m_document->page_width, m_document->page_height);
    m_y = m_area_top;
    ++m_pages;
}

void PageFlow::flow(const Block& block)
{
    if (const auto* g = std::get_if<Gap>(&block)) {
        if (m_y - g->height < m_area_bottom)
            new_page();
        else
            m_y -= g->height;
    } else if (const auto* i = std::get_if<Image>(&block)) {
        if (m_y - i->height < m_area_bottom && !at_page_top())
            new_page();
        m_canvas.draw_image(*i, aligned_x(m_area_left, m_area_width, i->width, Align::Center), m_y);
        m_y -= i->height;
    } else if (const auto* p = std::get_if<Paragraph>(&block)) {
        flow_paragraph(*p);
    } else {
        flow_table(*std::get<std::shared_ptr<Table>>(block));
    }
}

void PageFlow::flow_paragraph(const Paragraph& p)
{
    if (!at_page_top())
        m_y -= p.style.space_before;
    const TextLayout text(m_canvas, p, m_area_width);
    for (const auto& line : text.lines()) {
        if (m_y - p.style.leading < m_area_bottom - 1e-6 && !at_page_top())
            new_page();
        text.draw_line(line, m_area_left, m_y);
        m_y -= p.style.leading;
    }
    m_y -= p.style.space_after;
}

void PageFlow::flow_table(const Table& t)
{
    const TableLayout l(m_canvas, t);
    const double left = aligned_x(m_area_left, m_area_width, t.width(), Align::Center);
    for (size_t r = 0; r < t.rows.size(); ++r) {
        const double h = l.row_height(r);
        if (m_y - h < m_area_bottom - 1e-6 && !at_page_top())
            new_page();
        m_y -= l.draw_row(r, left, m_y);
    }
}

} // namespace pdf::detail

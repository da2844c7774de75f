/*
 * Picks a font backend, then lays the document's blocks down the page from the top. It keeps the
 * current top in m_y and opens a new page when the next line, row, image or gap would cross the
 * bottom of the text area. render must run first: it sets the backend before building the canvas
 * on it, puts the text area kInset points inside the margins, and opens the first page before any
 * block flows. On a roll, each page is trimmed to its content when the next one opens, and the
 * last one is trimmed once more before saving.
 */
#include "platform/pdf_page_flow.h"

#include "platform/pdf_table_layout.h"
#include "platform/pdf_text_layout.h"

namespace pdf::detail {

namespace {

// Whether every run in the blocks, including runs in table cells nested to any depth, encodes to
// WinAnsi without loss; gaps and images carry no text.
bool fits(const std::vector<Block>& blocks)
{
    for (const Block& b : blocks) {
        if (const auto* p = std::get_if<Paragraph>(&b)) {
            for (const Run& run : p->runs) {
                // "?" in the encoded text that was not in the text itself.
                if (to_winansi(run.text).count('?') != run.text.count(QLatin1Char('?')))
                    return false;
            }
        } else if (const auto* t = std::get_if<std::shared_ptr<Table>>(&b)) {
            for (const auto& row : (*t)->rows) {
                for (const Cell& c : row) {
                    if (!fits(c.content))
                        return false;
                }
            }
        }
    }
    return true;
}

} // namespace

bool fits_standard_fonts(const Document& document)
{
    return fits(document.blocks);
}

int PageFlow::render(const Document& d, const QString& path, Drawing* drawing)
{
    m_backend = fits_standard_fonts(d) ? standard_font_backend() : embedded_font_backend();
    m_canvas = std::make_unique<Canvas>(*m_backend);
    m_document = &d;
    // A roll starts on the tallest page allowed and is cut down later by fit_page.
    m_page_height = d.fit_height ? kMaxPageHeight : d.page_height;
    m_area_left = d.margin_left + kInset;
    // With the default A4 document: left 36 + 6 = 42, width 595.28 - 72 - 12 = 511.28, top 841.89
    // - 42 = 799.89, bottom 42.
    m_area_width = d.page_width - d.margin_left - d.margin_right - 2 * kInset;
    m_area_top = m_page_height - d.margin_top - kInset;
    m_area_bottom = d.margin_bottom + kInset;
    m_pages = 0;
    new_page();
    for (const Block& block : d.blocks)
        flow(block);
    // The last page is trimmed here too, since no further new_page does it.
    fit_page();
    canvas().save(path);
    if (drawing)
        *drawing = canvas().drawing();
    return m_pages;
}

void PageFlow::new_page()
{
    // Only the page being left is trimmed; before the first page there is none.
    if (m_pages > 0)
        fit_page();
    canvas().add_page(m_document->page_width, m_page_height);
    m_y = m_area_top;
    ++m_pages;
}

void PageFlow::fit_page()
{
    if (!m_document->fit_height)
        return;
    // The content from the top margin down to m_y, then the bottom margin.
    canvas().fit_page(m_page_height - m_y + m_area_bottom);
}

void PageFlow::flow(const Block& block)
{
    if (const auto* g = std::get_if<Gap>(&block)) {
        // A gap that does not fit ends the page and is not carried over, so the next page starts
        // at its top.
        if (m_y - g->height < m_area_bottom)
            new_page();
        else
            m_y -= g->height;
    } else if (const auto* i = std::get_if<Image>(&block)) {
        // An image taller than the whole area is still drawn at a page top, running past the
        // bottom, rather than opening empty pages.
        if (m_y - i->height < m_area_bottom && !at_page_top())
            new_page();
        canvas().draw_image(*i, aligned_x(m_area_left, m_area_width, i->width, Align::Center), m_y);
        m_y -= i->height;
    } else if (const auto* p = std::get_if<Paragraph>(&block)) {
        flow_paragraph(*p);
    } else {
        flow_table(*std::get<std::shared_ptr<Table>>(block));
    }
}

void PageFlow::flow_paragraph(const Paragraph& p)
{
    // Space before is dropped at the top of a page.
    if (!at_page_top())
        m_y -= p.style.space_before;
    const TextLayout text(canvas(), p, m_area_width);
    for (const auto& line : text.lines()) {
        // The 1e-6 tolerance keeps a line that lands exactly on the bottom from being pushed over
        // by rounding; a line at a page top is drawn even if it does not fit.
        if (m_y - p.style.leading < m_area_bottom - 1e-6 && !at_page_top())
            new_page();
        text.draw_line(line, m_area_left, m_y);
        m_y -= p.style.leading;
    }
    // Space after may take m_y below the bottom; the next block's own check then opens the page.
    m_y -= p.style.space_after;
}

void PageFlow::flow_table(const Table& t)
{
    const TableLayout l(canvas(), t);
    const double left = aligned_x(m_area_left, m_area_width, t.width(), Align::Center);
    for (size_t r = 0; r < t.rows.size(); ++r) {
        const double h = l.row_height(r);
        // Tables break only between rows; a row taller than the area is drawn whole at a page top.
        if (m_y - h < m_area_bottom - 1e-6 && !at_page_top())
            new_page();
        // m_y moves by the height draw_row reports for the row it drew.
        m_y -= l.draw_row(r, left, m_y);
    }
}

} // namespace pdf::detail

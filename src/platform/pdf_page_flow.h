#pragma once

#include "platform/pdf_canvas.h"
#include "platform/pdf_layout.h"

#include <memory>

namespace pdf::detail {

// Whether the standard fonts can show every text of the document.
bool fits_standard_fonts(const Document& document);

// Blocks flowing down the text area of a document's pages: a block that
// does not fit continues on a new page of the same size, tables between
// rows. A roll's pages are as tall as their content.
class PageFlow
{
public:
    // Lays the document out, saves it to `path` and returns the number of pages.
    // With `drawing`, the pages are kept there too.
    int render(const Document& document, const QString& path, Drawing* drawing = nullptr);

private:
    static constexpr double kInset = 6.0;

    void new_page();
    // A roll's page ends where its content does.
    void fit_page();
    bool at_page_top() const { return m_y >= m_area_top - 1e-6; }

    void flow(const Block& block);
    void flow_paragraph(const Paragraph& p);
    void flow_table(const Table& t);

    std::unique_ptr<Backend> m_backend;
    std::unique_ptr<Canvas> m_canvas;
    Canvas& canvas() { return *m_canvas; }
    const Document* m_document = nullptr;
    double m_page_height = 0;
    double m_area_left = 0, m_area_width = 0, m_area_top = 0, m_area_bottom = 0;
    double m_y = 0;
    int m_pages = 0;
};

} // namespace pdf::detail

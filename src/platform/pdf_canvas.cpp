/*
 * Records drawing calls per page as operations instead of drawing them at once. save() replays
 * them through a Backend, and drawing() turns them into DrawnPage records for pictures.
 * Coordinates are the PDF's, with y upwards. Each page keeps a shift that is subtracted from every
 * y when it is recorded and added back when it is replayed, so fit_page() can change a page's
 * height after its content is laid out. Text widths are cached per face, size and text, so the
 * backend measures each combination only once.
 */
#include "platform/pdf_canvas.h"

#include "platform/pdf_drawing.h"

#include <map>
#include <stdexcept>

namespace pdf::detail {

// Every drawing call and fit_page() go through here, so drawing before add_page() throws instead
// of touching an empty vector.
Canvas::Page& Canvas::page()
{
    if (m_pages.empty())
        throw std::logic_error("nothing can be drawn before the first page");
    return m_pages.back();
}

void Canvas::add_page(double width, double height)
{
    // A new page starts with no shift; only fit_page() changes it.
    m_pages.push_back(Page{width, height, 0.0, {}});
}

// With y upwards, keeping content at the top means moving it by the change in height. For a page
// 800 high with a baseline at 700, fit_page(500) makes the shift -300, so that text is replayed at
// 400 and stays 100 below the top. Later calls record y minus the new shift, so callers always use
// the current height.
void Canvas::fit_page(double height)
{
    Page& p = page();
    p.shift += height - p.height;
    p.height = height;
}

// Empty text returns zero without asking the backend or filling the cache. The key compares sizes
// exactly, so 9.0 and 9.0001 are measured separately.
double Canvas::width_of(const QString& text, Face face, double size)
{
    if (text.isEmpty())
        return 0.0;
    const WidthKey key{face, size, text};
    const auto found = m_widths.constFind(key);
    if (found != m_widths.constEnd())
        return *found;
    const double w = m_backend.width_of(text, face, size);
    m_widths.insert(key, w);
    return w;
}

double Canvas::ascent(Face face, double size)
{
    return m_backend.ascent(face, size);
}

void Canvas::show_text(const QString& text, Face face, double size, double x, double baseline)
{
    // The colour is the one last given to begin_text().
    page().ops.emplace_back(TextOp{text, face, size, x, baseline - page().shift, m_color});
}

void Canvas::fill_rectangle(const Color& color, double x, double y, double width, double height)
{
    page().ops.emplace_back(FillOp{color, x, y - page().shift, width, height});
}

void Canvas::stroke(const Line& line, double x0, double y0, double x1, double y1)
{
    page().ops.emplace_back(StrokeOp{line, x0, y0 - page().shift, x1, y1 - page().shift});
}

void Canvas::draw_image(const Image& image, double x, double top)
{
    page().ops.emplace_back(ImageOp{image, x, top - page().shift});
}

// Pages are replayed in order, each opened with its final size, and each operation's y gets that
// page's shift added back.
void Canvas::save(const QString& path)
{
    Backend& b = m_backend;
    for (const Page& p : m_pages) {
        b.begin_page(p.width, p.height);
        const double dy = p.shift;
        for (const Op& op : p.ops) {
            if (const auto* t = std::get_if<TextOp>(&op))
                b.text(t->text, t->face, t->size, t->x, t->baseline + dy, t->color);
            else if (const auto* f = std::get_if<FillOp>(&op))
                b.fill_rectangle(f->color, f->x, f->y + dy, f->width, f->height);
            else if (const auto* s = std::get_if<StrokeOp>(&op))
                b.stroke(s->line, s->x0, s->y0 + dy, s->x1, s->y1 + dy);
            else if (const auto* i = std::get_if<ImageOp>(&op))
                b.draw_image(i->image, i->x, i->top + dy);
        }
    }
    b.save(path);
}

// Each picture file is read once for the whole drawing. An unreadable picture, or text whose
// backend has no glyph runs for it, gives an empty Drawing, which reports zero pages.
Drawing Canvas::drawing()
{
    auto pages = std::make_shared<std::vector<DrawnPage>>();
    std::map<QString, QImage> images;
    for (const Page& p : m_pages) {
        DrawnPage& page = pages->emplace_back(DrawnPage{p.width, p.height, {}});
        const double dy = p.shift;
        for (const Op& op : p.ops) {
            if (const auto* t = std::get_if<TextOp>(&op)) {
                auto runs = m_backend.glyph_runs(t->text, t->face, t->size);
                if (!runs)
                    return {};
                page.ops.emplace_back(
                    DrawnText{std::move(*runs), t->x, t->baseline + dy, t->color});
            } else if (const auto* f = std::get_if<FillOp>(&op)) {
                page.ops.emplace_back(DrawnFill{f->color, f->x, f->y + dy, f->width, f->height});
            } else if (const auto* s = std::get_if<StrokeOp>(&op)) {
                page.ops.emplace_back(DrawnStroke{s->line, s->x0, s->y0 + dy, s->x1, s->y1 + dy});
            } else if (const auto* i = std::get_if<ImageOp>(&op)) {
                auto found = images.find(i->image.path);
                if (found == images.end())
                    found = images.emplace(i->image.path, QImage(i->image.path)).first;
                if (found->second.isNull())
                    return {};
                page.ops.emplace_back(
                    DrawnImage{found->second, i->x, i->top + dy, i->image.width, i->image.height});
            }
        }
    }
    Drawing d;
    d.m_pages = std::move(pages);
    return d;
}

// For a box at x 10 and 100 wide holding an object 40 wide, Center gives 40 and Right gives 70.
// Any other alignment keeps 10.
double aligned_x(double x, double width, double object_width, Align align)
{
    if (align == Align::Center)
        return x + (width - object_width) / 2.0;
    if (align == Align::Right)
        return x + width - object_width;
    return x;
}

} // namespace pdf::detail

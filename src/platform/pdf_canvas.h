#pragma once

#include "platform/pdf_layout.h"

#include <hpdf.h>

#include <map>

// The engine's parts below pdf_layout.h; callers include that header instead.
namespace pdf::detail {

// One libharu document: its pages, fonts and pictures, what is drawn on the
// current page, and the text widths measured by its fonts. libharu reports
// errors through a callback; the first one is kept and thrown as
// std::runtime_error once the call has returned.
class Canvas
{
public:
    Canvas();
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // Starts a page of the given size; what is drawn goes there from now on.
    void add_page(double width, double height);

    double width_of(const QByteArray& bytes, Face face, double size);
    double ascent(Face face, double size);

    // A line of text in pieces: set the colour, then show each piece.
    void begin_text(const Color& color);
    void show_text(const QByteArray& bytes, Face face, double size, double x, double baseline);
    void end_text();

    void fill_rectangle(const Color& color, double x, double y, double width, double height);
    void stroke(const Line& line, double x0, double y0, double x1, double y1);
    // The picture with its top left corner at (x, top).
    void draw_image(const Image& image, double x, double top);

    // Throws when libharu has reported an error.
    void check();
    // Written next to the target first, so a failed save never leaves half a file.
    void save(const QString& path);

private:
    // libharu's first reported error.
    struct ErrorState
    {
        HPDF_STATUS code = HPDF_OK;
        HPDF_STATUS detail = 0;
    };

    static void on_error(HPDF_STATUS code, HPDF_STATUS detail, void* data);
    HPDF_Font font(Face face);
    HPDF_Image image(const QString& path);

    HPDF_Doc m_doc = nullptr;
    ErrorState m_error;
    HPDF_Page m_page = nullptr;
    std::map<Face, HPDF_Font> m_fonts;
    std::map<QString, HPDF_Image> m_images;
};

// Where an object of `object_width` starts in a box of `width` at x.
double aligned_x(double x, double width, double object_width, Align align);

} // namespace pdf::detail

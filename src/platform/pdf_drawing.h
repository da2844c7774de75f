#pragma once

#include "platform/pdf_canvas.h"

#include <QImage>

#include <variant>
#include <vector>

// The recorded pages behind pdf::Drawing, in the PDF's own coordinates
// (points, y upwards from the page's foot).
namespace pdf::detail {

struct DrawnText
{
    std::vector<GlyphRun> runs; // one after the other from the pen
    double x = 0.0, baseline = 0.0;
    Color color;
};

struct DrawnFill
{
    Color color;
    double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
};

struct DrawnStroke
{
    Line line;
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
};

struct DrawnImage
{
    QImage image;
    double x = 0.0, top = 0.0, width = 0.0, height = 0.0;
};

using DrawnOp = std::variant<DrawnText, DrawnFill, DrawnStroke, DrawnImage>;

struct DrawnPage
{
    double width = 0.0, height = 0.0;
    std::vector<DrawnOp> ops;
};

// Whether this program can draw text into pictures: glyphs come through the
// GUI application's font database.
bool drawable();

// The page `width_px` pixels wide, on white; see pdf::Drawing::picture.
QImage paint(const DrawnPage& page, int width_px);

} // namespace pdf::detail

#pragma once

#include "platform/pdf_layout.h"

#include <QByteArray>

#include <vector>

namespace pdf::detail {

class Canvas;

// A piece of a laid-out line: text in one face and size, or a space.
struct Fragment
{
    QByteArray text;
    Face face;
    double size;
    double width;
    bool space;
};

struct LaidLine
{
    std::vector<Fragment> fragments;
    double width = 0.0; // without trailing spaces
    double max_size = 0.0;
};

// A paragraph broken into lines of a width: wrapped at spaces by the font's
// own metrics, a word wider than the line broken between characters.
class TextLayout
{
public:
    TextLayout(Canvas& canvas, const Paragraph& paragraph, double width);

    const std::vector<LaidLine>& lines() const { return m_lines; }

    // The lines' leading and the space after, and the space before when asked.
    double height(bool include_before) const;

    // Draws one of the lines, its top at `top`, aligned across the width from x.
    void draw_line(const LaidLine& line, double x, double top) const;

    // Draws the whole paragraph from `top` down; returns its height.
    double draw(double x, double top) const;

    // The widest word of the paragraph: what cannot be broken.
    static double widest_word(Canvas& canvas, const Paragraph& paragraph);

private:
    Canvas& m_canvas;
    Style m_style;
    double m_width;
    std::vector<LaidLine> m_lines;
};

} // namespace pdf::detail

#pragma once

#include "platform/pdf_layout.h"

#include <QString>

#include <vector>

namespace pdf::detail {

class Canvas;

// A piece of a laid-out line: text in one face and size, or a space.
struct Fragment
{
    QString text;
    Face face;
    double size;
    double width;
    bool space;
    bool whole; // part of a code
};

struct LaidLine
{
    std::vector<Fragment> fragments;
    double width = 0.0; // without trailing spaces
    double max_size = 0.0;
};

// A paragraph broken into lines of a width: wrapped at spaces by the font's
// own metrics, a word wider than the line broken between letters (whole
// letters with their vowel signs), or, for a code, set smaller on a line of
// its own.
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
    // The widest line of the paragraph when nothing wraps.
    static double natural_width(Canvas& canvas, const Paragraph& paragraph);

private:
    Canvas& m_canvas;
    Style m_style;
    double m_width;
    std::vector<LaidLine> m_lines;
};

} // namespace pdf::detail

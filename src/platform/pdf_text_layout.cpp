#include "platform/pdf_text_layout.h"

#include "platform/pdf_canvas.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <limits>

namespace pdf::detail {

namespace {

std::vector<LaidLine> break_lines(Canvas& canvas, const Paragraph& p, double width)
{
    // Words are runs of fragments between spaces; a word never splits.
    struct Word
    {
        std::vector<Fragment> parts;
        double width = 0.0;
    };
    std::vector<LaidLine> lines(1);
    Word word;
    std::vector<Fragment> pending_spaces;

    auto line_width = [](const LaidLine& l) { return l.width; };
    // A word wider than a whole line starts a line of its own. A code keeps
    // its characters together in a smaller size; any other word is broken
    // between letters, so that it never runs into what is beside its box.
    auto place_long_word = [&] {
        if (!lines.back().fragments.empty())
            lines.emplace_back();
        pending_spaces.clear();
        bool whole = false;
        for (const Fragment& part : word.parts)
            whole = whole || part.whole;
        if (whole) {
            const double scale = width / word.width;
            LaidLine& target = lines.back();
            for (Fragment part : word.parts) {
                part.size *= scale;
                part.width = canvas.width_of(part.text, part.face, part.size);
                target.max_size = std::max(target.max_size, part.size);
                target.width += part.width;
                target.fragments.push_back(std::move(part));
            }
            // The line is full: what follows starts the next one.
            word = Word();
            return;
        }
        for (const Fragment& part : word.parts) {
            Fragment piece{QString(), part.face, part.size, 0.0, false, false};
            auto put_piece = [&] {
                if (piece.text.isEmpty())
                    return;
                LaidLine& target = lines.back();
                target.max_size = std::max(target.max_size, piece.size);
                target.width += piece.width;
                target.fragments.push_back(piece);
                piece.text.clear();
                piece.width = 0.0;
            };
            QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, part.text);
            qsizetype from = 0;
            while (from < part.text.size()) {
                qsizetype to = letters.toNextBoundary();
                if (to <= from)
                    to = part.text.size();
                const QString letter = part.text.mid(from, to - from);
                from = to;
                const double w = canvas.width_of(letter, part.face, part.size);
                const double used = lines.back().width + piece.width;
                if (used > 0.0 && used + w > width + 1e-6) {
                    put_piece();
                    lines.emplace_back();
                }
                piece.text.append(letter);
                piece.width += w;
            }
            // The pieces of a line are measured again as a whole, so that
            // letters that join (shaped scripts, kerning) stay measured right.
            if (!piece.text.isEmpty())
                piece.width = canvas.width_of(piece.text, piece.face, piece.size);
            put_piece();
        }
        word = Word();
    };
    auto place_word = [&] {
        if (word.parts.empty())
            return;
        if (word.width > width + 1e-6 && width > 0.0) {
            place_long_word();
            return;
        }
        LaidLine& line = lines.back();
        double spaces = 0.0;
        for (const auto& s : pending_spaces)
            spaces += s.width;
        if (!line.fragments.empty() && line_width(line) + spaces + word.width > width + 1e-6) {
            lines.emplace_back();
        } else if (!line.fragments.empty()) {
            for (const auto& s : pending_spaces) {
                line.fragments.push_back(s);
                line.width += s.width;
            }
        }
        LaidLine& target = lines.back();
        for (auto& part : word.parts) {
            target.max_size = std::max(target.max_size, part.size);
            target.fragments.push_back(std::move(part));
        }
        target.width += word.width;
        word = Word();
        pending_spaces.clear();
    };

    for (const Run& run : p.runs) {
        const Face face = run.face.value_or(p.style.face);
        const double size = run.size.value_or(p.style.size);
        lines.back().max_size = std::max(lines.back().max_size, size);
        QString current;
        auto flush_text = [&] {
            if (current.isEmpty())
                return;
            const double w = canvas.width_of(current, face, size);
            word.parts.push_back({current, face, size, w, false, run.whole});
            word.width += w;
            current.clear();
        };
        for (const QChar ch : run.text) {
            if (ch == QLatin1Char('\n')) {
                flush_text();
                place_word();
                pending_spaces.clear();
                lines.emplace_back();
                lines.back().max_size = size;
            } else if (ch == QLatin1Char(' ')) {
                flush_text();
                place_word();
                const QString space(QLatin1Char(' '));
                pending_spaces.push_back(
                    {space, face, size, canvas.width_of(space, face, size), true, false});
            } else {
                current.append(ch);
            }
        }
        flush_text();
    }
    place_word();
    for (auto& line : lines) {
        if (line.max_size <= 0)
            line.max_size = p.style.size;
    }
    return lines;
}

} // namespace

TextLayout::TextLayout(Canvas& canvas, const Paragraph& paragraph, double width)
    : m_canvas(canvas), m_style(paragraph.style), m_width(width),
      m_lines(break_lines(canvas, paragraph, width))
{
}

double TextLayout::height(bool include_before) const
{
    return (include_before ? m_style.space_before : 0.0) +
           static_cast<double>(m_lines.size()) * m_style.leading + m_style.space_after;
}

void TextLayout::draw_line(const LaidLine& line, double x, double top) const
{
    const double baseline = top - m_canvas.ascent(Face::Regular, line.max_size);
    double start = x;
    if (m_style.align == Align::Center)
        start = x + (m_width - line.width) / 2.0;
    else if (m_style.align == Align::Right)
        start = x + m_width - line.width;
    m_canvas.begin_text(m_style.color);
    double pen = start;
    for (const auto& f : line.fragments) {
        if (!f.space)
            m_canvas.show_text(f.text, f.face, f.size, pen, baseline);
        pen += f.width;
    }
    m_canvas.end_text();
}

double TextLayout::draw(double x, double top) const
{
    double y = top - m_style.space_before;
    for (const auto& line : m_lines) {
        draw_line(line, x, y);
        y -= m_style.leading;
    }
    return top - (y - m_style.space_after);
}

double TextLayout::widest_word(Canvas& canvas, const Paragraph& paragraph)
{
    double widest = 0.0;
    double word = 0.0;
    for (const Run& run : paragraph.runs) {
        const Face face = run.face.value_or(paragraph.style.face);
        const double size = run.size.value_or(paragraph.style.size);
        QString current;
        auto flush = [&] {
            word += canvas.width_of(current, face, size);
            current.clear();
        };
        for (const QChar ch : run.text) {
            if (ch == QLatin1Char(' ') || ch == QLatin1Char('\n')) {
                flush();
                widest = std::max(widest, word);
                word = 0.0;
            } else {
                current.append(ch);
            }
        }
        flush();
    }
    return std::max(widest, word);
}

double TextLayout::natural_width(Canvas& canvas, const Paragraph& paragraph)
{
    double widest = 0.0;
    for (const LaidLine& line :
         break_lines(canvas, paragraph, std::numeric_limits<double>::infinity()))
        widest = std::max(widest, line.width);
    return widest;
}

} // namespace pdf::detail

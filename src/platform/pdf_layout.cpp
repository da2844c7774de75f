#include "platform/pdf_layout.h"

#include <QFile>
#include <QList>

#include <hpdf.h>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace pdf {

Color Color::hex(const char* rrggbb)
{
    const QString text = QString::fromLatin1(rrggbb).remove(QLatin1Char('#'));
    bool ok = false;
    const uint value = text.toUInt(&ok, 16);
    if (!ok || text.size() != 6)
        return {};
    return {((value >> 16) & 0xff) / 255.0, ((value >> 8) & 0xff) / 255.0, (value & 0xff) / 255.0};
}

Style body_style()
{
    return {};
}

Style heading1_style()
{
    Style s;
    s.face = Face::Bold;
    s.size = 18;
    s.leading = 22;
    s.space_after = 6;
    return s;
}

Style heading3_style()
{
    Style s;
    s.face = Face::Bold;
    s.size = 14;
    s.leading = 17;
    s.space_before = 12;
    s.space_after = 6;
    return s;
}

double Table::width() const
{
    double total = 0.0;
    for (const double w : columns)
        total += w;
    return total;
}

Paragraph text(const QString& content, const Style& style)
{
    return Paragraph{style, {Run{content, std::nullopt, std::nullopt}}};
}

Paragraph labelled(const QString& label, const QString& value, const Style& style)
{
    return Paragraph{style,
                     {Run{label, Face::Bold, std::nullopt},
                      Run{QStringLiteral(" ") + value, std::nullopt, std::nullopt}}};
}

Cell cell(Block block)
{
    Cell c;
    c.content.push_back(std::move(block));
    return c;
}

Cell cell(std::vector<Block> blocks)
{
    return Cell{std::move(blocks)};
}

Cell text_cell(const QString& content, const Style& style)
{
    return cell(text(content, style));
}

QByteArray to_winansi(const QString& text)
{
    // Windows-1252 keeps Latin-1 except for 0x80-0x9F, which hold these.
    static const std::map<char32_t, char> extra = {
        {0x20AC, '\x80'}, {0x201A, '\x82'}, {0x0192, '\x83'}, {0x201E, '\x84'}, {0x2026, '\x85'},
        {0x2020, '\x86'}, {0x2021, '\x87'}, {0x02C6, '\x88'}, {0x2030, '\x89'}, {0x0160, '\x8A'},
        {0x2039, '\x8B'}, {0x0152, '\x8C'}, {0x017D, '\x8E'}, {0x2018, '\x91'}, {0x2019, '\x92'},
        {0x201C, '\x93'}, {0x201D, '\x94'}, {0x2022, '\x95'}, {0x2013, '\x96'}, {0x2014, '\x97'},
        {0x02DC, '\x98'}, {0x2122, '\x99'}, {0x0161, '\x9A'}, {0x203A, '\x9B'}, {0x0153, '\x9C'},
        {0x017E, '\x9E'}, {0x0178, '\x9F'}};
    QByteArray out;
    for (const char32_t c : text.toUcs4()) {
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out.append(static_cast<char>(c));
        } else if (const auto found = extra.find(c); found != extra.end()) {
            out.append(found->second);
        } else {
            out.append('?');
        }
    }
    return out;
}

namespace {

const char* font_name(Face face)
{
    switch (face) {
    case Face::Bold:
        return "Helvetica-Bold";
    case Face::Italic:
        return "Helvetica-Oblique";
    case Face::BoldItalic:
        return "Helvetica-BoldOblique";
    default:
        return "Helvetica";
    }
}

// libharu reports errors through a callback; remember the first and throw
// once the call has returned.
struct ErrorState
{
    HPDF_STATUS code = HPDF_OK;
    HPDF_STATUS detail = 0;
};

void on_error(HPDF_STATUS code, HPDF_STATUS detail, void* data)
{
    auto* state = static_cast<ErrorState*>(data);
    if (state->code == HPDF_OK) {
        state->code = code;
        state->detail = detail;
    }
}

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

struct CellStyle
{
    double pad_left = 6, pad_right = 6, pad_top = 3, pad_bottom = 3;
    Align align = Align::Left;
    VAlign valign = VAlign::Bottom;
    std::optional<Color> fill;
    std::optional<Line> top, bottom, left, right;
};

// A table as it is drawn: the style of every cell and the column widths.
struct TableLayout
{
    std::vector<std::vector<CellStyle>> styles;
    std::vector<double> columns;
};

int resolve(int index, int count)
{
    return index < 0 ? count + index : index;
}

bool in_range(const Range& r, int col, int row, int cols, int rows)
{
    return col >= resolve(r.col0, cols) && col <= resolve(r.col1, cols) &&
           row >= resolve(r.row0, rows) && row <= resolve(r.row1, rows);
}

class Renderer
{
public:
    Renderer()
    {
        m_doc = HPDF_New(on_error, &m_error);
        if (!m_doc)
            throw std::runtime_error("cannot start a PDF document");
        HPDF_SetCompressionMode(m_doc, HPDF_COMP_ALL);
    }

    ~Renderer() { HPDF_Free(m_doc); }
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    int render(const Document& d, const QString& path)
    {
        m_document = &d;
        m_area_left = d.margin_left + kInset;
        m_area_width = d.page_width - d.margin_left - d.margin_right - 2 * kInset;
        m_area_top = d.page_height - d.margin_top - kInset;
        m_area_bottom = d.margin_bottom + kInset;
        new_page();
        for (const Block& block : d.blocks)
            flow(block);
        check();
        // Written next to the target first, so a failed save never leaves half a file.
        const QByteArray target = QFile::encodeName(path);
        const QByteArray temporary = target + ".part";
        HPDF_SaveToFile(m_doc, temporary.constData());
        if (m_error.code != HPDF_OK) {
            QFile::remove(QString::fromLocal8Bit(temporary));
            check();
        }
        QFile::remove(path);
        if (!QFile::rename(QFile::decodeName(temporary), path)) {
            QFile::remove(QFile::decodeName(temporary));
            throw std::runtime_error(("cannot write " + target).toStdString());
        }
        return m_pages;
    }

private:
    static constexpr double kInset = 6.0;

    void check()
    {
        if (m_error.code != HPDF_OK) {
            throw std::runtime_error(QStringLiteral("PDF writer error 0x%1 (detail %2)")
                                         .arg(m_error.code, 4, 16, QLatin1Char('0'))
                                         .arg(m_error.detail)
                                         .toStdString());
        }
    }

    void new_page()
    {
        m_page = HPDF_AddPage(m_doc);
        check();
        HPDF_Page_SetWidth(m_page, static_cast<HPDF_REAL>(m_document->page_width));
        HPDF_Page_SetHeight(m_page, static_cast<HPDF_REAL>(m_document->page_height));
        m_y = m_area_top;
        ++m_pages;
    }

    bool at_page_top() const { return m_y >= m_area_top - 1e-6; }

    HPDF_Font font(Face face)
    {
        auto found = m_fonts.find(face);
        if (found != m_fonts.end())
            return found->second;
        HPDF_Font f = HPDF_GetFont(m_doc, font_name(face), "WinAnsiEncoding");
        check();
        m_fonts.emplace(face, f);
        return f;
    }

    double width_of(const QByteArray& bytes, Face face, double size)
    {
        if (bytes.isEmpty())
            return 0.0;
        const HPDF_TextWidth w =
            HPDF_Font_TextWidth(font(face), reinterpret_cast<const HPDF_BYTE*>(bytes.constData()),
                                static_cast<HPDF_UINT>(bytes.size()));
        return w.width * size / 1000.0;
    }

    double ascent(Face face, double size)
    {
        return HPDF_Font_GetAscent(font(face)) * size / 1000.0;
    }

    HPDF_Image image(const QString& path)
    {
        auto found = m_images.find(path);
        if (found != m_images.end())
            return found->second;
        HPDF_Image img = HPDF_LoadPngImageFromFile(m_doc, QFile::encodeName(path).constData());
        if (!img || m_error.code != HPDF_OK)
            throw std::runtime_error(
                ("cannot read the picture " + QFile::encodeName(path)).toStdString());
        m_images.emplace(path, img);
        return img;
    }

    // ---- paragraphs ----

    std::vector<LaidLine> break_lines(const Paragraph& p, double width)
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
        // A word wider than a whole line starts a line of its own and is
        // broken between characters, so that it never runs into what is
        // beside its box.
        auto place_long_word = [&] {
            if (!lines.back().fragments.empty())
                lines.emplace_back();
            pending_spaces.clear();
            for (const Fragment& part : word.parts) {
                Fragment piece{QByteArray(), part.face, part.size, 0.0, false};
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
                for (const char ch : part.text) {
                    const double w = width_of(QByteArray(1, ch), part.face, part.size);
                    const double used = lines.back().width + piece.width;
                    if (used > 0.0 && used + w > width + 1e-6) {
                        put_piece();
                        lines.emplace_back();
                    }
                    piece.text.append(ch);
                    piece.width += w;
                }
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
                const QByteArray bytes = to_winansi(current);
                const double w = width_of(bytes, face, size);
                word.parts.push_back({bytes, face, size, w, false});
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
                    pending_spaces.push_back(
                        {QByteArray(" "), face, size, width_of(QByteArray(" "), face, size), true});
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

    double paragraph_height(const Paragraph& p, double width, bool include_before)
    {
        const auto lines = break_lines(p, width);
        return (include_before ? p.style.space_before : 0.0) +
               static_cast<double>(lines.size()) * p.style.leading + p.style.space_after;
    }

    void draw_line(const LaidLine& line, const Style& style, double x, double width,
                   double baseline)
    {
        double start = x;
        if (style.align == Align::Center)
            start = x + (width - line.width) / 2.0;
        else if (style.align == Align::Right)
            start = x + width - line.width;
        HPDF_Page_SetRGBFill(m_page, static_cast<HPDF_REAL>(style.color.r),
                             static_cast<HPDF_REAL>(style.color.g),
                             static_cast<HPDF_REAL>(style.color.b));
        HPDF_Page_BeginText(m_page);
        double pen = start;
        for (const auto& f : line.fragments) {
            if (!f.space) {
                HPDF_Page_SetFontAndSize(m_page, font(f.face), static_cast<HPDF_REAL>(f.size));
                HPDF_Page_TextOut(m_page, static_cast<HPDF_REAL>(pen),
                                  static_cast<HPDF_REAL>(baseline), f.text.constData());
            }
            pen += f.width;
        }
        HPDF_Page_EndText(m_page);
    }

    // Draws a whole paragraph from `top` down; returns its height.
    double draw_paragraph(const Paragraph& p, double x, double width, double top)
    {
        const auto lines = break_lines(p, width);
        double y = top - p.style.space_before;
        for (const auto& line : lines) {
            draw_line(line, p.style, x, width, y - ascent(Face::Regular, line.max_size));
            y -= p.style.leading;
        }
        return top - (y - p.style.space_after);
    }

    // ---- tables ----

    std::vector<std::vector<CellStyle>> cell_styles(const Table& t)
    {
        const int cols = static_cast<int>(t.columns.size());
        const int rows = static_cast<int>(t.rows.size());
        std::vector<std::vector<CellStyle>> styles(
            static_cast<size_t>(rows), std::vector<CellStyle>(static_cast<size_t>(cols)));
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
                    const int c0 = resolve(cmd.range.col0, cols),
                              c1 = resolve(cmd.range.col1, cols);
                    const int r0 = resolve(cmd.range.row0, rows),
                              r1 = resolve(cmd.range.row1, rows);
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

    // The widest word of the cell's paragraphs: what cannot be broken.
    double widest_word(const std::vector<Block>& blocks)
    {
        double widest = 0.0;
        for (const Block& b : blocks) {
            const auto* p = std::get_if<Paragraph>(&b);
            if (!p)
                continue;
            double word = 0.0;
            for (const Run& run : p->runs) {
                const Face face = run.face.value_or(p->style.face);
                const double size = run.size.value_or(p->style.size);
                QString current;
                auto flush = [&] {
                    word += width_of(to_winansi(current), face, size);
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
            widest = std::max(widest, word);
        }
        return widest;
    }

    TableLayout layout_of(const Table& t)
    {
        TableLayout l;
        l.styles = cell_styles(t);
        l.columns = t.columns;
        const size_t cols = t.columns.size();
        // Neighbouring cells keep their contents apart, whatever their padding.
        for (auto& row : l.styles) {
            for (size_t c = 0; c < cols; ++c) {
                if (c > 0)
                    row[c].pad_left = std::max(row[c].pad_left, kColumnGap / 2.0);
                if (c + 1 < cols)
                    row[c].pad_right = std::max(row[c].pad_right, kColumnGap / 2.0);
            }
        }
        if (!t.flexible_column || *t.flexible_column < 0 ||
            static_cast<size_t>(*t.flexible_column) >= cols)
            return l;
        const size_t flexible = static_cast<size_t>(*t.flexible_column);
        const double floor = t.columns[flexible] / 3.0;
        for (size_t c = 0; c < cols; ++c) {
            if (c == flexible)
                continue;
            double needed = 0.0;
            for (size_t r = 0; r < t.rows.size(); ++r) {
                if (c >= t.rows[r].size())
                    continue;
                const CellStyle& s = l.styles[r][c];
                needed = std::max(needed,
                                  widest_word(content_of(t.rows[r][c])) + s.pad_left + s.pad_right);
            }
            const double take = std::min(needed - l.columns[c], l.columns[flexible] - floor);
            if (take > 0.0) {
                l.columns[c] += take;
                l.columns[flexible] -= take;
            }
        }
        return l;
    }

    static const std::vector<Block>& content_of(const Cell& cell)
    {
        static const std::vector<Block> empty_line = {Block(text(QString(), body_style()))};
        return cell.content.empty() ? empty_line : cell.content;
    }

    double content_height(const std::vector<Block>& blocks, double width)
    {
        double h = 0.0;
        for (const Block& b : blocks)
            h += block_height(b, width, true);
        return h;
    }

    double block_height(const Block& b, double width, bool include_before)
    {
        if (const auto* p = std::get_if<Paragraph>(&b))
            return paragraph_height(*p, width, include_before);
        if (const auto* g = std::get_if<Gap>(&b))
            return g->height;
        if (const auto* i = std::get_if<Image>(&b))
            return i->height;
        const auto& t = std::get<std::shared_ptr<Table>>(b);
        double h = 0.0;
        const TableLayout l = layout_of(*t);
        for (size_t r = 0; r < t->rows.size(); ++r)
            h += row_height(*t, l, r);
        return h;
    }

    double row_height(const Table& t, const TableLayout& l, size_t r)
    {
        if (r < t.row_heights.size() && t.row_heights[r])
            return *t.row_heights[r];
        double h = 0.0;
        for (size_t c = 0; c < l.columns.size() && c < t.rows[r].size(); ++c) {
            const CellStyle& s = l.styles[r][c];
            const double inner = l.columns[c] - s.pad_left - s.pad_right;
            h = std::max(h, content_height(content_of(t.rows[r][c]), inner) + s.pad_top +
                                s.pad_bottom);
        }
        return h;
    }

    // Draws blocks stacked from `top` inside a box of `width`; images and
    // tables follow the given alignment, paragraphs their own.
    void draw_blocks(const std::vector<Block>& blocks, double x, double width, double top,
                     Align align)
    {
        double y = top;
        for (const Block& b : blocks) {
            if (const auto* p = std::get_if<Paragraph>(&b)) {
                y -= draw_paragraph(*p, x, width, y);
            } else if (const auto* g = std::get_if<Gap>(&b)) {
                y -= g->height;
            } else if (const auto* i = std::get_if<Image>(&b)) {
                draw_image(*i, aligned_x(x, width, i->width, align), y);
                y -= i->height;
            } else {
                const auto& t = std::get<std::shared_ptr<Table>>(b);
                const TableLayout l = layout_of(*t);
                const double left = aligned_x(x, width, t->width(), align);
                for (size_t r = 0; r < t->rows.size(); ++r)
                    y -= draw_row(*t, l, r, left, y);
            }
        }
    }

    static double aligned_x(double x, double width, double object_width, Align align)
    {
        if (align == Align::Center)
            return x + (width - object_width) / 2.0;
        if (align == Align::Right)
            return x + width - object_width;
        return x;
    }

    void draw_image(const Image& i, double x, double top)
    {
        HPDF_Page_DrawImage(m_page, image(i.path), static_cast<HPDF_REAL>(x),
                            static_cast<HPDF_REAL>(top - i.height), static_cast<HPDF_REAL>(i.width),
                            static_cast<HPDF_REAL>(i.height));
    }

    void stroke(const Line& line, double x0, double y0, double x1, double y1)
    {
        HPDF_Page_SetLineWidth(m_page, static_cast<HPDF_REAL>(line.width));
        HPDF_Page_SetRGBStroke(m_page, static_cast<HPDF_REAL>(line.color.r),
                               static_cast<HPDF_REAL>(line.color.g),
                               static_cast<HPDF_REAL>(line.color.b));
        HPDF_Page_MoveTo(m_page, static_cast<HPDF_REAL>(x0), static_cast<HPDF_REAL>(y0));
        HPDF_Page_LineTo(m_page, static_cast<HPDF_REAL>(x1), static_cast<HPDF_REAL>(y1));
        HPDF_Page_Stroke(m_page);
    }

    // Draws row r with its top at `top`; returns its height.
    double draw_row(const Table& t, const TableLayout& l, size_t r, double left, double top)
    {
        const double h = row_height(t, l, r);
        double x = left;
        for (size_t c = 0; c < l.columns.size(); ++c) {
            const double w = l.columns[c];
            const CellStyle& s = l.styles[r][c];
            if (s.fill) {
                HPDF_Page_SetRGBFill(m_page, static_cast<HPDF_REAL>(s.fill->r),
                                     static_cast<HPDF_REAL>(s.fill->g),
                                     static_cast<HPDF_REAL>(s.fill->b));
                HPDF_Page_Rectangle(m_page, static_cast<HPDF_REAL>(x),
                                    static_cast<HPDF_REAL>(top - h), static_cast<HPDF_REAL>(w),
                                    static_cast<HPDF_REAL>(h));
                HPDF_Page_Fill(m_page);
            }
            if (c < t.rows[r].size()) {
                const auto& blocks = content_of(t.rows[r][c]);
                const double inner_w = w - s.pad_left - s.pad_right;
                const double free = h - s.pad_top - s.pad_bottom - content_height(blocks, inner_w);
                double offset = 0.0;
                if (s.valign == VAlign::Middle)
                    offset = free / 2.0;
                else if (s.valign == VAlign::Bottom)
                    offset = free;
                draw_blocks(blocks, x + s.pad_left, inner_w,
                            top - s.pad_top - std::max(0.0, offset), s.align);
            }
            if (s.top)
                stroke(*s.top, x, top, x + w, top);
            if (s.bottom)
                stroke(*s.bottom, x, top - h, x + w, top - h);
            if (s.left)
                stroke(*s.left, x, top, x, top - h);
            if (s.right)
                stroke(*s.right, x + w, top, x + w, top - h);
            x += w;
        }
        return h;
    }

    // ---- the flow down the pages ----

    void flow(const Block& block)
    {
        if (const auto* g = std::get_if<Gap>(&block)) {
            if (m_y - g->height < m_area_bottom)
                new_page();
            else
                m_y -= g->height;
        } else if (const auto* i = std::get_if<Image>(&block)) {
            if (m_y - i->height < m_area_bottom && !at_page_top())
                new_page();
            draw_image(*i, aligned_x(m_area_left, m_area_width, i->width, Align::Center), m_y);
            m_y -= i->height;
        } else if (const auto* p = std::get_if<Paragraph>(&block)) {
            flow_paragraph(*p);
        } else {
            flow_table(*std::get<std::shared_ptr<Table>>(block));
        }
    }

    void flow_paragraph(const Paragraph& p)
    {
        if (!at_page_top())
            m_y -= p.style.space_before;
        for (const auto& line : break_lines(p, m_area_width)) {
            if (m_y - p.style.leading < m_area_bottom - 1e-6 && !at_page_top())
                new_page();
            draw_line(line, p.style, m_area_left, m_area_width,
                      m_y - ascent(Face::Regular, line.max_size));
            m_y -= p.style.leading;
        }
        m_y -= p.style.space_after;
    }

    void flow_table(const Table& t)
    {
        const TableLayout l = layout_of(t);
        const double left = aligned_x(m_area_left, m_area_width, t.width(), Align::Center);
        for (size_t r = 0; r < t.rows.size(); ++r) {
            const double h = row_height(t, l, r);
            if (m_y - h < m_area_bottom - 1e-6 && !at_page_top())
                new_page();
            m_y -= draw_row(t, l, r, left, m_y);
        }
    }

    HPDF_Doc m_doc = nullptr;
    ErrorState m_error;
    const Document* m_document = nullptr;
    HPDF_Page m_page = nullptr;
    std::map<Face, HPDF_Font> m_fonts;
    std::map<QString, HPDF_Image> m_images;
    double m_area_left = 0, m_area_width = 0, m_area_top = 0, m_area_bottom = 0;
    double m_y = 0;
    int m_pages = 0;
};

} // namespace

int render(const Document& document, const QString& path)
{
    Renderer renderer;
    return renderer.render(document, path);
}

} // namespace pdf

#pragma once

#include <QImage>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

// A small page-layout engine over libharu: blocks (paragraphs, gaps, images,
// tables) flow down the text area and continue on new pages of the same size.
// Text never runs out of its box: a word wider than the line is broken
// between letters (a code is shrunk instead), and the contents of
// neighbouring table cells stay at least kColumnGap apart whatever their
// padding.
// A document whose text the standard Helvetica family can show uses it,
// unembedded and WinAnsi-encoded; any other document is set in Noto fonts,
// shaped script by script and embedded as subsets.
namespace pdf {

constexpr double kColumnGap = 3.0; // points
// The tallest page PDF readers accept.
constexpr double kMaxPageHeight = 14400.0;

struct Color
{
    double r = 0, g = 0, b = 0;
    static Color hex(const char* rrggbb); // "#9ca3af"
};

enum class Face { Regular, Bold, Italic, BoldItalic };
enum class Align { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

struct Style
{
    Face face = Face::Regular;
    double size = 10.0;
    double leading = 12.0;
    Align align = Align::Left;
    Color color;
    double space_before = 0.0;
    double space_after = 0.0;
};

// A style given in one line, in black with no space before.
Style style_of(Face face, double size, double leading, Align align, double space_after = 0.0);

// The engine's own styles.
Style body_style();     // Helvetica 10 / 12
Style heading1_style(); // Helvetica-Bold 18 / 22, 6 after
Style heading3_style(); // Helvetica-Bold 14 / 17, 12 before, 6 after

// A piece of a paragraph in one face (and optionally its own size). "\n"
// inside the text breaks the line.
struct Run
{
    QString text;
    std::optional<Face> face; // the paragraph's face when none
    std::optional<double> size;
    // Codes (barcodes, SKUs): a word is never broken; one wider than the
    // line stands on a line of its own in a smaller size.
    bool whole = false;
};

struct Paragraph
{
    Style style;
    std::vector<Run> runs;
};

struct Gap
{
    double height = 0.0;
};

struct Image
{
    QString path; // PNG
    double width = 0.0;
    double height = 0.0;
};

struct Table;
using Block = std::variant<Paragraph, Gap, Image, std::shared_ptr<Table>>;

struct Cell
{
    std::vector<Block> content; // stacked from the top; empty means one empty body line
};

// A rectangle of cells, columns and rows from 0; negative numbers count from
// the end (-1: the last).
struct Range
{
    int col0 = 0, row0 = 0, col1 = -1, row1 = -1;
};

struct Line
{
    double width = 0.0;
    Color color;
};

struct Table
{
    std::vector<double> columns; // widths
    std::vector<std::vector<Cell>> rows;
    std::vector<std::optional<double>> row_heights; // fixed heights, where given

    // Style commands, applied in order to every cell of their range.
    struct Padding
    {
        Range range;
        std::optional<double> left, right, top, bottom;
    };
    struct Alignment
    {
        Range range;
        std::optional<Align> align;
        std::optional<VAlign> valign;
    };
    struct Fill
    {
        Range range;
        Color color;
    };
    enum class Edge { Above, Below, Grid, Box };
    struct Rule
    {
        Range range;
        Edge edge;
        Line line;
    };
    std::vector<Padding> paddings;
    std::vector<Alignment> alignments;
    std::vector<Fill> fills;
    std::vector<Rule> rules;

    // The column that gives way: when set, every other column is as wide as
    // its widest content and this one takes the rest of the table's width.
    // When that would leave it less than a third of its own width, the
    // others keep their widths, widened only until their longest words fit
    // whole (figures are never broken).
    std::optional<int> flexible_column;

    double width() const;
};

struct Document
{
    double page_width = 595.28;
    double page_height = 841.89;
    double margin_left = 36, margin_right = 36, margin_top = 36, margin_bottom = 36;
    // A roll of paper: the page is exactly as tall as its content and
    // page_height is not used. Content taller than kMaxPageHeight continues
    // on a further page, again as tall as its content.
    bool fit_height = false;
    std::vector<Block> blocks;
};

// Helpers for building documents.
Paragraph text(const QString& content, const Style& style);
Paragraph labelled(const QString& label, const QString& value,
                   const Style& style); // "label" bold, " value"
Cell cell(Block block);
Cell cell(std::vector<Block> blocks);
Cell text_cell(const QString& content, const Style& style);

namespace detail {
struct DrawnPage;
class Canvas;
} // namespace detail

// A written document's pages as they were drawn into the PDF, kept so they
// can be drawn again as pictures without reading the file back (a roll
// printer's raster). Copies share the pages; a drawing may be drawn on any
// thread.
class Drawing
{
public:
    // 0 when nothing was kept: draw the PDF itself instead.
    int page_count() const;
    // Whether pictures can be drawn: pages were kept, and the program has
    // the GUI application whose fonts draw their text.
    bool drawable() const;
    double page_width(int page) const;
    double page_height(int page) const;
    // The page `width_px` pixels wide and as tall as its proportion gives,
    // drawn two-tone in grey on white: the text in the font files the PDF
    // uses, glyph for glyph where the PDF sets it, pictures unsmoothed.
    // Throws std::out_of_range for a page the drawing does not have.
    QImage picture(int page, int width_px) const;

private:
    friend class detail::Canvas;
    std::shared_ptr<const std::vector<detail::DrawnPage>> m_pages;
};

// Lays the document out and writes it; throws std::runtime_error on failure.
// Returns the number of pages. With `drawing`, the pages are also kept there.
int render(const Document& document, const QString& path, Drawing* drawing = nullptr);

// The text as the PDF's standard fonts hold it (Windows-1252), "?" for the rest.
QByteArray to_winansi(const QString& text);

} // namespace pdf

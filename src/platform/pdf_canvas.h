#pragma once

#include "platform/pdf_layout.h"

#include <QHash>
#include <QPointF>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

// The engine's parts below pdf_layout.h; callers include that header instead.
namespace pdf::detail {

// A piece of text as the glyphs of one font file, placed as the PDF places
// them: what a picture of the page draws instead of shaping the text again.
struct GlyphRun
{
    QString font_file;
    double size = 0.0; // the font's size in points
    // The glyphs by their ids in the file, or, when empty, the file's own
    // glyphs for these characters (one a character).
    std::vector<quint32> glyphs;
    QString chars;
    // From where the text starts on the baseline, in points, y downwards.
    std::vector<QPointF> positions;
    // A slanted face made from an upright one: x grows by this much for
    // every point above the baseline.
    double slant = 0.0;
};

// What writes the file: measures text in its fonts and draws pages. Every
// function throws std::runtime_error on failure.
class Backend
{
public:
    virtual ~Backend() = default;

    // The text as drawn in the PDF, glyph for glyph; nothing when its fonts
    // are not files a picture can be drawn from.
    virtual std::optional<std::vector<GlyphRun>> glyph_runs(const QString& text, Face face,
                                                            double size) = 0;

    virtual double width_of(const QString& text, Face face, double size) = 0;
    // How far the tallest letters of a line reach above its baseline.
    virtual double ascent(Face face, double size) = 0;

    virtual void begin_page(double width, double height) = 0;
    virtual void text(const QString& text, Face face, double size, double x, double baseline,
                      const Color& color) = 0;
    virtual void fill_rectangle(const Color& color, double x, double y, double width,
                                double height) = 0;
    virtual void stroke(const Line& line, double x0, double y0, double x1, double y1) = 0;
    // The picture with its top left corner at (x, top).
    virtual void draw_image(const Image& image, double x, double top) = 0;
    // Written next to the target first, so a failed save never leaves half a file.
    virtual void save(const QString& path) = 0;
};

// The standard Type 1 fonts through libharu, WinAnsi-encoded and unembedded.
std::unique_ptr<Backend> standard_font_backend();
// Noto fonts through Pango and Cairo: shaped by HarfBuzz, embedded as subsets.
std::unique_ptr<Backend> embedded_font_backend();

// The layout's drawing surface. What is drawn is kept per page and written
// by save(), so a page can still change its height once its content is laid
// out (a roll receipt is as long as what it prints).
class Canvas
{
public:
    explicit Canvas(Backend& backend) : m_backend(backend) {}

    // Starts a page of the given size; what is drawn goes there from now on.
    void add_page(double width, double height);
    // The current page's height becomes `height`, its content kept at the top.
    void fit_page(double height);

    double width_of(const QString& text, Face face, double size);
    double ascent(Face face, double size);

    // A line of text in pieces: set the colour, then show each piece.
    void begin_text(const Color& color) { m_color = color; }
    void show_text(const QString& text, Face face, double size, double x, double baseline);
    void end_text() {}

    void fill_rectangle(const Color& color, double x, double y, double width, double height);
    void stroke(const Line& line, double x0, double y0, double x1, double y1);
    // The picture with its top left corner at (x, top).
    void draw_image(const Image& image, double x, double top);

    // Draws every page through the backend and writes the file.
    void save(const QString& path);
    // The pages as drawn, to be drawn again as pictures; an empty drawing
    // when some text has no font file to draw it from.
    Drawing drawing();

private:
    struct TextOp
    {
        QString text;
        Face face;
        double size, x, baseline;
        Color color;
    };
    struct FillOp
    {
        Color color;
        double x, y, width, height;
    };
    struct StrokeOp
    {
        Line line;
        double x0, y0, x1, y1;
    };
    struct ImageOp
    {
        Image image;
        double x, top;
    };
    using Op = std::variant<TextOp, FillOp, StrokeOp, ImageOp>;
    struct Page
    {
        double width = 0, height = 0;
        double shift = 0; // added to every y when drawn
        std::vector<Op> ops;
    };

    Page& page();

    Backend& m_backend;
    std::vector<Page> m_pages;
    Color m_color;
    // Words recur (figures, labels, the same names on every line): each is
    // measured once. The key holds the face and size as they are: a text key
    // made of them cost more than the measuring it saved.
    struct WidthKey
    {
        Face face;
        double size;
        QString text;
        bool operator==(const WidthKey& o) const
        {
            return face == o.face && size == o.size && text == o.text;
        }
    };
    friend size_t qHash(const WidthKey& key, size_t seed)
    {
        return qHashMulti(seed, static_cast<int>(key.face), key.size, key.text);
    }
    QHash<WidthKey, double> m_widths;
};

// Where an object of `object_width` starts in a box of `width` at x.
double aligned_x(double x, double width, double object_width, Align align);

} // namespace pdf::detail

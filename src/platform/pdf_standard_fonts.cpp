// The standard Type 1 fonts through libharu: the smallest file for text
// they can show, since nothing is embedded.
#include "platform/pdf_canvas.h"

#include <QFile>

#include <fontconfig/fontconfig.h>
#include <hpdf.h>

#include <array>
#include <map>
#include <optional>
#include <stdexcept>

namespace pdf::detail {

namespace {

// Regular, and any face not listed, falls to plain Helvetica.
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

// The font file a PDF reader draws the face with, as these fonts are not
// embedded: the one fontconfig gives for the name (on Debian URW's Nimbus
// Sans, made to Helvetica's widths). Empty when there is none.
QString substitute_file(Face face)
{
    // Looked up once, on first use, for all four faces; later calls only index the array.
    static const std::array<QString, 4> files = [] {
        std::array<QString, 4> found;
        for (const Face f : {Face::Regular, Face::Bold, Face::Italic, Face::BoldItalic}) {
            FcPattern* pattern = FcPatternCreate();
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("Helvetica"));
            const bool bold = f == Face::Bold || f == Face::BoldItalic;
            const bool italic = f == Face::Italic || f == Face::BoldItalic;
            FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
            FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
            // Config and default substitution add what fontconfig adds to a real request, so the
            // match follows the system's aliases for Helvetica.
            FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
            FcDefaultSubstitute(pattern);
            FcResult result = FcResultNoMatch;
            FcPattern* match = FcFontMatch(nullptr, pattern, &result);
            FcChar8* file = nullptr;
            int index = 0;
            // A file is kept only when the match is the first face in its file, or no index is
            // given, since a path alone cannot name another face of a collection; otherwise the
            // entry stays empty.
            if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
                (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch || index == 0))
                found[static_cast<size_t>(f)] =
                    QFile::decodeName(reinterpret_cast<const char*>(file));
            if (match)
                FcPatternDestroy(match);
            FcPatternDestroy(pattern);
        }
        return found;
    }();
    // Faces index the array in their enum order: Regular 0 to BoldItalic 3.
    return files[static_cast<size_t>(face)];
}

HPDF_REAL real(double v)
{
    return static_cast<HPDF_REAL>(v);
}

// libharu reports errors through a callback; the first one is kept and
// thrown as std::runtime_error once the call has returned.
class StandardFonts final : public Backend
{
public:
    // Errors from every later libharu call on this document land in m_error through on_error.
    StandardFonts()
    {
        m_doc = HPDF_New(on_error, &m_error);
        if (!m_doc)
            throw std::runtime_error("cannot start a PDF document");
        // Compression is on for all the content libharu can compress.
        HPDF_SetCompressionMode(m_doc, HPDF_COMP_ALL);
    }
    ~StandardFonts() override { HPDF_Free(m_doc); }
    StandardFonts(const StandardFonts&) = delete;
    StandardFonts& operator=(const StandardFonts&) = delete;

    double width_of(const QString& text, Face face, double size) override
    {
        // Measured on the WinAnsi bytes actually written, so a character shown as '?' counts with
        // the width of '?'.
        const QByteArray bytes = to_winansi(text);
        if (bytes.isEmpty())
            return 0.0;
        const HPDF_TextWidth w =
            HPDF_Font_TextWidth(font(face), reinterpret_cast<const HPDF_BYTE*>(bytes.constData()),
                                static_cast<HPDF_UINT>(bytes.size()));
        // libharu gives widths in thousandths of the size: 2780 units at size 10 is 27.8 points.
        return w.width * size / 1000.0;
    }

    std::optional<std::vector<GlyphRun>> glyph_runs(const QString& text, Face face,
                                                    double size) override
    {
        GlyphRun run;
        run.font_file = substitute_file(face);
        // Without a font file for the face there is nothing to draw glyphs with, so no runs are
        // returned.
        if (run.font_file.isEmpty())
            return std::nullopt;
        run.size = size;
        // Each character where the PDF's widths put it: the standard widths
        // of the face, one after the other.
        HPDF_Font f = font(face);
        double pen = 0.0;
        for (const QChar c : text) {
            // One character yields exactly one byte, so a length of 1 is right; each advance is
            // that byte's standard width with no kerning, the same spacing the PDF text uses.
            const QByteArray byte = to_winansi(QString(c));
            run.chars.append(c);
            run.positions.emplace_back(pen, 0.0);
            pen += HPDF_Font_TextWidth(f, reinterpret_cast<const HPDF_BYTE*>(byte.constData()), 1)
                       .width *
                   size / 1000.0;
        }
        return std::vector<GlyphRun>{run};
    }

    double ascent(Face face, double size) override
    {
        // Also in thousandths of the size.
        return HPDF_Font_GetAscent(font(face)) * size / 1000.0;
    }

    void begin_page(double width, double height) override
    {
        // A text object left open on the previous page is closed before that page is left.
        end_text();
        m_page = HPDF_AddPage(m_doc);
        check();
        HPDF_Page_SetWidth(m_page, real(width));
        HPDF_Page_SetHeight(m_page, real(height));
        check();
        // A new page starts from the default graphics state.
        m_font = nullptr;
        m_fill.reset();
        m_stroke.reset();
        m_line_width.reset();
    }

    void text(const QString& text, Face face, double size, double x, double baseline,
              const Color& color) override
    {
        // Pieces of one colour share a text object, as a line's words do.
        if (!m_in_text || !m_fill || !same(color, *m_fill)) {
            // The fill colour is set outside the new text object and then applies to its text.
            end_text();
            set_fill(color);
            HPDF_Page_BeginText(m_page);
            m_in_text = true;
        }
        HPDF_Font f = font(face);
        // After begin_page m_font is null, so the first text on each page sets the font.
        if (f != m_font || size != m_size) {
            HPDF_Page_SetFontAndSize(m_page, f, real(size));
            m_font = f;
            m_size = size;
        }
        // The string is passed as WinAnsi bytes to match the font's encoding.
        HPDF_Page_TextOut(m_page, real(x), real(baseline), to_winansi(text).constData());
    }

    void fill_rectangle(const Color& color, double x, double y, double width,
                        double height) override
    {
        // Path operators are not allowed inside a PDF text object, so any open one is closed
        // first.
        end_text();
        set_fill(color);
        HPDF_Page_Rectangle(m_page, real(x), real(y), real(width), real(height));
        HPDF_Page_Fill(m_page);
    }

    void stroke(const Line& line, double x0, double y0, double x1, double y1) override
    {
        end_text();
        // A table's rules repeat one width and colour: each is set when it changes.
        if (!m_line_width || *m_line_width != line.width) {
            HPDF_Page_SetLineWidth(m_page, real(line.width));
            m_line_width = line.width;
        }
        if (!m_stroke || !same(line.color, *m_stroke)) {
            HPDF_Page_SetRGBStroke(m_page, real(line.color.r), real(line.color.g),
                                   real(line.color.b));
            m_stroke = line.color;
        }
        HPDF_Page_MoveTo(m_page, real(x0), real(y0));
        HPDF_Page_LineTo(m_page, real(x1), real(y1));
        HPDF_Page_Stroke(m_page);
    }

    void draw_image(const Image& i, double x, double top) override
    {
        end_text();
        // PDF places images by their bottom-left corner, so the given top becomes top - height.
        HPDF_Page_DrawImage(m_page, image(i.path), real(x), real(top - i.height), real(i.width),
                            real(i.height));
    }

    void save(const QString& path) override
    {
        end_text();
        check();
        const QByteArray target = QFile::encodeName(path);
        // Written next to the target first, so an existing file is replaced only by a complete
        // one.
        const QByteArray temporary = target + ".part";
        HPDF_SaveToFile(m_doc, temporary.constData());
        // On a writing error the partial file is removed and check throws.
        if (m_error.code != HPDF_OK) {
            QFile::remove(QFile::decodeName(temporary));
            check();
        }
        // QFile::rename does not overwrite, so the old file is removed first.
        QFile::remove(path);
        if (!QFile::rename(QFile::decodeName(temporary), path)) {
            QFile::remove(QFile::decodeName(temporary));
            throw std::runtime_error(("cannot write " + target).toStdString());
        }
    }

private:
    struct ErrorState
    {
        HPDF_STATUS code = HPDF_OK;
        HPDF_STATUS detail = 0;
    };

    static void on_error(HPDF_STATUS code, HPDF_STATUS detail, void* data)
    {
        auto* state = static_cast<ErrorState*>(data);
        // Only the first error is kept and later ones are ignored; m_error is never cleared, so
        // once it is set, every later check throws.
        if (state->code == HPDF_OK) {
            state->code = code;
            state->detail = detail;
        }
    }

    void check()
    {
        if (m_error.code != HPDF_OK) {
            // The code is shown as four hex digits.
            throw std::runtime_error(QStringLiteral("PDF writer error 0x%1 (detail %2)")
                                         .arg(m_error.code, 4, 16, QLatin1Char('0'))
                                         .arg(m_error.detail)
                                         .toStdString());
        }
    }

    static bool same(const Color& a, const Color& b)
    {
        // Exact comparison: a set colour is reused only when identical.
        return a.r == b.r && a.g == b.g && a.b == b.b;
    }

    // The fill colour, the stroke colour, the line width and the font are
    // graphics state: they last across text objects until the page ends.
    void set_fill(const Color& color)
    {
        if (m_fill && same(color, *m_fill))
            return;
        HPDF_Page_SetRGBFill(m_page, real(color.r), real(color.g), real(color.b));
        m_fill = color;
    }

    void end_text()
    {
        // Does nothing when no text object is open, so callers end text unconditionally.
        if (m_in_text)
            HPDF_Page_EndText(m_page);
        m_in_text = false;
    }

    HPDF_Font font(Face face)
    {
        const auto found = m_fonts.find(face);
        if (found != m_fonts.end())
            return found->second;
        // Each face is loaded once per document and cached; a failed load throws through check.
        HPDF_Font f = HPDF_GetFont(m_doc, font_name(face), "WinAnsiEncoding");
        check();
        m_fonts.emplace(face, f);
        return f;
    }

    HPDF_Image image(const QString& path)
    {
        const auto found = m_images.find(path);
        if (found != m_images.end())
            return found->second;
        // Each PNG path is loaded once, and the same image is reused wherever it is drawn again.
        HPDF_Image img = HPDF_LoadPngImageFromFile(m_doc, QFile::encodeName(path).constData());
        if (!img || m_error.code != HPDF_OK)
            throw std::runtime_error(
                ("cannot read the picture " + QFile::encodeName(path)).toStdString());
        m_images.emplace(path, img);
        return img;
    }

    HPDF_Doc m_doc = nullptr;
    ErrorState m_error;
    HPDF_Page m_page = nullptr;
    std::map<Face, HPDF_Font> m_fonts;
    std::map<QString, HPDF_Image> m_images;
    // Whether a BeginText is open on the current page.
    bool m_in_text = false;
    std::optional<Color> m_fill;
    std::optional<Color> m_stroke;
    std::optional<double> m_line_width;
    // The font and size last set on this page, compared before setting them again.
    HPDF_Font m_font = nullptr;
    double m_size = 0.0;
};

} // namespace

std::unique_ptr<Backend> standard_font_backend()
{
    // Throws std::runtime_error when libharu cannot start a document.
    return std::make_unique<StandardFonts>();
}

} // namespace pdf::detail

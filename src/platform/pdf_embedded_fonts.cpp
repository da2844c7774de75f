// Text beyond the standard fonts (the rupee sign, Indian scripts) through
// Pango and Cairo: HarfBuzz shapes each script (conjuncts, vowel signs),
// fontconfig finds the Noto font that holds it, and Cairo embeds subsets of
// the fonts with the text behind each glyph, so the PDF's text reads back
// as it was written.
#include "platform/pdf_canvas.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-font.h>

#include <map>
#include <stdexcept>
#include <tuple>

namespace pdf::detail {

namespace {

// The families of every face, in order: a letter comes from the first that
// has it. Naming each script's own family keeps fontconfig from taking a
// sign from a neighbouring script's font (the Tamil pulli from Grantha),
// which would leave it unshaped beside its letter.
constexpr const char* kFamilies =
    "Noto Sans, Noto Sans Devanagari, Noto Sans Bengali, Noto Sans Tamil, Noto Sans Telugu, "
    "Noto Sans Kannada, Noto Sans Malayalam, Noto Sans Gujarati, Noto Sans Gurmukhi, "
    "Noto Sans Oriya, Noto Sans Sinhala";

// A line's baseline sits this far below its top, in ems: room for the
// vowel signs above an Indian script's headline within the engine's leading.
constexpr double kAscent = 0.8;

// Cairo's write callback: closure is the QByteArray the surface was created with, so the whole PDF
// collects in memory until save(). It always reports success.
cairo_status_t append(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<QByteArray*>(closure)->append(reinterpret_cast<const char*>(data),
                                              static_cast<qsizetype>(length));
    return CAIRO_STATUS_SUCCESS;
}

class EmbeddedFonts final : public Backend
{
public:
    // One Pango context serves every layout. At a resolution of 72, a size in points equals
    // Cairo's user units.
    EmbeddedFonts()
    {
        m_context = pango_font_map_create_context(pango_cairo_font_map_get_default());
        pango_cairo_context_set_resolution(m_context, 72.0); // sizes are in points
        // Unhinted metrics: positions as the font designs them, at any size.
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        pango_cairo_context_set_font_options(m_context, options);
        cairo_font_options_destroy(options);
        // The four face descriptions share the family list and differ only in weight and style.
        // layout() sets their size on each use.
        for (const Face face : {Face::Regular, Face::Bold, Face::Italic, Face::BoldItalic}) {
            PangoFontDescription* d = pango_font_description_new();
            pango_font_description_set_family(d, kFamilies);
            const bool bold = face == Face::Bold || face == Face::BoldItalic;
            const bool italic = face == Face::Italic || face == Face::BoldItalic;
            pango_font_description_set_weight(d, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
            pango_font_description_set_style(d, italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
            m_faces[face] = d;
        }
    }

    // The drawing context goes before the surface it draws on, and the layouts go before the
    // context they were made from.
    ~EmbeddedFonts() override
    {
        if (m_cairo)
            cairo_destroy(m_cairo);
        if (m_surface)
            cairo_surface_destroy(m_surface);
        for (auto& [path, picture] : m_images)
            cairo_surface_destroy(picture);
        for (auto& [face, description] : m_faces)
            pango_font_description_free(description);
        for (auto& [key, shaped] : m_layouts)
            g_object_unref(shaped);
        g_object_unref(m_context);
    }
    EmbeddedFonts(const EmbeddedFonts&) = delete;
    EmbeddedFonts& operator=(const EmbeddedFonts&) = delete;

    // Pango extents are in Pango units. A logical width of 10240 gives 10 points, since
    // PANGO_SCALE is 1024.
    double width_of(const QString& text, Face face, double size) override
    {
        PangoRectangle logical;
        pango_layout_get_extents(layout(text, face, size), nullptr, &logical);
        return static_cast<double>(logical.width) / PANGO_SCALE;
    }

    std::optional<std::vector<GlyphRun>> glyph_runs(const QString& text, Face face,
                                                    double size) override
    {
        // The glyphs HarfBuzz chose and placed, run by run (a run is one
        // font), from the fonts fontconfig found for them.
        std::vector<GlyphRun> runs;
        // The pen advances over every glyph, drawn or not, so positions stay where Pango placed
        // them across runs.
        double pen = 0.0;
        // With no width set, Pango does not wrap the layout, so its first line holds the text's
        // runs.
        const PangoLayoutLine* line = pango_layout_get_line_readonly(layout(text, face, size), 0);
        for (const GSList* l = line ? line->runs : nullptr; l; l = l->next) {
            const auto* item = static_cast<const PangoGlyphItem*>(l->data);
            PangoFont* font = item->item->analysis.font;
            // Without a fontconfig font there is no file to name, so the whole text has no picture
            // form.
            if (!PANGO_IS_FC_FONT(font))
                return std::nullopt;
            FcPattern* pattern = pango_fc_font_get_pattern(PANGO_FC_FONT(font));
            FcChar8* file = nullptr;
            int index = 0;
            // The picture loads a font from its file alone, so a run from any face but a file's
            // first cannot be matched and is refused.
            if (FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch ||
                (FcPatternGetInteger(pattern, FC_INDEX, 0, &index) == FcResultMatch && index != 0))
                return std::nullopt;
            GlyphRun run;
            run.font_file = QFile::decodeName(reinterpret_cast<const char*>(file));
            run.size = size;
            // Fontconfig's pixel size, when present, replaces the requested size. At 72 dpi the
            // two are in the same unit.
            FcPatternGetDouble(pattern, FC_PIXEL_SIZE, 0, &run.size);
            FcMatrix* matrix = nullptr;
            // A synthetic oblique face carries its shear in the matrix. The xy term is the
            // horizontal shift per unit of height that GlyphRun::slant expects.
            if (FcPatternGetMatrix(pattern, FC_MATRIX, 0, &matrix) == FcResultMatch && matrix)
                run.slant = matrix->xy;
            const PangoGlyphString* glyphs = item->glyphs;
            for (int i = 0; i < glyphs->num_glyphs; ++i) {
                const PangoGlyphInfo& g = glyphs->glyphs[i];
                // Empty glyphs and glyphs marked unknown have no outline in the file, so they are
                // left out. Their advance still moves the pen.
                if (g.glyph != PANGO_GLYPH_EMPTY && !(g.glyph & PANGO_GLYPH_UNKNOWN_FLAG)) {
                    run.glyphs.push_back(g.glyph);
                    run.positions.emplace_back(pen + double(g.geometry.x_offset) / PANGO_SCALE,
                                               double(g.geometry.y_offset) / PANGO_SCALE);
                }
                pen += double(g.geometry.width) / PANGO_SCALE;
            }
            // A run made only of skipped glyphs adds nothing.
            if (!run.glyphs.empty())
                runs.push_back(std::move(run));
        }
        return runs;
    }

    double ascent(Face, double size) override { return kAscent * size; }

    // The first page creates the PDF surface and its context. Each later call ends the current
    // page, then resizes the surface for the next one. m_height is kept so that y-upwards
    // coordinates can be flipped into Cairo's y-downwards space.
    void begin_page(double width, double height) override
    {
        if (!m_surface) {
            m_surface = cairo_pdf_surface_create_for_stream(append, &m_bytes, width, height);
            m_cairo = cairo_create(m_surface);
        } else {
            cairo_show_page(m_cairo);
            cairo_pdf_surface_set_size(m_surface, width, height);
        }
        m_height = height;
        check();
    }

    void text(const QString& text, Face face, double size, double x, double baseline,
              const Color& color) override
    {
        PangoLayout* shaped = layout(text, face, size);
        cairo_set_source_rgb(m_cairo, color.r, color.g, color.b);
        // A baseline at 100 on a page 800 high is placed at 700 from Cairo's top.
        cairo_move_to(m_cairo, x, m_height - baseline);
        pango_cairo_show_layout_line(m_cairo, pango_layout_get_line_readonly(shaped, 0));
    }

    // y is the rectangle's foot, so its top in Cairo is m_height - y - height. On a page 800 high,
    // y 100 and height 20 give a top at 680.
    void fill_rectangle(const Color& color, double x, double y, double width,
                        double height) override
    {
        cairo_set_source_rgb(m_cairo, color.r, color.g, color.b);
        cairo_rectangle(m_cairo, x, m_height - y - height, width, height);
        cairo_fill(m_cairo);
    }

    void stroke(const Line& line, double x0, double y0, double x1, double y1) override
    {
        cairo_set_source_rgb(m_cairo, line.color.r, line.color.g, line.color.b);
        cairo_set_line_width(m_cairo, line.width);
        cairo_move_to(m_cairo, x0, m_height - y0);
        cairo_line_to(m_cairo, x1, m_height - y1);
        cairo_stroke(m_cairo);
    }

    // The picture's top left corner is moved to the point, then its pixels are scaled to the box
    // given in points. A PNG 200 pixels wide drawn 50 points wide is scaled by 0.25.
    void draw_image(const Image& i, double x, double top) override
    {
        cairo_surface_t* picture = image(i.path);
        const int w = cairo_image_surface_get_width(picture);
        const int h = cairo_image_surface_get_height(picture);
        cairo_save(m_cairo);
        cairo_translate(m_cairo, x, m_height - top);
        cairo_scale(m_cairo, i.width / w, i.height / h);
        cairo_set_source_surface(m_cairo, picture, 0, 0);
        // Bars stay sharp: the picture is never smoothed when scaled.
        cairo_pattern_set_filter(cairo_get_source(m_cairo), CAIRO_FILTER_NEAREST);
        cairo_paint(m_cairo);
        cairo_restore(m_cairo);
    }

    // The context is destroyed and the surface finished before writing, because finishing pushes
    // the rest of the PDF through append() into m_bytes. QSaveFile writes beside the target and
    // only replaces it on commit().
    void save(const QString& path) override
    {
        if (!m_surface)
            throw std::runtime_error("a PDF needs a page");
        cairo_destroy(m_cairo);
        m_cairo = nullptr;
        cairo_surface_finish(m_surface);
        if (cairo_surface_status(m_surface) != CAIRO_STATUS_SUCCESS)
            throw std::runtime_error(std::string("PDF writer error: ") +
                                     cairo_status_to_string(cairo_surface_status(m_surface)));
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(m_bytes) != m_bytes.size() ||
            !file.commit())
            throw std::runtime_error(("cannot write " + QFile::encodeName(path)).toStdString());
    }

private:
    // Reports a failure recorded on the drawing context as an exception carrying Cairo's message.
    void check()
    {
        const cairo_status_t status = cairo_status(m_cairo);
        if (status != CAIRO_STATUS_SUCCESS)
            throw std::runtime_error(std::string("PDF writer error: ") +
                                     cairo_status_to_string(status));
    }

    // The text shaped in the face and size: measured, then drawn, from one
    // shaping.
    PangoLayout* layout(const QString& text, Face face, double size)
    {
        // Keyed by text, face and exact size, so measuring and drawing the same text share one
        // shaping.
        const Key key{text, face, size};
        const auto found = m_layouts.find(key);
        if (found != m_layouts.end())
            return found->second;
        PangoLayout* l = pango_layout_new(m_context);
        PangoFontDescription* d = m_faces.at(face);
        // The description is shared per face, so its size is set on every new layout. Pango copies
        // the description into the layout, so later changes to it do not alter cached layouts.
        pango_font_description_set_absolute_size(d, size * PANGO_SCALE);
        pango_layout_set_font_description(l, d);
        const QByteArray utf8 = text.toUtf8();
        pango_layout_set_text(l, utf8.constData(), static_cast<int>(utf8.size()));
        m_layouts.emplace(key, l);
        return l;
    }

    cairo_surface_t* image(const QString& path)
    {
        const auto found = m_images.find(path);
        if (found != m_images.end())
            return found->second;
        // Cairo returns a surface in an error state instead of null when a PNG cannot be read.
        // That surface is destroyed before throwing and is never cached.
        cairo_surface_t* picture =
            cairo_image_surface_create_from_png(QFile::encodeName(path).constData());
        if (cairo_surface_status(picture) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(picture);
            throw std::runtime_error(
                ("cannot read the picture " + QFile::encodeName(path)).toStdString());
        }
        m_images.emplace(path, picture);
        return picture;
    }

    PangoContext* m_context = nullptr;
    using Key = std::tuple<QString, Face, double>;
    // The layouts are owned here and released by the destructor.
    std::map<Key, PangoLayout*> m_layouts;
    std::map<Face, PangoFontDescription*> m_faces;
    cairo_surface_t* m_surface = nullptr;
    cairo_t* m_cairo = nullptr;
    // The whole PDF as Cairo writes it, filled by append().
    QByteArray m_bytes;
    double m_height = 0.0;
    // Pictures decoded once per path and owned until destruction.
    std::map<QString, cairo_surface_t*> m_images;
};

} // namespace

// The caller owns the backend, and its Pango and Cairo resources last as long as it does.
std::unique_ptr<Backend> embedded_font_backend()
{
    return std::make_unique<EmbeddedFonts>();
}

} // namespace pdf::detail

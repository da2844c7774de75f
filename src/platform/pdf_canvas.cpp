#include "platform/pdf_canvas.h"

#include <QFile>

#include <stdexcept>

namespace pdf::detail {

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

} // namespace

// libharu reports errors through a callback; remember the first and throw
// once the call has returned.
void Canvas::on_error(HPDF_STATUS code, HPDF_STATUS detail, void* data)
{
    auto* state = static_cast<ErrorState*>(data);
    if (state->code == HPDF_OK) {
        state->code = code;
        state->detail = detail;
    }
}

Canvas::Canvas()
{
    m_doc = HPDF_New(on_error, &m_error);
    if (!m_doc)
        throw std::runtime_error("cannot start a PDF document");
    HPDF_SetCompressionMode(m_doc, HPDF_COMP_ALL);
}

Canvas::~Canvas()
{
    HPDF_Free(m_doc);
}

void Canvas::check()
{
    if (m_error.code != HPDF_OK) {
        throw std::runtime_error(QStringLiteral("PDF writer error 0x%1 (detail %2)")
                                     .arg(m_error.code, 4, 16, QLatin1Char('0'))
                                     .arg(m_error.detail)
                                     .toStdString());
    }
}

void Canvas::add_page(double width, double height)
{
    m_page = HPDF_AddPage(m_doc);
    check();
    HPDF_Page_SetWidth(m_page, static_cast<HPDF_REAL>(width));
    HPDF_Page_SetHeight(m_page, static_cast<HPDF_REAL>(height));
}

HPDF_Font Canvas::font(Face face)
{
    auto found = m_fonts.find(face);
    if (found != m_fonts.end())
        return found->second;
    HPDF_Font f = HPDF_GetFont(m_doc, font_name(face), "WinAnsiEncoding");
    check();
    m_fonts.emplace(face, f);
    return f;
}

double Canvas::width_of(const QByteArray& bytes, Face face, double size)
{
    if (bytes.isEmpty())
        return 0.0;
    const HPDF_TextWidth w =
        HPDF_Font_TextWidth(font(face), reinterpret_cast<const HPDF_BYTE*>(bytes.constData()),
                            static_cast<HPDF_UINT>(bytes.size()));
    return w.width * size / 1000.0;
}

double Canvas::ascent(Face face, double size)
{
    return HPDF_Font_GetAscent(font(face)) * size / 1000.0;
}

HPDF_Image Canvas::image(const QString& path)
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

void Canvas::begin_text(const Color& color)
{
    HPDF_Page_SetRGBFill(m_page, static_cast<HPDF_REAL>(color.r), static_cast<HPDF_REAL>(color.g),
                         static_cast<HPDF_REAL>(color.b));
    HPDF_Page_BeginText(m_page);
}

void Canvas::show_text(const QByteArray& bytes, Face face, double size, double x, double baseline)
{
    HPDF_Page_SetFontAndSize(m_page, font(face), static_cast<HPDF_REAL>(size));
    HPDF_Page_TextOut(m_page, static_cast<HPDF_REAL>(x), static_cast<HPDF_REAL>(baseline),
                      bytes.constData());
}

void Canvas::end_text()
{
    HPDF_Page_EndText(m_page);
}

void Canvas::fill_rectangle(const Color& color, double x, double y, double width, double height)
{
    HPDF_Page_SetRGBFill(m_page, static_cast<HPDF_REAL>(color.r), static_cast<HPDF_REAL>(color.g),
                         static_cast<HPDF_REAL>(color.b));
    HPDF_Page_Rectangle(m_page, static_cast<HPDF_REAL>(x), static_cast<HPDF_REAL>(y),
                        static_cast<HPDF_REAL>(width), static_cast<HPDF_REAL>(height));
    HPDF_Page_Fill(m_page);
}

void Canvas::stroke(const Line& line, double x0, double y0, double x1, double y1)
{
    HPDF_Page_SetLineWidth(m_page, static_cast<HPDF_REAL>(line.width));
    HPDF_Page_SetRGBStroke(m_page, static_cast<HPDF_REAL>(line.color.r),
                           static_cast<HPDF_REAL>(line.color.g),
                           static_cast<HPDF_REAL>(line.color.b));
    HPDF_Page_MoveTo(m_page, static_cast<HPDF_REAL>(x0), static_cast<HPDF_REAL>(y0));
    HPDF_Page_LineTo(m_page, static_cast<HPDF_REAL>(x1), static_cast<HPDF_REAL>(y1));
    HPDF_Page_Stroke(m_page);
}

void Canvas::draw_image(const Image& i, double x, double top)
{
    HPDF_Page_DrawImage(m_page, image(i.path), static_cast<HPDF_REAL>(x),
                        static_cast<HPDF_REAL>(top - i.height), static_cast<HPDF_REAL>(i.width),
                        static_cast<HPDF_REAL>(i.height));
}

void Canvas::save(const QString& path)
{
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
}

double aligned_x(double x, double width, double object_width, Align align)
{
    if (align == Align::Center)
        return x + (width - object_width) / 2.0;
    if (align == Align::Right)
        return x + width - object_width;
    return x;
}

} // namespace pdf::detail

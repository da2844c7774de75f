/*
 * Draws PDF pages to images with poppler. Each call opens the file anew with smoothing turned off
 * and fetches one page by its 0-based index. It renders the page either to a pixel width, with the
 * resolution worked out from the page's width in points, or at a given resolution. Every failure
 * becomes std::runtime_error: an unreadable or locked file, a missing page or an image that could
 * not be drawn.
 */
#include "platform/pdf_raster.h"

#include <poppler-qt6.h>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace {

std::unique_ptr<Poppler::Document> open(const QString& pdf_path)
{
    auto document = Poppler::Document::load(pdf_path);
    // A password-locked document is refused like an unreadable one.
    if (!document || document->isLocked())
        throw std::runtime_error(
            QStringLiteral("cannot read the PDF %1").arg(pdf_path).toStdString());
    // Glyphs drawn two-tone, as FreeType draws them for one-bit screens:
    // crisp on a roll printer, and three times quicker than smoothing them;
    // hairlines stay whole.
    document->setRenderHint(Poppler::Document::Antialiasing, false);
    document->setRenderHint(Poppler::Document::TextAntialiasing, false);
    document->setRenderHint(Poppler::Document::ThinLineSolid);
    document->setPaperColor(Qt::white);
    return document;
}

std::unique_ptr<Poppler::Page> page_of(const Poppler::Document& document, int page)
{
    std::unique_ptr<Poppler::Page> found;
    // Negative or too-large indices throw, and so does a null page; the message counts pages from
    // 1.
    if (page >= 0 && page < document.numPages())
        found = document.page(page);
    if (!found)
        throw std::runtime_error(
            QStringLiteral("the PDF has no page %1").arg(page + 1).toStdString());
    return found;
}

QImage rendered(const Poppler::Page& page, double xres, double yres, int width, int height)
{
    // Drawn from the page's top-left corner; -1 for width and height draws the whole page.
    QImage image = page.renderToImage(xres, yres, 0, 0, width, height);
    if (image.isNull())
        throw std::runtime_error("the PDF page could not be drawn");
    return image;
}

} // namespace

int pdf_raster::page_count(const QString& pdf_path)
{
    return open(pdf_path)->numPages();
}

QSizeF pdf_raster::page_size(const QString& pdf_path, int page)
{
    const auto document = open(pdf_path);
    return page_of(*document, page)->pageSizeF();
}

namespace {

QImage drawn_width(const Poppler::Page& p, int width_px)
{
    const QSizeF size = p.pageSizeF();
    if (size.width() <= 0 || size.height() <= 0)
        throw std::runtime_error("the PDF page has no size");
    // The resolution that makes the page exactly width_px wide: A4 (595.28 points) at 576 pixels
    // gives about 69.67 dpi, and its 841.89-point height rounds up to 815 pixels.
    const double dpi = 72.0 * width_px / size.width();
    const int height = static_cast<int>(std::ceil(size.height() * dpi / 72.0));
    return rendered(p, dpi, dpi, width_px, height);
}

} // namespace

QImage pdf_raster::render_width(const QString& pdf_path, int page, int width_px)
{
    if (width_px <= 0)
        throw std::runtime_error("a picture needs a width");
    const auto document = open(pdf_path);
    return drawn_width(*page_of(*document, page), width_px);
}

std::vector<QImage> pdf_raster::render_all_width(const QString& pdf_path, int width_px)
{
    if (width_px <= 0)
        throw std::runtime_error("a picture needs a width");
    const auto document = open(pdf_path);
    std::vector<QImage> pages;
    // The file is opened once for all pages, unlike calling render_width for each page.
    for (int i = 0; i < document->numPages(); ++i)
        pages.push_back(drawn_width(*page_of(*document, i), width_px));
    return pages;
}

QImage pdf_raster::render_dpi(const QString& pdf_path, int page, double dpi)
{
    const auto document = open(pdf_path);
    const auto p = page_of(*document, page);
    // No size is given, so the image's size follows from the page size and dpi.
    return rendered(*p, dpi, dpi, -1, -1);
}

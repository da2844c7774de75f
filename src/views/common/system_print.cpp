#include "views/common/system_print.h"

#include "config.h"
#include "platform/dialogs.h"
#include "platform/pdf_raster.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <stdexcept>

namespace {

// Pages drawn finer than this only cost memory: label barcodes and text are
// sharp at it.
constexpr double kMostDpi = 300.0;

void print_pages(QPrinter& printer, const QString& pdf_path)
{
    const int pages = pdf_raster::page_count(pdf_path);
    int first = 0;
    int last = pages - 1;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::max(0, printer.fromPage() - 1);
        last = std::min(last, printer.toPage() - 1);
    }
    const double dpi = std::min<double>(printer.resolution(), kMostDpi);
    QPainter painter;
    if (!painter.begin(&printer))
        throw std::runtime_error("the printer could not be started");
    for (int page = first; page <= last; ++page) {
        if (page > first && !printer.newPage())
            throw std::runtime_error("the printer took no further page");
        const QImage picture = pdf_raster::render_dpi(pdf_path, page, dpi);
        const QSizeF points = pdf_raster::page_size(pdf_path, page);
        const double device_per_point = printer.resolution() / 72.0;
        painter.drawImage(
            QRectF(0, 0, points.width() * device_per_point, points.height() * device_per_point),
            picture);
    }
    if (!painter.end())
        throw std::runtime_error("the printer did not finish the job");
}

} // namespace

bool system_print::print_pdf(QWidget* parent, const QString& pdf_path, const QString& title)
{
    QPrinter printer(QPrinter::HighResolution);
    try {
        // The paper the document was made for, drawn edge to edge: the PDF
        // holds its own margins.
        const QSizeF points = pdf_raster::page_size(pdf_path, 0);
        printer.setPageSize(QPageSize(points, QPageSize::Point));
        printer.setPageOrientation(points.width() > points.height() ? QPageLayout::Landscape
                                                                    : QPageLayout::Portrait);
        printer.setFullPage(true);
        printer.setFromTo(1, pdf_raster::page_count(pdf_path));
        printer.setDocName(title);
    } catch (const std::exception& e) {
        dialogs::critical(
            parent, title,
            QStringLiteral("The document cannot be printed: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
    if (!dialogs::print_setup(parent, title, printer))
        return false;
    try {
        print_pages(printer, pdf_path);
    } catch (const std::exception& e) {
        const QString why = QString::fromUtf8(e.what());
        logger::error(QStringLiteral("Printing %1 failed: %2").arg(pdf_path, why));
        dialogs::critical(parent, title,
                          QStringLiteral("The document was not printed: %1").arg(why));
        return false;
    }
    logger::info(QStringLiteral("Sent to the system printer: %1").arg(pdf_path));
    return true;
}

/*
 * Hands finished PDFs to the desktop and draws QR pictures into the invoices folder. print_pdf_win
 * checks that the file exists before asking the desktop to open it. generate_qr_code names its
 * picture from the prefix, draws it with zint, and turns any failure into an empty path.
 */
#include "services/printer_service.h"

#include "config.h"
#include "platform/desktop.h"
#include "services/file_names.h"
#include "services/zint_picture.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

#include <zint.h>

void PrinterService::print_pdf_win(const QString& pdf_path)
{
    // A missing file returns without throwing, unlike a desktop refusal below.
    if (!QFileInfo::exists(pdf_path)) {
        logger::error(QStringLiteral("File not found for printing: %1").arg(pdf_path));
        return;
    }
    if (!desktop::open_file(pdf_path)) {
        const QString e = QStringLiteral("no application accepted %1").arg(pdf_path);
        logger::error(QStringLiteral("Error executing print command on Windows: %1").arg(e));
        throw std::runtime_error(e.toStdString());
    }
    logger::info(QStringLiteral("Opened PDF document for viewing/printing: %1").arg(pdf_path));
}

QString PrinterService::generate_qr_code(const QString& data, const QString& filename_prefix)
{
    try {
        // The prefix passes through safe_file_part before it becomes part of the name, so the same
        // prefix always yields the same qr_ file name.
        QString path =
            QDir(config::paths().INVOICES_DIR)
                .filePath(QStringLiteral("qr_%1.png").arg(safe_file_part(filename_prefix)));
        ZintOptions options;
        options.symbology = BARCODE_QRCODE;
        options.scale = 1.5f; // 3 pixels a module
        options.whitespace_width = 1;
        options.whitespace_height = 1;
        options.dots_per_meter = 3780;
        options.unicode = true;
        save_zint_picture(data.toUtf8(), options, path);
        return path;
    } catch (const std::exception& e) {
        logger::error(
            QStringLiteral("Error generating QR code: %1").arg(QString::fromUtf8(e.what())));
        return QString();
    }
}

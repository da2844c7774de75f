/*
 * Encodes data with the zint library into an RGB bitmap, turns it into a one-bit PNG at the
 * requested resolution, and writes it as a .part file beside the target before renaming it into
 * place.
 */
#include "services/zint_picture.h"

#include <QFile>
#include <QImage>

#include <memory>
#include <stdexcept>

#include <zint.h>

void save_zint_picture(const QByteArray& data, const ZintOptions& options, const QString& path)
{
    // The unique_ptr calls ZBarcode_Delete on every way out, the throws below included.
    std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> symbol(ZBarcode_Create(), ZBarcode_Delete);
    if (!symbol)
        throw std::runtime_error("the barcode encoder could not start");
    symbol->symbology = options.symbology;
    symbol->scale = options.scale;
    // A height of 0 or less leaves zint's own.
    if (options.height > 0)
        symbol->height = options.height;
    symbol->whitespace_width = options.whitespace_width;
    symbol->whitespace_height = options.whitespace_height;
    symbol->show_hrt = options.show_text ? 1 : 0;
    symbol->guard_descent = 0.0f;
    symbol->input_mode = options.unicode ? UNICODE_MODE : DATA_MODE;

    const int status = ZBarcode_Encode_and_Buffer(
        symbol.get(), reinterpret_cast<const unsigned char*>(data.constData()),
        static_cast<int>(data.size()), 0);
    // Results below ZINT_ERROR (warnings) still give a picture; only errors throw, carrying zint's
    // errtxt.
    if (status >= ZINT_ERROR)
        throw std::invalid_argument(symbol->errtxt);

    // Three bytes per pixel with no row padding, so each row is the width times 3.
    const QImage rgb(symbol->bitmap, symbol->bitmap_width, symbol->bitmap_height,
                     static_cast<qsizetype>(symbol->bitmap_width) * 3, QImage::Format_RGB888);
    QImage mono = rgb.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    mono.setDotsPerMeterX(options.dots_per_meter);
    mono.setDotsPerMeterY(options.dots_per_meter);
    const QString temporary = path + QStringLiteral(".part");
    if (!mono.save(temporary, "PNG")) {
        QFile::remove(temporary);
        throw std::runtime_error(("cannot write " + QFile::encodeName(path)).toStdString());
    }
    // The old file is removed first because QFile::rename does not replace an existing file.
    QFile::remove(path);
    if (!QFile::rename(temporary, path)) {
        QFile::remove(temporary);
        throw std::runtime_error(("cannot write " + QFile::encodeName(path)).toStdString());
    }
}

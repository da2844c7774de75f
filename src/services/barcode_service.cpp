/*
 * Draws barcode pictures as PNG files with the zint library and keeps them in the barcodes folder.
 * The type name is lower-cased, mapped to a zint symbology and used to trim the code. An unknown
 * type falls back to Code 128 with the code as given. A picture already on disk under the same
 * type and code is returned without drawing it again, so changed drawing options only reach codes
 * not drawn before. Drawing errors are logged and rethrown.
 */
#include "services/barcode_service.h"

#include "config.h"
#include "services/file_names.h"
#include "services/zint_picture.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

#include <zint.h>

namespace {

// Keeps only ASCII digits, then cuts or left-pads to `count`. For example, "12-34" with count 7
// gives "0001234", and 14 digits with count 12 keep the first 12. A code with no digits becomes
// all zeros.
QString digits_padded(const QString& code, int count)
{
    QString digits;
    for (const QChar c : code) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    }
    if (digits.isEmpty())
        digits = QString(count, QLatin1Char('0'));
    return digits.left(count).rightJustified(count, QLatin1Char('0'));
}

// Returns 0 for any name outside the four supported types; generate_barcode treats 0 as "not
// supported". Both EAN types share one symbology, and clean_code gives them 12 or 7 digits.
int symbology_of(const QString& type)
{
    if (type == QLatin1String("code128"))
        return BARCODE_CODE128;
    if (type == QLatin1String("ean13") || type == QLatin1String("ean8"))
        return BARCODE_EANX;
    if (type == QLatin1String("code39"))
        return BARCODE_CODE39;
    return 0;
}

} // namespace

QString BarcodeService::clean_code(const QString& code, const QString& barcode_type)
{
    // Comparison is on the lower-cased type, so "EAN13" is trimmed like "ean13".
    const QString type = barcode_type.toLower();
    if (type == QLatin1String("ean13"))
        return digits_padded(code, 12);
    if (type == QLatin1String("ean8"))
        return digits_padded(code, 7);
    return code;
}

QStringList BarcodeService::get_supported_types()
{
    return {QStringLiteral("code128"), QStringLiteral("ean13"), QStringLiteral("code39"),
            QStringLiteral("ean8")};
}

QString BarcodeService::generate_barcode(const QString& code, const QString& barcode_type)
{
    QString type = barcode_type.toLower();
    QString cleaned = clean_code(code, type);
    // `type` is already lower-cased here, so symbology_of matches regardless of how the caller
    // wrote it.
    int symbology = symbology_of(type);
    if (symbology == 0) {
        logger::warning(QStringLiteral("Barcode type '%1' not supported. Defaulting to 'code128'.")
                            .arg(barcode_type));
        type = QStringLiteral("code128");
        symbology = BARCODE_CODE128;
        // The fallback draws the untouched code, not a version trimmed for the unsupported type.
        cleaned = code;
    }
    // The name joins type and code, so the same code under two symbologies gives two files.
    // safe_file_part keeps the code usable as a file name.
    QString png_path =
        QDir(config::paths().BARCODES_DIR)
            .filePath(QStringLiteral("%1_%2_raw.png").arg(type, safe_file_part(cleaned)));
    // An existing file is reused as is, with no check that it matches the current options.
    if (QFileInfo::exists(png_path))
        return png_path;
    try {
        if (symbology == BARCODE_CODE128) {
            // Scanners misread Code 128 made from anything but ASCII.
            for (const QChar c : cleaned) {
                // Any character above 0x7F throws here and reaches the catch below, so it is
                // logged like a drawing failure.
                if (c.unicode() > 0x7F)
                    throw std::invalid_argument(
                        QStringLiteral("Code 128 cannot carry the character '%1'")
                            .arg(c)
                            .toStdString());
            }
        }
        ZintOptions options;
        options.symbology = symbology;
        options.scale = 1.0f;          // 0.2 mm modules at 254 dpi
        options.height = 50.0f;        // 10 mm of bars
        options.whitespace_width = 15; // 3 mm quiet zones
        options.whitespace_height = 0;
        options.dots_per_meter = 10000;
        options.show_text = false;
        save_zint_picture(cleaned.toLatin1(), options, png_path);
        logger::info(QStringLiteral("Barcode image created: %1").arg(png_path));
        return png_path;
    } catch (const std::exception& e) {
        // Logs the caller's code and the type actually used, which is code128 after a fallback.
        logger::error(QStringLiteral("Error generating barcode for code=%1, type=%2: %3")
                          .arg(code, type, QString::fromUtf8(e.what())));
        throw;
    }
}

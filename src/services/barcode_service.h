#pragma once

#include <QString>
#include <QStringList>

// Barcode pictures (PNG) in the barcodes folder, drawn once per symbology and
// code and reused afterwards.
class BarcodeService final
{
public:
    BarcodeService() = delete;

    // The code prepared for the symbology: EAN-13 keeps 12 digits and EAN-8
    // keeps 7 (the encoder adds the check digit); other codes stay as they are.
    static QString clean_code(const QString& code, const QString& barcode_type);

    // The full path of the picture of `code`; throws when it cannot be made.
    static QString generate_barcode(const QString& code,
                                    const QString& barcode_type = QStringLiteral("code128"));

    static QStringList get_supported_types();
};

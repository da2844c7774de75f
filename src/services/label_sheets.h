#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// One product label of a sheet, in as many copies as `quantity` says.
struct LabelItem
{
    QString name = QStringLiteral("Product");
    QString barcode;
    QString sku;
    double price = 0.0;
    double quantity = 1.0;
};

// Barcode labels laid out in a grid on A4 sheets. Reached as PrinterService's.
class LabelSheets
{
public:
    LabelSheets() = delete;

    static QString
    generate_barcode_sheet_pdf(const std::vector<LabelItem>& barcode_items, int columns = 4,
                               const QString& currency_symbol = QStringLiteral("Rs."));
    static QString
    generate_random_barcodes_sheet_pdf(const QStringList& barcodes, int columns = 4,
                                       const QString& header_text = QStringLiteral("Internal Tag"));
};

#include "document_rows.h"

#include "config.h"
#include "services/barcode_service.h"
#include "services/printer_service.h"
#include "services/receipt_printer.h"

#include <QStringList>

#include <memory>

namespace {

InvoiceRecord twenty_line_sale()
{
    InvoiceRecord r;
    r.invoice_number = QStringLiteral("INV-BENCH");
    r.created_at = QDateTime::currentDateTimeUtc();
    r.payment_method = QStringLiteral("Cash");
    r.customer_name = QStringLiteral("Walk-in Customer");
    for (int i = 0; i < 20; ++i) {
        InvoiceItem item;
        item.product_name = QStringLiteral("Benchmark product number %1").arg(i);
        item.product_barcode = QStringLiteral("89000000%1").arg(i, 5, 10, QLatin1Char('0'));
        item.quantity = 1 + i % 3;
        item.unit_price = 9.99 + i;
        item.total_amount = item.quantity * item.unit_price;
        r.net_amount += item.total_amount;
        r.items.push_back(item);
    }
    return r;
}

// The same sale as a shop naming its products in its own scripts sells it.
InvoiceRecord indian_script_sale()
{
    const QStringList names = {
        QStringLiteral("\u0915\u094d\u0937\u0940\u0930 \u0938\u093e\u0917\u0930 "
                       "\u0926\u0942\u0927 \u0967 \u0932\u0940\u091f\u0930"),
        QStringLiteral("\u0b95\u0bbe\u0baa\u0bcd\u0baa\u0bbf \u0ba4\u0bc2\u0bb3\u0bcd "
                       "\u0b87\u0ba9\u0bbf\u0baa\u0bcd\u0baa\u0bc1"),
        QStringLiteral("\u099a\u09be \u09aa\u09be\u09a4\u09be \u09a6\u09be\u09b0\u09cd"
                       "\u099c\u09bf\u09b2\u09bf\u0982"),
        QStringLiteral("Basmati \u091a\u093e\u0935\u0932 \u096b \u0915\u093f\u0932\u094b")};
    InvoiceRecord r = twenty_line_sale();
    for (size_t i = 0; i < r.items.size(); ++i)
        r.items[i].product_name = names[static_cast<qsizetype>(i) % names.size()];
    return r;
}

} // namespace

std::vector<BenchRow> document_rows()
{
    SettingsMap settings;
    for (const auto& [key, value] : config::DEFAULT_SETTINGS())
        settings[key] = value;
    const InvoiceRecord sale = twenty_line_sale();
    // Codes no earlier run has drawn, so "first time" really is.
    auto fresh = std::make_shared<int>(0);
    const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
    std::vector<LabelItem> labels;
    for (int i = 0; i < 10; ++i)
        labels.push_back({QStringLiteral("Label product %1").arg(i),
                          QStringLiteral("LBL-%1").arg(i), QStringLiteral("L%1").arg(i), 4.5, 10});

    std::vector<BenchRow> rows;
    rows.push_back({QStringLiteral("roll receipt PDF, 20 lines"),
                    [sale, settings] { PrinterService::generate_receipt_pdf(sale, settings, 80); },
                    {},
                    30,
                    10.0,
                    {}});
    SettingsMap rupees = settings;
    rupees[QStringLiteral("currency_symbol")] = QStringLiteral("\u20b9");
    rupees[QStringLiteral("store_name")] =
        QStringLiteral("\u0936\u094d\u0930\u0940 \u0917\u0923\u0947\u0936 "
                       "\u0915\u093f\u0930\u093e\u0928\u093e");
    rows.push_back({QStringLiteral("a receipt PDF with Indian-script text"),
                    [sale = indian_script_sale(), rupees] {
                        PrinterService::generate_receipt_pdf(sale, rupees, 80);
                    },
                    {},
                    30,
                    20.0,
                    {}});
    // What the till does for every receipt on a roll printer: the PDF, its
    // pages drawn again at the printer's dots and turned into its commands.
    rows.push_back({QStringLiteral("a 20-line receipt to ESC/POS bytes"),
                    [sale, settings] {
                        const ReceiptPrinterSetup setup =
                            ReceiptPrinterSetup::from_settings(settings);
                        pdf::Drawing drawing;
                        const QString pdf = PrinterService::generate_receipt_pdf(
                            sale, settings, setup.width_mm, &drawing);
                        receipt_printer::receipt_job(pdf, drawing, setup, true);
                    },
                    {},
                    30,
                    15.0,
                    {}});
    rows.push_back({QStringLiteral("barcode picture, first time"),
                    [fresh, run] {
                        BarcodeService::generate_barcode(
                            QStringLiteral("COLD-%1-%2").arg(run).arg((*fresh)++));
                    },
                    {},
                    50,
                    0.0,
                    {}});
    rows.push_back({QStringLiteral("barcode picture, cached"),
                    [] { BarcodeService::generate_barcode(QStringLiteral("WARM-1")); },
                    {},
                    200,
                    0.0,
                    {}});
    rows.push_back({QStringLiteral("label sheet, 100 labels"),
                    [labels] { PrinterService::generate_barcode_sheet_pdf(labels, 4); },
                    {},
                    10,
                    0.0,
                    {}});
    return rows;
}

#include "views/common/sale_document.h"

#include "controllers/sales_controller.h"
#include "database/connection.h"
#include "platform/dialogs.h"
#include "services/printer_service.h"
#include "views/common/system_print.h"

namespace sale_document {

namespace {

QString stored_name(Kind kind)
{
    return kind == Kind::A4 ? QStringLiteral("A4") : QStringLiteral("Roll");
}

} // namespace

QString label(Kind kind)
{
    return kind == Kind::A4 ? QStringLiteral("A4 invoice") : QStringLiteral("Roll receipt");
}

QString noun(Kind kind)
{
    return kind == Kind::A4 ? QStringLiteral("A4 invoice") : QStringLiteral("receipt");
}

Kind remembered(const SettingsMap& settings)
{
    const auto found = settings.find(QLatin1String(kSettingKey));
    return found != settings.end() &&
                   found->second.trimmed().compare(stored_name(Kind::A4), Qt::CaseInsensitive) == 0
               ? Kind::A4
               : Kind::Roll;
}

bool remember(Kind kind, SettingsMap& settings)
{
    try {
        get_db_session([&](Session& s) {
            s.exec("INSERT INTO settings (\"key\", value) VALUES (?, ?) "
                   "ON CONFLICT (\"key\") DO UPDATE SET value = excluded.value",
                   kSettingKey, stored_name(kind));
        });
        settings[QLatin1String(kSettingKey)] = stored_name(kind);
        return true;
    } catch (const std::exception&) {
        // The scope has logged it; the next sale starts from the old choice.
        return false;
    }
}

int roll_width(const SettingsMap& settings)
{
    const auto found = settings.find(QStringLiteral("receipt_printer_width"));
    if (found == settings.end())
        return 80;
    bool whole = false;
    const int width = found->second.trimmed().toInt(&whole);
    return whole ? width : 80;
}

void produce(InvoiceRecord invoice, const SettingsMap& settings, Kind kind)
{
    SalesController::record_print(invoice);
    const QString path =
        kind == Kind::A4
            ? PrinterService::generate_a4_invoice_pdf(invoice, settings)
            : PrinterService::generate_receipt_pdf(invoice, settings, roll_width(settings));
    PrinterService::print_pdf_win(path);
}

bool print(QWidget* parent, const InvoiceRecord& invoice, const SettingsMap& settings, Kind kind)
{
    try {
        produce(invoice, settings, kind);
        return true;
    } catch (const std::exception& e) {
        dialogs::critical(
            parent, QStringLiteral("Print Error"),
            QStringLiteral("The %1 of %2 could not be printed: %3")
                .arg(label(kind), invoice.invoice_number, QString::fromUtf8(e.what())));
        return false;
    }
}

bool print_a4_on_system_printer(QWidget* parent, InvoiceRecord invoice, const SettingsMap& settings)
{
    QString path;
    try {
        SalesController::record_print(invoice);
        path = PrinterService::generate_a4_invoice_pdf(invoice, settings);
    } catch (const std::exception& e) {
        dialogs::critical(parent, QStringLiteral("Print Error"),
                          QStringLiteral("The A4 invoice of %1 could not be printed: %2")
                              .arg(invoice.invoice_number, QString::fromUtf8(e.what())));
        return false;
    }
    return system_print::print_pdf(parent, path, QStringLiteral("Print A4 Invoice"));
}

} // namespace sale_document

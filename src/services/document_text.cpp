#include "services/document_text.h"

#include "config.h"
#include "number_format.h"
#include "services/file_names.h"

namespace document_text {

QString setting(const SettingsMap& settings, const char* key, const QString& fallback)
{
    const auto found = settings.find(QString::fromLatin1(key));
    return found == settings.end() ? fallback : found->second;
}

QString default_setting(const char* key)
{
    for (const auto& [name, value] : config::DEFAULT_SETTINGS()) {
        if (name == QLatin1String(key))
            return value;
    }
    return QString();
}

QString instagram_handle(const QString& id)
{
    return id.startsWith(QLatin1Char('@')) ? id : QStringLiteral("@") + id;
}

QString file_invoice_number(const QString& invoice_number)
{
    return safe_file_part(invoice_number.isEmpty() ? QStringLiteral("temp") : invoice_number);
}

QString local_time(const QDateTime& utc, const QString& pattern)
{
    if (!utc.isValid())
        return QString();
    return utc.toLocalTime().toString(pattern);
}

std::vector<std::pair<QString, double>> tender_rows(const std::vector<Tender>& payments)
{
    std::vector<std::pair<QString, double>> rows;
    double received = 0.0;
    double change = 0.0;
    bool cash = false;
    for (const Tender& tender : payments) {
        rows.emplace_back(QStringLiteral("Paid by ") + tender.name, tender.amount);
        if (tender.name == tenders::kCash) {
            cash = true;
            received += tender.received;
            change += tender.change();
        }
    }
    if (cash) {
        rows.emplace_back(QStringLiteral("Cash received"), number_format::cents(received));
        rows.emplace_back(QStringLiteral("Change"), number_format::cents(change));
    }
    return rows;
}

void add_cashier(std::vector<pdf::Block>& blocks, const QString& name, const pdf::Style& style)
{
    if (!name.trimmed().isEmpty())
        blocks.push_back(pdf::labelled(QStringLiteral("Cashier:"), name.trimmed(), style));
}

} // namespace document_text

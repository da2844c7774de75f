#pragma once

#include "controllers/tenders.h"
#include "platform/pdf_layout.h"
#include "services/printer_service.h"

#include <QDateTime>
#include <QString>

#include <utility>
#include <vector>

// Small rules the documents share.
namespace document_text {

// The setting, or the fallback when the key is absent (an empty value stays empty).
QString setting(const SettingsMap& settings, const char* key, const QString& fallback = QString());

// The fallback taken from the default settings table.
QString default_setting(const char* key);

// "@shop" for both "shop" and "@shop".
QString instagram_handle(const QString& id);

// The invoice number as it may stand in a file name ("temp" when empty).
QString file_invoice_number(const QString& invoice_number);

// A stored UTC moment shown in local time with the Qt pattern; an invalid one gives "".
QString local_time(const QDateTime& utc, const QString& pattern);

// What a sale's document lists of its payment, as labelled figures: each
// tender ("Paid by UPI"), then the cash received and the change when cash was
// handed over. Nothing for a sale without recorded tenders.
std::vector<std::pair<QString, double>> tender_rows(const std::vector<Tender>& payments);

// "Cashier: <name>", the operator who made the record, in the style; nothing
// for a record whose operator is not known (a sale recorded before they were).
void add_cashier(std::vector<pdf::Block>& blocks, const QString& name, const pdf::Style& style);

} // namespace document_text

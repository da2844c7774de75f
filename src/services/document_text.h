#pragma once

#include "services/printer_service.h"

#include <QDateTime>
#include <QString>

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

} // namespace document_text

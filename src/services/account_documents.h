#pragma once

#include "controllers/customer_credit.h"
#include "database/settings_store.h"
#include "platform/pdf_layout.h"

#include <QString>

// The documents of a customer's account: the roll receipt of a dues payment
// and the A4 statement. Both are written into the invoices folder and their
// paths returned; both log and rethrow when they cannot be written.
namespace account_documents {

// With `drawing`, the receipt's pages are kept there too (for the roll printer).
QString dues_receipt_pdf(const customer_credit::DuesReceipt& receipt, const SettingsMap& settings,
                         int width_mm = 80, pdf::Drawing* drawing = nullptr);

QString statement_pdf(const customer_credit::CustomerStatement& statement,
                      const SettingsMap& settings);

} // namespace account_documents

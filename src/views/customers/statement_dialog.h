#pragma once

#include "controllers/sales_records.h"

#include <QDialog>

class QDateEdit;

// Asks for the two days of a customer's statement, then makes the A4 PDF
// and either hands it to the desktop ("Open PDF") or sends it to a printer
// of the system ("Print...").
class StatementDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit StatementDialog(const StoredCustomer& customer, QWidget* parent = nullptr);

    // The PDF made last; empty when none was.
    const QString& pdf_path() const { return m_pdf; }

public slots:
    void open_pdf();
    void print_pdf();

private:
    // The statement's PDF, or empty text when it could not be made (told).
    QString make_pdf();

    StoredCustomer m_customer;
    QDateEdit* m_first = nullptr;
    QDateEdit* m_last = nullptr;
    QString m_pdf;
};

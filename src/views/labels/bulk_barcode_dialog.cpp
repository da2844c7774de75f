#include "views/labels/bulk_barcode_dialog.h"

#include "platform/dialogs.h"
#include "services/internal_barcodes.h"
#include "services/printer_service.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

BulkBarcodeDialog::BulkBarcodeDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("bulkBarcodeDialog"));
    setWindowTitle(QStringLiteral("Bulk Generate Random Barcodes"));
    setModal(true);
    setFixedSize(390, 270);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(15);
    auto* form = new QFormLayout();
    form->setSpacing(12);

    m_count = new QSpinBox(this);
    m_count->setObjectName(QStringLiteral("bulkCountInput"));
    m_count->setRange(1, 500);
    m_count->setValue(40);
    form->addRow(QStringLiteral("Qty to Generate:"), m_count);

    m_columns = new QComboBox(this);
    m_columns->setObjectName(QStringLiteral("bulkColumnsSelect"));
    m_columns->addItems(
        {QStringLiteral("2 Columns"), QStringLiteral("3 Columns"), QStringLiteral("4 Columns")});
    m_columns->setCurrentIndex(2);
    form->addRow(QStringLiteral("Print Layout Columns:"), m_columns);

    m_header = new QLineEdit(QStringLiteral("Internal Tag"), this);
    m_header->setObjectName(QStringLiteral("bulkHeaderInput"));
    form->addRow(QStringLiteral("Label Header Text:"), m_header);
    layout->addLayout(form);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    auto* generate = new QPushButton(QStringLiteral("Generate && Print"), this);
    generate->setObjectName(QStringLiteral("successButton"));
    generate->setProperty("role", QStringLiteral("success"));
    generate->setFixedHeight(40);
    connect(generate, &QPushButton::clicked, this, &BulkBarcodeDialog::generate_and_print);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setFixedHeight(40);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(generate);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

void BulkBarcodeDialog::generate_and_print()
{
    const int count = m_count->value();
    const int columns = m_columns->currentText().section(QLatin1Char(' '), 0, 0).toInt();
    const QString header = m_header->text().trimmed();
    try {
        const QStringList codes = internal_barcodes::generate_distinct(count);
        PrinterService::print_pdf_win(
            PrinterService::generate_random_barcodes_sheet_pdf(codes, columns, header));
    } catch (const std::exception& e) {
        dialogs::critical(this, QStringLiteral("Generation Error"),
                          QStringLiteral("Failed to generate random barcodes: %1")
                              .arg(QString::fromUtf8(e.what())));
        return;
    }
    accept();
}

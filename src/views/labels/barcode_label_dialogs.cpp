#include "views/labels/barcode_label_dialogs.h"

#include "platform/dialogs.h"
#include "services/internal_barcodes.h"
#include "services/printer_service.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

CustomBarcodeDialog::CustomBarcodeDialog(const QString& currency_symbol, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("customBarcodeDialog"));
    setWindowTitle(QStringLiteral("Add Custom Barcode"));
    setModal(true);
    setFixedSize(380, 310);

    auto* form = new QFormLayout(this);
    form->setContentsMargins(20, 20, 20, 20);
    form->setSpacing(12);

    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("customNameInput"));
    m_name->setPlaceholderText(QStringLiteral("Product name/description"));
    form->addRow(QStringLiteral("Product Name:"), m_name);

    auto* barcode_row = new QHBoxLayout();
    m_barcode = new QLineEdit(this);
    m_barcode->setObjectName(QStringLiteral("customBarcodeInput"));
    m_barcode->setPlaceholderText(QStringLiteral("Barcode number"));
    auto* generate = new QPushButton(QStringLiteral("Gen"), this);
    generate->setObjectName(QStringLiteral("generateBarcodeButton"));
    generate->setFixedSize(50, 28);
    generate->setProperty("role", QStringLiteral("generate-barcode"));
    generate->setToolTip(QStringLiteral("Generate random internal barcode starting with 20"));
    connect(generate, &QPushButton::clicked, this,
            [this] { m_barcode->setText(internal_barcodes::generate()); });
    barcode_row->addWidget(m_barcode);
    barcode_row->addWidget(generate);
    form->addRow(QStringLiteral("Barcode:"), barcode_row);

    m_sku = new QLineEdit(this);
    m_sku->setObjectName(QStringLiteral("customSkuInput"));
    m_sku->setPlaceholderText(QStringLiteral("SKU (Optional)"));
    form->addRow(QStringLiteral("SKU (Optional):"), m_sku);

    m_price = new QDoubleSpinBox(this);
    m_price->setObjectName(QStringLiteral("customPriceInput"));
    m_price->setRange(0, 100000);
    m_price->setDecimals(2);
    m_price->setValue(0);
    m_price->setPrefix(currency_symbol + QLatin1Char(' '));
    form->addRow(QStringLiteral("Price:"), m_price);

    m_quantity = new QSpinBox(this);
    m_quantity->setObjectName(QStringLiteral("customQuantityInput"));
    m_quantity->setRange(1, 1000);
    m_quantity->setValue(1);
    form->addRow(QStringLiteral("Label Qty:"), m_quantity);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    auto* add = new QPushButton(QStringLiteral("Add to List"), this);
    add->setObjectName(QStringLiteral("primaryButton"));
    add->setProperty("role", QStringLiteral("primary"));
    add->setFixedHeight(40);
    add->setDefault(true);
    connect(add, &QPushButton::clicked, this, &CustomBarcodeDialog::add_to_list);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setFixedHeight(40);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(add);
    buttons->addWidget(cancel);
    form->addRow(buttons);
}

void CustomBarcodeDialog::add_to_list()
{
    const QString name = m_name->text().trimmed();
    const QString barcode = m_barcode->text().trimmed();
    if (name.isEmpty() || barcode.isEmpty()) {
        dialogs::warning(this, QStringLiteral("Required fields"),
                         QStringLiteral("Please fill in Product Name and Barcode."));
        return;
    }
    m_label =
        CustomLabel{name, barcode, m_sku->text().trimmed(), m_price->value(), m_quantity->value()};
    accept();
}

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

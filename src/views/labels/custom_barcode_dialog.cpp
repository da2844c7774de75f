#include "views/labels/custom_barcode_dialog.h"

#include "platform/dialogs.h"
#include "services/internal_barcodes.h"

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

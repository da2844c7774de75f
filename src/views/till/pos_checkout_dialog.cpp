#include "views/till/pos_checkout_dialog.h"

#include "number_format.h"
#include "platform/dialogs.h"
#include "views/till/pos_cart.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

POSCheckoutDialog::POSCheckoutDialog(double net_payable, const QString& currency_symbol,
                                     QWidget* parent)
    : QDialog(parent), m_net(net_payable), m_payable(round_to_cents(net_payable)),
      m_symbol(currency_symbol.isEmpty() ? QStringLiteral("$") : currency_symbol),
      m_received(m_payable)
{
    setWindowTitle(QStringLiteral("Checkout Payment"));
    setFixedSize(400, 380);
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    auto* heading = new QLabel(QStringLiteral("Checkout & Pay"), this);
    heading->setAlignment(Qt::AlignCenter);
    heading->setProperty("role", QStringLiteral("checkout-heading"));
    layout->addWidget(heading);

    auto* form = new QFormLayout();
    form->setSpacing(12);
    auto* payable = new QLabel(m_symbol + number_format::fixed(m_net, 2), this);
    payable->setObjectName(QStringLiteral("amountPayable"));
    // The currency symbol is a setting: text, never markup.
    payable->setTextFormat(Qt::PlainText);
    payable->setProperty("role", QStringLiteral("checkout-payable"));
    form->addRow(QStringLiteral("Amount Payable:"), payable);

    m_methods = new QComboBox(this);
    m_methods->setObjectName(QStringLiteral("paymentMode"));
    m_methods->addItems({QStringLiteral("Cash"), QStringLiteral("Card"), QStringLiteral("UPI"),
                         QStringLiteral("Loyalty Points")});
    form->addRow(QStringLiteral("Payment Mode:"), m_methods);

    m_received_field = new QDoubleSpinBox(this);
    m_received_field->setObjectName(QStringLiteral("amountReceived"));
    m_received_field->setRange(0, 1000000);
    m_received_field->setDecimals(2);
    m_received_field->setSingleStep(10.0);
    m_received_field->setValue(m_payable);
    m_received_field->setFixedHeight(30);
    m_received_field->setProperty("role", QStringLiteral("checkout-received"));
    form->addRow(QStringLiteral("Amount Received:"), m_received_field);

    m_change_label = new QLabel(this);
    m_change_label->setObjectName(QStringLiteral("changeReturn"));
    m_change_label->setTextFormat(Qt::PlainText);
    m_change_label->setProperty("role", QStringLiteral("checkout-change"));
    form->addRow(QStringLiteral("Change Return:"), m_change_label);
    layout->addLayout(form);
    layout->addStretch(1);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("dangerButton"));
    cancel->setProperty("role", QStringLiteral("danger"));
    cancel->setFixedHeight(40);
    cancel->setAutoDefault(false);
    auto* complete = new QPushButton(QStringLiteral("Complete Pay && Print"), this);
    complete->setObjectName(QStringLiteral("successButton"));
    complete->setProperty("role", QStringLiteral("success"));
    complete->setFixedHeight(40);
    complete->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(complete);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(complete, &QPushButton::clicked, this, &POSCheckoutDialog::handle_completion);
    connect(m_methods, &QComboBox::currentTextChanged, this,
            &POSCheckoutDialog::handle_method_changed);
    connect(m_received_field, &QDoubleSpinBox::valueChanged, this,
            &POSCheckoutDialog::calculate_change);
    calculate_change();
    m_received_field->setFocus();
    m_received_field->selectAll();
}

void POSCheckoutDialog::handle_method_changed(const QString& method)
{
    m_method = method;
    if (method != QLatin1String("Cash")) {
        m_received_field->setValue(m_payable);
        m_received_field->setEnabled(false);
    } else {
        m_received_field->setEnabled(true);
        m_received_field->setFocus();
    }
}

void POSCheckoutDialog::calculate_change()
{
    m_received = m_received_field->value();
    m_change = std::max(0.0, m_received - m_payable);
    m_change_label->setText(m_symbol + number_format::fixed(m_change, 2));
}

void POSCheckoutDialog::handle_completion()
{
    m_received = m_received_field->value();
    // The operator sees the payable with 2 decimals; that figure is what cash must cover.
    if (m_method == QLatin1String("Cash") && m_received < m_payable) {
        dialogs::warning(this, QStringLiteral("Insufficient Cash"),
                         QStringLiteral("Amount received is less than the net payable amount."));
        return;
    }
    accept();
}

#include "views/customers/dues_payment_dialog.h"

#include "controllers/tenders.h"
#include "number_format.h"
#include "platform/dialogs.h"
#include "views/common/form_dialog_frame.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

DuesPaymentDialog::DuesPaymentDialog(const StoredCustomer& customer, qint64 operator_id,
                                     const QString& currency, QWidget* parent)
    : QDialog(parent), m_customer(customer), m_operator_id(operator_id), m_currency(currency)
{
    setObjectName(QStringLiteral("duesPaymentDialog"));
    setWindowTitle(QStringLiteral("Take Payment"));
    setMinimumWidth(420);
    setModal(true);

    FormDialogFrame frame(this, 10);
    QFormLayout* form = frame.form();
    auto* name = new QLabel(customer.name, this);
    name->setObjectName(QStringLiteral("dueCustomer"));
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    form->addRow(QStringLiteral("Customer:"), name);
    auto* owed = new QLabel(currency + number_format::fixed(customer.balance_due, 2), this);
    owed->setObjectName(QStringLiteral("dueOwed"));
    owed->setTextFormat(Qt::PlainText);
    form->addRow(QStringLiteral("Owes:"), owed);

    m_tender = new QComboBox(this);
    m_tender->setObjectName(QStringLiteral("dueTender"));
    m_tender->addItems({tenders::kCash, tenders::kCard, tenders::kUpi});
    form->addRow(QStringLiteral("Paid by:"), m_tender);

    auto money_box = [&](const char* name_text) {
        auto* box = new QDoubleSpinBox(this);
        box->setObjectName(QLatin1String(name_text));
        box->setDecimals(2);
        box->setPrefix(currency);
        box->setRange(0.0, tenders::kMaxAmount);
        box->setGroupSeparatorShown(false);
        return box;
    };
    m_amount = money_box("dueAmount");
    m_amount->setValue(customer.balance_due);
    form->addRow(QStringLiteral("Amount:"), m_amount);
    m_received = money_box("dueReceived");
    m_received->setValue(customer.balance_due);
    form->addRow(QStringLiteral("Cash received:"), m_received);
    m_change = new QLabel(this);
    m_change->setObjectName(QStringLiteral("dueChange"));
    form->addRow(QStringLiteral("Change:"), m_change);

    // The cash handed over follows the amount until the cashier types it.
    connect(m_amount, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        if (m_received->value() < value || !m_received->hasFocus())
            m_received->setValue(value);
        update_change();
    });
    connect(m_received, &QDoubleSpinBox::valueChanged, this, &DuesPaymentDialog::update_change);
    connect(m_tender, &QComboBox::currentTextChanged, this, [this] {
        const bool cash = m_tender->currentText() == tenders::kCash;
        m_received->setEnabled(cash);
        if (!cash)
            m_received->setValue(m_amount->value());
        update_change();
    });
    update_change();

    QPushButton* save = frame.finish(QStringLiteral("Take Payment"));
    save->setObjectName(QStringLiteral("dueSave"));
    m_single = SingleSave(save);
    connect(save, &QPushButton::clicked, this, &DuesPaymentDialog::handle_save);
    m_amount->setFocus();
    m_amount->selectAll();
}

void DuesPaymentDialog::update_change()
{
    const double change = m_tender->currentText() == tenders::kCash
                              ? std::max(0.0, m_received->value() - m_amount->value())
                              : 0.0;
    m_change->setText(m_currency + number_format::fixed(change, 2));
}

void DuesPaymentDialog::handle_save()
{
    m_single.run([this] { return save(); });
}

bool DuesPaymentDialog::save()
{
    const QString tender = m_tender->currentText();
    const customer_credit::DuesPaymentResult result = customer_credit::record_dues_payment(
        m_customer.id, tender, m_amount->value(),
        tender == tenders::kCash ? m_received->value() : m_amount->value(), m_operator_id);
    if (!result.ok) {
        dialogs::warning(this, QStringLiteral("Payment Not Taken"), result.message);
        return false;
    }
    m_receipt = result.receipt;
    accept();
    return true;
}

#include "views/till/quick_add_customer_dialog.h"

#include "controllers/sales_controller.h"
#include "gstin.h"
#include "platform/dialogs.h"
#include "views/common/state_combo.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QuickAddCustomerDialog::QuickAddCustomerDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Quick Add Customer"));
    setFixedSize(360, 300);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("customerName"));
    m_phone = new QLineEdit(this);
    m_phone->setObjectName(QStringLiteral("customerPhone"));
    m_address = new QLineEdit(this);
    m_address->setObjectName(QStringLiteral("customerAddress"));
    form->addRow(QStringLiteral("Full Name:"), m_name);
    form->addRow(QStringLiteral("Phone Number:"), m_phone);
    form->addRow(QStringLiteral("Address:"), m_address);
    // A registered business: its GSTIN names its state.
    m_gstin = new QLineEdit(this);
    m_gstin->setObjectName(QStringLiteral("customerGstin"));
    m_gstin->setMaxLength(15);
    m_gstin->setPlaceholderText(QStringLiteral("Only for a registered business"));
    form->addRow(QStringLiteral("GSTIN:"), m_gstin);
    m_state = make_state_combo(this);
    m_state->setObjectName(QStringLiteral("customerState"));
    form->addRow(QStringLiteral("State:"), m_state);
    connect(m_gstin, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString state = gst::state_of_gstin(gst::normalized_gstin(text));
        if (!state.isEmpty())
            m_state->setCurrentIndex(m_state->findData(state));
    });
    layout->addLayout(form);
    auto* save = new QPushButton(QStringLiteral("Save Customer"), this);
    save->setObjectName(QStringLiteral("primaryButton"));
    save->setProperty("role", QStringLiteral("primary"));
    // Enter in any field saves, so the form needs no mouse.
    save->setDefault(true);
    layout->addWidget(save);
    connect(save, &QPushButton::clicked, this, &QuickAddCustomerDialog::save_customer);
}

void QuickAddCustomerDialog::save_customer()
{
    const QString name = m_name->text().trimmed();
    const QString phone = m_phone->text().trimmed();
    if (name.isEmpty() || phone.isEmpty()) {
        dialogs::warning(this, QStringLiteral("Required fields"),
                         QStringLiteral("Please fill in Customer Name and Phone Number."));
        return;
    }
    CustomerSaveRequest request;
    request.name = name;
    request.phone = phone;
    request.address = m_address->text();
    request.gstin = gst::normalized_gstin(m_gstin->text());
    const QString typed_state = m_state->currentText().trimmed();
    request.state_code = chosen_state_code(m_state);
    if (!typed_state.isEmpty() && request.state_code->isEmpty()) {
        dialogs::warning(this, QStringLiteral("Unknown State"),
                         QStringLiteral("Choose the state from the list, or leave it blank."));
        m_state->setFocus();
        return;
    }
    const OpResult result = SalesController::save_customer(request);
    if (!result.ok) {
        dialogs::critical(this, QStringLiteral("Error"), result.message);
        return;
    }
    m_saved_name = name;
    m_saved_phone = phone;
    dialogs::information(this, QStringLiteral("Saved"), result.message);
    emit customer_saved();
    accept();
}

#include "views/customers/customer_form_dialog.h"

#include "controllers/sales_controller.h"
#include "controllers/tenders.h"
#include "gstin.h"
#include "number_format.h"
#include "platform/dialogs.h"
#include "views/common/currency_setting.h"
#include "views/common/form_dialog_frame.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>

#include <algorithm>
#include <limits>

namespace {

constexpr int kUsualMaximumPoints = 1000000;

std::optional<QString> unless_empty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

StoredCustomer stored_from(const CustomerRecord& r)
{
    return {r.id,
            r.name,
            r.phone,
            r.email,
            r.address,
            r.loyalty_points,
            unless_empty(r.gstin),
            unless_empty(r.state_code),
            unless_empty(r.pin_code)};
}

// The stored text when the field still shows it, otherwise the trimmed entry.
std::optional<QString> entered(const QLineEdit* field, const QString& shown,
                               const std::optional<QString>& stored, bool editing)
{
    if (editing && field->text() == shown)
        return stored;
    return field->text().trimmed();
}

} // namespace

CustomerFormDialog::CustomerFormDialog(QWidget* parent) : QDialog(parent)
{
    build(std::nullopt);
}

CustomerFormDialog::CustomerFormDialog(const StoredCustomer& customer, QWidget* parent)
    : QDialog(parent)
{
    build(customer);
}

CustomerFormDialog::CustomerFormDialog(const CustomerRecord& customer, QWidget* parent)
    : QDialog(parent)
{
    build(stored_from(customer));
}

void CustomerFormDialog::build(const std::optional<StoredCustomer>& customer)
{
    m_customer = customer;
    setObjectName(QStringLiteral("customerFormDialog"));
    setWindowTitle(customer ? QStringLiteral("Edit Customer")
                            : QStringLiteral("Add Customer Profile"));
    setMinimumSize(320, 360);
    // Room for long names and addresses; the operator may still shrink it.
    resize(460, 500);
    setModal(true);

    FormDialogFrame frame(this, 10);
    QFormLayout* form = frame.form();
    auto field = [&](const char* name, const char* label, const QString& value, QString& shown) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->setText(value);
        edit->setCursorPosition(0);
        // As the field holds it: a line edit may not keep every character given.
        shown = edit->text();
        form->addRow(QLatin1String(label), edit);
        return edit;
    };
    const StoredCustomer c = customer.value_or(StoredCustomer{});
    m_name = field("customerName", "Full Name *:", c.name, m_shown_name);
    m_phone = field("customerPhone", "Phone Number *:", c.phone.value_or(QString()), m_shown_phone);
    m_email = field("customerEmail", "Email Address:", c.email.value_or(QString()), m_shown_email);
    m_address = field("customerAddress", "Billing Address:", c.address.value_or(QString()),
                      m_shown_address);

    m_points = new QSpinBox(this);
    m_points->setObjectName(QStringLiteral("loyaltyPoints"));
    // Checkout may have raised a balance past the usual ceiling: the range
    // then grows to hold it (and more), so that opening the form never lowers it.
    const qint64 capped = std::clamp<qint64>(c.loyalty_points, 0, std::numeric_limits<int>::max());
    m_points->setRange(0, capped > kUsualMaximumPoints ? std::numeric_limits<int>::max()
                                                       : kUsualMaximumPoints);
    m_points->setValue(static_cast<int>(capped));
    m_shown_points = m_points->value();
    form->addRow(QStringLiteral("Loyalty Points:"), m_points);

    // GST: a registered buyer's GSTIN, and the state the goods go to.
    m_gstin = field("customerGstin", "GSTIN:", c.gstin.value_or(QString()), m_shown_gstin);
    m_gstin->setPlaceholderText(QStringLiteral("Only for a registered business"));
    m_gstin->setMaxLength(15);
    m_state = new QComboBox(this);
    m_state->setObjectName(QStringLiteral("customerState"));
    m_state->addItem(QStringLiteral("(not given)"), QString());
    for (const gst::State& state : gst::states())
        m_state->addItem(QStringLiteral("%1 - %2").arg(state.code, state.name), state.code);
    m_state->setCurrentIndex(std::max(0, m_state->findData(c.state_code.value_or(QString()))));
    form->addRow(QStringLiteral("State:"), m_state);
    m_pin = field("customerPin", "PIN Code:", c.pin_code.value_or(QString()), m_shown_pin);
    m_pin->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), m_pin));
    // A valid GSTIN names its state.
    connect(m_gstin, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString state = gst::state_of_gstin(gst::normalized_gstin(text));
        if (!state.isEmpty())
            m_state->setCurrentIndex(std::max(0, m_state->findData(state)));
    });
    // The customer's account: what they may owe, and what they owe now
    // (changed only by credit sales and dues payments).
    m_credit_limit = new QDoubleSpinBox(this);
    m_credit_limit->setObjectName(QStringLiteral("creditLimit"));
    m_credit_limit->setDecimals(2);
    m_credit_limit->setRange(0.0, tenders::kMaxAmount);
    m_credit_limit->setPrefix(currency_symbol_setting());
    m_credit_limit->setSpecialValueText(QStringLiteral("No credit"));
    m_credit_limit->setValue(c.credit_limit);
    m_shown_limit = m_credit_limit->value();
    form->addRow(QStringLiteral("Credit Limit:"), m_credit_limit);
    if (customer) {
        auto* due =
            new QLabel(currency_symbol_setting() + number_format::fixed(c.balance_due, 2), this);
        due->setObjectName(QStringLiteral("balanceDue"));
        due->setTextFormat(Qt::PlainText);
        form->addRow(QStringLiteral("Balance Due:"), due);
    }
    QPushButton* save = frame.finish(QStringLiteral("Save Customer"));
    m_single = SingleSave(save);
    connect(save, &QPushButton::clicked, this, &CustomerFormDialog::handle_save);
}

void CustomerFormDialog::handle_save()
{
    m_single.run([this] { return save(); });
}

bool CustomerFormDialog::save()
{
    if (m_name->text().trimmed().isEmpty() || m_phone->text().trimmed().isEmpty()) {
        dialogs::warning(this, QStringLiteral("Validation Error"),
                         QStringLiteral("Full Name and Phone Number are required fields."));
        return false;
    }
    const bool editing = m_customer.has_value();
    const StoredCustomer stored = m_customer.value_or(StoredCustomer{});
    CustomerSaveRequest request;
    if (editing)
        request.id = stored.id;
    request.name = entered(m_name, m_shown_name, stored.name, editing);
    request.phone = entered(m_phone, m_shown_phone, stored.phone, editing);
    request.email = entered(m_email, m_shown_email, stored.email, editing);
    request.address = entered(m_address, m_shown_address, stored.address, editing);
    request.loyalty_points = editing && m_points->value() == m_shown_points
                                 ? stored.loyalty_points
                                 : qint64{m_points->value()};
    request.gstin = gst::normalized_gstin(m_gstin->text());
    request.state_code = m_state->currentData().toString();
    request.pin_code = m_pin->text().trimmed();
    // Unchanged, the stored limit stays (the form may have opened from a
    // list that does not carry it).
    if (!editing || m_credit_limit->value() != m_shown_limit)
        request.credit_limit = m_credit_limit->value();
    const OpResult result = SalesController::save_customer(request);
    return report_save(this, result, QStringLiteral("Success"));
}

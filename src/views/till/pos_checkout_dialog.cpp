#include "views/till/pos_checkout_dialog.h"

#include "controllers/loyalty.h"
#include "number_format.h"
#include "platform/dialogs.h"
#include "views/till/pos_cart.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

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
    // Whatever the payable, cash can cover it, with room for a large note.
    m_received_field->setRange(0, std::max(1000000.0, m_payable + 1000000.0));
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

    // Alt+R and Alt+A choose it without leaving the amount received.
    auto* documents = new QHBoxLayout();
    m_roll = new QRadioButton(QStringLiteral("&Roll receipt"), this);
    m_roll->setObjectName(QStringLiteral("documentRoll"));
    m_roll->setChecked(true);
    m_a4 = new QRadioButton(QStringLiteral("&A4 invoice"), this);
    m_a4->setObjectName(QStringLiteral("documentA4"));
    documents->addWidget(m_roll);
    documents->addWidget(m_a4);
    documents->addStretch(1);
    form->addRow(QStringLiteral("Print As:"), documents);
    for (QRadioButton* button : {m_roll, m_a4}) {
        // Taken at the press (Alt+key clicks a moment later), and the amount
        // keeps the keyboard: Enter still completes, digits still count.
        connect(button, &QRadioButton::pressed, this, [this, button] {
            button->setChecked(true);
            m_document_picked = true;
            if (m_received_field->isEnabled())
                m_received_field->setFocus();
        });
        connect(button, &QRadioButton::clicked, this, [this] { m_document_picked = true; });
    }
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
    // A scanner types into whatever has the keyboard here.
    // (A spin box hands its keys to its own line edit: watched once, at the box.)
    for (QWidget* child : findChildren<QWidget*>()) {
        if (!qobject_cast<QAbstractSpinBox*>(child->parentWidget()))
            child->installEventFilter(this);
    }
    m_received_field->setFocus();
    m_received_field->selectAll();
}

bool POSCheckoutDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        switch (m_keys.feed(*static_cast<QKeyEvent*>(event))) {
        case KeyBurst::Step::RunStarted:
            m_received_before_run = m_received_field->value();
            m_method_before_run = m_methods->currentIndex();
            m_document_before_run = document();
            m_picked_before_run = m_document_picked;
            break;
        case KeyBurst::Step::ScanEnded:
            refuse_scan(m_keys.code());
            return true; // the scanner's Enter completes nothing
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void POSCheckoutDialog::refuse_scan(const QString& code)
{
    // The scanned characters never stay as the mode, the document or the
    // amount received.
    m_methods->setCurrentIndex(m_method_before_run);
    set_document(m_document_before_run);
    m_document_picked = m_picked_before_run;
    if (m_received_field->isEnabled())
        m_received_field->setValue(m_received_before_run);
    dialogs::warning(this, QStringLiteral("Scan Not Taken"),
                     QStringLiteral("A barcode (%1) was scanned while the payment is open. It was "
                                    "not taken as the amount received, and it is not in the "
                                    "cart.\nTo sell it, cancel the payment (Esc) and scan it "
                                    "again.")
                         .arg(code));
    m_received_field->setFocus();
    m_received_field->selectAll();
}

void POSCheckoutDialog::set_document(sale_document::Kind kind)
{
    (kind == sale_document::Kind::A4 ? m_a4 : m_roll)->setChecked(true);
}

sale_document::Kind POSCheckoutDialog::document() const
{
    return m_a4->isChecked() ? sale_document::Kind::A4 : sale_document::Kind::Roll;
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
    if (m_method == QLatin1String("Cash") && !cash_is_plausible())
        return;
    if (m_method == loyalty::kPaymentMethod && !points_cover_the_sale())
        return;
    accept();
}

bool POSCheckoutDialog::cash_is_plausible()
{
    if (m_received <= m_payable + m_largest_note)
        return true;
    const bool yes = dialogs::question(
        this, QStringLiteral("Confirm Amount Received"),
        QStringLiteral("Amount received %1%2 is more than the payable %1%3 plus the largest note "
                       "(%1%4).\nChange to return: %1%5.\n\nIs the amount received right?")
            .arg(m_symbol, number_format::fixed(m_received, 2), number_format::fixed(m_payable, 2),
                 number_format::fixed(m_largest_note, 2), number_format::fixed(m_change, 2)));
    if (!yes) {
        m_received_field->setFocus();
        m_received_field->selectAll();
    }
    return yes;
}

bool POSCheckoutDialog::points_cover_the_sale()
{
    // The store refuses the same; saying it here keeps the payment open.
    if (!m_account) {
        dialogs::warning(this, QStringLiteral("Loyalty Points"), loyalty::no_customer_text());
        return false;
    }
    const auto needed = loyalty::points_for(m_payable, m_account->point_value);
    if (needed && *needed <= m_account->balance)
        return true;
    dialogs::warning(this, QStringLiteral("Loyalty Points"),
                     loyalty::short_balance_text(m_account->customer, m_account->balance,
                                                 needed.value_or(0), m_payable,
                                                 m_account->point_value, m_symbol));
    return false;
}

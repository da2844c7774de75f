#include "views/till/pos_checkout_dialog.h"

#include "controllers/loyalty.h"
#include "controllers/tenders.h"
#include "number_format.h"
#include "platform/dialogs.h"
#include "views/till/pos_cart.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

POSCheckoutDialog::POSCheckoutDialog(double net_payable, const QString& currency_symbol,
                                     QWidget* parent)
    : QDialog(parent), m_net(net_payable), m_payable(round_to_cents(net_payable)),
      m_symbol(currency_symbol.isEmpty() ? QStringLiteral("$") : currency_symbol),
      m_received(m_payable)
{
    setWindowTitle(QStringLiteral("Checkout Payment"));
    setFixedSize(460, 560);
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
    m_methods->addItems(tenders::names());
    form->addRow(QStringLiteral("Payment Mode:"), m_methods);
    // Every tender without the mouse, whichever field has the keyboard.
    for (int i = 0; i < m_methods->count(); ++i) {
        auto* key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + i)), this);
        connect(key, &QShortcut::activated, this, [this, i] { select_tender(i); });
    }
    auto* keys = new QLabel(QStringLiteral("Ctrl+1 Cash · Ctrl+2 Card · Ctrl+3 UPI · Ctrl+4 Points "
                                           "· Ctrl+5 Credit"),
                            this);
    keys->setObjectName(QStringLiteral("tenderKeys"));
    keys->setProperty("role", QStringLiteral("dialog-hint"));
    keys->setWordWrap(true);
    form->addRow(QString(), keys);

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

    m_parts = new QListWidget(this);
    m_parts->setObjectName(QStringLiteral("tenderList"));
    m_parts->setFocusPolicy(Qt::NoFocus);
    m_parts->setFixedHeight(70);
    form->addRow(QStringLiteral("Paid So Far:"), m_parts);

    m_remaining_label = new QLabel(this);
    m_remaining_label->setObjectName(QStringLiteral("remainingAmount"));
    m_remaining_label->setTextFormat(Qt::PlainText);
    m_remaining_label->setProperty("role", QStringLiteral("checkout-remaining"));
    form->addRow(QStringLiteral("Remaining:"), m_remaining_label);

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
    auto* add = new QPushButton(QStringLiteral("Add Part (Ctrl+Enter)"), this);
    add->setObjectName(QStringLiteral("addTender"));
    add->setFixedHeight(40);
    add->setAutoDefault(false);
    add->setToolTip(QStringLiteral("Takes the amount in the selected mode and leaves the rest to "
                                   "pay another way. Ctrl+Backspace takes the last part back."));
    buttons->addWidget(add);
    connect(add, &QPushButton::clicked, this, &POSCheckoutDialog::add_part);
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
    show_parts();
    // A scanner types into whatever has the keyboard here.
    // (A spin box hands its keys to its own line edit: watched once, at the box.)
    for (QWidget* child : findChildren<QWidget*>()) {
        if (!qobject_cast<QAbstractSpinBox*>(child->parentWidget()))
            child->installEventFilter(this);
    }
    m_received_field->setFocus();
    m_received_field->selectAll();
    // Wide enough for the button row's texts in the sheet's fonts.
    ensurePolished();
    setFixedSize(std::max(width(), sizeHint().width()), height());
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
            m_parts_before_run = m_tenders.size();
            break;
        case KeyBurst::Step::ScanEnded:
            refuse_scan(m_keys.code());
            return true; // the scanner's Enter completes nothing
        default:
            break;
        }
        // Taken before the amount's own editing keys (Ctrl+Backspace would
        // delete a word there).
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::ControlModifier ||
            key->modifiers() == (Qt::ControlModifier | Qt::KeypadModifier)) {
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                add_part();
                return true;
            }
            if (key->key() == Qt::Key_Backspace) {
                remove_last_part();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void POSCheckoutDialog::refuse_scan(const QString& code)
{
    // The scanned characters never stay as the mode, the document, a part
    // paid or the amount received.
    m_methods->setCurrentIndex(m_method_before_run);
    set_document(m_document_before_run);
    m_document_picked = m_picked_before_run;
    if (m_tenders.size() > m_parts_before_run) {
        m_tenders.resize(m_parts_before_run);
        show_parts();
    }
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

QString POSCheckoutDialog::payment_method() const
{
    return m_paid.empty() ? m_method : tenders::method_name(m_paid);
}

void POSCheckoutDialog::select_tender(int index)
{
    m_methods->setCurrentIndex(index);
    m_received_field->setFocus();
    m_received_field->selectAll();
}

void POSCheckoutDialog::handle_method_changed(const QString& method)
{
    m_method = method;
    // A new mode starts from what remains: Enter then pays exactly that.
    m_received_field->setValue(remaining());
    m_received_field->setFocus();
    m_received_field->selectAll();
}

double POSCheckoutDialog::remaining() const
{
    return tenders::remaining(m_tenders, m_payable);
}

double POSCheckoutDialog::entered() const
{
    const double typed = round_to_cents(m_received_field->value());
    return typed > 0.0 ? typed : remaining();
}

void POSCheckoutDialog::calculate_change()
{
    m_received = m_received_field->value();
    m_change = m_method == tenders::kCash ? std::max(0.0, entered() - remaining()) : 0.0;
    m_change_label->setText(m_symbol + number_format::fixed(m_change, 2));
}

void POSCheckoutDialog::show_parts()
{
    m_parts->clear();
    for (const Tender& tender : m_tenders)
        m_parts->addItem(tender.name + QStringLiteral("  ") + m_symbol +
                         number_format::fixed(tender.amount, 2));
    m_remaining_label->setText(m_symbol + number_format::fixed(remaining(), 2));
    m_received_field->setValue(remaining());
    calculate_change();
}

void POSCheckoutDialog::take(Tender tender)
{
    m_tenders.push_back(std::move(tender));
    show_parts();
    m_received_field->setFocus();
    m_received_field->selectAll();
}

void POSCheckoutDialog::remove_last_part()
{
    if (m_tenders.empty())
        return;
    m_tenders.pop_back();
    show_parts();
}

void POSCheckoutDialog::add_part()
{
    const double amount = entered();
    const double left = remaining();
    // A part is less than what remains; the last part is paid with Enter.
    if (amount >= left) {
        handle_completion();
        return;
    }
    if (!tender_may_pay(amount))
        return;
    take(Tender{m_method, amount, amount});
}

bool POSCheckoutDialog::tender_may_pay(double amount)
{
    if (m_method == tenders::kPoints)
        return points_cover(tenders::amount_of(m_tenders, m_method) + amount);
    if (m_method == tenders::kCredit)
        return credit_covers(tenders::amount_of(m_tenders, m_method) + amount);
    return true;
}

void POSCheckoutDialog::handle_completion()
{
    const double left = remaining();
    const double amount = entered();
    m_received = amount;
    if (m_method == tenders::kCash) {
        // The operator sees the payable with 2 decimals; that figure is what cash must cover.
        if (amount < left) {
            dialogs::warning(
                this, QStringLiteral("Insufficient Cash"),
                QStringLiteral("Amount received is less than the net payable amount."));
            return;
        }
        if (!cash_is_plausible(amount, left))
            return;
        m_change = amount - left;
        finish(Tender{m_method, left, amount});
        return;
    }
    if (amount > left) {
        dialogs::warning(this, QStringLiteral("Change From Cash Only"),
                         QStringLiteral("Change is given only from cash: a %1 payment cannot be "
                                        "more than what remains (%2%3).")
                             .arg(m_method, m_symbol, number_format::fixed(left, 2)));
        m_received_field->setValue(left);
        m_received_field->setFocus();
        m_received_field->selectAll();
        return;
    }
    if (!tender_may_pay(amount))
        return;
    if (amount < left) {
        take(Tender{m_method, amount, amount});
        return;
    }
    m_change = 0.0;
    m_received = 0.0;
    finish(Tender{m_method, amount, amount});
}

void POSCheckoutDialog::finish(Tender last)
{
    // The parts stay as they are: a payment opened again (the buyer's
    // particulars were not given) goes on from them, never pays twice.
    m_paid = m_tenders;
    m_paid.push_back(std::move(last));
    accept();
}

bool POSCheckoutDialog::cash_is_plausible(double received, double due)
{
    if (received <= due + m_largest_note)
        return true;
    const bool yes = dialogs::question(
        this, QStringLiteral("Confirm Amount Received"),
        QStringLiteral("Amount received %1%2 is more than the payable %1%3 plus the largest note "
                       "(%1%4).\nChange to return: %1%5.\n\nIs the amount received right?")
            .arg(m_symbol, number_format::fixed(received, 2), number_format::fixed(due, 2),
                 number_format::fixed(m_largest_note, 2), number_format::fixed(received - due, 2)));
    if (!yes) {
        m_received_field->setFocus();
        m_received_field->selectAll();
    }
    return yes;
}

bool POSCheckoutDialog::points_cover(double amount)
{
    // The store refuses the same; saying it here keeps the payment open.
    if (!m_account) {
        dialogs::warning(this, QStringLiteral("Loyalty Points"), loyalty::no_customer_text());
        return false;
    }
    const auto needed = loyalty::points_for(amount, m_account->point_value);
    if (needed && *needed <= m_account->balance)
        return true;
    dialogs::warning(this, QStringLiteral("Loyalty Points"),
                     loyalty::short_balance_text(m_account->customer, m_account->balance,
                                                 needed.value_or(0), amount, m_account->point_value,
                                                 m_symbol));
    return false;
}

bool POSCheckoutDialog::credit_covers(double amount)
{
    if (!m_account) {
        dialogs::warning(this, QStringLiteral("Customer Credit"), tenders::no_customer_text());
        return false;
    }
    const auto limit = tenders::paise(m_account->credit_limit).value_or(0);
    const auto due = tenders::paise(m_account->balance_due).value_or(0);
    const auto more = tenders::paise(amount).value_or(0);
    if (due + more <= limit)
        return true;
    dialogs::warning(this, QStringLiteral("Customer Credit"),
                     tenders::over_limit_text(m_account->customer, m_account->credit_limit,
                                              m_account->balance_due, amount, m_symbol));
    return false;
}

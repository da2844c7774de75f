#include "views/till/buyer_particulars_dialog.h"

#include "platform/dialogs.h"
#include "views/common/state_combo.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

BuyerParticularsDialog::BuyerParticularsDialog(const BuyerDetails& known, const QString& reason,
                                               QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("buyerParticularsDialog"));
    setWindowTitle(QStringLiteral("Buyer's Particulars"));
    setModal(true);
    // Wide enough for a company's full name and a street address.
    setMinimumWidth(640);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    auto* why = new QLabel(reason, this);
    why->setObjectName(QStringLiteral("buyerReason"));
    why->setTextFormat(Qt::PlainText);
    why->setWordWrap(true);
    layout->addWidget(why);

    auto* form = new QFormLayout();
    form->setSpacing(10);
    // Long names and addresses stay whole in the field: it scrolls, and the
    // dialog is wide enough to show most of them.
    m_name = new QLineEdit(known.name, this);
    m_name->setObjectName(QStringLiteral("buyerName"));
    m_name->setCursorPosition(0);
    form->addRow(QStringLiteral("&Name:"), m_name);
    m_address = new QLineEdit(known.address, this);
    m_address->setObjectName(QStringLiteral("buyerAddress"));
    m_address->setCursorPosition(0);
    form->addRow(QStringLiteral("&Address:"), m_address);
    // Left, a field shows the start of what it holds, not its end.
    for (QLineEdit* field : {m_name, m_address})
        connect(field, &QLineEdit::editingFinished, field, [field] { field->home(false); });

    m_state = make_state_combo(this, known.state_code);
    m_state->setObjectName(QStringLiteral("buyerState"));
    form->addRow(QStringLiteral("&State:"), m_state);
    layout->addLayout(form);
    layout->addStretch(1);

    auto* buttons = new QDialogButtonBox(this);
    auto* ok = new QPushButton(QStringLiteral("Continue"), this);
    ok->setObjectName(QStringLiteral("primaryButton"));
    ok->setProperty("role", QStringLiteral("primary"));
    ok->setDefault(true);
    auto* back = new QPushButton(QStringLiteral("Back to Payment"), this);
    back->setObjectName(QStringLiteral("backButton"));
    back->setAutoDefault(false);
    buttons->addButton(ok, QDialogButtonBox::AcceptRole);
    buttons->addButton(back, QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &BuyerParticularsDialog::handle_accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The first thing missing has the keyboard.
    if (m_name->text().trimmed().isEmpty())
        m_name->setFocus();
    else if (m_address->text().trimmed().isEmpty())
        m_address->setFocus();
    else
        m_state->setFocus();
}

BuyerDetails BuyerParticularsDialog::details() const
{
    return {m_name->text().trimmed(), m_address->text().trimmed(), chosen_state_code(m_state)};
}

void BuyerParticularsDialog::handle_accept()
{
    const BuyerDetails entered = details();
    QWidget* missing = nullptr;
    if (entered.name.isEmpty())
        missing = m_name;
    else if (entered.address.isEmpty())
        missing = m_address;
    else if (entered.state_code.isEmpty())
        missing = m_state;
    if (!missing) {
        accept();
        return;
    }
    dialogs::warning(this, QStringLiteral("Buyer's Particulars"),
                     QStringLiteral("Enter the buyer's name, address and state (choose the state "
                                    "from the list)."));
    missing->setFocus();
}

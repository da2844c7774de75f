#include "views/till/return_dialog.h"

#include "controllers/returns.h"
#include "controllers/tenders.h"
#include "number_format.h"
#include "platform/dialogs.h"
#include "views/common/plain_tooltip.h"
#include "views/customers/purchase_history_dialog.h"
#include "views/till/scan_input.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr double kEpsilon = 1e-9;

// A key that may be part of a quantity: digits, the decimal point, a sign.
bool quantity_key(const QString& text)
{
    return text.size() == 1 && (text.at(0).isDigit() || text.at(0) == QLatin1Char('.') ||
                                text.at(0) == QLatin1Char(',') || text.at(0) == QLatin1Char('-'));
}

// Text a key writes, other than a space (which ticks boxes and toggles lines).
bool writes_code_text(const QKeyEvent& key)
{
    return TypingForwarder::writes_text(key) && key.text() != QLatin1String(" ");
}

QString stock_text(bool restock)
{
    return restock ? QStringLiteral("Back to stock") : QStringLiteral("Damaged");
}

QString tender_text(const Tender& tender, const QString& amount)
{
    if (tender.name == tenders::kCash)
        return QStringLiteral("%1 in cash from the drawer").arg(amount);
    if (tender.name == tenders::kCard || tender.name == tenders::kUpi)
        return QStringLiteral("%1 owed back by %2").arg(amount, tender.name);
    if (tender.name == tenders::kCredit)
        return QStringLiteral("%1 off the customer's dues").arg(amount);
    if (tender.name == tenders::kPoints)
        return QStringLiteral("%1 back as loyalty points").arg(amount);
    return QStringLiteral("%1 by %2").arg(amount, tender.name);
}

} // namespace

// The quantity's editor: what a person types stays in it; a scanner that
// types the receipt's number while it is open is sent to the number field,
// and the cell keeps the quantity it had.
class QuantityDelegate final : public QStyledItemDelegate
{
public:
    explicit QuantityDelegate(ReturnDialog* dialog) : QStyledItemDelegate(dialog), m_dialog(dialog)
    {
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        editor->setObjectName(QStringLiteral("returnQuantityEditor"));
        return editor;
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* editor = qobject_cast<QWidget*>(object);
        if (editor && event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (m_closed.contains(editor)) {
                // Keys still sent to an editor just closed belong to the scan.
                m_dialog->forward_to_number(key);
                return true;
            }
            switch (m_dialog->editor_key(key)) {
            case ReturnDialog::EditorKey::Pass:
                break;
            case ReturnDialog::EditorKey::Enter:
                // Taken here, so that it only ends the cell's editing and
                // never reaches the dialog's button as well.
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                return true;
            case ReturnDialog::EditorKey::ScanEnded:
                close_reverted(editor);
                m_dialog->scanned(m_dialog->m_keys.code());
                return true;
            case ReturnDialog::EditorKey::NoQuantity:
                close_reverted(editor);
                m_dialog->move_scan_to_number(key);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    void close_reverted(QWidget* editor)
    {
        m_closed.insert(editor);
        connect(editor, &QObject::destroyed, this, [this, editor] { m_closed.remove(editor); });
        emit closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    }

    ReturnDialog* m_dialog;
    QSet<QObject*> m_closed;
};

ReturnDialog::ReturnDialog(qint64 user_id, std::optional<qint64> customer_id,
                           const QString& customer_name, const SettingsMap& settings,
                           QWidget* parent)
    : QDialog(parent), m_user_id(user_id), m_customer_id(customer_id),
      m_customer_name(customer_name), m_settings(settings)
{
    setObjectName(QStringLiteral("returnDialog"));
    setWindowTitle(QStringLiteral("Return or Void a Sale"));
    setModal(true);
    const auto currency = m_settings.find(QStringLiteral("currency_symbol"));
    m_currency = currency != m_settings.end() ? currency->second : QStringLiteral("$");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(10);

    auto* heading = new QLabel(QStringLiteral("Return or Void a Sale"), this);
    heading->setProperty("role", QStringLiteral("dialog-heading"));
    layout->addWidget(heading);

    auto* find_row = new QHBoxLayout();
    find_row->setSpacing(8);
    auto* number_label = new QLabel(QStringLiteral("&Invoice No.:"), this);
    m_number = new QLineEdit(this);
    m_number->setObjectName(QStringLiteral("returnInvoiceNumber"));
    m_number->setPlaceholderText(QStringLiteral("Scan the receipt's barcode, or type its number"));
    m_number->setMaxLength(40);
    number_label->setBuddy(m_number);
    m_find = new QPushButton(QStringLiteral("&Find"), this);
    m_find->setObjectName(QStringLiteral("findSale"));
    connect(m_find, &QPushButton::clicked, this, [this] { find(m_number->text()); });
    m_history = new QPushButton(QStringLiteral("Customer's &Bills..."), this);
    m_history->setObjectName(QStringLiteral("pickFromHistory"));
    m_history->setEnabled(m_customer_id.has_value());
    m_history->setToolTip(
        m_customer_id ? plain_tooltip(QStringLiteral("Pick one of %1's bills").arg(customer_name))
                      : QStringLiteral("Choose the customer at the till to pick from their bills"));
    connect(m_history, &QPushButton::clicked, this, &ReturnDialog::pick_from_history);
    find_row->addWidget(number_label);
    find_row->addWidget(m_number, 1);
    find_row->addWidget(m_find);
    find_row->addWidget(m_history);
    layout->addLayout(find_row);

    m_summary = new QLabel(QStringLiteral("No sale chosen yet."), this);
    m_summary->setObjectName(QStringLiteral("saleSummary"));
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setWordWrap(true);
    layout->addWidget(m_summary);

    build_lines_table();
    layout->addWidget(m_lines, 1);

    auto* hint = new QLabel(QStringLiteral("Type the quantity coming back on each line; Space "
                                           "switches a line between back to stock and damaged."),
                            this);
    hint->setProperty("role", QStringLiteral("dialog-hint"));
    hint->setWordWrap(true);
    layout->addWidget(hint);

    auto* form = new QFormLayout();
    form->setSpacing(8);
    m_void =
        new QCheckBox(QStringLiteral("&Void the whole sale (every line, all that is left)"), this);
    m_void->setObjectName(QStringLiteral("voidSale"));
    connect(m_void, &QCheckBox::toggled, this, &ReturnDialog::set_void);
    form->addRow(QString(), m_void);

    m_reason = new QComboBox(this);
    m_reason->setObjectName(QStringLiteral("returnReason"));
    m_reason->setEditable(true);
    m_reason->setInsertPolicy(QComboBox::NoInsert);
    m_reason->addItems(returns::reasons());
    m_reason->setCurrentIndex(-1);
    m_reason->lineEdit()->setPlaceholderText(QStringLiteral("Choose or type the reason"));
    m_reason->lineEdit()->setMaxLength(200);
    connect(m_reason, &QComboBox::currentTextChanged, this, &ReturnDialog::update_refund);
    auto* reason_label = new QLabel(QStringLiteral("Rea&son:"), this);
    reason_label->setBuddy(m_reason);
    form->addRow(reason_label, m_reason);

    m_refund = new QLabel(this);
    m_refund->setObjectName(QStringLiteral("refundTotal"));
    m_refund->setTextFormat(Qt::PlainText);
    m_refund->setProperty("role", QStringLiteral("checkout-payable"));
    form->addRow(QStringLiteral("Refund:"), m_refund);
    m_tenders = new QLabel(this);
    m_tenders->setObjectName(QStringLiteral("refundTenders"));
    m_tenders->setTextFormat(Qt::PlainText);
    m_tenders->setWordWrap(true);
    form->addRow(QStringLiteral("Paid Back As:"), m_tenders);
    m_points = new QLabel(this);
    m_points->setObjectName(QStringLiteral("pointsBack"));
    m_points->setTextFormat(Qt::PlainText);
    m_points->setWordWrap(true);
    form->addRow(QStringLiteral("Loyalty Points:"), m_points);

    auto* documents = new QHBoxLayout();
    m_roll = new QRadioButton(QStringLiteral("&Roll receipt"), this);
    m_roll->setObjectName(QStringLiteral("documentRoll"));
    m_a4 = new QRadioButton(QStringLiteral("&A4 credit note"), this);
    m_a4->setObjectName(QStringLiteral("documentA4"));
    (sale_document::remembered(m_settings) == sale_document::Kind::A4 ? m_a4 : m_roll)
        ->setChecked(true);
    documents->addWidget(m_roll);
    documents->addWidget(m_a4);
    documents->addStretch(1);
    form->addRow(QStringLiteral("Print As:"), documents);
    layout->addLayout(form);

    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("returnProblem"));
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setWordWrap(true);
    m_problem->setProperty("role", QStringLiteral("dialog-hint"));
    layout->addWidget(m_problem);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel (Esc)"), this);
    cancel->setObjectName(QStringLiteral("cancelReturn"));
    cancel->setProperty("role", QStringLiteral("danger"));
    cancel->setMinimumHeight(40);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_confirm = new QPushButton(QStringLiteral("&Confirm Return && Print"), this);
    m_confirm->setObjectName(QStringLiteral("confirmReturn"));
    m_confirm->setProperty("role", QStringLiteral("success"));
    m_confirm->setMinimumHeight(40);
    m_confirm->setDefault(true);
    connect(m_confirm, &QPushButton::clicked, this, &ReturnDialog::confirm);
    buttons->addWidget(cancel);
    buttons->addWidget(m_confirm);
    layout->addLayout(buttons);

    // The number, the lines, then what is said about them; the buttons last.
    m_find->setFocusPolicy(Qt::NoFocus);
    m_history->setFocusPolicy(Qt::NoFocus);
    m_find->setAutoDefault(false);
    m_history->setAutoDefault(false);
    setTabOrder(m_number, m_lines);
    setTabOrder(m_lines, m_void);
    setTabOrder(m_void, m_reason);
    setTabOrder(m_reason, m_roll);
    setTabOrder(m_roll, m_a4);
    setTabOrder(m_a4, m_confirm);
    setTabOrder(m_confirm, cancel);

    // A scanner types into whatever has the keyboard: every field is watched.
    for (QWidget* watched :
         std::initializer_list<QWidget*>{m_number, m_lines, m_void, m_reason, m_reason->lineEdit(),
                                         m_roll, m_a4, m_confirm, cancel, m_lines->viewport()})
        watched->installEventFilter(this);

    resize(920, 640);
    setMinimumSize(760, 560);
    update_refund();
    m_number->setFocus();
}

void ReturnDialog::build_lines_table()
{
    m_lines = new QTableWidget(0, ColumnCount, this);
    m_lines->setObjectName(QStringLiteral("returnLines"));
    m_lines->setHorizontalHeaderLabels({QStringLiteral("Product"), QStringLiteral("Sold"),
                                        QStringLiteral("Returned"), QStringLiteral("Left"),
                                        QStringLiteral("Return Qty"), QStringLiteral("Goods"),
                                        QStringLiteral("Refund")});
    m_lines->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_lines->horizontalHeader()->setSectionResizeMode(Product, QHeaderView::Stretch);
    m_lines->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A long name takes two lines before it is cut (the whole name is the
    // cell's tool tip): which goods come back must be plain to see.
    m_lines->setTextElideMode(Qt::ElideRight);
    m_lines->setWordWrap(true);
    m_lines->verticalHeader()->setVisible(false);
    m_lines->verticalHeader()->setDefaultSectionSize(48);
    m_lines->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_lines->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lines->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
    // Tab leaves the table; arrows walk its cells.
    m_lines->setTabKeyNavigation(false);
    m_delegate = new QuantityDelegate(this);
    m_lines->setItemDelegateForColumn(Quantity, m_delegate);
    connect(m_lines, &QTableWidget::itemChanged, this, &ReturnDialog::quantity_edited);
}

QString ReturnDialog::money(double value) const
{
    return m_currency + number_format::fixed(value, 2);
}

QString ReturnDialog::quantity_text(const ReturnableLine& line, double quantity) const
{
    return number_format::fixed(quantity, line.sold_by_weight ? 3 : 0);
}

sale_document::Kind ReturnDialog::document() const
{
    return m_a4->isChecked() ? sale_document::Kind::A4 : sale_document::Kind::Roll;
}

// ---- finding the sale ----

bool ReturnDialog::find(const QString& typed)
{
    const QString text = typed.trimmed();
    auto refuse = [this](const QString& title, const QString& message) {
        dialogs::warning(this, title, message);
        m_number->setFocus();
        m_number->selectAll();
        return false;
    };
    if (text.isEmpty()) {
        return refuse(QStringLiteral("Invoice Number"),
                      QStringLiteral("Scan the barcode on the receipt, or type the invoice "
                                     "number (such as INV-0003, or just 3)."));
    }
    if (text.startsWith(QLatin1String("HLD-"), Qt::CaseInsensitive)) {
        return refuse(QStringLiteral("Held Cart"),
                      QStringLiteral("%1 is a held cart, not a sale: nothing was paid for it, so "
                                     "nothing can be returned. Resume it from the held list at "
                                     "the till.")
                          .arg(text));
    }
    if (const auto note = returns::credit_note_number_of(text)) {
        return refuse(QStringLiteral("Credit Note"),
                      QStringLiteral("%1 is a credit note: goods already returned. Scan or type "
                                     "the number of the sale's invoice, which the credit note "
                                     "names.")
                          .arg(*note));
    }
    auto sale = returns::find_sale(text);
    if (!sale) {
        return refuse(QStringLiteral("Sale Not Found"),
                      QStringLiteral("No sale has the invoice number %1.")
                          .arg(returns::invoice_number_of(text).value_or(text)));
    }
    if (sale->fully_returned()) {
        return refuse(QStringLiteral("Already Returned"),
                      QStringLiteral("Everything sold on %1 has been returned already: nothing "
                                     "is left to take back.")
                          .arg(sale->invoice_number));
    }
    m_sale = std::move(sale);
    m_number->setText(m_sale->invoice_number);
    show_sale();
    return true;
}

void ReturnDialog::pick_from_history()
{
    if (!m_customer_id)
        return;
    PurchaseHistoryDialog history(*m_customer_id, m_customer_name, m_currency, this);
    history.offer_pick(QStringLiteral("Return From This Bill"));
    if (history.exec() != QDialog::Accepted || history.picked_invoice().isEmpty()) {
        m_number->setFocus();
        return;
    }
    m_number->setText(history.picked_invoice());
    find(history.picked_invoice());
}

void ReturnDialog::show_sale()
{
    const ReturnableSale& sale = *m_sale;
    QString summary = QStringLiteral("%1 of %2 · %3 · paid %4")
                          .arg(sale.invoice_number,
                               QLocale::c().toString(sale.created_at.toLocalTime(),
                                                     QStringLiteral("dd MMM yyyy, HH:mm")),
                               sale.customer_name, money(sale.net_amount));
    if (sale.refunded > 0.0)
        summary += QStringLiteral(" · %1 refunded before").arg(money(sale.refunded));
    m_summary->setText(summary);

    {
        const QSignalBlocker blocker(m_lines);
        // Drawn once, when every cell is in.
        m_lines->setUpdatesEnabled(false);
        m_refreshing = true;
        m_lines->setRowCount(0);
        m_lines->setRowCount(static_cast<int>(sale.lines.size()));
        int row = 0;
        for (const ReturnableLine& line : sale.lines) {
            const bool open = line.left() > kEpsilon;
            auto cell = [&](int column, const QString& text, Qt::ItemFlags flags) {
                auto* item = new QTableWidgetItem(text);
                item->setFlags(flags);
                if (column != Product && column != Stock)
                    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                m_lines->setItem(row, column, item);
                return item;
            };
            const Qt::ItemFlags shown = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            QString name = line.product_name;
            if (!line.unit.isEmpty() && line.sold_by_weight)
                name += QStringLiteral(" (%1)").arg(line.unit);
            cell(Product, name, shown)->setToolTip(plain_tooltip(name));
            cell(Sold, quantity_text(line, line.sold), shown);
            cell(Returned, quantity_text(line, line.returned), shown);
            cell(Left, quantity_text(line, line.left()), shown);
            QTableWidgetItem* quantity =
                cell(Quantity, quantity_text(line, 0.0), open ? shown | Qt::ItemIsEditable : shown);
            quantity->setData(Qt::UserRole, 0.0);
            QTableWidgetItem* stock =
                cell(Stock, stock_text(true), open ? shown | Qt::ItemIsUserCheckable : shown);
            stock->setCheckState(Qt::Checked);
            cell(Refund, QString(), shown);
            ++row;
        }
        m_refreshing = false;
        m_lines->setUpdatesEnabled(true);
    }
    {
        const QSignalBlocker blocker(m_void);
        m_void->setChecked(false);
    }
    update_refund();
    // The cashier goes on with the first quantity that can still come back.
    for (int row = 0; row < m_lines->rowCount(); ++row) {
        if (m_lines->item(row, Quantity)->flags() & Qt::ItemIsEditable) {
            m_lines->setCurrentCell(row, Quantity);
            break;
        }
    }
    m_lines->setFocus();
}

// ---- the lines ----

double ReturnDialog::quantity_of(int row) const
{
    const QTableWidgetItem* item = m_lines->item(row, Quantity);
    return item ? item->data(Qt::UserRole).toDouble() : 0.0;
}

void ReturnDialog::set_void(bool whole)
{
    if (!m_sale)
        return;
    m_refreshing = true;
    for (int row = 0; row < m_lines->rowCount(); ++row) {
        const ReturnableLine& line = m_sale->lines[static_cast<size_t>(row)];
        QTableWidgetItem* item = m_lines->item(row, Quantity);
        const bool open = line.left() > kEpsilon;
        const double quantity = whole ? line.left() : 0.0;
        item->setData(Qt::UserRole, quantity);
        item->setText(quantity_text(line, quantity));
        // A void takes all that is left: nothing to type.
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (open && !whole)
            flags |= Qt::ItemIsEditable;
        item->setFlags(flags);
    }
    m_refreshing = false;
    update_refund();
}

void ReturnDialog::quantity_edited(QTableWidgetItem* item)
{
    if (m_refreshing || !m_sale)
        return;
    const int row = item->row();
    if (row < 0 || row >= static_cast<int>(m_sale->lines.size()))
        return;
    const ReturnableLine& line = m_sale->lines[static_cast<size_t>(row)];
    if (item->column() == Stock) {
        m_refreshing = true;
        item->setText(stock_text(item->checkState() == Qt::Checked));
        m_refreshing = false;
        update_refund();
        return;
    }
    if (item->column() != Quantity)
        return;

    const double before = item->data(Qt::UserRole).toDouble();
    const QString typed = item->text().trimmed();
    bool is_number = typed.isEmpty();
    double quantity = 0.0;
    if (!typed.isEmpty()) {
        QString plain = typed;
        plain.replace(QLatin1Char(','), QLatin1Char('.'));
        quantity = QLocale::c().toDouble(plain, &is_number);
        is_number = is_number && std::isfinite(quantity);
    }
    QString problem;
    if (!is_number) {
        problem = QStringLiteral("%1 is not a quantity.").arg(typed);
    } else if (quantity < 0.0) {
        problem = QStringLiteral("A quantity to return is 0 or more; %1 is not one.").arg(typed);
    } else if (!line.sold_by_weight && std::abs(quantity - std::round(quantity)) > kEpsilon) {
        problem = QStringLiteral("'%1' is sold by the piece: return a whole number, not %2.")
                      .arg(line.product_name, typed);
    } else if (line.sold_by_weight &&
               std::abs(quantity * 1000.0 - std::round(quantity * 1000.0)) > 1e-6) {
        problem = QStringLiteral("'%1' is weighed to the gram: up to 3 decimals, not %2.")
                      .arg(line.product_name, typed);
    } else if (quantity > line.left() + kEpsilon) {
        problem =
            QStringLiteral("Only %1 of '%2' can come back (%3 sold, %4 returned before); "
                           "%5 is more than that.")
                .arg(quantity_text(line, line.left()), line.product_name,
                     quantity_text(line, line.sold), quantity_text(line, line.returned), typed);
    }
    m_refreshing = true;
    if (!problem.isEmpty()) {
        item->setText(quantity_text(line, before));
    } else {
        item->setData(Qt::UserRole, quantity);
        item->setText(quantity_text(line, quantity));
    }
    m_refreshing = false;
    if (!problem.isEmpty()) {
        dialogs::warning(this, QStringLiteral("Quantity Not Taken"), problem);
        m_lines->setFocus();
        return;
    }
    update_refund();
}

ReturnRequest ReturnDialog::request() const
{
    ReturnRequest request;
    request.user_id = m_user_id;
    request.approval = m_approval;
    request.reason = m_reason->currentText().trimmed();
    request.is_void = m_void->isChecked();
    if (!m_sale)
        return request;
    request.sale_id = m_sale->sale_id;
    for (int row = 0; row < m_lines->rowCount(); ++row) {
        const double quantity = quantity_of(row);
        if (quantity <= kEpsilon)
            continue;
        const ReturnableLine& line = m_sale->lines[static_cast<size_t>(row)];
        request.lines.push_back(
            {line.sale_item_id, quantity, m_lines->item(row, Stock)->checkState() == Qt::Checked});
    }
    return request;
}

void ReturnDialog::set_refund_text(int row, const QString& text)
{
    // Each change redraws and measures the column again: only real changes.
    QTableWidgetItem* item = m_lines->item(row, Refund);
    if (item->text() != text)
        item->setText(text);
}

void ReturnDialog::update_refund()
{
    if (m_refreshing)
        return;
    auto clear = [this](const QString& problem) {
        m_refund->setText(money(0.0));
        m_tenders->setText(QStringLiteral("-"));
        m_points->setText(QStringLiteral("-"));
        m_problem->setText(problem);
        for (int row = 0; row < m_lines->rowCount(); ++row)
            set_refund_text(row, QString());
    };
    if (!m_sale) {
        clear(QStringLiteral("Scan the receipt's barcode or type its invoice number, then press "
                             "Enter."));
        return;
    }
    const ReturnRequest request = this->request();
    if (request.lines.empty()) {
        clear(QStringLiteral("Set the quantity coming back on a line, or void the whole sale."));
        return;
    }
    // The figures do not depend on the reason: they show before it is given.
    ReturnRequest figures = request;
    if (figures.reason.isEmpty())
        figures.reason = QStringLiteral("-");
    if (const auto why = returns::refusal(*m_sale, figures)) {
        clear(*why);
        return;
    }
    const RefundPlan plan = returns::plan(*m_sale, figures);
    m_refund->setText(money(plan.net_amount));
    QStringList parts;
    for (const Tender& tender : plan.refunds)
        parts << tender_text(tender, money(tender.amount));
    m_tenders->setText(parts.isEmpty() ? QStringLiteral("-") : parts.join(QLatin1Char('\n')));
    if (!m_sale->customer_id) {
        m_points->setText(QStringLiteral("None: a walk-in sale"));
    } else {
        QString points = QStringLiteral("%1 taken back").arg(plan.points_reversed);
        if (plan.points_restored > 0)
            points += QStringLiteral("; %1 given back for the part paid with points")
                          .arg(plan.points_restored);
        if (plan.points_shortfall > 0) {
            points += QStringLiteral("; %1 more were earned on these goods but have been spent")
                          .arg(plan.points_shortfall);
        }
        m_points->setText(points);
    }
    for (int row = 0; row < m_lines->rowCount(); ++row) {
        const qint64 id = m_sale->lines[static_cast<size_t>(row)].sale_item_id;
        QString refund;
        for (const CreditNoteLine& line : plan.lines) {
            if (line.sale_item_id == id)
                refund = money(line.total_amount);
        }
        set_refund_text(row, refund);
    }
    m_problem->setText(request.reason.isEmpty()
                           ? QStringLiteral("Choose or type the reason for the return.")
                           : QString());
}

// ---- confirming ----

void ReturnDialog::confirm()
{
    if (!m_sale) {
        dialogs::warning(this, QStringLiteral("No Sale Chosen"),
                         QStringLiteral("Scan the receipt's barcode or type its invoice number "
                                        "first."));
        m_number->setFocus();
        return;
    }
    const ReturnRequest request = this->request();
    if (request.lines.empty()) {
        dialogs::warning(this, QStringLiteral("Nothing to Return"),
                         QStringLiteral("Set the quantity coming back on at least one line, or "
                                        "tick \"Void the whole sale\"."));
        m_lines->setFocus();
        return;
    }
    if (request.reason.isEmpty()) {
        dialogs::warning(this, QStringLiteral("Reason Needed"),
                         QStringLiteral("Choose or type the reason for the return."));
        m_reason->setFocus();
        return;
    }
    if (const auto why = returns::refusal(*m_sale, request)) {
        dialogs::warning(this, QStringLiteral("Return Not Possible"), *why);
        return;
    }
    m_confirm->setEnabled(false);
    const ReturnResult result = returns::record_return(request);
    m_confirm->setEnabled(true);
    if (!result.ok || !result.credit_note) {
        dialogs::critical(this, QStringLiteral("Return Not Recorded"),
                          result.message.isEmpty()
                              ? QStringLiteral("The return could not be recorded.")
                              : result.message);
        // Another till may have taken goods back meanwhile: show what is left now.
        if (auto again = returns::find_sale(m_sale->invoice_number)) {
            if (!again->fully_returned()) {
                m_sale = std::move(again);
                show_sale();
            }
        }
        return;
    }
    m_note = result.credit_note;
    accept();
}

// ---- the scanner ----

bool ReturnDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || m_forwarding)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool in_number = watched == m_number;
    const bool in_reason = watched == m_reason || watched == m_reason->lineEdit();
    const KeyBurst::Step step = m_keys.feed(*key);
    switch (step) {
    case KeyBurst::Step::ScanEnded:
        // The scanned characters never stay as the reason.
        if (in_reason)
            m_reason->lineEdit()->setText(m_text_before_run);
        scanned(m_keys.code());
        return true;
    case KeyBurst::Step::Enter:
        if (in_number) {
            find(m_number->text());
            return true;
        }
        break;
    case KeyBurst::Step::RunStarted:
        if (in_reason)
            m_text_before_run = m_reason->lineEdit()->text();
        break;
    default:
        break;
    }
    if (in_number || in_reason || !writes_code_text(*key))
        return QDialog::eventFilter(watched, event);
    const bool in_lines = watched == m_lines || watched == m_lines->viewport();
    if (in_lines && m_lines->currentColumn() == Quantity && quantity_key(key->text())) {
        // A person typing a quantity: the cell opens with the key.
        QTableWidgetItem* item = m_lines->currentItem();
        if (!item || !(item->flags() & Qt::ItemIsEditable))
            return true;
        m_lines->editItem(item);
        if (auto* editor =
                qobject_cast<QLineEdit*>(m_lines->indexWidget(m_lines->currentIndex()))) {
            editor->selectAll();
            m_forwarding = true;
            QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
            QApplication::sendEvent(editor, &copy);
            m_forwarding = false;
        }
        return true;
    }
    // Letters are no quantity, no tick and no button: a scan has begun.
    move_scan_to_number(key);
    return true;
}

ReturnDialog::EditorKey ReturnDialog::editor_key(QKeyEvent* key)
{
    if (m_forwarding)
        return EditorKey::Pass;
    switch (m_keys.feed(*key)) {
    case KeyBurst::Step::ScanEnded:
        return EditorKey::ScanEnded;
    case KeyBurst::Step::Enter:
        return EditorKey::Enter;
    default:
        break;
    }
    if (writes_code_text(*key) && !quantity_key(key->text()))
        return EditorKey::NoQuantity;
    return EditorKey::Pass;
}

void ReturnDialog::move_scan_to_number(QKeyEvent* key)
{
    // What the field held is replaced by the new code.
    m_number->setFocus(Qt::OtherFocusReason);
    m_number->clear();
    m_forwarding = true;
    QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
    QApplication::sendEvent(m_number, &copy);
    m_forwarding = false;
}

void ReturnDialog::forward_to_number(QKeyEvent* key)
{
    m_number->setFocus(Qt::OtherFocusReason);
    QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
    QApplication::sendEvent(m_number, &copy);
}

void ReturnDialog::scanned(const QString& code)
{
    m_number->setText(code.trimmed());
    m_number->setFocus(Qt::OtherFocusReason);
    find(code);
}

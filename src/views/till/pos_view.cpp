/*
 * The till screen: the scanner's field and the cart table on the left, and the customer, totals,
 * held sales and session buttons on the right. Scanned or typed text goes through lookup, which
 * tries a chosen suggestion, then a product barcode, then a scale label, then a typed search, and
 * adds the product to m_cart, with a weight typed before it if there is one. Each change to the
 * cart ends in update_cart_table, which rebuilds the table and then recalculate_totals. Cell edits
 * pass through apply_cell_edit, which asks for a manager's approval where the operator's rights
 * fall short and keeps that approval for the sale. m_settings, read by load_settings, decides the
 * currency symbol, whether tax shows and how scale labels are read.
 */
#include "views/till/pos_view.h"

#include "config.h"
#include "controllers/cart_voids.h"
#include "controllers/gst.h"
#include "controllers/product_controller.h"
#include "controllers/rights.h"
#include "controllers/sale_overrides.h"
#include "controllers/sales_controller.h"
#include "database/connection.h"
#include "number_format.h"
#include "platform/dialogs.h"
#include "scale_barcode.h"
#include "views/common/plain_tooltip.h"
#include "views/shell/theme.h"
#include "views/till/cart_table.h"
#include "views/till/fit_label.h"
#include "views/till/manager_override_dialog.h"
#include "views/till/quick_add_customer_dialog.h"
#include "views/till/scan_input.h"
#include "views/till/till_printer.h"
#include "views/till/till_session_dialogs.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <utility>
#include <vector>

namespace {

// Indices of the cart table's columns, in the order of the header labels set in build_left_panel.
// apply_cell_edit's `what` array is indexed by them, so Rate, Qty and Discount must stay 2, 3 and
// 4.
enum Column { Barcode, Name, Rate, Qty, Discount, TaxRate, Total };

// Delete takes one line out of the cart; with Ctrl, all of them.
// The session's keys: none of them is a key a text field takes for itself.
QKeySequence cash_movement_key()
{
    // Ctrl+M opens the cash in/out dialog; the same sequence is shown on that button through
    // with_key, so the caption and the shortcut cannot drift apart.
    return QKeySequence(Qt::CTRL | Qt::Key_M);
}

QKeySequence x_report_key()
{
    // Shift is part of this sequence and of close_key's, so a single stray Ctrl+letter never
    // starts a report or a day close.
    return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_X);
}

QKeySequence close_key()
{
    return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D);
}

QString with_key(const QString& text, const QKeySequence& key)
{
    // Builds a caption such as "Return (Ctrl+R)", with the key written in the platform's own
    // notation.
    return QStringLiteral("%1 (%2)").arg(text, key.toString(QKeySequence::NativeText));
}

QKeySequence cancel_key()
{
    // Bound to cancel_sale in the constructor and shown on the Cancel button's caption.
    return QKeySequence(Qt::CTRL | Qt::Key_Delete);
}

// No text field takes Ctrl+R for itself.
QKeySequence return_key()
{
    return QKeySequence(Qt::CTRL | Qt::Key_R);
}

// Every function key is taken by the main window or the till.
QKeySequence weight_key()
{
    // Bound in the constructor and written into the weight button's caption from this same
    // sequence.
    return QKeySequence(Qt::CTRL | Qt::Key_W);
}

QFrame* separator(QWidget* parent)
{
    // A sunken horizontal rule between the right panel's sections.
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QLabel* bold_label(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Its look comes from the "section-title" role property rather than from a font set here.
    label->setProperty("role", QStringLiteral("section-title"));
    return label;
}

} // namespace

// apply_rights and load_settings use widgets that the panels create, such as the report buttons,
// the tax caption and the scanner's field, so both panels are built first.
PosView::PosView(const OperatorRecord& user, QWidget* parent) : ScreenView(parent), m_user(user)
{
    setObjectName(QStringLiteral("posView"));
    // Parented to this view, so Qt deletes it along with the view.
    m_printer = new TillPrinter(this);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->setSpacing(15);
    // A stretch of 3 gives the cart the width left over, as the right panel has a fixed width of
    // 340.
    layout->addWidget(build_left_panel(), 3);
    layout->addWidget(build_right_panel());

    // Active only while this screen is shown, and ahead of the main window's keys.
    auto shortcut = [this](const QKeySequence& key, auto slot) {
        auto* s = new QShortcut(key, this);
        // With the window as its context, each key works whichever child of the window holds the
        // keyboard, including the cart and the customer field.
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, slot);
    };
    // F8 brings the keyboard back to the scanner's field from anywhere on the screen.
    shortcut(Qt::Key_F8, [this] { m_scan->focus(); });
    shortcut(Qt::Key_F5, [this] { trigger_checkout(); });
    shortcut(Qt::Key_F9, [this] { trigger_hold(); });
    shortcut(Qt::Key_F11, [this] { quick_add_customer(); });
    shortcut(Qt::Key_F12, [this] { trigger_reprint(); });
    shortcut(return_key(), [this] { trigger_return(); });
    shortcut(cancel_key(), [this] { cancel_sale(); });
    // Ctrl+O has no button, so its sequence is written here and not kept in a helper.
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_O), [this] { open_cash_drawer(); });
    shortcut(weight_key(), [this] { enter_weight(); });
    shortcut(cash_movement_key(), [this] { record_cash_movement(); });
    shortcut(x_report_key(), [this] { print_x_report(); });
    shortcut(close_key(), [this] { close_day(); });

    // The buttons hidden by rights are settled before the screen is first shown.
    apply_rights();
    // One read of the settings serves the currency symbol and the tax switch.
    load_settings();
    // The cart is still empty here: this writes zero amounts in the currency just read over the
    // placeholders that were built before the settings were read.
    recalculate_totals();
    refresh_customer_list();
    refresh_product_list();
}

QWidget* PosView::build_left_panel()
{
    auto* panel = new QWidget(this);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    m_scan = new ScanInput(this, panel);
    m_scan->field()->setProperty("role", QStringLiteral("till-search"));
    m_scan->suggestion_popup()->setProperty("role", QStringLiteral("till-suggestions"));
    theme::apply_stylesheet(m_scan->suggestion_popup());
    // The field's entered signal carries no text; handle_barcode_scan takes the entry from the
    // field itself.
    connect(m_scan, &ScanInput::entered, this, &PosView::handle_barcode_scan);
    auto* scan_row = new QHBoxLayout();
    scan_row->setSpacing(8);
    scan_row->addWidget(m_scan->field(), 1);
    // The caption's key comes from weight_key, the same sequence the shortcut uses.
    auto* weigh = new QPushButton(
        QStringLiteral("Weight (%1)").arg(weight_key().toString(QKeySequence::NativeText)), panel);
    weigh->setObjectName(QStringLiteral("weightButton"));
    weigh->setToolTip(QStringLiteral("Type a weight such as 1.250, then press this and scan the "
                                     "product; or select a weighed line and press it."));
    // Without focus, a click on this button leaves the keyboard on the scanner's field, where the
    // weight was typed.
    weigh->setFocusPolicy(Qt::NoFocus);
    connect(weigh, &QPushButton::clicked, this, &PosView::enter_weight);
    scan_row->addWidget(weigh);
    // Beside the scanner's field, as a return starts with the receipt's scan;
    // the summary's column has no room left at the till's smallest size.
    auto* goods_back = new QPushButton(with_key(QStringLiteral("Return"), return_key()), panel);
    goods_back->setObjectName(QStringLiteral("returnButton"));
    goods_back->setToolTip(
        QStringLiteral("Take goods back from a sale, or void a whole sale, by its invoice number"));
    goods_back->setFocusPolicy(Qt::NoFocus);
    connect(goods_back, &QPushButton::clicked, this, &PosView::trigger_return);
    scan_row->addWidget(goods_back);
    layout->addLayout(scan_row);
    m_weight_note = new QLabel(panel);
    m_weight_note->setObjectName(QStringLiteral("pendingWeightLabel"));
    m_weight_note->setTextFormat(Qt::PlainText);
    m_weight_note->setProperty("role", QStringLiteral("loyalty"));
    // Its line is kept while it is hidden, so the cart does not jump with each weighing.
    QSizePolicy keep_line = m_weight_note->sizePolicy();
    keep_line.setRetainSizeWhenHidden(true);
    m_weight_note->setSizePolicy(keep_line);
    // Hidden until a weight is pending; show_pending_weight shows it again and sets its text.
    m_weight_note->hide();
    layout->addWidget(m_weight_note);

    // Seven columns, one for each value of Column.
    m_table = new CartTable(0, 7, panel);
    m_table->setObjectName(QStringLiteral("cartTable"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Barcode"), QStringLiteral("Product Name"),
                                        QStringLiteral("Rate"), QStringLiteral("Qty"),
                                        QStringLiteral("Discount"), QStringLiteral("Tax %"),
                                        QStringLiteral("Total")});
    // Figures and headers always whole; the name takes what is left and
    // elides the rest (the whole name is the cell's tool tip).
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // This one section stretches and overrides the ResizeToContents set just above, so the name
    // column takes whatever width the figures leave.
    m_table->horizontalHeader()->setSectionResizeMode(Name, QHeaderView::Stretch);
    // With a stretched column there is nothing to scroll to sideways; a long name is elided
    // instead.
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setTextElideMode(Qt::ElideRight);
    m_table->setWordWrap(false);
    // Narrower side padding than the theme's, so the figures leave the name more room.
    m_table->setProperty("role", QStringLiteral("cart"));
    m_table->verticalHeader()->setVisible(false);
    // Rows are 40 pixels high.
    m_table->verticalHeader()->setDefaultSectionSize(40);
    // One cell is current and shown as such, so the keyboard can walk the cart.
    m_table->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_scan->take_typing_from(m_table);
    // Tab leaves the cart for the customer field; arrows walk the cells.
    m_table->setTabKeyNavigation(false);
    // update_cart_table blocks the table's signals while it fills the cells, so only the cashier's
    // own edits arrive here.
    connect(m_table, &QTableWidget::itemChanged, this, &PosView::handle_cell_edit);
    // The cart table's own Delete signal removes the line that holds the current cell.
    connect(m_table, &CartTable::delete_pressed, this, &PosView::remove_current_line);
    layout->addWidget(m_table);
    return panel;
}

QWidget* PosView::build_right_panel()
{
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("card"));
    panel->setProperty("role", QStringLiteral("card"));
    // A fixed width, so a long customer name or a large amount never pushes the cart narrower.
    panel->setFixedWidth(340);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->setSpacing(12);

    layout->addWidget(bold_label(QStringLiteral("Customer Account:"), panel));
    auto* customer_row = new QHBoxLayout();
    m_customers = new QComboBox(panel);
    m_customers->setObjectName(QStringLiteral("customerSelect"));
    m_customers->setEditable(true);
    // NoInsert: text typed into the field never becomes a new entry; settle_customer_text maps it
    // onto an existing one.
    m_customers->setInsertPolicy(QComboBox::NoInsert);
    m_customers->lineEdit()->setPlaceholderText(QStringLiteral("Select Customer"));
    // Suggestions match the typed text anywhere in an entry, ignoring case, and appear in a popup.
    m_customers->completer()->setFilterMode(Qt::MatchContains);
    m_customers->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    m_customers->completer()->setCompletionMode(QCompleter::PopupCompletion);
    m_customers->completer()->popup()->setProperty("role", QStringLiteral("till-suggestions"));
    theme::apply_stylesheet(m_customers->completer()->popup());
    // Each change of entry reaches handle_customer_changed, which sets m_customer_id and shows
    // that customer's points.
    connect(m_customers, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &PosView::handle_customer_changed);
    // A customer chosen, the scanner's next code belongs in the search field.
    connect(m_customers, qOverload<int>(&QComboBox::activated), this,
            [this] { m_scan->back_to_search(); });
    // Runs when the field loses the keyboard or Enter is pressed, so the field never keeps a
    // half-typed name.
    connect(m_customers->lineEdit(), &QLineEdit::editingFinished, this,
            &PosView::settle_customer_text);
    // Enter first checks whether the text is a product barcode typed in the wrong field; only
    // otherwise is the text settled as a customer.
    connect(m_customers->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (!take_scan_from_customer_field())
            settle_customer_text();
        m_scan->back_to_search();
    });
    // Seen before the combo box and its suggestions act on the keys.
    m_customers->installEventFilter(this);
    m_customers->lineEdit()->installEventFilter(this);
    m_customers->completer()->popup()->installEventFilter(this);
    // "F11" in this caption is written by hand and matches the F11 shortcut bound in the
    // constructor.
    auto* add = new QPushButton(QStringLiteral("+ F11"), panel);
    add->setObjectName(QStringLiteral("quickAddCustomer"));
    add->setToolTip(QStringLiteral("Add new Customer details"));
    add->setProperty("role", QStringLiteral("quick-add"));
    connect(add, &QPushButton::clicked, this, &PosView::quick_add_customer);
    customer_row->addWidget(m_customers, 4);
    customer_row->addWidget(add, 1);
    layout->addLayout(customer_row);

    m_loyalty = new QLabel(QStringLiteral("Loyalty Points Available: 0"), panel);
    m_loyalty->setObjectName(QStringLiteral("loyaltyLabel"));
    m_loyalty->setTextFormat(Qt::PlainText);
    m_loyalty->setProperty("role", QStringLiteral("loyalty"));
    layout->addWidget(m_loyalty);

    layout->addWidget(separator(panel));
    layout->addWidget(bold_label(QStringLiteral("Cart Summary"), panel));
    auto* form = new QFormLayout();
    form->setSpacing(8);
    // Amounts always show whole: a long one is drawn smaller, never cut.
    auto value = [&](const char* name, const char* role) {
        // The first text uses whatever m_currency holds at build time; recalculate_totals replaces
        // it once the settings are read.
        auto* label = new FitLabel(m_currency + QStringLiteral("0.00"), panel);
        label->setObjectName(QLatin1String(name));
        // The currency symbol is a setting: text, never markup.
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setProperty("role", QLatin1String(role));
        return label;
    };
    auto caption = [&](const char* text, const char* role) {
        auto* label = new QLabel(QLatin1String(text), panel);
        label->setProperty("role", QLatin1String(role));
        return label;
    };
    m_subtotal = value("subtotalValue", "summary");
    m_tax = value("taxValue", "summary");
    m_discount = value("discountValue", "summary");
    m_net = value("netValue", "net-payable");
    // Kept as a member so that load_settings can hide the tax row when no tax is charged.
    m_tax_label = caption("Taxes (GST/VAT):", "summary");
    form->addRow(caption("Subtotal:", "summary"), m_subtotal);
    form->addRow(m_tax_label, m_tax);
    form->addRow(caption("Discount Amount:", "summary"), m_discount);
    form->addRow(caption("Net Payable:", "summary-strong"), m_net);
    layout->addLayout(form);

    layout->addWidget(separator(panel));
    auto* held_title = new QHBoxLayout();
    held_title->addWidget(bold_label(QStringLiteral("Held Transactions:"), panel), 1);
    // The "Del" in this caption is the Delete key that eventFilter catches in the held list.
    auto* void_held = new QPushButton(QStringLiteral("Void (Del)"), panel);
    void_held->setObjectName(QStringLiteral("voidHeldButton"));
    void_held->setToolTip(
        QStringLiteral("Drop the selected held cart without a sale (Delete in the list)"));
    connect(void_held, &QPushButton::clicked, this, &PosView::void_held_sale);
    held_title->addWidget(void_held);
    layout->addLayout(held_title);
    m_held = new QListWidget(panel);
    m_held->setObjectName(QStringLiteral("heldList"));
    // A fixed height of 80 keeps the buttons below in place however many carts are held.
    m_held->setFixedHeight(80);
    // Entries wrap rather than run out of the narrow list.
    m_held->setWordWrap(true);
    m_held->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A double-click or Enter resumes the sale.
    connect(m_held, &QListWidget::itemActivated, this, &PosView::resume_held_sale);
    m_scan->take_typing_from(m_held);
    // Delete on a held cart voids it.
    m_held->installEventFilter(this);
    layout->addWidget(m_held);

    layout->addSpacing(10);
    // "&&" draws one ampersand, since a single "&" in a button's text marks a mnemonic.
    auto* pay = new QPushButton(QStringLiteral("PAY && CHECKOUT (F5)"), panel);
    pay->setObjectName(QStringLiteral("successButton"));
    pay->setProperty("role", QStringLiteral("success"));
    pay->setFixedHeight(50);
    connect(pay, &QPushButton::clicked, this, &PosView::trigger_checkout);
    layout->addWidget(pay);

    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    auto* hold = new QPushButton(QStringLiteral("Hold (F9)"), panel);
    hold->setObjectName(QStringLiteral("holdButton"));
    connect(hold, &QPushButton::clicked, this, &PosView::trigger_hold);
    // The caption's key comes from cancel_key, so it matches the shortcut.
    auto* cancel = new QPushButton(
        QStringLiteral("Cancel (%1)").arg(cancel_key().toString(QKeySequence::NativeText)), panel);
    cancel->setObjectName(QStringLiteral("dangerButton"));
    cancel->setProperty("role", QStringLiteral("danger"));
    connect(cancel, &QPushButton::clicked, this, &PosView::cancel_sale);
    row->addWidget(hold);
    row->addWidget(cancel);
    layout->addLayout(row);

    auto* reprint = new QPushButton(QStringLiteral("Reprint Old Bill (F12)"), panel);
    reprint->setObjectName(QStringLiteral("reprintButton"));
    reprint->setToolTip(QStringLiteral("Print a bill or a credit note again, by its number"));
    connect(reprint, &QPushButton::clicked, this, &PosView::trigger_reprint);
    layout->addWidget(reprint);

    // One a row: their keys are long, and a half-width button would cut them.
    auto* cash =
        new QPushButton(with_key(QStringLiteral("Cash In/Out"), cash_movement_key()), panel);
    cash->setObjectName(QStringLiteral("cashMovementButton"));
    connect(cash, &QPushButton::clicked, this, &PosView::record_cash_movement);
    // Kept as a member so apply_rights can hide it from operators without the X report right;
    // m_close_button below is kept for the same reason.
    m_x_report_button =
        new QPushButton(with_key(QStringLiteral("X Report"), x_report_key()), panel);
    m_x_report_button->setObjectName(QStringLiteral("xReportButton"));
    connect(m_x_report_button, &QPushButton::clicked, this, &PosView::print_x_report);
    layout->addWidget(cash);
    layout->addWidget(m_x_report_button);
    m_close_button = new QPushButton(with_key(QStringLiteral("Day Close / Z"), close_key()), panel);
    m_close_button->setObjectName(QStringLiteral("zCloseButton"));
    connect(m_close_button, &QPushButton::clicked, this, &PosView::close_day);
    layout->addWidget(m_close_button);
    layout->addStretch(1);

    // Every button of this panel gives up focus, so clicking one never takes the keyboard from the
    // scanner's field or the cart; the two buttons of the left panel set this one at a time.
    for (auto* button : panel->findChildren<QPushButton*>())
        button->setFocusPolicy(Qt::NoFocus);
    return panel;
}

// ---- the till session ----

void PosView::set_operator(const OperatorRecord& user)
{
    // An approval belongs to the operator it was given to: another operator starts without it,
    // while the same operator signing in again keeps it.
    if (user.id != m_user.id) {
        m_price_approval.reset();
        m_discount_approval.reset();
    }
    m_user = user;
    // The new operator's rights may differ, so the report and close buttons are shown or hidden
    // again.
    apply_rights();
}

void PosView::apply_rights()
{
    // setHidden, not setVisible: a screen not yet shown must not show its buttons as windows.
    m_x_report_button->setHidden(!rights::allowed(m_user.id, Right::XReport));
    m_close_button->setHidden(!rights::allowed(m_user.id, Right::ZClose));
}

void PosView::record_cash_movement()
{
    // Modal: the till waits until the dialog closes, and the keyboard then goes back to the search
    // field.
    CashMovementDialog dialog(m_user, m_currency, this);
    dialog.exec();
    m_scan->back_to_search();
}

void PosView::print_x_report()
{
    till_session_screens::print_x_report(this, m_user);
    m_scan->back_to_search();
}

void PosView::close_day()
{
    // The key of a hidden button says why, before any counting is asked for.
    if (!rights::allowed(m_user.id, Right::ZClose)) {
        dialogs::warning(this, QStringLiteral("Day Close"), rights::refusal(Right::ZClose));
        m_scan->back_to_search();
        return;
    }
    // The day close receives the settings this view read last.
    CloseDialog dialog(m_user, m_settings, this);
    dialog.exec();
    m_scan->back_to_search();
}

// ---- settings, lists and refresh ----

void PosView::load_settings()
{
    // When the read fails, m_settings keeps what the last successful read gave, while the currency
    // falls back to "$".
    if (const auto settings = read_settings()) {
        m_settings = *settings;
        const auto found = m_settings.find(QStringLiteral("currency_symbol"));
        // A missing currency_symbol setting also gives "$".
        m_currency = found != m_settings.end() ? found->second : QStringLiteral("$");
    } else {
        m_currency = QStringLiteral("$");
    }
    // The scanner's field receives the same symbol the totals use.
    m_scan->set_currency(m_currency);
    // Not charging tax hides the tax column, its caption and its amount together.
    const bool taxed = charges_tax();
    m_table->setColumnHidden(TaxRate, !taxed);
    m_tax_label->setVisible(taxed);
    m_tax->setVisible(taxed);
}

bool PosView::charges_tax() const
{
    // Only a Regular GST registration charges tax; every other registration shows and charges
    // none.
    return gst::registration(m_settings) == gst::Registration::Regular;
}

void PosView::refresh_customer_list()
{
    // The walk-in entry is always first and carries id 0, which handle_customer_changed reads as
    // no customer.
    std::vector<std::pair<QString, qint64>> entries{
        {QStringLiteral("Walk-in Customer"), qint64(0)}};
    for (const CustomerRecord& c : SalesController::get_customers()) {
        // A stored customer named exactly "Walk-in Customer" is left out, so that name is listed
        // once.
        if (c.name == QLatin1String("Walk-in Customer"))
            continue;
        // Each entry reads "name (phone)"; quick_add_customer finds a new customer by building the
        // same text.
        entries.emplace_back(QStringLiteral("%1 (%2)").arg(c.name, c.phone), c.id);
    }
    {
        // With signals blocked, clearing and refilling fire no index changes;
        // handle_customer_changed is called once, by hand, at the end.
        const QSignalBlocker blocker(m_customers);
        // Filling a combo box with thousands of entries takes longer than a
        // frame; on most visits nothing changed and the list stays as it is.
        bool same = m_customers->count() == static_cast<int>(entries.size());
        // The list counts as the same only when every text and id matches in order; a changed
        // phone, for example, changes its entry's text and the whole list is refilled.
        for (int i = 0; same && i < m_customers->count(); ++i) {
            same = m_customers->itemText(i) == entries[static_cast<size_t>(i)].first &&
                   m_customers->itemData(i).toLongLong() == entries[static_cast<size_t>(i)].second;
        }
        if (!same) {
            m_customers->clear();
            for (const auto& [text, id] : entries)
                m_customers->addItem(text, id);
        }
        // Every refresh goes back to the walk-in entry, whatever customer was chosen before.
        m_customers->setCurrentIndex(0);
        // The editable field may still hold typed text; it is set back to the entry's own text.
        if (m_customers->currentText() != m_customers->itemText(0))
            m_customers->setEditText(m_customers->itemText(0));
    }
    // Called by hand because the blocker kept setCurrentIndex from signalling.
    handle_customer_changed(0);
}

void PosView::handle_customer_changed(int index)
{
    // An index of -1, nothing selected, counts the same as the walk-in entry.
    const qint64 id = index >= 0 ? m_customers->itemData(index).toLongLong() : 0;
    // An id of 0 or below means no customer, so neither points nor an account apply.
    m_customer_id = id > 0 ? std::optional<qint64>(id) : std::nullopt;
    if (!m_customer_id) {
        m_loyalty->setText(QStringLiteral("Loyalty Points Available: 0"));
        return;
    }
    try {
        // IFNULL turns a customer with no points recorded into 0; a customer with no row gives no
        // value, and then the label keeps its previous text.
        const auto points = get_db_read_session([&](Session& s) {
            return s.scalar_int("SELECT IFNULL(loyalty_points, 0) FROM customers WHERE id = ?",
                                *m_customer_id);
        });
        if (points)
            m_loyalty->setText(QStringLiteral("Loyalty Points Available: %1").arg(*points));
    } catch (const std::exception&) {
        // The scope has logged it; the label keeps what it showed.
    }
}

void PosView::settle_customer_text()
{
    // The field shows the selected customer and nobody else: a typed part of
    // a name becomes that customer when it names exactly one entry, and
    // otherwise the selected customer's text comes back.
    QLineEdit* field = m_customers->lineEdit();
    const QString typed = field->text().trimmed();
    int chosen = -1;
    if (!typed.isEmpty()) {
        // An exact match is tried first; MatchFixedString ignores case unless told otherwise, so
        // "walk-in customer" picks the walk-in entry.
        chosen = m_customers->findText(typed, Qt::MatchFixedString);
        if (chosen < 0) {
            // Otherwise a part of a name: as soon as a second entry contains it, chosen goes back
            // to -1 and the current customer stays.
            for (int i = 0; i < m_customers->count(); ++i) {
                if (!m_customers->itemText(i).contains(typed, Qt::CaseInsensitive))
                    continue;
                if (chosen >= 0) {
                    chosen = -1;
                    break;
                }
                chosen = i;
            }
        }
    }
    // Signals are not blocked here, so the change reaches handle_customer_changed through
    // currentIndexChanged.
    if (chosen >= 0 && chosen != m_customers->currentIndex())
        m_customers->setCurrentIndex(chosen);
    // Whatever was chosen, the field is given the current entry's full text, so a typed part of a
    // name never remains.
    const QString shown = m_customers->itemText(m_customers->currentIndex());
    if (field->text() != shown)
        field->setText(shown);
    field->home(false); // the name's start in sight, not its end
}

void PosView::refresh_product_list()
{
    // The suggestions are refreshed so that a product added since the screen was last shown can be
    // found by name.
    m_scan->refresh_suggestions();
}

void PosView::refresh_view()
{
    // Rights and settings come first, since the tax setting decides the tax column the cart
    // rebuild fills; the keyboard goes to the scanner's field last.
    apply_rights();
    load_settings();
    refresh_customer_list();
    refresh_product_list();
    refresh_held_sales_list();
    update_cart_table();
    m_scan->focus();
}

void PosView::clear_current_sale()
{
    m_cart.clear();
    // Price and discount approvals belong to the sale just ended, so the next sale starts without
    // them.
    m_price_approval.reset();
    m_discount_approval.reset();
    m_total_discount = 0.0;
    m_pending_weight.reset();
    show_pending_weight();
    m_scan->clear();
    // When the index is already 0 this emits no change, so handle_customer_changed is called by
    // hand just after.
    m_customers->setCurrentIndex(0);
    handle_customer_changed(0);
    update_cart_table();
    m_scan->focus();
}

void PosView::escape_pressed()
{
    // Esc takes back what the cashier typed or opened, never the sale.
    if (m_customers->completer()->popup()->isVisible())
        m_customers->completer()->popup()->hide();
    // The scanner's field drops both its suggestions and its text; the cart and the customer stay.
    m_scan->close_popup();
    m_scan->clear();
    m_pending_weight.reset();
    show_pending_weight();
    m_scan->back_to_search();
}

void PosView::cancel_sale()
{
    // An open cell editor is committed first; if that edit drew a warning, the cancel stops here
    // so the cashier sees the cart as it stands.
    if (!finish_cell_edit())
        return;
    // An empty cart needs no confirmation; a refused or failed drop_cart keeps the sale.
    if (!m_cart.empty() && !drop_cart(true)) {
        m_scan->back_to_search();
        return;
    }
    clear_current_sale();
}

bool PosView::drop_cart(bool confirm)
{
    // drop_cart never clears the cart itself: it asks for consent, records the emptying and leaves
    // the clearing to the caller.
    if (m_cart.empty())
        return true;
    std::optional<quint64> approval;
    // Without the EmptyCart right, a manager's approval is asked for even when confirm is false.
    if (!rights::allowed(m_user.id, Right::EmptyCart)) {
        // The manager's approval is the confirmation.
        approval = ManagerOverrideDialog::ask(m_user.id, Right::EmptyCart, this);
        if (!approval)
            return false;
    } else if (confirm) {
        // The question counts the lines: 1 line is asked about in the singular, 4 lines as "all 4
        // lines".
        const auto lines = m_cart.lines().size();
        const QString question =
            lines == 1
                ? QStringLiteral("Remove the 1 line from the cart and start again?")
                : QStringLiteral("Remove all %1 lines from the cart and start again?").arg(lines);
        if (!dialogs::warning_question(this, QStringLiteral("Cancel Sale"), question))
            return false;
    }
    // The totals are recomputed so that the net recorded is the cart's net at this moment.
    recalculate_totals();
    const OpResult recorded =
        cart_voids::empty_cart(m_user.id, m_cart.lines(), m_totals.net, approval);
    // When recording fails the cart is kept, and the warning shows the reason the recording gave.
    if (!recorded.ok) {
        dialogs::warning(this, QStringLiteral("Cart Not Emptied"), recorded.message);
        return false;
    }
    return true;
}

void PosView::remove_current_line()
{
    const QTableWidgetItem* current = m_table->currentItem();
    if (!current)
        return;
    // Every cell carries its line's id, so the current cell in any column names the line.
    const qint64 id = current->data(Qt::UserRole).toLongLong();
    // Setting the quantity to 0 takes the line out of the cart through PosCart.
    m_cart.set_quantity(id, 0.0);
    update_cart_table();
}

// ---- lookup and the cart ----

bool PosView::eventFilter(QObject* watched, QEvent* event)
{
    // The keys reach the combo box (the field's focus proxy), or the popup
    // while its suggestions are open; each hands them on to the field.
    if (watched == m_held && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        // Returning true keeps the list from acting on the Delete itself.
        void_held_sale();
        return true;
    }
    // The combo box, its line edit and the completer's popup are all watched, as the keys reach
    // whichever of them holds the keyboard.
    const bool customer_keys = watched == m_customers || watched == m_customers->lineEdit() ||
                               watched == m_customers->completer()->popup();
    if (customer_keys && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Each key press is fed to m_customer_keys; when it reports a finished scan, the gathered
        // code goes to the cart and this key press goes no further.
        if (m_customer_keys.feed(*key) == KeyBurst::Step::ScanEnded) {
            scan_into_customer_field(m_customer_keys.code());
            return true;
        }
        // An Enter after a barcode typed slowly, too slowly to count as a scan, is also turned
        // into a lookup, but only when the text is a known product barcode.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            take_scan_from_customer_field()) {
            return true;
        }
    }
    return ScreenView::eventFilter(watched, event);
}

bool PosView::take_scan_from_customer_field()
{
    // A product's barcode typed into the customer field, however slowly,
    // names no customer: it belongs in the cart.
    const QString typed = m_customers->lineEdit()->text().trimmed();
    // Three tests in turn: empty text is no barcode; text that exactly names a customer entry
    // stays a customer; and the text must be a known product barcode.
    if (typed.isEmpty() || m_customers->findText(typed, Qt::MatchFixedString) >= 0 ||
        !ProductController::get_product_by_barcode(typed))
        return false;
    scan_into_customer_field(typed);
    return true;
}

void PosView::scan_into_customer_field(const QString& code)
{
    // A scanner types into whatever has the keyboard. Its code goes to the
    // cart as if scanned into the search field; the customer field forgets
    // the scanned characters and keeps its customer.
    m_customers->completer()->popup()->hide();
    QLineEdit* field = m_customers->lineEdit();
    // The field returns to the current customer's text, dropping the scanned characters.
    field->setText(m_customers->itemText(m_customers->currentIndex()));
    field->home(false);
    const QString text = code.trimmed();
    // An empty code, such as one made only of spaces, looks nothing up.
    if (!text.isEmpty())
        lookup(text);
    m_scan->back_to_search();
}

void PosView::select_customer(std::optional<qint64> id)
{
    // No id, or an id not in the list, selects the walk-in entry at index 0.
    int index = id ? m_customers->findData(*id) : 0;
    if (index < 0)
        index = 0;
    m_customers->setCurrentIndex(index);
    if (m_customers->currentText() != m_customers->itemText(index))
        m_customers->setEditText(m_customers->itemText(index));
    // Called by hand, as setCurrentIndex emits nothing when the index does not change.
    handle_customer_changed(index);
}

void PosView::handle_barcode_scan()
{
    // The entry is taken from the field; empty text only brings the keyboard back.
    const QString text = m_scan->take_entry();
    if (!text.isEmpty())
        lookup(text);
    m_scan->focus();
}

void PosView::lookup(const QString& text)
{
    // A chosen suggestion adds the product as it is now, so its stock is
    // the one the store holds, whatever changed since the till was shown.
    if (const auto id = m_scan->find_exact(text)) {
        if (const auto product = ProductController::get_product(*id)) {
            add_found_product(*product);
            return;
        }
    }
    // A product's own barcode is tried before a scale label, so a product whose barcode would also
    // read as a label is found as itself.
    if (const auto product = ProductController::get_product_by_barcode(text)) {
        add_found_product(*product);
        return;
    }
    if (add_scale_label(text))
        return;
    // Typed by a person: a SKU, a whole name, or what brings up one suggestion.
    if (const auto id = m_scan->find_typed(text)) {
        if (const auto product = ProductController::get_product(*id)) {
            add_found_product(*product);
            return;
        }
    }
    // Reached only when all four ways fail; the warning quotes the text as it was entered.
    dialogs::warning(this, QStringLiteral("Product Not Found"),
                     QStringLiteral("No product matches: %1").arg(text));
}

bool PosView::add_scale_label(const QString& code)
{
    // Only after the ordinary barcodes: a product whose own barcode starts
    // with 2 is never read as a scale's label.
    const scale_barcode::Result label =
        scale_barcode::read(code, scale_barcode::rules_of(m_settings));
    // NoRule: no scale rule in the settings matches the code, so false lets lookup go on to the
    // typed search.
    if (label.fault == scale_barcode::Fault::NoRule)
        return false;
    // A code that matches a rule but cannot be read is refused here; true ends the lookup without
    // a typed search.
    if (!label.reading) {
        dialogs::warning(this, QStringLiteral("Invalid Barcode"),
                         QStringLiteral("Not a valid barcode: %1").arg(code));
        return true;
    }
    // The label carries its own weight: one typed before it is dropped.
    m_pending_weight.reset();
    show_pending_weight();
    // The item code is read as text and turned into a number to find the product by its PLU.
    const auto product = ProductController::get_product_by_plu(label.reading->plu.toLongLong());
    if (!product) {
        dialogs::warning(this, QStringLiteral("Product Not Found"),
                         QStringLiteral("No product has the scale's item code %1 (barcode %2).")
                             .arg(label.reading->plu, code));
        return true;
    }
    double quantity = 0.0;
    // A weight label gives a quantity through quantity_of, in the product's own unit.
    if (label.reading->rule.carries == scale_barcode::Carries::Weight) {
        quantity = scale_barcode::quantity_of(label.reading->value, product->unit);
    } else {
        // The quantity that comes to the printed price at the product's rate:
        // kept unrounded, so that the line is the printed price to the paisa.
        const double rate = round_to_cents(product->selling_price);
        if (rate <= 0.0) {
            dialogs::warning(this, QStringLiteral("Product Not Found"),
                             QStringLiteral("%1 has no selling price to weigh the label's price "
                                            "by.")
                                 .arg(product->name));
            return true;
        }
        // The printed value is in hundredths: a label of 4550 at a rate of 91.00 gives 45.50 / 91
        // = 0.5 units, and the line comes to 45.50.
        quantity = static_cast<double>(label.reading->value) / 100.0 / rate;
    }
    add_product_to_cart(*product, quantity);
    return true;
}

template <typename ProductRecord>
void PosView::add_product_to_cart(const ProductRecord& product, double quantity)
{
    // Marked before the add, so the rebuild that follows scrolls this product's line into sight.
    m_touched_line = product.id;
    // A refusal names the product and the quantity still available; the cart is then left as it
    // was and the table is not rebuilt.
    if (const auto refusal = m_cart.add(product, quantity)) {
        dialogs::warning(
            this, QStringLiteral("Out of Stock"),
            QStringLiteral("Cannot add more of '%1'. Only %2 units are available in stock.")
                .arg(refusal->name,
                     number_format::fixed(refusal->available, product.sold_by_weight ? 3 : 1)));
        return;
    }
    update_cart_table();
}

template <typename ProductRecord> void PosView::add_found_product(const ProductRecord& product)
{
    // With no weight pending, the product is added with the default quantity.
    if (!m_pending_weight) {
        add_product_to_cart(product);
        return;
    }
    // std::exchange takes the weight and clears it in one step, so even a refused product uses it
    // up; the note is hidden straight after.
    const double weight = *std::exchange(m_pending_weight, std::nullopt);
    show_pending_weight();
    // A piece product refuses the weight and nothing is added: the weight is not taken as a count.
    if (!product.sold_by_weight) {
        dialogs::warning(this, QStringLiteral("Not Sold by Weight"),
                         QStringLiteral("'%1' is sold by the piece, not by weight: the weight %2 "
                                        "was not used and nothing was added.")
                             .arg(product.name, number_format::fixed(weight, 3)));
        return;
    }
    add_product_to_cart(product, weight);
}

std::optional<double> PosView::typed_weight(const QString& typed)
{
    // Up to the gram: at most 3 decimals, above 0, no more than a cart cell takes.
    static const QRegularExpression pattern(QStringLiteral("^\\d{0,6}(\\.\\d{0,3})?$"));
    const auto value = cart_cell_number(typed);
    // kMaxCellQuantity is the same cap a typed quantity cell has, so a weight that passes here
    // also passes apply_cell_edit.
    if (!pattern.match(typed).hasMatch() || !value || *value <= 0.0 || *value > kMaxCellQuantity) {
        dialogs::warning(this, QStringLiteral("Invalid Weight"),
                         QStringLiteral("A weight is a number above 0 with up to 3 decimals, "
                                        "such as 1.250 (up to %1): %2 is not one.")
                             .arg(number_format::fixed(kMaxCellQuantity, 3), typed));
        return std::nullopt;
    }
    return *value;
}

void PosView::show_pending_weight()
{
    // The note keeps its space while hidden; its text is set only when a weight is pending.
    m_weight_note->setVisible(m_pending_weight.has_value());
    if (m_pending_weight) {
        m_weight_note->setText(
            QStringLiteral("Weight %1 for the next product: scan or choose it (Esc cancels).")
                .arg(number_format::fixed(*m_pending_weight, 3)));
    }
}

void PosView::enter_weight()
{
    if (!finish_cell_edit())
        return;
    // Text in the scanner's field is a weight for the next product, not a change to a line; an
    // invalid one was already warned about in typed_weight.
    const QString typed = m_scan->take_entry();
    if (!typed.isEmpty()) {
        if (const auto weight = typed_weight(typed)) {
            m_pending_weight = *weight;
            show_pending_weight();
        }
        m_scan->back_to_search();
        return;
    }
    // With no text typed, the line holding the current cell is the one weighed.
    const QTableWidgetItem* current = m_table->currentItem();
    const CartLine* line =
        current ? m_cart.find(current->data(Qt::UserRole).toLongLong()) : nullptr;
    if (!line) {
        dialogs::information(
            this, QStringLiteral("Weight"),
            QStringLiteral("Type the weight (such as 1.250) in the search field, press %1, then "
                           "scan the product. To weigh a line already in the cart, select it "
                           "and press %1.")
                .arg(weight_key().toString(QKeySequence::NativeText)));
        m_scan->back_to_search();
        return;
    }
    // Copied before the modal dialog, whose event loop may change the cart; after it only the id
    // and the name are used.
    const qint64 id = line->id;
    const QString name = line->name;
    if (!line->sold_by_weight) {
        dialogs::warning(this, QStringLiteral("Not Sold by Weight"),
                         QStringLiteral("'%1' is sold by the piece, not by weight: its quantity "
                                        "stays a whole number.")
                             .arg(name));
        m_scan->back_to_search();
        return;
    }
    // The question starts with the line's present quantity to 3 decimals.
    const auto answer =
        dialogs::get_text(this, QStringLiteral("Weight"), QStringLiteral("Weight of %1:").arg(name),
                          number_format::fixed(line->quantity, 3));
    // A cancelled or blank answer leaves the line as it was.
    if (answer && !answer->trimmed().isEmpty()) {
        if (const auto weight = typed_weight(answer->trimmed())) {
            m_touched_line = id;
            // Sent through apply_cell_edit as if typed in the Qty cell, so the stock check there
            // applies to a weight too.
            apply_cell_edit(id, Qty, number_format::fixed(*weight, 3));
            update_cart_table();
        }
    }
    m_scan->back_to_search();
}

QString PosView::money(double value) const
{
    // For example "$" and 12.5 give "$12.50".
    return m_currency + number_format::fixed(value, 2);
}

void PosView::update_cart_table()
{
    {
        // Blocked while rebuilding, so that setItem raises no itemChanged and handle_cell_edit
        // only hears the cashier's edits.
        const QSignalBlocker blocker(m_table);
        // The current cell stays on its line and column across the rebuild.
        const int current_column = m_table->currentColumn();
        const int current_row = m_table->currentRow();
        std::optional<qint64> current_line;
        if (const QTableWidgetItem* current = m_table->currentItem())
            current_line = current->data(Qt::UserRole).toLongLong();
        const bool taxed = charges_tax();
        // Setting the row count to 0 first drops every old item, so each row is built new from the
        // cart.
        m_table->setRowCount(0);
        m_table->setRowCount(static_cast<int>(m_cart.lines().size()));
        int row = 0;
        for (const CartLine& line : m_cart.lines()) {
            auto cell = [&](int column, const QString& text, bool editable) {
                auto* item = new QTableWidgetItem(text);
                // Every cell stores its line's id in Qt::UserRole; edits, deletes and weighing
                // find their line through it.
                item->setData(Qt::UserRole, line.id);
                Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
                if (editable)
                    flags |= Qt::ItemIsEditable;
                item->setFlags(flags);
                m_table->setItem(row, column, item);
            };
            cell(Barcode, line.barcode, false);
            cell(Name, line.name, false);
            m_table->item(row, Name)->setToolTip(plain_tooltip(line.name));
            cell(Rate, number_format::fixed(line.unit_price, 2), true);
            cell(Qty, number_format::fixed(line.quantity, line.sold_by_weight ? 3 : 1), true);
            cell(Discount, number_format::fixed(line.discount, 2), true);
            // "Exempt" shows only while tax is charged; without tax every line shows 0.0%, though
            // the column is hidden then.
            cell(TaxRate,
                 taxed && line.tax_exempt
                     ? QStringLiteral("Exempt")
                     : number_format::fixed(taxed ? line.tax_rate : 0.0, 1) + QLatin1Char('%'),
                 false);
            // The line total depends on the tax switch, the same one the summary's totals use.
            cell(Total, number_format::fixed(PosCart::line_total(line, taxed), 2), false);
            ++row;
        }
        // Finds a line's row by the id on its Barcode cell; -1 when there is no id or no such
        // line.
        auto row_of = [this](std::optional<qint64> id) {
            if (!id)
                return -1;
            for (int r = 0; r < m_table->rowCount(); ++r) {
                if (m_table->item(r, Barcode)->data(Qt::UserRole).toLongLong() == *id)
                    return r;
            }
            return -1;
        };
        // When the current line is gone, the cell stays on the same row or the last one: removing
        // the last of 5 lines with row 4 current leaves row 3 current.
        if (m_table->rowCount() > 0 && current_column >= 0) {
            int back = row_of(current_line);
            if (back < 0)
                back = std::min(current_row, m_table->rowCount() - 1);
            m_table->setCurrentCell(back, current_column);
        }
        // The line just scanned or changed is in sight, however long the cart.
        const int touched = row_of(m_touched_line);
        if (touched >= 0)
            m_table->bring_into_view(m_table->item(touched, Name));
        else if (m_table->currentItem())
            m_table->bring_into_view(m_table->currentItem());
        // Cleared, so the next rebuild scrolls to the current cell instead, unless a new line is
        // touched first.
        m_touched_line.reset();
    }
    // Run after the blocker's scope ends, from the cart just shown.
    recalculate_totals();
}

void PosView::recalculate_totals()
{
    // The same tax switch as the table, so the lines and the summary always agree.
    m_totals = m_cart.totals(charges_tax());
    m_total_discount = m_totals.discount;
    m_subtotal->setText(money(m_totals.subtotal));
    m_discount->setText(money(m_totals.discount));
    m_tax->setText(money(m_totals.tax));
    m_net->setText(money(m_totals.net));
}

void PosView::handle_cell_edit(QTableWidgetItem* item)
{
    // The item's stored id names its line; the column decides what the typed text changes.
    const qint64 id = item->data(Qt::UserRole).toLongLong();
    m_touched_line = id;
    // Read by finish_cell_edit: false when this edit ended in a warning.
    m_edit_clean = apply_cell_edit(id, item->column(), item->text());
    // Rebuilt once the editor that sent this change has let go of its item;
    // then the keyboard goes back to the scanner's field.
    QTimer::singleShot(0, this, [this] {
        update_cart_table();
        m_scan->back_to_search();
    });
}

// Applies one typed cell value to the cart; false when the operator was warned.
bool PosView::apply_cell_edit(qint64 id, int column, const QString& typed)
{
    // Text that is not a number gives no value and changes nothing.
    const auto value = cart_cell_number(typed);
    const CartLine* line = m_cart.find(id);
    if (!value || !line)
        return true; // not a number: ignored, the rebuild shows the old value
    // Copied first, since the approval dialogs below run their own event loops.
    const QString name = line->name;
    const double stock = line->stock_qty;
    const int quantity_decimals = line->sold_by_weight ? 3 : 1;
    const bool quantity = column == Qty;
    // A quantity has its own cap; the rate and the discount share the money cap.
    const double limit = quantity ? kMaxCellQuantity : kMaxCellMoney;
    // Only the three editable columns are checked; a rate over the cap is refused before any
    // approval is asked for.
    if (*value > limit && (column == Rate || column == Qty || column == Discount)) {
        // Indexed by column: the empty entries stand for Barcode and Name, which never reach this
        // warning.
        static const char* const what[] = {"", "", "rate", "quantity", "discount"};
        dialogs::warning(this, QStringLiteral("Number Too Large"),
                         QStringLiteral("The %1 cannot be more than %2; %3 was not recorded.")
                             .arg(QLatin1String(what[column]),
                                  number_format::fixed(limit, quantity ? 1 : 2), typed.trimmed()));
        return false;
    }
    switch (column) {
    case Rate:
        // A rate other than the catalogue price may need a manager; a refusal leaves the rate as
        // it was.
        if (!may_set_rate(id, *value))
            return false;
        m_cart.set_rate(id, *value);
        break;
    case Qty:
        // Only the OutOfStock warning from set_quantity is shown here; stock was read before the
        // edit.
        if (m_cart.set_quantity(id, *value) == PosCart::EditWarning::OutOfStock) {
            dialogs::warning(this, QStringLiteral("Out of Stock"),
                             QStringLiteral("Only %1 units are available in stock for '%2'.")
                                 .arg(number_format::fixed(stock, quantity_decimals), name));
            return false;
        }
        break;
    case Discount:
        // Approval is asked only for a discount above 0 and no more than the rate; 0 clears
        // without asking, and one above the rate goes to set_discount, which refuses it with the
        // warning below.
        if (*value > 0.0 && *value <= line->unit_price && !may_set_discount(id, *value))
            return false;
        if (m_cart.set_discount(id, *value) == PosCart::EditWarning::InvalidDiscount) {
            dialogs::warning(this, QStringLiteral("Invalid Discount"),
                             QStringLiteral("Discount cannot exceed the product rate."));
            return false;
        }
        break;
    default:
        break;
    }
    return true;
}

bool PosView::may_set_rate(qint64 id, double rate)
{
    const CartLine* line = m_cart.find(id);
    // The cart line's id is the product's id, so the catalogue record is read by it.
    const auto product = ProductController::get_product(id);
    // A product gone from the catalogue is refused by the checkout itself.
    if (!line || !product || rights::allowed(m_user.id, Right::PriceAtTill))
        return true;
    // A negative rate is compared as 0.
    const double typed = round_to_cents(std::max(0.0, rate));
    // A rate equal to the catalogue price to the cent needs no approval: 49.999 rounds to 50.00
    // and matches a price of 50.00.
    if (std::abs(typed - round_to_cents(product->selling_price)) < 0.005)
        return true;
    // The dialog's wait lets other events run: what the line was is kept now.
    const QString name = line->name;
    const double was = line->unit_price;
    if (const auto approval = ManagerOverrideDialog::ask(m_user.id, Right::PriceAtTill, this)) {
        // Kept for the sale; clear_current_sale or a change of operator drops it.
        m_price_approval = approval;
        return true;
    }
    dialogs::warning(
        this, QStringLiteral("Rate Not Changed"),
        QStringLiteral("%1\nThe rate of %2 stays %3: changing it needs a manager's approval.")
            .arg(rights::refusal(Right::PriceAtTill), name, money(was)));
    return false;
}

bool PosView::may_set_discount(qint64 id, double discount)
{
    const CartLine* line = m_cart.find(id);
    const auto product = ProductController::get_product(id);
    if (!line || !product)
        return true;
    // The per-unit discount is taken to the cent and multiplied by the quantity: 2.50 a unit on 3
    // units gives 7.50, which sale_overrides weighs against the catalogue price and discount.
    const double per_unit = round_to_cents(discount);
    const double given =
        sale_overrides::given_discount(product->selling_price, product->discount, line->quantity,
                                       round_to_cents(per_unit * line->quantity));
    // The base is the line before discount, at its current rate: 3 units at 40.00 give 120.00.
    const double base = round_to_cents(line->quantity * line->unit_price);
    // Whether the operator may give this much on its own is decided by rights from the discount
    // given and that base.
    if (rights::discount_allowed(m_user.id, given, base))
        return true;
    const QString name = line->name;
    if (const auto approval =
            ManagerOverrideDialog::ask(m_user.id, Right::DiscountOverLimit, this)) {
        m_discount_approval = approval;
        return true;
    }
    dialogs::warning(this, QStringLiteral("Discount Not Applied"),
                     QStringLiteral("%1\nThe discount of %2 a unit on %3 was not applied: it "
                                    "needs a manager's approval.")
                         .arg(rights::refusal(Right::DiscountOverLimit), money(per_unit), name));
    return false;
}

bool PosView::finish_cell_edit()
{
    // Reset first: committing an open editor raises itemChanged, and handle_cell_edit then sets it
    // from the edit's outcome.
    m_edit_clean = true;
    // No editor was open, so there is nothing to finish and the caller goes on.
    if (!m_table->commit_open_editor())
        return true;
    // Rebuilt now rather than when handle_cell_edit's zero-delay timer fires, so the caller sees
    // the cart as edited.
    update_cart_table();
    return m_edit_clean;
}

void PosView::quick_add_customer()
{
    // The customer added is the one being served; without one added, the
    // customer chosen before stays.
    const std::optional<qint64> chosen = m_customer_id;
    QuickAddCustomerDialog dialog(this);
    dialog.exec();
    if (dialog.result() == QDialog::Accepted) {
        refresh_customer_list();
        // Found by the "name (phone)" text that refresh_customer_list builds for every entry.
        const int added = m_customers->findText(
            QStringLiteral("%1 (%2)").arg(dialog.saved_name(), dialog.saved_phone()));
        // Index 0 is the walk-in entry, so only a match above it counts as the added customer;
        // otherwise the earlier choice comes back.
        select_customer(added > 0 ? std::optional<qint64>(m_customers->itemData(added).toLongLong())
                                  : chosen);
    } else {
        select_customer(chosen);
    }
    m_scan->back_to_search();
}

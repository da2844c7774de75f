/*
 * Till session dialogs: the opening float, cash paid in or out, and the two-page day close, plus
 * till_session_screens helpers that open the float dialog, print an X report, and print any till
 * report. Every typed amount passes through typed_money, which parses the text and then applies
 * till_sessions::money_refusal. CloseDialog reads the count into m_count on Continue, checks the
 * ZClose right, previews expected against counted, and shows the review page. Its close step sends
 * that stored count plus the typed reason to till_sessions::close_session. It then accepts and
 * prints the resulting Z report through print_report, which reuses the parent's TillPrinter when
 * it finds one.
 */
#include "views/till/till_session_dialogs.h"

#include "config.h"
#include "controllers/rights.h"
#include "controllers/tenders.h"
#include "number_format.h"
#include "platform/dialogs.h"
#include "services/till_report_document.h"
#include "views/common/form_dialog_frame.h"
#include "views/till/till_printer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Prefixes the currency symbol to the amount formatted with two decimals, so "$" and 12.5 should
// read "$12.50".
QString money_text(const QString& currency, double amount)
{
    return currency + number_format::fixed(amount, 2);
}

// Falls back to "$" when the settings hold no currency_symbol entry.
QString currency_of(const SettingsMap& settings)
{
    const auto found = settings.find(u"currency_symbol"_s);
    return found != settings.end() ? found->second : u"$"_s;
}

// Reads the settings afresh; when they cannot be read, "$" is used.
QString currency_now()
{
    const auto settings = read_settings();
    return settings ? currency_of(*settings) : u"$"_s;
}

// Plain text, so a label's text is never taken as rich text; word wrap keeps long instructions
// within the dialog's width.
QLabel* plain_label(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

// `why` is written only on failure and is dereferenced, so it must not be null. On success the
// parsed amount is returned.
std::optional<double> typed_money(const QString& text, const QString& what, QString* why)
{
    bool ok = false;
    const double amount = text.trimmed().toDouble(&ok);
    if (!ok) {
        *why = u"%1 must be an amount such as 500 or 1250.50."_s.arg(what);
        return std::nullopt;
    }
    // Rules beyond parsing come from till_sessions::money_refusal; when it refuses, its message
    // becomes the reason.
    if (const auto refusal = till_sessions::money_refusal(amount, what)) {
        *why = *refusal;
        return std::nullopt;
    }
    return amount;
}

// ---- the opening float ----

OpeningFloatDialog::OpeningFloatDialog(const OperatorRecord& user, const QString& currency,
                                       QWidget* parent)
    : QDialog(parent), m_user(user), m_float(new QLineEdit(this))
{
    setObjectName(u"openingFloatDialog"_s);
    setWindowTitle(u"Open the Till"_s);
    setMinimumWidth(420);
    FormDialogFrame frame(this, 10);
    frame.form()->addRow(plain_label(
        u"No till session is open. Count the cash in the drawer and enter it as the opening "
        "float; the proposal is what the last close left there."_s,
        this));
    m_float->setObjectName(u"openingFloatInput"_s);
    // The proposed float comes from till_sessions with two decimals; selectAll lets the cashier
    // type over it at once.
    m_float->setText(number_format::fixed(till_sessions::proposed_float(), 2));
    m_float->selectAll();
    frame.form()->addRow(u"Opening float (%1):"_s.arg(currency), m_float);
    // The button does not accept the dialog itself; open_session decides whether it closes.
    QPushButton* open = frame.finish(u"Open Session"_s);
    connect(open, &QPushButton::clicked, this, &OpeningFloatDialog::open_session);
}

void OpeningFloatDialog::open_session()
{
    QString why;
    const auto amount = typed_money(m_float->text(), u"The opening float"_s, &why);
    // A bad amount keeps the dialog open with focus back on the field.
    if (!amount) {
        dialogs::warning(this, u"Opening Float"_s, why);
        m_float->setFocus();
        return;
    }
    // On failure the error is shown and the dialog stays open, so the cashier can try again or
    // cancel.
    const OpResult result = till_sessions::open_session(m_user.id, *amount);
    if (!result.ok) {
        dialogs::critical(this, u"Error"_s, result.message);
        return;
    }
    accept();
}

// ---- cash in and out ----

CashMovementDialog::CashMovementDialog(const OperatorRecord& user, const QString& currency,
                                       QWidget* parent)
    : QDialog(parent), m_user(user), m_direction(new QComboBox(this)),
      m_amount(new QLineEdit(this)), m_reason(new QLineEdit(this))
{
    setObjectName(u"cashMovementDialog"_s);
    setWindowTitle(u"Cash In / Out"_s);
    setMinimumWidth(420);
    FormDialogFrame frame(this, 10);
    m_direction->setObjectName(u"cashDirection"_s);
    // Each entry carries its till_sessions direction as item data, which record reads back with
    // currentData; paid out, listed first, is the default.
    m_direction->addItem(u"Paid out of the drawer"_s, till_sessions::kCashOut);
    m_direction->addItem(u"Paid into the drawer"_s, till_sessions::kCashIn);
    m_amount->setObjectName(u"cashAmount"_s);
    m_reason->setObjectName(u"cashReason"_s);
    m_reason->setPlaceholderText(u"e.g. milk supplier paid, change float top-up"_s);
    m_reason->setMaxLength(200);
    frame.form()->addRow(u"Cash:"_s, m_direction);
    frame.form()->addRow(u"Amount (%1):"_s.arg(currency), m_amount);
    frame.form()->addRow(u"Reason:"_s, m_reason);
    QPushButton* save = frame.finish(u"Record"_s);
    connect(save, &QPushButton::clicked, this, &CashMovementDialog::record);
    m_amount->setFocus();
}

void CashMovementDialog::record()
{
    QString why;
    const auto amount = typed_money(m_amount->text(), u"The amount"_s, &why);
    if (!amount) {
        dialogs::warning(this, u"Cash In / Out"_s, why);
        m_amount->setFocus();
        return;
    }
    // The reason is passed as typed; any rule on it is till_sessions', whose message is shown on
    // refusal.
    const OpResult result = till_sessions::record_cash_movement(
        m_user.id, m_direction->currentData().toString(), *amount, m_reason->text());
    if (!result.ok) {
        dialogs::warning(this, u"Cash In / Out"_s, result.message);
        return;
    }
    accept();
}

// ---- the close ----

CloseDialog::CloseDialog(const OperatorRecord& user, const SettingsMap& settings, QWidget* parent)
    : QDialog(parent), m_user(user), m_settings(settings), m_currency(currency_of(settings)),
      m_values(till_sessions::denominations()), m_pages(new QStackedWidget(this))
{
    setObjectName(u"closeDialog"_s);
    setWindowTitle(u"Day Close (Z Report)"_s);
    setMinimumSize(560, 660);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(m_pages);

    // The count: nothing of what the till expects is shown here.
    auto* count_page = new QWidget(m_pages);
    auto* count = new QVBoxLayout(count_page);
    count->setContentsMargins(0, 0, 0, 0);
    count->addWidget(plain_label(u"Count the drawer: enter how many of each note and coin. Card "
                                 "and UPI totals from the terminal or app are optional."_s,
                                 count_page));
    // One row per denomination from till_sessions::denominations(). Counts live in spin boxes set
    // as cell widgets, which is why the cells themselves are not editable.
    m_counts = new QTableWidget(static_cast<int>(m_values.size()), 2, count_page);
    m_counts->setObjectName(u"denominationTable"_s);
    m_counts->setHorizontalHeaderLabels({u"Note / coin"_s, u"Count"_s});
    m_counts->verticalHeader()->setVisible(false);
    // Rows as tall as the count fields they hold.
    m_counts->verticalHeader()->setDefaultSectionSize(40);
    m_counts->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_counts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int row = 0; row < static_cast<int>(m_values.size()); ++row) {
        const double value = m_values[static_cast<size_t>(row)];
        // Values below 1 get two decimals and others none: 0.5 shows "$0.50" and 100 shows "$100".
        auto* item =
            new QTableWidgetItem(m_currency + number_format::fixed(value, value < 1.0 ? 2 : 0));
        // Enabled only, so the value cell can be neither selected nor edited.
        item->setFlags(Qt::ItemIsEnabled);
        m_counts->setItem(row, 0, item);
        auto* spin = new QSpinBox(m_counts);
        spin->setObjectName(u"count_%1"_s.arg(row));
        spin->setRange(0, 1000000);
        spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
        m_counts->setCellWidget(row, 1, spin);
        // Every change to a count recomputes the cash-counted line.
        connect(spin, &QSpinBox::valueChanged, this, &CloseDialog::update_counted);
    }
    count->addWidget(m_counts, 1);
    m_counted = plain_label(QString(), count_page);
    m_counted->setObjectName(u"countedCash"_s);
    count->addWidget(m_counted);
    auto* form = new QFormLayout();
    // Makes a checkbox and an amount field that stays disabled until the box is ticked; `name`
    // builds their object names, such as "cardGiven" and "cardTotal".
    const auto optional_total = [&](const QString& label, QCheckBox*& check, QLineEdit*& edit,
                                    const QString& name) {
        check = new QCheckBox(label, count_page);
        check->setObjectName(name + u"Given"_s);
        edit = new QLineEdit(count_page);
        edit->setObjectName(name + u"Total"_s);
        edit->setEnabled(false);
        connect(check, &QCheckBox::toggled, edit, &QLineEdit::setEnabled);
        form->addRow(check, edit);
    };
    optional_total(u"Card total (%1)"_s.arg(m_currency), m_has_card, m_card, u"card"_s);
    optional_total(u"UPI total (%1)"_s.arg(m_currency), m_has_upi, m_upi, u"upi"_s);
    m_left = new QLineEdit(count_page);
    m_left->setObjectName(u"leftInDrawer"_s);
    m_left->setText(u"0.00"_s);
    form->addRow(u"Left in the drawer for tomorrow (%1):"_s.arg(m_currency), m_left);
    count->addLayout(form);
    auto* count_buttons = new QHBoxLayout();
    auto* cancel = new QPushButton(u"Cancel"_s, count_page);
    cancel->setObjectName(u"cancelButton"_s);
    cancel->setAutoDefault(false);
    auto* next = new QPushButton(u"Continue"_s, count_page);
    next->setObjectName(u"primaryButton"_s);
    next->setProperty("role", u"primary"_s);
    // Continue is the default, so Enter on the count page goes to the review; Cancel is kept from
    // taking Enter.
    next->setDefault(true);
    count_buttons->addWidget(cancel);
    count_buttons->addWidget(next);
    count->addLayout(count_buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(next, &QPushButton::clicked, this, &CloseDialog::review);
    // The count page is index 0 and the review page is index 1; the back button and review()
    // switch between them by these indexes.
    m_pages->addWidget(count_page);

    // The review: expected against counted, then the close.
    auto* review_page = new QWidget(m_pages);
    auto* review = new QVBoxLayout(review_page);
    review->setContentsMargins(0, 0, 0, 0);
    review->addWidget(
        plain_label(u"What the till expects against what was counted:"_s, review_page));
    // The table starts empty; review() refills it each time.
    m_review = new QTableWidget(0, 4, review_page);
    m_review->setObjectName(u"reviewTable"_s);
    m_review->setHorizontalHeaderLabels(
        {u"Tender"_s, u"Expected"_s, u"Counted"_s, u"Difference"_s});
    m_review->verticalHeader()->setVisible(false);
    m_review->verticalHeader()->setDefaultSectionSize(32);
    m_review->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_review->setEditTriggers(QAbstractItemView::NoEditTriggers);
    review->addWidget(m_review, 1);
    m_reason_label = plain_label(QString(), review_page);
    review->addWidget(m_reason_label);
    m_reason = new QLineEdit(review_page);
    m_reason->setObjectName(u"differenceReason"_s);
    m_reason->setMaxLength(300);
    m_reason->setPlaceholderText(u"Why the drawer differs"_s);
    review->addWidget(m_reason);
    auto* review_buttons = new QHBoxLayout();
    auto* back = new QPushButton(u"Back to the count"_s, review_page);
    back->setObjectName(u"backButton"_s);
    back->setAutoDefault(false);
    auto* close = new QPushButton(u"Close the Day and Print Z"_s, review_page);
    close->setObjectName(u"closeSessionButton"_s);
    close->setProperty("role", u"danger"_s);
    close->setAutoDefault(true);
    review_buttons->addWidget(back);
    review_buttons->addWidget(close);
    review->addLayout(review_buttons);
    // Back only switches the page. m_count keeps the last count until Continue reads it again.
    connect(back, &QPushButton::clicked, this, [this] { m_pages->setCurrentIndex(0); });
    connect(close, &QPushButton::clicked, this, &CloseDialog::close_session);
    // Enter after the reason closes, as the button does.
    connect(m_reason, &QLineEdit::returnPressed, this, &CloseDialog::close_session);
    m_pages->addWidget(review_page);

    // Fills the cash-counted line before any count is entered.
    update_counted();
}

void CloseDialog::update_counted()
{
    std::vector<DenominationCount> counts;
    for (int row = 0; row < static_cast<int>(m_values.size()); ++row) {
        // Every row was given a spin box in the constructor, so the cast always finds one.
        const auto* spin = qobject_cast<QSpinBox*>(m_counts->cellWidget(row, 1));
        counts.push_back(DenominationCount{m_values[static_cast<size_t>(row)], spin->value()});
    }
    // counted_cash may give no total, which is shown as "-".
    const auto cash = till_sessions::counted_cash(counts);
    m_counted->setText(u"Cash counted: %1"_s.arg(cash ? money_text(m_currency, *cash) : u"-"_s));
}

// Card and UPI totals are read only when their boxes are ticked and otherwise stay unset; the
// amount left in the drawer is always required. The first bad field is reported, and no count is
// returned.
std::optional<CloseCount> CloseDialog::read_count()
{
    CloseCount c;
    for (int row = 0; row < static_cast<int>(m_values.size()); ++row) {
        const auto* spin = qobject_cast<QSpinBox*>(m_counts->cellWidget(row, 1));
        c.denominations.push_back(
            DenominationCount{m_values[static_cast<size_t>(row)], spin->value()});
    }
    QString why;
    if (m_has_card->isChecked()) {
        c.card = typed_money(m_card->text(), u"The card total"_s, &why);
        if (!c.card) {
            dialogs::warning(this, u"Day Close"_s, why);
            return std::nullopt;
        }
    }
    if (m_has_upi->isChecked()) {
        c.upi = typed_money(m_upi->text(), u"The UPI total"_s, &why);
        if (!c.upi) {
            dialogs::warning(this, u"Day Close"_s, why);
            return std::nullopt;
        }
    }
    const auto left = typed_money(m_left->text(), u"The cash left in the drawer"_s, &why);
    if (!left) {
        dialogs::warning(this, u"Day Close"_s, why);
        return std::nullopt;
    }
    c.left_in_drawer = *left;
    return c;
}

void CloseDialog::review()
{
    // m_count is replaced on each Continue; a bad field leaves it empty, which close_session then
    // refuses to act on.
    m_count = read_count();
    if (!m_count)
        return;
    // The right is checked after the count but before the preview, so an operator without ZClose
    // never sees the expected figures.
    if (!rights::allowed(m_user.id, Right::ZClose)) {
        dialogs::warning(this, u"Day Close"_s, rights::refusal(Right::ZClose));
        return;
    }
    // No preview means no open session to close.
    const auto preview = till_sessions::preview_close(m_user.id, *m_count);
    if (!preview) {
        dialogs::warning(this, u"Day Close"_s, u"No till session is open."_s);
        return;
    }
    m_review->setRowCount(0);
    const double limit = till_sessions::difference_limit();
    bool over = false;
    // A tender that was not counted and expects nothing, such as an unused one, gets no row.
    for (const TenderTakings& t : preview->tenders) {
        if (!t.counted && t.expected == 0.0)
            continue;
        const int row = m_review->rowCount();
        m_review->insertRow(row);
        // Amount columns (1 to 3) are right-aligned; the tender name stays left-aligned.
        const auto put = [&](int column, const QString& text) {
            auto* item = new QTableWidgetItem(text);
            if (column > 0)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_review->setItem(row, column, item);
        };
        put(0, t.tender);
        put(1, money_text(m_currency, t.expected));
        put(2, t.counted ? money_text(m_currency, *t.counted) : u"not counted"_s);
        put(3, t.counted ? money_text(m_currency, t.difference()) : QString());
        // Half a cent of slack absorbs rounding: with a limit of 10.00, a difference of 10.004 is
        // not over and 10.006 is.
        if (t.counted && std::fabs(t.difference()) > limit + 0.005)
            over = true;
    }
    // Only the label changes here; the dialog does not itself block an empty reason, and
    // close_session's result decides whether the close goes through.
    m_reason_label->setText(over ? u"The difference is more than %1: say why before closing."_s.arg(
                                       money_text(m_currency, limit))
                                 : u"Reason for any difference (optional):"_s);
    m_pages->setCurrentIndex(1);
    m_reason->setFocus();
}

void CloseDialog::close_session()
{
    // Nothing to close until review() has read a count.
    if (!m_count)
        return;
    // A copy, so the reason is read fresh on each attempt and m_count never keeps it.
    CloseCount count = *m_count;
    count.reason = m_reason->text();
    const CloseResult result = till_sessions::close_session(m_user.id, count);
    // A refused close leaves the review page open, with focus on the reason.
    if (!result.ok) {
        dialogs::warning(this, u"Day Close"_s, result.message);
        m_reason->setFocus();
        return;
    }
    m_closed = result.report;
    // Accepted before printing, and the report is printed on the dialog's parent; a print failure
    // does not undo the recorded close.
    accept();
    till_session_screens::print_report(parentWidget(), *m_closed);
}

namespace till_session_screens {

void ask_opening_float(QWidget* parent, const OperatorRecord& user)
{
    // When till_sessions::open_session() reports an open session, no float is asked for.
    if (till_sessions::open_session())
        return;
    // The currency is read from the settings as they are now.
    OpeningFloatDialog dialog(user, currency_now(), parent);
    dialog.exec();
}

void print_x_report(QWidget* parent, const OperatorRecord& user)
{
    if (!rights::allowed(user.id, Right::XReport)) {
        dialogs::warning(parent, u"X Report"_s, rights::refusal(Right::XReport));
        return;
    }
    // No report means no open session.
    const auto report = till_sessions::x_report(user.id);
    if (!report) {
        dialogs::information(parent, u"X Report"_s,
                             u"No till session is open: there is nothing to report yet."_s);
        return;
    }
    print_report(parent, *report);
}

void print_report(QWidget* parent, const TillReport& report)
{
    const auto settings = read_settings();
    // Unreadable settings give an empty map, so the document and printer fall back to their
    // defaults.
    const SettingsMap map = settings.value_or(SettingsMap{});
    try {
        // A Z report is named with its number, e.g. "Z report 12"; an X report carries no number.
        const QString name =
            report.z_number ? u"Z report %1"_s.arg(*report.z_number) : u"X report"_s;
        // The till's own TillPrinter is reused when the parent has one; otherwise a new one is
        // made with the parent as owner.
        auto* printer = parent ? parent->findChild<TillPrinter*>() : nullptr;
        if (!printer)
            printer = new TillPrinter(parent);
        // The lambda captures by reference; print_roll calls it before returning. Without a drawer
        // kick, and as a Report, any failure is worded as a report that was saved.
        printer->print_roll(
            [&](int width_mm, pdf::Drawing* drawing) {
                return till_report_document::generate_pdf(report, map, width_mm, drawing);
            },
            name, map, false, TillPrinter::Roll::Report);
    } catch (const std::exception& e) {
        // Only errors thrown while making the PDF or handing it to the desktop arrive here; a
        // failed print later is reported by TillPrinter itself.
        dialogs::critical(
            parent, u"Print Error"_s,
            u"The report could not be printed: %1"_s.arg(QString::fromUtf8(e.what())));
    }
}

} // namespace till_session_screens

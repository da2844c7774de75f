/*
 * Builds the dashboard screen: a row of figure cards, the weekly chart beside the stock warning
 * list, and a table of the newest sales with print buttons. The constructor lays everything out
 * once and then calls refresh_view. refresh_view re-reads the currency symbol from settings, takes
 * one DashboardSummary from ReportController and today's tender takings from till_sessions, and
 * rewrites every card, the chart and both tables from them. Each recent-sale row gets three
 * buttons that keep only the invoice number; a click fetches the sale again through
 * SalesController and prints what that returns. The low-stock card changes its look by swapping
 * its role and being re-polished.
 */
#include "views/reports/dashboard_view.h"

#include "controllers/report_controller.h"
#include "controllers/sales_controller.h"
#include "controllers/till_sessions.h"
#include "database/settings_store.h"
#include "number_format.h"
#include "platform/dialogs.h"
#include "views/common/sale_document.h"
#include "views/reports/sales_bar_chart_widget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// A caption whose look comes from its role property, which the stylesheet selects on; the parent
// owns the label.
QLabel* card_caption(const QString& text, const QString& role, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setProperty("role", role);
    return label;
}

// Starts with no rows and one column per header; refresh_view adds the rows. With no edit triggers
// and row selection, nothing can be typed into a cell and a click selects the whole row.
QTableWidget* read_only_table(const QStringList& headers, const QString& name, QWidget* parent)
{
    auto* table = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    table->setObjectName(name);
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->setVisible(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    return table;
}

// A fresh item each call; setItem hands ownership to the table.
QTableWidgetItem* cell(const QString& text)
{
    return new QTableWidgetItem(text);
}

} // namespace

// The cards, then the chart with the warning list, then the recent sales, stacked top to bottom.
DashboardView::DashboardView(QWidget* parent) : ScreenView(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(20);

    auto* cards = new QHBoxLayout();
    cards->setSpacing(15);
    // make_card writes the new value label through the pointer before it returns, so the member is
    // set by the time the card is added.
    cards->addWidget(
        make_card(QStringLiteral("TODAY'S TRANSACTIONS"), QStringLiteral("0"), &m_sales_count));
    cards->addWidget(
        make_card(QStringLiteral("TODAY'S REVENUE"), QStringLiteral("$0.00"), &m_revenue));
    // Replaces the "card-value" role that make_card gave, so the stylesheet can style revenue on
    // its own; it works only because make_card has already filled m_revenue.
    m_revenue->setProperty("role", QStringLiteral("revenue-value"));
    // Starts empty; refresh_view fills it with one line per tender.
    cards->addWidget(make_card(QStringLiteral("TODAY'S TAKINGS BY TENDER"), QString(), &m_takings));
    m_takings->setObjectName(QStringLiteral("takingsByTender"));
    m_takings->setProperty("role", QStringLiteral("card-detail"));
    cards->addWidget(
        make_card(QStringLiteral("TOTAL SKU TYPES"), QStringLiteral("0"), &m_products));
    // Kept as a member because set_warning_look restyles this card on every refresh.
    m_warning_card =
        make_card(QStringLiteral("LOW STOCK WARNINGS"), QStringLiteral("0"), &m_low_stock);
    cards->addWidget(m_warning_card);
    layout->addLayout(cards);

    auto* middle = new QHBoxLayout();
    middle->setSpacing(20);
    // Stretch 3 to 2: the chart takes three fifths of the middle row's width, the warning list two
    // fifths.
    middle->addWidget(build_chart_card(), 3);
    middle->addWidget(build_warning_card(), 2);
    // The middle row and the recent card both stretch by 1, so they share the spare height
    // equally.
    layout->addLayout(middle, 1);

    layout->addWidget(build_recent_card(), 1);

    // Fills the figures at once, so the first show has real values rather than the placeholders;
    // it must come after every widget is built, since refresh_view writes to all of them and to
    // the chart.
    refresh_view();
}

// Builds a titled card and hands back its value label through the out-pointer. The value is plain
// text, so a currency symbol or tender name with markup characters is shown as typed rather than
// as rich text.
QFrame* DashboardView::make_card(const QString& title, const QString& initial, QLabel** value)
{
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("card"));
    card->setProperty("role", QStringLiteral("card"));
    auto* layout = new QVBoxLayout(card);
    auto* caption = new QLabel(title, card);
    caption->setObjectName(QStringLiteral("cardTitle"));
    caption->setProperty("role", QStringLiteral("card-title"));
    layout->addWidget(caption);
    *value = new QLabel(initial, card);
    (*value)->setObjectName(QStringLiteral("cardValue"));
    (*value)->setProperty("role", QStringLiteral("card-value"));
    (*value)->setTextFormat(Qt::PlainText);
    layout->addWidget(*value);
    return card;
}

// The chart is added with stretch 1 so it fills the card's height below the caption.
QWidget* DashboardView::build_chart_card()
{
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("card"));
    card->setProperty("role", QStringLiteral("card"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->addWidget(
        card_caption(QStringLiteral("Weekly Sales Trend"), QStringLiteral("chart-heading"), card));
    m_chart = new SalesBarChartWidget(card);
    layout->addWidget(m_chart, 1);
    return card;
}

QWidget* DashboardView::build_warning_card()
{
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("card"));
    card->setProperty("role", QStringLiteral("card"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->addWidget(card_caption(QStringLiteral("Stock Warning List"),
                                   QStringLiteral("warning-heading"), card));
    m_warning_table = read_only_table(
        {QStringLiteral("Product"), QStringLiteral("Stock"), QStringLiteral("Min Limit")},
        QStringLiteral("stockWarningTable"), card);
    auto* header = m_warning_table->horizontalHeader();
    // The product name takes the spare width; the two quantity columns are only as wide as their
    // numbers.
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    layout->addWidget(m_warning_table);
    return card;
}

QWidget* DashboardView::build_recent_card()
{
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("card"));
    card->setProperty("role", QStringLiteral("card"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->addWidget(card_caption(QStringLiteral("Recent Terminals Activity"),
                                   QStringLiteral("recent-heading"), card));
    m_recent_table = read_only_table({QStringLiteral("Invoice"), QStringLiteral("Customer"),
                                      QStringLiteral("Amount Paid"), QStringLiteral("Time"),
                                      QStringLiteral("Receipt"), QStringLiteral("A4 Invoice"),
                                      QStringLiteral("A4 on Printer")},
                                     QStringLiteral("recentSalesTable"), card);
    // Its Print buttons are small, to fit the row (dark.qss).
    m_recent_table->setProperty("role", QStringLiteral("recent-sales"));
    auto* header = m_recent_table->horizontalHeader();
    // The invoice, customer, amount and time columns share the spare width equally.
    for (int c = 0; c < 4; ++c)
        header->setSectionResizeMode(c, QHeaderView::Stretch);
    // A Print button under each document: the roll receipt and the A4 invoice.
    // Wide enough for the button, and for its heading in the style's font.
    header->setMinimumSectionSize(90);
    // The three print columns size to their buttons, but no narrower than the minimum set above.
    for (int c = 4; c < 7; ++c)
        header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    // Rows of 36 pixels leave room around the buttons, which are fixed at 26.
    m_recent_table->verticalHeader()->setDefaultSectionSize(36);
    layout->addWidget(m_recent_table);
    return card;
}

// The symbol goes straight before the number, with no space, and the number is formatted to two
// decimals.
QString DashboardView::money(double value) const
{
    return m_currency + number_format::fixed(value, 2);
}

// Both the object name and the role are swapped between the warning pair and the plain pair, so
// whichever one a stylesheet rule selects on, it matches; false puts back the plain card.
void DashboardView::set_warning_look(bool warning)
{
    m_warning_card->setObjectName(warning ? QStringLiteral("stockWarningCard")
                                          : QStringLiteral("card"));
    m_warning_card->setProperty("role",
                                warning ? QStringLiteral("warning-card") : QStringLiteral("card"));
    // The stylesheet selects by role, and Qt matches its selectors only when
    // it polishes a widget: polish the card again for the rules of the new one.
    m_warning_card->style()->unpolish(m_warning_card);
    m_warning_card->style()->polish(m_warning_card);
}

void DashboardView::refresh_view()
{
    // Reset to "$" first, so a removed or unreadable setting falls back to it rather than keeping
    // the last symbol.
    m_currency = QStringLiteral("$");
    if (const auto settings = read_settings()) {
        const auto found = settings->find(QStringLiteral("currency_symbol"));
        if (found != settings->end())
            m_currency = found->second;
    }
    // The chart gets the symbol before its data, so its labels use the new one.
    m_chart->set_currency(m_currency);

    // One summary feeds the cards, the chart and both tables, so they all come from the same read.
    const DashboardSummary d = ReportController::get_dashboard_summary();
    m_sales_count->setText(QString::number(d.today_sales_count));
    m_revenue->setText(money(d.today_revenue));
    m_products->setText(QString::number(d.total_products));
    m_low_stock->setText(QString::number(d.low_stock_count));
    // The warning look only while at least one product is low; a count of zero restores the plain
    // card.
    set_warning_look(d.low_stock_count > 0);
    m_chart->set_data(d.graph_data);

    // What the tenders took today, sales and dues collected together.
    QStringList takings;
    // One line per tender: 100 in sales and 20 in dues collected for "Cash" shows as "Cash:
    // $120.00". With no takings today the label is empty.
    for (const TenderTakings& t : till_sessions::todays_takings())
        takings << QStringLiteral("%1: %2").arg(t.tender, money(t.sales + t.dues));
    m_takings->setText(takings.join(QLatin1Char('\n')));

    // Clearing the rows first makes each refresh rebuild the table rather than add to it; the same
    // holds for the recent sales below.
    m_warning_table->setRowCount(0);
    for (const LowStockEntry& e : d.low_stock_details) {
        const int row = m_warning_table->rowCount();
        m_warning_table->insertRow(row);
        m_warning_table->setItem(row, 0, cell(e.name));
        // Stock and its minimum are shown to one decimal.
        m_warning_table->setItem(row, 1, cell(number_format::fixed(e.stock, 1)));
        m_warning_table->setItem(row, 2, cell(number_format::fixed(e.min, 1)));
    }

    m_recent_table->setRowCount(0);
    for (const RecentSaleEntry& e : d.recent_sales) {
        const int row = m_recent_table->rowCount();
        m_recent_table->insertRow(row);
        m_recent_table->setItem(row, 0, cell(e.invoice));
        m_recent_table->setItem(row, 1, cell(e.customer));
        m_recent_table->setItem(row, 2, cell(money(e.amount)));
        m_recent_table->setItem(row, 3, cell(e.time));
        // Three buttons per row, each carrying only the invoice number: the roll receipt, the A4
        // invoice, and the A4 invoice through the system print dialog.
        m_recent_table->setCellWidget(row, 4, print_button(e.invoice, sale_document::Kind::Roll));
        m_recent_table->setCellWidget(row, 5, print_button(e.invoice, sale_document::Kind::A4));
        m_recent_table->setCellWidget(row, 6, system_print_button(e.invoice));
    }
}

QPushButton* DashboardView::print_button(const QString& invoice, sale_document::Kind kind)
{
    // Made with the table as parent; setCellWidget then places it in its cell.
    auto* print = new QPushButton(QStringLiteral("Print"), m_recent_table);
    print->setObjectName(QStringLiteral("primaryButton"));
    print->setProperty("role", QStringLiteral("primary"));
    // The tooltip names the document through sale_document::label, so it matches the kind the
    // click prints.
    print->setToolTip(
        QStringLiteral("Print %1 as the %2").arg(invoice, sale_document::label(kind)));
    print->setFixedHeight(26);
    print->setCursor(Qt::PointingHandCursor);
    // The invoice and kind are captured by value, so a button keeps printing its own sale after
    // later refreshes; with this view as context the connection goes when the view does.
    connect(print, &QPushButton::clicked, this,
            [this, invoice, kind] { reprint_invoice(invoice, kind); });
    return print;
}

QPushButton* DashboardView::system_print_button(const QString& invoice)
{
    auto* print = new QPushButton(QStringLiteral("Print..."), m_recent_table);
    print->setObjectName(QStringLiteral("primaryButton"));
    print->setProperty("role", QStringLiteral("primary"));
    print->setToolTip(
        QStringLiteral("Print %1 as the A4 invoice through the system print dialog").arg(invoice));
    print->setFixedHeight(26);
    print->setCursor(Qt::PointingHandCursor);
    connect(print, &QPushButton::clicked, this, [this, invoice] {
        // The sale is fetched at the click, not when the row was built; if it cannot be fetched,
        // an error names the invoice and nothing is printed.
        const auto sale = SalesController::reprint_invoice(invoice);
        if (!sale) {
            dialogs::critical(
                this, QStringLiteral("Error"),
                QStringLiteral("Could not fetch receipt data for invoice: %1").arg(invoice));
            return;
        }
        // If the settings cannot be read, printing goes ahead with an empty settings map rather
        // than stopping.
        sale_document::print_a4_on_system_printer(this, *sale,
                                                  read_settings().value_or(SettingsMap{}));
    });
    return print;
}

// Settings are read first and the sale fetched by its invoice number; a failed fetch shows an
// error naming the invoice and returns before anything is printed.
void DashboardView::reprint_invoice(const QString& invoice_number, sale_document::Kind kind)
{
    const SettingsMap settings = read_settings().value_or(SettingsMap{});
    const auto invoice = SalesController::reprint_invoice(invoice_number);
    if (!invoice) {
        dialogs::critical(
            this, QStringLiteral("Error"),
            QStringLiteral("Could not fetch receipt data for invoice: %1").arg(invoice_number));
        return;
    }
    // Prints the freshly fetched sale as the kind the button stands for.
    sale_document::print(this, *invoice, settings, kind);
}

/*
 * Lists the till's closed sessions kPage at a time, reprints a selected close, and starts a day
 * close for the operator the tab was built with. refresh empties the table and loads the first
 * page; show_more appends the next page, using the current row count as its offset, so rows must
 * only be added through these two. Each row keeps its Z number as column 0's user data, which the
 * reprint reads back.
 */
#include "views/reports/till_closes_tab.h"

#include "controllers/till_sessions.h"
#include "database/settings_store.h"
#include "number_format.h"
#include "platform/dialogs.h"
#include "timestamps.h"
#include "views/till/till_session_dialogs.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Closes read per page: a year of daily closes is a few pages.
constexpr int kPage = 50;

} // namespace

TillClosesTab::TillClosesTab(const OperatorRecord& user, QWidget* parent)
    : QWidget(parent), m_user(user), m_table(new QTableWidget(0, 6, this)),
      m_more(new QPushButton(u"Show Older Closes"_s, this))
{
    setObjectName(u"tillClosesTab"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    auto* buttons = new QHBoxLayout();
    auto* reprint = new QPushButton(u"Reprint Z Report"_s, this);
    reprint->setObjectName(u"reprintCloseButton"_s);
    auto* close = new QPushButton(u"Day Close / Z"_s, this);
    close->setObjectName(u"zCloseButton"_s);
    close->setProperty("role", u"danger"_s);
    // An operator with id 0 can browse and reprint closes but cannot start a day close.
    close->setEnabled(m_user.id != 0);
    m_more->setObjectName(u"moreClosesButton"_s);
    buttons->addWidget(reprint);
    buttons->addWidget(m_more);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    m_table->setObjectName(u"closesTable"_s);
    m_table->setHorizontalHeaderLabels(
        {u"Z No."_s, u"From"_s, u"To"_s, u"Closed by"_s, u"Net sales"_s, u"Difference"_s});
    m_table->verticalHeader()->setVisible(false);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(m_table, 1);

    connect(reprint, &QPushButton::clicked, this, &TillClosesTab::reprint_selected);
    // A double-click also makes its row current, so reprint_selected prints that row; the row and
    // column the signal passes go unused.
    connect(m_table, &QTableWidget::cellDoubleClicked, this, &TillClosesTab::reprint_selected);
    connect(close, &QPushButton::clicked, this, &TillClosesTab::close_day);
    connect(m_more, &QPushButton::clicked, this, &TillClosesTab::show_more);
    refresh();
}

void TillClosesTab::refresh()
{
    // Emptying the table first makes the following show_more read from offset 0 again.
    m_table->setRowCount(0);
    show_more();
}

void TillClosesTab::show_more()
{
    // After two full pages the offset is 100, so this asks for the next 50 closes from there.
    const auto list = till_sessions::closed_sessions(m_table->rowCount(), kPage);
    const QString when = u"dd/MM/yyyy HH:mm"_s;
    for (const ClosedSessionRow& close : list) {
        const int row = m_table->rowCount();
        m_table->insertRow(row);
        const auto put = [&](int column, const QString& text, bool right = false) {
            auto* item = new QTableWidgetItem(text);
            if (right)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_table->setItem(row, column, item);
        };
        put(0, QString::number(close.z_number));
        // Kept as data so the reprint never depends on parsing the shown text.
        m_table->item(row, 0)->setData(Qt::UserRole, close.z_number);
        put(1, timestamps::to_local_text(close.opened_at, when));
        put(2, timestamps::to_local_text(close.closed_at, when));
        put(3, close.closed_by);
        put(4, number_format::fixed(close.net_sales, 2), true);
        put(5, number_format::fixed(close.difference, 2), true);
    }
    // The button stays enabled only after a full page; with exactly 100 closes, the third click
    // adds nothing and then disables it.
    m_more->setEnabled(static_cast<int>(list.size()) == kPage);
}

void TillClosesTab::reprint_selected()
{
    const int row = m_table->currentRow();
    if (row < 0) {
        dialogs::information(this, u"Reprint Z Report"_s, u"Select a close to reprint."_s);
        return;
    }
    const qint64 z = m_table->item(row, 0)->data(Qt::UserRole).toLongLong();
    const auto report = till_sessions::closed_report(z);
    // A close whose report cannot be read gets a warning naming its Z number, and nothing is
    // printed.
    if (!report) {
        dialogs::warning(this, u"Reprint Z Report"_s, u"Z %1 could not be read."_s.arg(z));
        return;
    }
    till_session_screens::print_report(this, *report);
}

void TillClosesTab::close_day()
{
    if (!till_sessions::open_session()) {
        dialogs::information(this, u"Day Close"_s, u"No till session is open."_s);
        return;
    }
    // Settings that cannot be read fall back to an empty map rather than blocking the close.
    CloseDialog dialog(m_user, read_settings().value_or(SettingsMap{}), this);
    // Only an accepted close reloads the list from the first page, so the new close is listed and
    // earlier paging is reset.
    if (dialog.exec() == QDialog::Accepted)
        refresh();
}

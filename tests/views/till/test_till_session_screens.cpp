#include "controllers/sales_controller.h"
#include "controllers/tenders.h"
#include "controllers/till_sessions.h"
#include "database/settings_store.h"
#include "desktop_recorder.h"
#include "dialog_recorder.h"
#include "document_tools.h"
#include "services/till_report_document.h"
#include "store_probe.h"
#include "test_store.h"
#include "views/reports/till_closes_tab.h"
#include "views/till/till_session_dialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

OperatorRecord admin()
{
    return OperatorRecord{1, u"admin"_s, u"Admin"_s, u"Administrator"_s};
}

void sell(double amount, const QString& tender)
{
    CheckoutLine l;
    l.product_id = 3;
    l.quantity = 1;
    l.unit_price = amount;
    l.total_amount = amount;
    CheckoutRequest r;
    r.user_id = 1;
    r.payment_method = tender;
    r.total_amount = amount;
    r.net_amount = amount;
    r.items = {l};
    QVERIFY(SalesController::process_checkout(r).ok);
}

// Whether any text in the widget's labels and tables shows `text`.
bool shows(QWidget* widget, const QString& text)
{
    for (auto* label : widget->findChildren<QLabel*>()) {
        if (label->isVisibleTo(widget) && label->text().contains(text))
            return true;
    }
    for (auto* table : widget->findChildren<QTableWidget*>()) {
        if (!table->isVisibleTo(widget))
            continue;
        for (int r = 0; r < table->rowCount(); ++r) {
            for (int c = 0; c < table->columnCount(); ++c) {
                if (table->item(r, c) && table->item(r, c)->text().contains(text))
                    return true;
            }
        }
    }
    return false;
}

QSpinBox* count_field(QWidget* dialog, double value)
{
    const auto values = till_sessions::denominations();
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i] == value)
            return dialog->findChild<QSpinBox*>(u"count_%1"_s.arg(i));
    }
    return nullptr;
}

} // namespace

class TestTillSessionScreens : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void opening_float_opens_the_session_data();
    void opening_float_opens_the_session();
    void cash_movement_by_keyboard();
    void close_counts_before_showing_expected();
    void report_on_the_roll_data();
    void report_on_the_roll();
    void past_closes_are_listed_and_reprinted();

private:
    std::unique_ptr<TestStore> m_store;
};

void TestTillSessionScreens::init()
{
    m_store = std::make_unique<TestStore>();
    m_store->seed();
}

void TestTillSessionScreens::cleanup()
{
    m_store.reset();
}

void TestTillSessionScreens::opening_float_opens_the_session_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("opened");
    QTest::newRow("amount") << u"1500.50"_s << true;
    QTest::newRow("not a number") << u"lots"_s << false;
    QTest::newRow("three decimals") << u"10.005"_s << false;
    QTest::newRow("negative") << u"-5"_s << false;
}

void TestTillSessionScreens::opening_float_opens_the_session()
{
    QFETCH(QString, typed);
    QFETCH(bool, opened);
    DialogRecorder boxes;
    OpeningFloatDialog dialog(admin(), u"Rs."_s, nullptr);
    dialog.show();
    auto* input = dialog.findChild<QLineEdit*>(u"openingFloatInput"_s);
    QCOMPARE(input->text(), u"0.00"_s); // nothing was left by a close yet
    input->clear();
    QTest::keyClicks(input, typed);
    QTest::keyClick(input, Qt::Key_Return);
    QCOMPARE(dialog.result() == QDialog::Accepted, opened);
    QCOMPARE(bool(till_sessions::open_session()), opened);
    if (opened)
        QCOMPARE(till_sessions::open_session()->opening_float, typed.toDouble());
    else
        QCOMPARE(boxes.titles(), QStringList{u"Opening Float"_s});
}

void TestTillSessionScreens::cash_movement_by_keyboard()
{
    DialogRecorder boxes;
    CashMovementDialog dialog(admin(), u"Rs."_s, nullptr);
    dialog.show();
    auto* amount = dialog.findChild<QLineEdit*>(u"cashAmount"_s);
    QTest::keyClicks(amount, u"250"_s);
    QTest::keyClick(amount, Qt::Key_Return); // no reason yet: refused
    QCOMPARE(probe::rows("cash_movements"), qint64(0));
    QCOMPARE(boxes.titles(), QStringList{u"Cash In / Out"_s});
    QTest::keyClicks(dialog.findChild<QLineEdit*>(u"cashReason"_s), u"paid the milkman"_s);
    QTest::keyClick(dialog.findChild<QLineEdit*>(u"cashReason"_s), Qt::Key_Return);
    QCOMPARE(probe::text("SELECT direction || ' ' || amount || ' ' || reason FROM cash_movements"),
             u"Out 250.0 paid the milkman"_s);
}

// The count page shows nothing of what the till expects; the review page
// shows expected, counted and the difference; over the limit a reason is
// needed before the close is written.
void TestTillSessionScreens::close_counts_before_showing_expected()
{
    DialogRecorder boxes;
    DesktopRecorder desktop;
    QVERIFY(till_sessions::open_session(1, 1000.0).ok);
    sell(4321.0, tenders::kCash);
    sell(777.0, tenders::kUpi);
    QWidget parent;
    CloseDialog dialog(admin(), read_settings().value_or(SettingsMap{}), &parent);
    dialog.show();
    QVERIFY(!shows(&dialog, u"5321"_s));
    QVERIFY(!shows(&dialog, u"777"_s));

    count_field(&dialog, 2000)->setValue(2);
    count_field(&dialog, 500)->setValue(2);
    count_field(&dialog, 100)->setValue(1); // 5100.00: 221.00 short
    QVERIFY(shows(&dialog, u"5100.00"_s));
    dialog.findChild<QCheckBox*>(u"upiGiven"_s)->setChecked(true);
    QTest::keyClicks(dialog.findChild<QLineEdit*>(u"upiTotal"_s), u"777"_s);
    dialog.findChild<QPushButton*>(u"primaryButton"_s)->click();
    QCOMPARE(dialog.findChild<QStackedWidget*>()->currentIndex(), 1);
    QVERIFY(shows(&dialog, u"5321.00"_s));
    QVERIFY(shows(&dialog, u"-221.00"_s));
    QVERIFY(shows(&dialog, u"say why"_s));

    auto* close = dialog.findChild<QPushButton*>(u"closeSessionButton"_s);
    close->click();
    QVERIFY(till_sessions::open_session()); // refused without a reason
    QCOMPARE(boxes.titles().last(), u"Day Close"_s);
    QTest::keyClicks(dialog.findChild<QLineEdit*>(u"differenceReason"_s), u"two notes short"_s);
    close->click();
    QVERIFY(!till_sessions::open_session());
    QCOMPARE(probe::real("SELECT counted_cash FROM till_sessions"), 5100.0);
    QCOMPARE(probe::real("SELECT counted_upi FROM till_sessions"), 777.0);
    QVERIFY(probe::text("SELECT counted_card IS NULL FROM till_sessions") == u"1"_s);
    QCOMPARE(probe::text("SELECT difference_reason FROM till_sessions"), u"two notes short"_s);
    // The Z went to the desktop as its roll PDF.
    QCOMPARE(desktop.opened.size(), 1);
    QVERIFY(desktop.opened.front().endsWith(u"z_report_000001.pdf"_s));
}

void TestTillSessionScreens::report_on_the_roll_data()
{
    QTest::addColumn<int>("width_mm");
    QTest::addColumn<bool>("close");
    QTest::newRow("X at 58 mm") << 58 << false;
    QTest::newRow("X at 80 mm") << 80 << false;
    QTest::newRow("Z at 58 mm") << 58 << true;
    QTest::newRow("Z at 80 mm") << 80 << true;
}

// One strip at the roll's width, every figure on it and none cut at the edge.
void TestTillSessionScreens::report_on_the_roll()
{
    QFETCH(int, width_mm);
    QFETCH(bool, close);
    QVERIFY(till_sessions::open_session(1, 500.0).ok);
    sell(1234.5, tenders::kCash);
    sell(99999.99, tenders::kCard);
    QVERIFY(till_sessions::record_cash_movement(1, till_sessions::kCashOut, 45.0, u"tea"_s).ok);
    TillReport report;
    if (close) {
        CloseCount count;
        count.denominations = {{500, 3}, {100, 1}, {50, 1}, {20, 1}, {2, 2}};
        count.card = 99999.99;
        count.reason = u"short"_s;
        const CloseResult z = till_sessions::close_session(1, count);
        QVERIFY2(z.ok, qPrintable(z.message));
        report = *z.report;
    } else {
        report = *till_sessions::x_report(1);
    }
    const QString pdf = till_report_document::generate_pdf(
        report, read_settings().value_or(SettingsMap{}), width_mm);
    QCOMPARE(document_tools::page_count(pdf), 1);
    QCOMPARE(qRound(document_tools::page_size(pdf).width()), int(width_mm * 2.83464));
    const QString text = document_tools::text(pdf);
    QVERIFY2(text.contains(close ? u"Z REPORT"_s : u"X REPORT"_s), qPrintable(text));
    for (const QString& figure : {u"101234.49"_s, u"99999.99"_s, u"1234.50"_s, u"-45.00"_s,
                                  u"1689.50"_s /* expected cash */}) {
        QVERIFY2(text.contains(figure), qPrintable(figure + u" not in:\n"_s + text));
    }
    if (close)
        QVERIFY2(text.contains(u"-15.50"_s), qPrintable(text)); // 1674.00 counted
    const double page_width = document_tools::page_size(pdf).width();
    for (const auto& word : document_tools::words(pdf))
        QVERIFY2(word.box.right() <= page_width - 5.0, qPrintable(word.text));
}

void TestTillSessionScreens::past_closes_are_listed_and_reprinted()
{
    DialogRecorder boxes;
    DesktopRecorder desktop;
    for (int day = 0; day < 3; ++day) {
        QVERIFY(till_sessions::open_session(1, 0.0).ok);
        sell(10.0 * (day + 1), tenders::kCash);
        CloseCount count;
        count.denominations = {{10, day + 1}};
        QVERIFY(till_sessions::close_session(1, count).ok);
    }
    QWidget parent;
    TillClosesTab tab(admin(), &parent);
    auto* table = tab.findChild<QTableWidget*>(u"closesTable"_s);
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(table->item(0, 0)->text(), u"3"_s);
    QCOMPARE(table->item(0, 4)->text(), u"30.00"_s);
    table->setCurrentCell(2, 0);
    tab.findChild<QPushButton*>(u"reprintCloseButton"_s)->click();
    QCOMPARE(desktop.opened.size(), 1);
    QVERIFY(desktop.opened.front().endsWith(u"z_report_000001.pdf"_s));
    QVERIFY(document_tools::text(desktop.opened.front()).contains(u"10.00"_s));
}

QTEST_MAIN(TestTillSessionScreens)
#include "test_till_session_screens.moc"

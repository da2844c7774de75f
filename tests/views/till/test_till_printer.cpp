#include "controllers/sales_controller.h"
#include "controllers/till_sessions.h"
#include "escpos_reader.h"
#include "fake_printer.h"
#include "screen_test_bed.h"
#include "store_probe.h"
#include "views/common/printer_jobs.h"
#include "views/till/pos_checkout_dialog.h"
#include "views/till/pos_view.h"

#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

using namespace Qt::StringLiterals;

// The till with a roll printer on the network: receipts and the drawer go
// there, and a printer that fails never undoes a sale.
class TestTillPrinter : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_bed = std::make_unique<ScreenTestBed>(); }
    void cleanup();

    void a_sale_prints_and_cash_opens_the_drawer_data();
    void a_sale_prints_and_cash_opens_the_drawer();
    void a_failed_printer_leaves_the_sale_recorded_data();
    void a_failed_printer_leaves_the_sale_recorded();
    void the_drawer_key_data();
    void the_drawer_key();
    void the_x_report_prints_on_the_roll_data();
    void the_x_report_prints_on_the_roll();

private:
    void use_printer(quint16 port);
    void open_till();
    void sell(const QString& payment);
    // Waits for `jobs` printer jobs to end, the window free all the while.
    bool settled(QSignalSpy& spy, int jobs);

    std::unique_ptr<ScreenTestBed> m_bed;
    std::unique_ptr<MainWindow> m_window;
    PosView* m_pos = nullptr;
};

void TestTillPrinter::cleanup()
{
    cancel_when_shown();
    m_window.reset();
    m_bed.reset();
}

void TestTillPrinter::use_printer(quint16 port)
{
    TestStore::set_setting("receipt_printer", u"network"_s);
    TestStore::set_setting("receipt_printer_address", u"127.0.0.1"_s);
    TestStore::set_setting("receipt_printer_port", QString::number(port));
}

void TestTillPrinter::open_till()
{
    m_pos = open_screen<PosView>(m_window, Qt::Key_F2);
    QVERIFY(m_pos);
}

void TestTillPrinter::sell(const QString& payment)
{
    auto* search = m_pos->findChild<QLineEdit*>(u"searchInput"_s);
    search->setFocus();
    QTest::keyClicks(search, u"1234567890128"_s);
    m_pos->findChild<QCompleter*>()->popup()->hide();
    QTest::keyClick(search, Qt::Key_Return);
    when_shown<POSCheckoutDialog>([payment](POSCheckoutDialog& d) {
        d.findChild<QComboBox*>(u"paymentMode"_s)->setCurrentText(payment);
        QTest::mouseClick(d.findChild<QPushButton*>(u"successButton"_s), Qt::LeftButton);
    });
    QTest::keyClick(search, Qt::Key_F5);
}

bool TestTillPrinter::settled(QSignalSpy& spy, int jobs)
{
    for (int i = 0; i < 100 && spy.count() < jobs; ++i)
        spy.wait(100);
    return spy.count() == jobs;
}

void TestTillPrinter::a_sale_prints_and_cash_opens_the_drawer_data()
{
    QTest::addColumn<QString>("payment");
    QTest::addColumn<bool>("drawer");
    QTest::newRow("cash") << u"Cash"_s << true;
    QTest::newRow("UPI") << u"UPI"_s << false;
    QTest::newRow("card") << u"Card"_s << false;
}

void TestTillPrinter::a_sale_prints_and_cash_opens_the_drawer()
{
    QFETCH(QString, payment);
    QFETCH(bool, drawer);
    FakePrinter printer;
    use_printer(printer.port());
    TestStore::set_setting("receipt_printer_width", u"80"_s);
    open_till();
    QSignalSpy jobs(m_pos->findChild<PrinterJobs*>(u"printerJobs"_s), &PrinterJobs::settled);
    sell(payment);
    QVERIFY(settled(jobs, 1));
    QTRY_COMPARE(printer.closed, 1);

    QCOMPARE(m_bed->dialogs.titles(), QStringList{u"Success"_s});
    QVERIFY(m_bed->desktop.opened.isEmpty()); // printed, not handed to a viewer
    QCOMPARE(probe::rows("sales"), 1);
    const EscposReading read = read_escpos(printer.received);
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
    QCOMPARE(read.commands.first(), u"init"_s);
    QCOMPARE(read.commands.last(), u"cut 66"_s);
    QCOMPARE(read.commands.filter(u"kick 0 "_s).size(), drawer ? 1 : 0);
    QVERIFY(!read.picture.isNull());
    QCOMPARE(read.picture.width(), 576); // 80 mm paper's dots
}

void TestTillPrinter::a_failed_printer_leaves_the_sale_recorded_data()
{
    QTest::addColumn<bool>("paper_out");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<bool>("handed_off");
    QTest::newRow("unreachable, closed")
        << false << u"Close"_s << u"did not answer"_s << 1 << false;
    QTest::newRow("unreachable, retried")
        << false << u"Retry"_s << u"did not answer"_s << 2 << false;
    QTest::newRow("unreachable, reprinted as PDF")
        << false << u"Reprint"_s << u"did not answer"_s << 1 << true;
    QTest::newRow("out of paper") << true << u"Close"_s << u"out of paper"_s << 1 << false;
}

void TestTillPrinter::a_failed_printer_leaves_the_sale_recorded()
{
    QFETCH(bool, paper_out);
    QFETCH(QString, answer);
    QFETCH(QString, reason);
    QFETCH(int, attempts);
    QFETCH(bool, handed_off);
    FakePrinter printer;
    printer.paper_status = static_cast<char>(0x72);
    use_printer(paper_out ? printer.port() : closed_port());
    open_till();
    QSignalSpy jobs(m_pos->findChild<PrinterJobs*>(u"printerJobs"_s), &PrinterJobs::settled);
    m_bed->dialogs.answer_yes(); // the sale's "Success"
    m_bed->dialogs.answer_text(answer);
    sell(u"Cash"_s);
    QVERIFY(settled(jobs, attempts));

    QStringList expected{u"Success"_s};
    for (int i = 0; i < attempts; ++i)
        expected << u"Receipt Not Printed"_s;
    QCOMPARE(m_bed->dialogs.titles(), expected);
    const dialogs::Request& told = m_bed->dialogs.requests[1];
    QCOMPARE(told.kind, dialogs::Kind::Choice);
    QVERIFY2(told.text.startsWith(u"Receipt not printed: "_s), qPrintable(told.text));
    QVERIFY2(told.text.contains(reason), qPrintable(told.text));
    QVERIFY(told.text.contains(u"INV-0001"_s));
    QCOMPARE(told.suggestion, u"Retry\nReprint\nClose"_s);
    // The sale stands whatever the printer did, and the till is ready for the next.
    QCOMPARE(probe::rows("sales"), 1);
    QCOMPARE(m_pos->findChild<QTableWidget*>(u"cartTable"_s)->rowCount(), 0);
    QCOMPARE(m_bed->desktop.opened.size(), handed_off ? 1 : 0);
    if (handed_off)
        QVERIFY(m_bed->desktop.opened.first().endsWith(u"receipt_INV-0001.pdf"_s));
}

void TestTillPrinter::the_drawer_key_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QStringList>("titles");
    QTest::newRow("drawer on pin 5")
        << u"network"_s << u"5"_s << QStringList{u"init"_s, u"kick 1 50 100"_s} << QStringList{};
    QTest::newRow("no printer") << u"none"_s << u"2"_s << QStringList{}
                                << QStringList{u"Cash Drawer"_s};
    QTest::newRow("no drawer") << u"network"_s << u"0"_s << QStringList{}
                               << QStringList{u"Cash Drawer"_s};
}

void TestTillPrinter::the_drawer_key()
{
    QFETCH(QString, kind);
    QFETCH(QString, pin);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, titles);
    FakePrinter printer;
    use_printer(printer.port());
    TestStore::set_setting("receipt_printer", kind);
    TestStore::set_setting("cash_drawer_pin", pin);
    open_till();
    QSignalSpy jobs(m_pos->findChild<PrinterJobs*>(u"printerJobs"_s), &PrinterJobs::settled);
    QTest::keyClick(m_pos->findChild<QLineEdit*>(u"searchInput"_s), Qt::Key_O, Qt::ControlModifier);
    if (!sent.isEmpty()) {
        QVERIFY(settled(jobs, 1));
        QTRY_COMPARE(printer.closed, 1);
    }
    QCOMPARE(read_escpos(printer.received).commands, sent);
    QCOMPARE(m_bed->dialogs.titles(), titles);
    QCOMPARE(probe::rows("sales"), 0);
}

void TestTillPrinter::the_x_report_prints_on_the_roll_data()
{
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<bool>("handed_off");
    QTest::newRow("printed") << true << QString() << 1 << false;
    QTest::newRow("unreachable, closed") << false << u"Close"_s << 1 << false;
    QTest::newRow("unreachable, retried") << false << u"Retry"_s << 2 << false;
    QTest::newRow("unreachable, opened as PDF") << false << u"Open"_s << 1 << true;
}

void TestTillPrinter::the_x_report_prints_on_the_roll()
{
    QFETCH(bool, reachable);
    QFETCH(QString, answer);
    QFETCH(int, attempts);
    QFETCH(bool, handed_off);
    FakePrinter printer;
    use_printer(reachable ? printer.port() : closed_port());
    TestStore::set_setting("receipt_printer_width", u"58"_s);
    QVERIFY(till_sessions::open_session(1, 500.0).ok);
    open_till();
    QSignalSpy jobs(m_pos->findChild<PrinterJobs*>(u"printerJobs"_s), &PrinterJobs::settled);
    if (!reachable)
        m_bed->dialogs.answer_text(answer);
    QTest::mouseClick(m_pos->findChild<QPushButton*>(u"xReportButton"_s), Qt::LeftButton);
    QVERIFY(settled(jobs, attempts));

    if (reachable) {
        QTRY_COMPARE(printer.closed, 1);
        QVERIFY(m_bed->dialogs.titles().isEmpty());
        const EscposReading read = read_escpos(printer.received);
        QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
        QCOMPARE(read.commands.mid(0, 2), (QStringList{u"init"_s, u"status 4"_s}));
        QCOMPARE(read.commands.filter(u"kick"_s), QStringList{}); // a report opens no drawer
        QCOMPARE(read.commands.last(), u"cut 66"_s);
        QCOMPARE(read.picture.width(), 384); // 58 mm paper's dots
    } else {
        QStringList expected;
        for (int i = 0; i < attempts; ++i)
            expected << u"Report Not Printed"_s;
        QCOMPARE(m_bed->dialogs.titles(), expected);
        const dialogs::Request& told = m_bed->dialogs.requests[0];
        QCOMPARE(told.kind, dialogs::Kind::Choice);
        QVERIFY2(told.text.startsWith(u"X report not printed: "_s), qPrintable(told.text));
        QVERIFY2(told.text.contains(u"did not answer"_s), qPrintable(told.text));
        QCOMPARE(told.suggestion, u"Retry\nOpen\nClose"_s);
    }
    QCOMPARE(m_bed->desktop.opened.size(), handed_off ? 1 : 0);
    if (handed_off)
        QVERIFY(m_bed->desktop.opened.first().contains(u"x_report_"_s));
}

QTEST_MAIN(TestTillPrinter)
#include "test_till_printer.moc"

#include "clock.h"
#include "controllers/sales_controller.h"
#include "controllers/sales_figures.h"
#include "database/connection.h"
#include "model_check.h"
#include "number_format.h"
#include "screen_test_bed.h"
#include "store_probe.h"
#include "views/reports/record_table_model.h"
#include "views/reports/report_view.h"
#include "views/shell/main_window.h"

#include <QDateEdit>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSemaphore>
#include <QSet>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

CheckoutRequest sale_of(std::vector<std::pair<qint64, double>> lines, double price,
                        double discount = 0)
{
    CheckoutRequest r;
    r.user_id = 1;
    r.payment_method = QStringLiteral("Cash");
    for (const auto& [product, quantity] : lines) {
        r.items.push_back({product, quantity, price, 0.0, 0.0, quantity * price});
        r.total_amount += quantity * price;
    }
    r.discount_amount = discount;
    r.total_amount -= discount;
    r.net_amount = r.total_amount;
    return r;
}

QString cell(QTableView* table, int row, int column, int role = Qt::DisplayRole)
{
    return table->model()->index(row, column).data(role).toString();
}

// The text of the workbook's first sheet (strings are written inline).
QString sheet_xml(const QString& path)
{
    QProcess python;
    python.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral(
             "import sys, zipfile; "
             "print(zipfile.ZipFile(sys.argv[1]).read('xl/worksheets/sheet1.xml').decode())"),
         path});
    python.waitForFinished(60000);
    return QString::fromUtf8(python.readAllStandardOutput());
}

} // namespace

class TestReportView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void first_display_covers_eight_days();
    void generate_fills_figures_and_products();
    void weighed_goods_sold_show_their_grams_data();
    void weighed_goods_sold_show_their_grams();
    void start_after_end_shows_zeros();
    void low_stock_sheet_lists_every_product();
    void cancelled_saves_write_nothing();
    void export_uses_the_dates_in_the_fields();
    void failed_exports_say_so();
    void large_valuations_are_shown_whole_data();
    void large_valuations_are_shown_whole();
    void gstr1_export_of_the_month_in_its_field_data();
    void gstr1_export_of_the_month_in_its_field();
    void leaving_the_screen_lets_its_lines_go();
    void first_report_after_a_change_says_how_far_it_is();

private:
    QLabel* label(const char* name) const
    {
        return m_view->findChild<QLabel*>(QLatin1String(name));
    }
    QPushButton* button(const QString& text) const
    {
        for (auto* b : m_view->findChildren<QPushButton*>()) {
            if (b->text() == text)
                return b;
        }
        return nullptr;
    }
    void open_view()
    {
        QVERIFY(show_screen(m_view, 1100, 700));
        const auto models = m_view->findChildren<RecordTableModel*>();
        QCOMPARE(models.size(), 2);
        for (auto* model : models)
            check_model(model);
        // The reports are computed off the GUI thread.
        QTRY_VERIFY(!m_view->reports_pending());
    }
    enum Tab { Sales, Stock, Gst };
    // Shows the tab and clicks one of its buttons.
    void click(Tab tab, const QString& text)
    {
        m_view->findChild<QTabWidget*>(QStringLiteral("reportTabs"))->setCurrentIndex(tab);
        QPushButton* b = button(text);
        QVERIFY2(b && b->isVisible(), qPrintable(text));
        QTest::mouseClick(b, Qt::LeftButton);
        QTRY_VERIFY(!m_view->reports_pending());
    }
    // Exports the tab's workbook, the save dialog answered with `path`
    // (cancelled when there is none).
    void export_tab(Tab tab, const std::optional<QString>& path = std::nullopt)
    {
        if (path)
            m_bed->dialogs.answer_text(*path);
        click(tab, tab == Sales ? QStringLiteral("Export to Excel")
                                : QStringLiteral("Export Valuation to Excel"));
    }

    std::unique_ptr<ScreenTestBed> m_bed;
    std::unique_ptr<ReportView> m_view;
    std::unique_ptr<MainWindow> m_window;
};

void TestReportView::init()
{
    use_local_zone("America/New_York");
    m_bed = std::make_unique<ScreenTestBed>();
    Clock::set_fixed(QDateTime(QDate(2026, 12, 15), QTime(21, 0), Qt::LocalTime));
}

void TestReportView::cleanup()
{
    m_window.reset();
    m_view.reset();
    sales_figures::set_period_built_hook({});
    m_bed.reset();
}

void TestReportView::first_display_covers_eight_days()
{
    // Eight local days back (evening, the next UTC date) and today.
    Clock::set_fixed(QDateTime(QDate(2026, 12, 7), QTime(20, 0), Qt::LocalTime));
    QVERIFY(SalesController::process_checkout(sale_of({{1, 1}}, 100)).ok);
    Clock::set_fixed(QDateTime(QDate(2026, 12, 8), QTime(20, 0), Qt::LocalTime));
    QVERIFY(SalesController::process_checkout(sale_of({{1, 1}}, 10)).ok);
    Clock::set_fixed(QDateTime(QDate(2026, 12, 15), QTime(20, 0), Qt::LocalTime));
    QVERIFY(SalesController::process_checkout(sale_of({{1, 2}}, 1)).ok);
    Clock::set_fixed(QDateTime(QDate(2026, 12, 15), QTime(21, 0), Qt::LocalTime));
    open_view();
    QCOMPARE(m_view->findChild<QDateEdit*>(QStringLiteral("startDate"))->date(),
             QDate(2026, 12, 8));
    QCOMPARE(m_view->findChild<QDateEdit*>(QStringLiteral("endDate"))->date(), QDate(2026, 12, 15));
    QVERIFY(m_view->findChild<QDateEdit*>(QStringLiteral("startDate"))->calendarPopup());
    QCOMPARE(label("revenueLabel")->text(), QStringLiteral("Revenue: Rs.12.00"));
    QCOMPARE(label("skuCountLabel")->text(), QStringLiteral("SKU count: 11"));
    auto* tabs = m_view->findChild<QTabWidget*>(QStringLiteral("reportTabs"));
    QCOMPARE(tabs->tabText(0).replace(QStringLiteral("&&"), QStringLiteral("&")),
             QStringLiteral("Sales & Margins Performance"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Current Stock Valuation"));
}

void TestReportView::generate_fills_figures_and_products()
{
    open_view();
    QCOMPARE(label("revenueLabel")->text(), QStringLiteral("Revenue: Rs.0.00"));
    // Whole Wheat Bread costs 1.2; Organic Milk 1L 1.8.
    QVERIFY(SalesController::process_checkout(sale_of({{1, 3}, {2, 1}}, 4.0, 0.5)).ok);
    QVERIFY(SalesController::process_checkout(sale_of({{2, 10}}, 4.0)).ok);
    get_db_session([](Session& s) {
        s.exec("UPDATE settings SET value = '$' WHERE \"key\" = 'currency_symbol'");
    });
    click(Sales, QStringLiteral("Generate Report"));
    QCOMPARE(label("revenueLabel")->text(), QStringLiteral("Revenue: $55.50"));
    // (4-1.2)*3 + (4-1.8)*11 - 0.5
    QCOMPARE(label("profitLabel")->text(), QStringLiteral("Profit: $32.10"));
    QCOMPARE(label("taxLabel")->text(), QStringLiteral("Tax: $0.00"));
    QCOMPARE(label("discountsLabel")->text(), QStringLiteral("Discounts: $0.50"));
    auto* table = m_view->findChild<QTableView*>(QStringLiteral("productTable"));
    QCOMPARE(table->model()->rowCount(), 2);
    QCOMPARE(cell(table, 0, 0), QStringLiteral("GROC-002"));
    QCOMPARE(cell(table, 0, 1), QStringLiteral("Organic Milk 1L"));
    QCOMPARE(cell(table, 0, 2), QStringLiteral("11.0"));
    QCOMPARE(cell(table, 0, 3), QStringLiteral("$44.00"));
    QCOMPARE(cell(table, 1, 3), QStringLiteral("$12.00"));
    QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(!table->verticalHeader()->isVisible());
}

void TestReportView::weighed_goods_sold_show_their_grams_data()
{
    QTest::addColumn<bool>("weighed"); // product 1 sold by weight
    QTest::addColumn<QList<double>>("sales");
    QTest::addColumn<QString>("shown");
    QTest::newRow("two weighings of rice") << true << QList<double>{1.25, 0.5} << u"1.750"_s;
    QTest::newRow("a price label's grams") << true << QList<double>{0.3123} << u"0.312"_s;
    QTest::newRow("a whole kilo") << true << QList<double>{1.0} << u"1.000"_s;
    QTest::newRow("bread by the piece") << false << QList<double>{3.0, 1.0} << u"4.0"_s;
}

void TestReportView::weighed_goods_sold_show_their_grams()
{
    QFETCH(bool, weighed);
    QFETCH(QList<double>, sales);
    QFETCH(QString, shown);
    if (weighed) {
        get_db_session([](Session& s) {
            s.exec("UPDATE products SET unit = 'KGS', sold_by_weight = 1, plu = 11 WHERE id = 1");
        });
    }
    open_view();
    for (const double quantity : sales)
        QVERIFY(SalesController::process_checkout(sale_of({{1, quantity}}, 4.0)).ok);
    click(Sales, QStringLiteral("Generate Report"));
    auto* table = m_view->findChild<QTableView*>(QStringLiteral("productTable"));
    QCOMPARE(table->model()->rowCount(), 1);
    QCOMPARE(cell(table, 0, 2), shown);
}

void TestReportView::start_after_end_shows_zeros()
{
    QVERIFY(SalesController::process_checkout(sale_of({{1, 3}}, 4.0)).ok);
    open_view();
    QCOMPARE(label("revenueLabel")->text(), QStringLiteral("Revenue: Rs.12.00"));
    m_view->findChild<QDateEdit*>(QStringLiteral("startDate"))->setDate(QDate(2026, 12, 20));
    click(Sales, QStringLiteral("Generate Report"));
    for (const char* name : {"revenueLabel", "profitLabel", "taxLabel", "discountsLabel"})
        QVERIFY2(label(name)->text().endsWith(QStringLiteral(": Rs.0.00")), name);
    QCOMPARE(m_view->findChild<QTableView*>(QStringLiteral("productTable"))->model()->rowCount(),
             0);
}

void TestReportView::low_stock_sheet_lists_every_product()
{
    get_db_session([](Session& s) {
        s.exec("UPDATE products SET stock_qty = min_stock_alert - id WHERE id <= 8");
        s.exec("UPDATE products SET barcode = NULL WHERE id = 2");
    });
    open_view();
    auto* table = m_view->findChild<QTableView*>(QStringLiteral("lowStockTable"));
    QCOMPARE(table->model()->rowCount(), 8);
    QCOMPARE(cell(table, 0, 0), QStringLiteral("GROC-001"));
    QCOMPARE(cell(table, 0, 1), QStringLiteral("1234567890128"));
    QCOMPARE(cell(table, 0, 2), QStringLiteral("Whole Wheat Bread"));
    QCOMPARE(cell(table, 0, 3), QStringLiteral("9.0"));
    QCOMPARE(cell(table, 1, 1), QString());
    QCOMPARE(table->model()->index(0, 3).data(Qt::ForegroundRole).value<QBrush>().color(),
             QColor(0xef, 0x44, 0x44));
    QVERIFY(label("costValuationLabel")->text().startsWith(QStringLiteral("Cost Valuation: Rs.")));
}

void TestReportView::cancelled_saves_write_nothing()
{
    open_view();
    export_tab(Sales);
    export_tab(Stock);
    QCOMPARE(m_bed->dialogs.requests.size(), size_t(2));
    const auto& first = m_bed->dialogs.requests[0];
    QCOMPARE(first.kind, dialogs::Kind::SaveFile);
    QCOMPARE(first.title, QStringLiteral("Save Sales Ledger"));
    QCOMPARE(first.suggestion,
             QDir::home().filePath(QStringLiteral("Documents/Sales_Report.xlsx")));
    QCOMPARE(first.text, QStringLiteral("Excel Workbook (*.xlsx)"));
    QCOMPARE(m_bed->dialogs.requests[1].title, QStringLiteral("Save Inventory Valuation"));
    QCOMPARE(m_bed->dialogs.requests[1].suggestion,
             QDir::home().filePath(QStringLiteral("Documents/Inventory_Valuation.xlsx")));
}

void TestReportView::export_uses_the_dates_in_the_fields()
{
    open_view();
    m_view->findChild<QDateEdit*>(QStringLiteral("startDate"))->setDate(QDate(2026, 11, 1));
    const QString sales = m_bed->store.dir() + QStringLiteral("/ledger.xlsx");
    const QString stock = m_bed->store.dir() + QStringLiteral("/stock.xlsx");
    export_tab(Sales, sales);
    QCOMPARE(m_bed->dialogs.requests.back().kind, dialogs::Kind::Information);
    QCOMPARE(m_bed->dialogs.requests.back().title, QStringLiteral("Exported"));
    QCOMPARE(m_bed->dialogs.requests.back().text,
             QStringLiteral("Sales report successfully exported to Excel!"));
    QVERIFY(sheet_xml(sales).contains(QStringLiteral("SALES REPORT (2026-11-01 to 2026-12-15)")));

    export_tab(Stock, stock);
    QCOMPARE(m_bed->dialogs.requests.back().text,
             QStringLiteral("Inventory valuation successfully exported to Excel!"));
    QVERIFY(sheet_xml(stock).contains(QStringLiteral("Whole Wheat Bread")));
}

void TestReportView::failed_exports_say_so()
{
    open_view();
    export_tab(Sales, m_bed->store.dir() + QStringLiteral("/missing/ledger.xlsx"));
    QCOMPARE(m_bed->dialogs.requests.back().kind, dialogs::Kind::Critical);
    QCOMPARE(m_bed->dialogs.requests.back().title, QStringLiteral("Export Failed"));
    QCOMPARE(m_bed->dialogs.requests.back().text,
             QStringLiteral("Could not export data. Check logger."));
    export_tab(Stock, m_bed->store.dir() + QStringLiteral("/missing/stock.xlsx"));
    QCOMPARE(m_bed->dialogs.requests.back().text, QStringLiteral("Could not export data."));
}

void TestReportView::gstr1_export_of_the_month_in_its_field_data()
{
    QTest::addColumn<QString>("registration");
    QTest::addColumn<QString>("gstin");
    QTest::addColumn<bool>("written");
    QTest::newRow("regular shop") << u"Regular"_s << u"29AAGCB7383J1Z4"_s << true;
    QTest::newRow("unregistered shop") << u"Unregistered"_s << QString() << false;
}

void TestReportView::gstr1_export_of_the_month_in_its_field()
{
    QFETCH(QString, registration);
    QFETCH(QString, gstin);
    QFETCH(bool, written);
    TestStore::set_setting("gst_registration", registration);
    TestStore::set_setting("store_gstin", gstin);
    open_view();
    auto* month = m_view->findChild<QDateEdit*>(u"gstr1Month"_s);
    QVERIFY(month);
    // The month just ended is the one to file.
    QCOMPARE(month->date().month(), 11);
    month->setDate(QDate(2026, 10, 20));
    const QString path = m_bed->store.dir() + u"/gstr1.xlsx"_s;
    m_bed->dialogs.answer_text(path);
    click(Gst, u"Export GSTR-1 Workbook"_s);
    QCOMPARE(m_bed->dialogs.requests.front().kind, dialogs::Kind::SaveFile);
    QCOMPARE(m_bed->dialogs.requests.front().title, u"Save GSTR-1 Workbook"_s);
    QCOMPARE(m_bed->dialogs.requests.front().suggestion,
             QDir::home().filePath(u"Documents/GSTR1_2026_10.xlsx"_s));
    const dialogs::Request& told = m_bed->dialogs.requests.back();
    QCOMPARE(QFile::exists(path), written);
    if (written) {
        QCOMPARE(told.kind, dialogs::Kind::Information);
        QCOMPARE(told.text, u"The GSTR-1 workbook for October 2026 was saved."_s);
    } else {
        QCOMPARE(told.kind, dialogs::Kind::Critical);
        QVERIFY2(told.text.contains(u"collects no tax"_s), qPrintable(told.text));
    }
}

void TestReportView::leaving_the_screen_lets_its_lines_go()
{
    get_db_session([](Session& s) { s.exec("UPDATE products SET stock_qty = 0 WHERE id <= 3"); });
    QVERIFY(SalesController::process_checkout(sale_of({{1, 3}, {2, 1}}, 4.0)).ok);
    open_view();
    auto* products = m_view->findChild<QTableView*>(QStringLiteral("productTable"));
    auto* low = m_view->findChild<QTableView*>(QStringLiteral("lowStockTable"));
    QCOMPARE(products->model()->rowCount(), 2);
    const int low_rows = low->model()->rowCount();
    QVERIFY(low_rows >= 3);

    m_view->hide();
    QCOMPARE(products->model()->rowCount(), 0);
    QCOMPARE(low->model()->rowCount(), 0);
    // Shown again, by whatever way: the lines are worked out again.
    m_view->show();
    QTRY_VERIFY(!m_view->reports_pending());
    QCOMPARE(products->model()->rowCount(), 2);
    QCOMPARE(cell(products, 0, 1), QStringLiteral("Whole Wheat Bread"));
    QCOMPARE(cell(products, 0, 3), QStringLiteral("Rs.12.00"));
    QCOMPARE(low->model()->rowCount(), low_rows);
}

void TestReportView::first_report_after_a_change_says_how_far_it_is()
{
    // Sales on closed days of the week shown first, none of them summarized.
    for (const int day : {9, 12, 15}) {
        Clock::set_fixed(QDateTime(QDate(2026, 12, day), QTime(12, 0), Qt::LocalTime));
        QVERIFY(SalesController::process_checkout(sale_of({{1, 2}}, 5)).ok);
    }
    Clock::set_fixed(QDateTime(QDate(2026, 12, 15), QTime(21, 0), Qt::LocalTime));
    // The test lets each day through once it has been summed from its sales.
    struct Gate
    {
        QSemaphore go;
        QMutex guard;
        QStringList built;
    };
    auto gate = std::make_shared<Gate>();
    struct Open
    {
        std::shared_ptr<Gate> gate;
        ~Open() { gate->go.release(100000); }
    } open{gate};
    sales_figures::set_period_built_hook([gate](const QString& key) {
        {
            QMutexLocker locked(&gate->guard);
            gate->built << key;
        }
        gate->go.acquire();
    });

    QVERIFY(show_screen(m_view, 1100, 700));
    QLabel* status = label("reportStatus");
    // The eight local days' seven closed UTC days are summed first.
    QTRY_VERIFY(status->isVisible() && status->text().contains(QStringLiteral("0 of 7 done")));
    // The screen answers meanwhile: another range is asked for, and waits
    // for the one being worked out.
    m_view->findChild<QDateEdit*>(QStringLiteral("startDate"))->setDate(QDate(2026, 12, 1));
    QTest::mouseClick(button(QStringLiteral("Generate Report")), Qt::LeftButton);
    QVERIFY(m_view->reports_pending());
    QCOMPARE(status->text(), QStringLiteral("Working out the report..."));
    // What it waits for is still told.
    gate->go.release(2);
    QTRY_VERIFY(status->text().contains(QStringLiteral("2 of 7 done")));
    gate->go.release(100000);
    QTRY_VERIFY(!m_view->reports_pending());
    QVERIFY(!status->isVisible());
    QCOMPARE(label("revenueLabel")->text(), QStringLiteral("Revenue: Rs.30.00"));
    // The second range found the first's days summarized: each was summed once.
    QMutexLocker locked(&gate->guard);
    QCOMPARE(gate->built.size(), 14);
    QCOMPARE(QSet<QString>(gate->built.begin(), gate->built.end()).size(), 14);
}

QTEST_MAIN(TestReportView)
#include "test_report_view.moc"

void TestReportView::large_valuations_are_shown_whole_data()
{
    QTest::addColumn<double>("stock");
    QTest::addColumn<double>("cost");
    QTest::addColumn<double>("price");
    QTest::newRow("lakhs") << 1234.5 << 180.25 << 222.75;
    QTest::newRow("crores") << 98765.0 << 2251.37 << 3100.5;
    QTest::newRow("a hundred billion") << 987654.0 << 98765.43 << 123456.78;
}

void TestReportView::large_valuations_are_shown_whole()
{
    QFETCH(double, stock);
    QFETCH(double, cost);
    QFETCH(double, price);
    get_db_session([&](Session& s) {
        s.exec("UPDATE products SET stock_qty = 0 WHERE id <> 1");
        s.exec("UPDATE products SET stock_qty = ?, purchase_price = ?, selling_price = ? "
               "WHERE id = 1",
               stock, cost, price);
    });
    auto* view = open_screen<ReportView>(m_window, Qt::Key_F6);
    QVERIFY(view);
    QCOMPARE(m_window->size(), QSize(1280, 800));
    view->findChild<QTabWidget*>(QStringLiteral("reportTabs"))->setCurrentIndex(Stock);
    QTRY_VERIFY(!view->reports_pending());
    QCoreApplication::processEvents();

    const double at_cost = stock * cost;
    const double at_price = stock * price;
    const std::pair<const char*, QString> figures[] = {
        {"costValuationLabel", u"Cost Valuation: Rs."_s + number_format::fixed(at_cost, 2)},
        {"retailValuationLabel", u"Retail Valuation: Rs."_s + number_format::fixed(at_price, 2)},
        {"marginLabel", u"Expected Margin: Rs."_s + number_format::fixed(at_price - at_cost, 2)}};
    for (const auto& [name, text] : figures) {
        auto* figure = view->findChild<QLabel*>(QLatin1String(name));
        QCOMPARE(figure->text(), text);
        // Shown whole: as wide as its text needs, and inside the window.
        QVERIFY2(figure->isVisible(), name);
        QVERIFY2(figure->width() >= figure->sizeHint().width(), name);
        const QRect shown(figure->mapTo(m_window.get(), QPoint(0, 0)), figure->size());
        QVERIFY2(m_window->rect().contains(shown), name);
    }
}

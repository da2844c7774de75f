#include "clock.h"
#include "controllers/sales_controller.h"
#include "database/connection.h"
#include "document_tools.h"
#include "platform/desktop.h"
#include "screen_test_bed.h"
#include "store_probe.h"
#include "views/reports/dashboard_view.h"
#include "views/reports/sales_bar_chart_widget.h"
#include "views/shell/theme.h"

#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include <ctime>

using namespace Qt::StringLiterals;

namespace {

std::vector<ChartEntry> week(const std::vector<double>& amounts)
{
    const char* days[] = {"Wed", "Thu", "Fri", "Sat", "Sun", "Mon", "Tue"};
    std::vector<ChartEntry> list;
    for (size_t i = 0; i < amounts.size(); ++i)
        list.push_back({QLatin1String(days[i % 7]), amounts[i]});
    return list;
}

QStringList axis_texts(const SalesBarChartWidget::Geometry& g)
{
    QStringList texts;
    for (const auto& label : g.axis_labels)
        texts << label.second;
    return texts;
}

// A card's left border, in the middle of its height, as drawn on screen.
QColor left_border(QWidget* card)
{
    const QImage image = card->grab().toImage();
    return image.pixelColor(0, image.height() / 2);
}

bool is_bar_colour(QRgb pixel)
{
    // Between #6366f1 and #4f46e5.
    return qRed(pixel) >= 0x40 && qRed(pixel) <= 0x70 && qBlue(pixel) >= 0xd8 &&
           qGreen(pixel) <= 0x70;
}

CheckoutRequest sale_of(qint64 product, double quantity, double price,
                        std::optional<qint64> customer = {})
{
    CheckoutRequest r;
    r.user_id = 1;
    r.customer_id = customer;
    r.payment_method = QStringLiteral("Cash");
    r.items.push_back({product, quantity, price, 0.0, 0.0, quantity * price});
    r.total_amount = quantity * price;
    r.net_amount = r.total_amount;
    return r;
}

} // namespace

class TestDashboardView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void chart_geometry_of_800_by_300();
    void chart_axis_and_value_labels_data();
    void chart_axis_and_value_labels();
    void chart_paints_its_geometry();
    void wide_axis_labels_widen_the_margin();
    void empty_chart_shows_its_text();
    void cards_tables_and_warning_card();
    void print_reprints_either_document_data();
    void print_reprints_either_document();
    void failed_summary_shows_zeros();

private:
    QLabel* card_value(DashboardView& view, int index) const
    {
        return view.findChildren<QLabel*>(QStringLiteral("cardValue")).at(index);
    }

    std::unique_ptr<ScreenTestBed> m_bed;
};

void TestDashboardView::init()
{
    use_local_zone("Asia/Kolkata");
    m_bed = std::make_unique<ScreenTestBed>();
}

void TestDashboardView::cleanup()
{
    m_bed.reset();
}

void TestDashboardView::chart_geometry_of_800_by_300()
{
    const auto g = SalesBarChartWidget::layout(800, 300, week({10, 20, 30, 40, 50, 60, 70}),
                                               QStringLiteral("$"));
    QCOMPARE(g.plot_width, 720);
    QCOMPARE(g.plot_height, 240);
    QList<int> ys;
    for (const QLine& line : g.grid) {
        ys << line.y1();
        QCOMPARE(line.y2(), line.y1());
        QCOMPARE(line.x1(), 60);
        QCOMPARE(line.x2(), 780);
    }
    QCOMPARE(ys, QList<int>({30, 90, 150, 210, 270}));
    QList<int> xs;
    for (const auto& bar : g.bars) {
        xs << bar.rect.x();
        QCOMPARE(bar.rect.width(), 90);
        QCOMPARE(bar.rect.y() + bar.rect.height(), 270); // standing on the bottom line
        QCOMPARE(bar.day_rect, QRect(bar.rect.x(), 278, 90, 20));
    }
    QCOMPARE(xs, QList<int>({60, 165, 270, 375, 480, 585, 690}));
    QCOMPARE(g.bars.back().rect.x() + g.bars.back().rect.width(), 780);
    QCOMPARE(g.bars.back().rect.height(), 240);
    QCOMPARE(g.axis_labels.front().first, QRect(10, 35, 45, 20));
}

void TestDashboardView::chart_axis_and_value_labels_data()
{
    QTest::addColumn<std::vector<double>>("amounts");
    QTest::addColumn<QStringList>("axis");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<int>("second_bar_height");
    QTest::newRow("no sales") << std::vector<double>(7, 0.0)
                              << QStringList(
                                     {u"Rs.100"_s, u"Rs.75"_s, u"Rs.50"_s, u"Rs.25"_s, u"Rs.0"_s})
                              << QStringList({u""_s, u""_s, u""_s, u""_s, u""_s, u""_s, u""_s})
                              << 0;
    // 37.5 and 12.5 are exact halves: to the even whole number.
    QTest::newRow("halves")
        << std::vector<double>({50, 12.5, 0, 0, 0, 0, 0})
        << QStringList({u"Rs.50"_s, u"Rs.38"_s, u"Rs.25"_s, u"Rs.12"_s, u"Rs.0"_s})
        << QStringList({u"Rs.50"_s, u"Rs.12"_s, u""_s, u""_s, u""_s, u""_s, u""_s}) << 60;
    QTest::newRow("1000 and 500")
        << std::vector<double>({1000, 500, 0, 0, 0, 0, 0.4})
        << QStringList({u"Rs.1000"_s, u"Rs.750"_s, u"Rs.500"_s, u"Rs.250"_s, u"Rs.0"_s})
        << QStringList({u"Rs.1000"_s, u"Rs.500"_s, u""_s, u""_s, u""_s, u""_s, u"Rs.0"_s}) << 120;
}

void TestDashboardView::chart_axis_and_value_labels()
{
    QFETCH(std::vector<double>, amounts);
    QFETCH(QStringList, axis);
    QFETCH(QStringList, values);
    QFETCH(int, second_bar_height);
    const auto g = SalesBarChartWidget::layout(800, 300, week(amounts), QStringLiteral("Rs."));
    QCOMPARE(axis_texts(g), axis);
    QStringList shown, days;
    for (const auto& bar : g.bars) {
        shown << bar.value_label;
        days << bar.day;
    }
    QCOMPARE(shown, values);
    QCOMPARE(days,
             QStringList({u"Wed"_s, u"Thu"_s, u"Fri"_s, u"Sat"_s, u"Sun"_s, u"Mon"_s, u"Tue"_s}));
    QCOMPARE(g.bars[1].rect.height(), second_bar_height);
}

void TestDashboardView::chart_paints_its_geometry()
{
    SalesBarChartWidget chart;
    chart.resize(800, 300);
    chart.set_data(week({1000, 500, 0, 0, 0, 0, 250}));
    const QImage image = chart.grab().toImage();
    QCOMPARE(image.size(), QSize(800, 300));
    // Inside the bars, in the gaps and above the short bar.
    QVERIFY(is_bar_colour(image.pixel(105, 200)));
    QVERIFY(is_bar_colour(image.pixel(210, 260)));
    QVERIFY(!is_bar_colour(image.pixel(210, 140)));
    QVERIFY(!is_bar_colour(image.pixel(157, 260)));
    QVERIFY(is_bar_colour(image.pixel(735, 250)));
    QVERIFY(!is_bar_colour(image.pixel(735, 200)));
    // The "Fri" bar is empty.
    QVERIFY(!is_bar_colour(image.pixel(315, 268)));
}

void TestDashboardView::wide_axis_labels_widen_the_margin()
{
    auto ten_per_char = [](const QString& text) { return 10 * static_cast<int>(text.size()); };
    // "$100" fits its 45 px box: the plain geometry.
    auto g = SalesBarChartWidget::layout(800, 300, week({0, 0, 0, 0, 0, 0, 0}), QStringLiteral("$"),
                                         ten_per_char);
    QCOMPARE(g.bars[0].rect.x(), 60);
    QCOMPARE(g.bars[0].rect.width(), 90);
    // "Rs.5094" is 70 px: 25 px more room on the left, the bars narrower.
    g = SalesBarChartWidget::layout(800, 300, week({5094, 0, 0, 0, 0, 0, 0}), QStringLiteral("Rs."),
                                    ten_per_char);
    QCOMPARE(g.axis_labels[0].first, QRect(10, 35, 70, 20));
    QCOMPARE(g.grid[0].x1(), 85);
    QCOMPARE(g.plot_width, 695);
    QCOMPARE(g.bars[0].rect.x(), 85);
    QVERIFY(g.bars.back().rect.right() < 780);
    QVERIFY(g.axis_labels[0].first.right() < g.bars[0].rect.x());
}

void TestDashboardView::empty_chart_shows_its_text()
{
    SalesBarChartWidget chart;
    chart.resize(400, 240);
    const auto g = SalesBarChartWidget::layout(400, 240, {}, QStringLiteral("$"));
    QVERIFY(g.empty);
    QCOMPARE(g.grid.size(), size_t(5));
    QVERIFY(g.bars.empty() && g.axis_labels.empty());
    // The text is drawn around the middle (off the grid line at y = 120).
    const QImage image = chart.grab().toImage();
    const QRgb background = image.pixel(5, 5);
    int text_pixels = 0;
    for (int x = 100; x < 300; ++x) {
        for (int y = 108; y < 133; ++y) {
            if (y != 120 && image.pixel(x, y) != background)
                ++text_pixels;
        }
    }
    QVERIFY(text_pixels > 50);
    QCOMPARE(image.pixel(200, 60), background);
}

void TestDashboardView::cards_tables_and_warning_card()
{
    Clock::set_fixed(QDateTime(QDate(2026, 12, 15), QTime(10, 0), Qt::LocalTime));
    // Nothing low at first.
    get_db_session(
        [](Session& s) { s.exec("UPDATE products SET stock_qty = 100, min_stock_alert = 5"); });
    DashboardView view;
    // With the shipped stylesheet, as the main window gives it.
    theme::apply_stylesheet(&view);
    view.resize(1200, 800);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(card_value(view, 0)->text(), QStringLiteral("0"));
    QCOMPARE(card_value(view, 1)->text(), QStringLiteral("Rs.0.00"));
    QCOMPARE(card_value(view, 2)->text(), QStringLiteral("11"));
    QCOMPARE(card_value(view, 3)->text(), QStringLiteral("0"));
    auto* warning_card = qobject_cast<QFrame*>(card_value(view, 3)->parentWidget());
    QCOMPARE(warning_card->objectName(), QStringLiteral("card"));
    auto* first_card = card_value(view, 0)->parentWidget();
    const QColor card_border = left_border(first_card);
    QCOMPARE(left_border(warning_card), card_border);
    QCOMPARE(view.chart()->data().size(), size_t(7));

    // A sale at 01:00 local (the previous UTC date) and one last week.
    Clock::set_fixed(QDateTime(QDate(2026, 12, 15), QTime(1, 0), Qt::LocalTime));
    QVERIFY(SalesController::process_checkout(sale_of(1, 2, 2.5, 1)).ok);
    Clock::set_fixed(QDateTime(QDate(2026, 12, 12), QTime(18, 0), Qt::LocalTime));
    QVERIFY(SalesController::process_checkout(sale_of(2, 1, 1234.567)).ok);
    get_db_session(
        [](Session& s) { s.exec("UPDATE products SET stock_qty = 5 WHERE id IN (3, 4)"); });
    Clock::set_fixed(QDateTime(QDate(2026, 12, 15), QTime(10, 0), Qt::LocalTime));
    view.refresh_view();

    QCOMPARE(card_value(view, 0)->text(), QStringLiteral("1"));
    QCOMPARE(card_value(view, 1)->text(), QStringLiteral("Rs.5.00"));
    QCOMPARE(card_value(view, 3)->text(), QStringLiteral("2"));
    QCOMPARE(warning_card->objectName(), QStringLiteral("stockWarningCard"));
    // Amber border while stock is low, unlike the other cards.
    QCOMPARE(left_border(warning_card), QColor(0xf5, 0x9e, 0x0b));
    QCOMPARE(left_border(first_card), card_border);
    QCOMPARE(view.chart()->data()[6].amount, 5.0);
    QCOMPARE(view.chart()->data()[3].amount, 1234.57); // 1234.567 is recorded to the paisa

    auto* warnings = view.findChild<QTableWidget*>(QStringLiteral("stockWarningTable"));
    QCOMPARE(warnings->rowCount(), 2);
    QCOMPARE(warnings->item(0, 1)->text(), QStringLiteral("5.0"));
    QCOMPARE(warnings->item(0, 2)->text(), QStringLiteral("5.0"));
    QVERIFY(!(warnings->item(0, 0)->flags() & Qt::ItemIsEditable) ||
            warnings->editTriggers() == QAbstractItemView::NoEditTriggers);

    auto* recent = view.findChild<QTableWidget*>(QStringLiteral("recentSalesTable"));
    QCOMPARE(recent->rowCount(), 2);
    QCOMPARE(recent->item(0, 0)->text(), QStringLiteral("INV-0001"));
    QCOMPARE(recent->item(0, 1)->text(), QStringLiteral("Arlo Fenn"));
    QCOMPARE(recent->item(0, 2)->text(), QStringLiteral("Rs.5.00"));
    QCOMPARE(recent->item(0, 3)->text(), QStringLiteral("01:00"));
    QCOMPARE(recent->item(1, 1)->text(), QStringLiteral("Walk-in Customer"));
    QCOMPARE(recent->item(1, 2)->text(), QStringLiteral("Rs.1234.57"));
    // Each Print column holds its button and its whole heading.
    for (const int c : {4, 5}) {
        QVERIFY(recent->columnWidth(c) >= 90);
        QVERIFY(recent->columnWidth(c) >= recent->horizontalHeader()->sectionSizeHint(c));
    }

    // Restocked: the amber border goes.
    get_db_session([](Session& s) { s.exec("UPDATE products SET stock_qty = 100"); });
    view.refresh_view();
    QCOMPARE(warning_card->objectName(), QStringLiteral("card"));
    QCOMPARE(left_border(warning_card), card_border);
    QCOMPARE(warnings->rowCount(), 0);
}

void TestDashboardView::print_reprints_either_document_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QSizeF>("page"); // points, rounded
    QTest::newRow("roll receipt") << 4 << u"Receipt"_s << QSizeF(226, 0);
    QTest::newRow("A4 invoice") << 5 << u"A4 Invoice"_s << QSizeF(595, 842);
}

void TestDashboardView::print_reprints_either_document()
{
    QFETCH(int, column);
    QFETCH(QString, header);
    QFETCH(QSizeF, page);
    TestStore::set_setting("receipt_printer_width", QStringLiteral("80"));
    QVERIFY(SalesController::process_checkout(sale_of(1, 1, 2.5)).ok);
    DashboardView view;
    auto* recent = view.findChild<QTableWidget*>(QStringLiteral("recentSalesTable"));
    QCOMPARE(recent->rowCount(), 1);
    QCOMPARE(recent->horizontalHeaderItem(column)->text(), header);
    auto* print = qobject_cast<QPushButton*>(recent->cellWidget(0, column));
    QVERIFY(print);
    QCOMPARE(print->text(), QStringLiteral("Print"));
    QCOMPARE(print->objectName(), QStringLiteral("primaryButton"));
    QCOMPARE(print->height(), 26);
    QTest::mouseClick(print, Qt::LeftButton);
    QCOMPARE(m_bed->desktop.opened.size(), 1);
    QVERIFY(m_bed->desktop.opened[0].endsWith(QStringLiteral(".pdf")));
    QVERIFY(QFileInfo::exists(m_bed->desktop.opened[0]));
    const QSizeF printed = document_tools::page_size(m_bed->desktop.opened[0]);
    QCOMPARE(qRound(printed.width()), qRound(page.width()));
    if (page.height() > 0)
        QCOMPARE(qRound(printed.height()), qRound(page.height()));
    QVERIFY(m_bed->dialogs.requests.empty());

    // The sale is gone (a restored backup): the error box, nothing printed.
    get_db_session([](Session& s) { s.exec("DELETE FROM sales"); });
    QTest::mouseClick(print, Qt::LeftButton);
    QCOMPARE(m_bed->desktop.opened.size(), 1);
    QCOMPARE(m_bed->dialogs.requests.size(), size_t(1));
    QCOMPARE(m_bed->dialogs.requests[0].kind, dialogs::Kind::Critical);
    QCOMPARE(m_bed->dialogs.requests[0].title, QStringLiteral("Error"));
    QCOMPARE(m_bed->dialogs.requests[0].text,
             QStringLiteral("Could not fetch receipt data for invoice: INV-0001"));
}

void TestDashboardView::failed_summary_shows_zeros()
{
    QVERIFY(SalesController::process_checkout(sale_of(1, 1, 2.5)).ok);
    DashboardView view;
    QCOMPARE(card_value(view, 0)->text(), QStringLiteral("1"));
    get_db_session([](Session& s) { s.exec("DROP TABLE sales"); });
    view.refresh_view();
    for (int i : {0, 2, 3})
        QCOMPARE(card_value(view, i)->text(), QStringLiteral("0"));
    QCOMPARE(card_value(view, 1)->text(), QStringLiteral("Rs.0.00"));
    QVERIFY(view.chart()->data().empty());
    QCOMPARE(view.findChild<QTableWidget*>(QStringLiteral("recentSalesTable"))->rowCount(), 0);
    QVERIFY(m_bed->dialogs.requests.empty());
}

QTEST_MAIN(TestDashboardView)
#include "test_dashboard_view.moc"

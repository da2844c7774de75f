#include "test_store.h"
#include "views/shell/splash_view.h"

#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {
QString status(SplashView& s)
{
    return s.findChild<QLabel*>(QStringLiteral("splashStatus"))->text();
}
QString percent(SplashView& s)
{
    return s.findChild<QLabel*>(QStringLiteral("splashPercent"))->text();
}
int bar(SplashView& s)
{
    return s.findChild<QProgressBar*>(QStringLiteral("splashProgress"))->value();
}
} // namespace

class TestSplashView : public QObject
{
    Q_OBJECT

private slots:
    void starts_at_zero();
    void status_changes_at_fixed_counts_data();
    void status_changes_at_fixed_counts();
    void reaching_100_finishes_once_and_closes();
    void counts_in_an_event_loop_without_being_shown();
    void the_bar_on_screen_follows_the_percentage_data();
    void the_bar_on_screen_follows_the_percentage();

private:
    // Configures the program's folders: the splash takes the stylesheet from
    // the assets folder, as it does at start-up.
    TestStore m_store;
};

void TestSplashView::starts_at_zero()
{
    SplashView splash;
    QVERIFY(splash.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(splash.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(splash.testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(splash.size(), QSize(600, 360));
    QCOMPARE(status(splash), QStringLiteral("Initializing systems..."));
    QCOMPARE(percent(splash), QStringLiteral("0%"));
    QCOMPARE(bar(splash), 0);
    QVERIFY(splash.findChild<QWidget*>(QStringLiteral("SplashContainer")));
}

void TestSplashView::status_changes_at_fixed_counts_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("10") << 10 << "Initializing systems..."
                        << "Loading local database file (shop.db)...";
    QTest::newRow("30") << 30 << "Loading local database file (shop.db)..."
                        << "Verifying database schema models...";
    QTest::newRow("50") << 50 << "Verifying database schema models..."
                        << "Applying theme stylesheets (dark mode)...";
    QTest::newRow("70") << 70 << "Applying theme stylesheets (dark mode)..."
                        << "Connecting authentication modules...";
    QTest::newRow("90") << 90 << "Connecting authentication modules..."
                        << "Launching offline terminal interface...";
}

void TestSplashView::status_changes_at_fixed_counts()
{
    QFETCH(int, count);
    QFETCH(QString, before);
    QFETCH(QString, after);
    SplashView splash;
    for (int i = 1; i < count; ++i)
        splash.advance();
    QCOMPARE(status(splash), before);
    splash.advance();
    // Text and percentage change in the same tick.
    QCOMPARE(status(splash), after);
    QCOMPARE(percent(splash), QStringLiteral("%1%").arg(count));
    QCOMPARE(bar(splash), count);
}

void TestSplashView::reaching_100_finishes_once_and_closes()
{
    SplashView splash;
    splash.show();
    QSignalSpy finished(&splash, &SplashView::finished);
    for (int i = 0; i < 99; ++i)
        splash.advance();
    QCOMPARE(finished.count(), 0);
    QVERIFY(splash.isVisible());
    splash.advance();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(bar(splash), 100);
    QCOMPARE(percent(splash), QStringLiteral("100%"));
    QVERIFY(!splash.isVisible());
    splash.advance();
    QCOMPARE(splash.count(), 100);
    QCOMPARE(finished.count(), 1);
}

void TestSplashView::counts_in_an_event_loop_without_being_shown()
{
    SplashView splash;
    QSignalSpy finished(&splash, &SplashView::finished);
    QVERIFY(finished.wait(15000));
    QCoreApplication::processEvents();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(splash.count(), 100);
}

void TestSplashView::the_bar_on_screen_follows_the_percentage_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("30") << 30;
    QTest::newRow("69") << 69;
    QTest::newRow("99") << 99;
}

void TestSplashView::the_bar_on_screen_follows_the_percentage()
{
    QFETCH(int, count);
    SplashView splash;
    splash.findChild<QTimer*>()->stop(); // ticks by hand, each painted as the event loop would
    splash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splash));
    for (int i = 0; i < count; ++i) {
        splash.advance();
        QCoreApplication::processEvents();
    }
    QCOMPARE(percent(splash), QStringLiteral("%1%").arg(count));
    // What the screen shows (the window's backing store, not a fresh
    // rendering): the filled part of the bar.
    auto* progress = splash.findChild<QProgressBar*>(QStringLiteral("splashProgress"));
    const QImage picture = splash.screen()->grabWindow(splash.winId()).toImage();
    QVERIFY(!picture.isNull());
    const QRect groove(progress->mapTo(&splash, QPoint(0, 0)), progress->size());
    const QColor empty(0x1e, 0x1e, 0x2e);
    const int y = groove.center().y();
    int filled = 0;
    for (int x = groove.left(); x <= groove.right(); ++x) {
        const QColor c = picture.pixelColor(x * picture.width() / splash.width(),
                                            y * picture.height() / splash.height());
        if (std::abs(c.red() - empty.red()) + std::abs(c.green() - empty.green()) +
                std::abs(c.blue() - empty.blue()) >
            60)
            ++filled;
    }
    const double shown = 100.0 * filled / groove.width();
    QVERIFY2(std::abs(shown - count) <= 3.0,
             qPrintable(QStringLiteral("bar shows %1 %").arg(shown)));
}

QTEST_MAIN(TestSplashView)
#include "test_splash_view.moc"

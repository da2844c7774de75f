#include "local_days.h"
#include "timestamps.h"

#include <QtTest>

#include <ctime>

using namespace Qt::StringLiterals;

namespace {

void set_zone(const QByteArray& zone)
{
    qputenv("TZ", zone);
    tzset();
}

// What reading the stored text through the time zone gives.
QDate zone_day(const QString& stored)
{
    const auto moment = timestamps::from_stored(stored);
    return moment ? moment->toLocalTime().date() : QDate();
}

} // namespace

class TestLocalDays : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void day_of_a_stored_time_data();
    void day_of_a_stored_time();

private:
    QByteArray m_zone = qgetenv("TZ");
};

void TestLocalDays::cleanup()
{
    if (m_zone.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", m_zone);
    tzset();
}

void TestLocalDays::day_of_a_stored_time_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::addColumn<QDateTime>("local"); // the moment, in the zone's local time
    QTest::addColumn<qint64>("shift_us"); // added to it
    QTest::addColumn<QString>("form");    // how the text is written

    const QDate march1(2025, 3, 1);
    const QDate march31(2025, 3, 31);
    auto at = [](int month, int day, int hour, int minute) {
        return QDateTime(QDate(2025, month, day), QTime(hour, minute), Qt::LocalTime);
    };
    const QByteArray india = "Asia/Kolkata";
    QTest::newRow("first local midnight, UTC still the day before")
        << india << march1 << march31 << at(3, 1, 0, 0) << qint64(0) << u"stored"_s;
    QTest::newRow("a microsecond before it: outside")
        << india << march1 << march31 << at(3, 1, 0, 0) << qint64(-1) << u"stored"_s;
    QTest::newRow("a microsecond before a midnight inside")
        << india << march1 << march31 << at(3, 16, 0, 0) << qint64(-1) << u"stored"_s;
    QTest::newRow("midnight inside, no fraction")
        << india << march1 << march31 << at(3, 16, 0, 0) << qint64(0) << u"seconds"_s;
    QTest::newRow("last minute of the month")
        << india << march1 << march31 << at(3, 31, 23, 59) << qint64(0) << u"stored"_s;
    QTest::newRow("the next month")
        << india << march1 << march31 << at(4, 1, 0, 0) << qint64(0) << u"stored"_s;
    QTest::newRow("'T' between date and time")
        << india << march1 << march31 << at(3, 16, 23, 0) << qint64(0) << u"T"_s;
    QTest::newRow("spaces around")
        << india << march1 << march31 << at(3, 16, 5, 0) << qint64(0) << u"spaced"_s;
    QTest::newRow("three-digit fraction")
        << india << march1 << march31 << at(3, 20, 23, 59) << qint64(999999) << u"millis"_s;
    QTest::newRow("an hour that does not exist") << india << QDate(2025, 2, 1) << QDate(2025, 2, 28)
                                                 << at(2, 28, 12, 0) << qint64(0) << u"hour 24"_s;
    QTest::newRow("not a time") << india << march1 << march31 << at(3, 16, 5, 0) << qint64(0)
                                << u"garbage"_s;
    QTest::newRow("summer time begins (a 23-hour day)")
        << QByteArray("Europe/London") << march1 << march31 << at(3, 30, 23, 30) << qint64(0)
        << u"stored"_s;
    QTest::newRow("the day after it begins") << QByteArray("Europe/London") << march1 << march31
                                             << at(3, 31, 0, 0) << qint64(0) << u"stored"_s;
    QTest::newRow("a day whose clocks skipped midnight")
        << QByteArray("America/Sao_Paulo") << QDate(2018, 11, 1) << QDate(2018, 11, 30)
        << QDateTime(QDate(2018, 11, 4), QTime(1, 0), Qt::LocalTime) << qint64(0) << u"stored"_s;
    QTest::newRow("the last moment before it")
        << QByteArray("America/Sao_Paulo") << QDate(2018, 11, 1) << QDate(2018, 11, 30)
        << QDateTime(QDate(2018, 11, 4), QTime(1, 0), Qt::LocalTime) << qint64(-1) << u"stored"_s;
}

void TestLocalDays::day_of_a_stored_time()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    QFETCH(QDateTime, local);
    QFETCH(qint64, shift_us);
    QFETCH(QString, form);
    set_zone(zone);
    // The data rows' moments were made before the zone was set.
    const QDateTime moment = QDateTime(local.date(), local.time(), Qt::LocalTime);
    QString text = timestamps::to_stored(moment.toMSecsSinceEpoch() * 1000 + shift_us);
    if (form == u"seconds"_s)
        text = text.left(19);
    else if (form == u"millis"_s)
        text = text.left(23);
    else if (form == u"T"_s)
        text[10] = u'T';
    else if (form == u"spaced"_s)
        text = u" "_s + text + u" "_s;
    else if (form == u"hour 24"_s)
        text = u"2025-02-15 24:30:00.000000"_s;
    else if (form == u"garbage"_s)
        text = u"2025-03-16 05:00:0x"_s;
    const QByteArray utf8 = text.toUtf8();

    const local_days::DaysOfRange days(first, last);
    QCOMPARE(days.day_of(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size()))),
             zone_day(text));
}

QTEST_GUILESS_MAIN(TestLocalDays)
#include "test_local_days.moc"

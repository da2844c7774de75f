#include "scale_barcode.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using scale_barcode::Carries;
using scale_barcode::Fault;
using scale_barcode::Rule;

Q_DECLARE_METATYPE(scale_barcode::Fault)

// The codes below were worked out by hand from GS1's tables, not by this code.
class TestScaleBarcode : public QObject
{
    Q_OBJECT

private slots:
    void ean13_check_digit_data();
    void ean13_check_digit();
    void verifier_digit_data();
    void verifier_digit();
    void codes_read_by_the_shop_rules_data();
    void codes_read_by_the_shop_rules();
    void rules_round_trip_and_refuse_what_cannot_be_read_data();
    void rules_round_trip_and_refuse_what_cannot_be_read();
};

void TestScaleBarcode::ean13_check_digit_data()
{
    QTest::addColumn<QString>("code");
    QTest::newRow("retail EAN") << u"4006381333931"_s;
    QTest::newRow("another") << u"5901234123457"_s;
    QTest::newRow("weight label") << u"2100123012503"_s;
    QTest::newRow("check digit 0") << u"2200456119990"_s;
}

void TestScaleBarcode::ean13_check_digit()
{
    QFETCH(QString, code);
    QCOMPARE(scale_barcode::ean13_check_digit(code.left(12)), code.at(12).digitValue());
}

void TestScaleBarcode::verifier_digit_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("four digits") << u"2875"_s << 9;
    QTest::newRow("five digits") << u"14685"_s << 6;
    QTest::newRow("four zeros") << u"0000"_s << 0;
    QTest::newRow("price 19.99") << u"1999"_s << 1;
    QTest::newRow("three digits have none") << u"123"_s << -1;
    QTest::newRow("six digits have none") << u"123456"_s << -1;
    QTest::newRow("not digits") << u"12a4"_s << -1;
}

void TestScaleBarcode::verifier_digit()
{
    QFETCH(QString, value);
    QFETCH(int, expected);
    QCOMPARE(scale_barcode::verifier_digit(value), expected);
}

void TestScaleBarcode::codes_read_by_the_shop_rules_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("plu");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<int>("carries"); // 0 weight, 1 price

    QTest::newRow("weight, no verifier: 1.250 kg of item 00123")
        << u"2100123012503"_s << Fault::None << u"00123"_s << qint64(1250) << 0;
    QTest::newRow("weight of a few grams")
        << u"2112345002507"_s << Fault::None << u"12345"_s << qint64(250) << 0;
    QTest::newRow("price with verifier: 19.99")
        << u"2200456119990"_s << Fault::None << u"00456"_s << qint64(1999) << 1;
    QTest::newRow("price with verifier, 4-digit item, 123.45")
        << u"2304568123453"_s << Fault::None << u"0456"_s << qint64(12345) << 1;
    QTest::newRow("wrong check digit")
        << u"2100123012504"_s << Fault::CheckDigit << QString() << qint64(0) << 0;
    QTest::newRow("wrong verifier digit")
        << u"2200456019993"_s << Fault::VerifierDigit << QString() << qint64(0) << 0;
    QTest::newRow("wrong verifier, 5-digit value")
        << u"2304567123454"_s << Fault::VerifierDigit << QString() << qint64(0) << 0;
    QTest::newRow("prefix of no rule")
        << u"2412345600759"_s << Fault::NoRule << QString() << qint64(0) << 0;
    QTest::newRow("retail EAN") << u"4006381333931"_s << Fault::NoRule << QString() << qint64(0)
                                << 0;
    QTest::newRow("twelve digits")
        << u"210012301250"_s << Fault::NoRule << QString() << qint64(0) << 0;
    QTest::newRow("letters") << u"21001230125A3"_s << Fault::NoRule << QString() << qint64(0) << 0;
}

void TestScaleBarcode::codes_read_by_the_shop_rules()
{
    QFETCH(QString, code);
    QFETCH(Fault, fault);
    QFETCH(QString, plu);
    QFETCH(qint64, value);
    QFETCH(int, carries);
    // A weighing scale, a price-printing scale, and a second price scale
    // with 4-digit items; prefix 24 is not the shop's.
    const std::vector<Rule> rules = {{21, 5, Carries::Weight, false},
                                     {22, 5, Carries::Price, true},
                                     {23, 4, Carries::Price, true}};
    const scale_barcode::Result result = scale_barcode::read(code, rules);
    QCOMPARE(result.fault, fault);
    QCOMPARE(result.reading.has_value(), fault == Fault::None);
    if (!result.reading)
        return;
    QCOMPARE(result.reading->plu, plu);
    QCOMPARE(result.reading->value, value);
    QCOMPARE(result.reading->rule.carries, carries == 0 ? Carries::Weight : Carries::Price);
    QCOMPARE(result.reading->rule.prefix, code.left(2).toInt());
}

void TestScaleBarcode::rules_round_trip_and_refuse_what_cannot_be_read_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kept"); // as written back
    QTest::newRow("two scales") << u"21,5,weight,0;22,5,price,1"_s
                                << u"21,5,weight,0;22,5,price,1"_s;
    QTest::newRow("spaces and case") << u" 21 , 5 , Weight , 0 ;"_s << u"21,5,weight,0"_s;
    QTest::newRow("prefix outside 20-29") << u"19,5,weight,0;30,5,price,0"_s << QString();
    QTest::newRow("item code too long") << u"21,7,weight,0"_s << QString();
    QTest::newRow("verifier on a 3-digit value")
        << u"21,6,price,1;20,6,price,0"_s << u"20,6,price,0"_s;
    QTest::newRow("unknown content") << u"21,5,volume,0"_s << QString();
    QTest::newRow("missing field") << u"21,5,weight"_s << QString();
    QTest::newRow("nothing") << QString() << QString();
}

void TestScaleBarcode::rules_round_trip_and_refuse_what_cannot_be_read()
{
    QFETCH(QString, text);
    QFETCH(QString, kept);
    QCOMPARE(scale_barcode::rules_text(scale_barcode::rules_from_text(text)), kept);
}

QTEST_APPLESS_MAIN(TestScaleBarcode)
#include "test_scale_barcode.moc"

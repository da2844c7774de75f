#include "config.h"
#include "document_tools.h"
#include "services/barcode_service.h"
#include "test_store.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QtTest>

class TestBarcodeService : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void clean_code_data();
    void clean_code();
    void pictures_decode_back_data();
    void pictures_decode_back();
    void picture_has_the_rendering_options();
    void cached_picture_is_not_drawn_again();
    void unknown_type_falls_back_to_code128();
    void code_128_refuses_what_it_cannot_carry();

private:
    std::unique_ptr<TestStore> m_store;
};

void TestBarcodeService::init()
{
    m_store = std::make_unique<TestStore>();
}

void TestBarcodeService::cleanup()
{
    m_store.reset();
}

void TestBarcodeService::clean_code_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("cleaned");
    QTest::newRow("EAN-13 loses its check digit") << "1234567890128"
                                                  << "ean13"
                                                  << "123456789012";
    QTest::newRow("EAN-13 digits only, padded") << "12-34"
                                                << "EAN13"
                                                << "000000001234";
    QTest::newRow("EAN-8 without digits") << "abc"
                                          << "ean8"
                                          << "0000000";
    QTest::newRow("EAN-8 keeps the first 7") << "123456789"
                                             << "ean8"
                                             << "1234567";
    QTest::newRow("Code 128 untouched") << " X1 "
                                        << "code128"
                                        << " X1 ";
}

void TestBarcodeService::clean_code()
{
    QFETCH(QString, code);
    QFETCH(QString, type);
    QFETCH(QString, cleaned);
    QCOMPARE(BarcodeService::clean_code(code, type), cleaned);
}

void TestBarcodeService::pictures_decode_back_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("decoded");
    QTest::newRow("Code 128") << "X1"
                              << "CODE128"
                              << "code128_X1_raw.png"
                              << "CODE-128:X1";
    QTest::newRow("slash is encoded in the name") << "AB/12"
                                                  << "code128"
                                                  << "code128_AB%2F12_raw.png"
                                                  << "CODE-128:AB/12";
    QTest::newRow("per cent and dots") << "../50%"
                                       << "code128"
                                       << "code128_..%2F50%25_raw.png"
                                       << "CODE-128:../50%";
    QTest::newRow("EAN-13 with its check digit") << "1234567890128"
                                                 << "ean13"
                                                 << "ean13_123456789012_raw.png"
                                                 << "EAN-13:1234567890128";
    QTest::newRow("EAN-8") << "1234567"
                           << "ean8"
                           << "ean8_1234567_raw.png"
                           << "EAN-8:12345670";
    QTest::newRow("Code 39") << "TAG-42"
                             << "code39"
                             << "code39_TAG-42_raw.png"
                             << "CODE-39:TAG-42";
}

void TestBarcodeService::pictures_decode_back()
{
    QFETCH(QString, code);
    QFETCH(QString, type);
    QFETCH(QString, file);
    QFETCH(QString, decoded);
    const QString path = BarcodeService::generate_barcode(code, type);
    QCOMPARE(path, QDir(config::paths().BARCODES_DIR).filePath(file));
    QCOMPARE(QFileInfo(path).absolutePath(), config::paths().BARCODES_DIR);
    QCOMPARE(document_tools::decode(path), QStringList{decoded});
    QVERIFY(m_store->log_messages().contains(QStringLiteral("Barcode image created: ") + path));
}

void TestBarcodeService::picture_has_the_rendering_options()
{
    const QImage picture(BarcodeService::generate_barcode(QStringLiteral("SKU-1")));
    QCOMPARE(picture.dotsPerMeterX(), 10000); // 254 dpi: 2 px are 0.2 mm
    QCOMPARE(picture.height(), 100);          // 10 mm of bars, no digits
    // 3 mm of white on each side.
    for (int x = 0; x < 30; ++x) {
        QCOMPARE(picture.pixelColor(x, 50), QColor(Qt::white));
        QCOMPARE(picture.pixelColor(picture.width() - 1 - x, 50), QColor(Qt::white));
    }
    QCOMPARE(picture.pixelColor(30, 50), QColor(Qt::black));
}

void TestBarcodeService::cached_picture_is_not_drawn_again()
{
    const QString first =
        BarcodeService::generate_barcode(QStringLiteral("X1"), QStringLiteral("CODE128"));
    QFile file(first);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("not a picture");
    file.close();
    m_store->mark_log();
    QCOMPARE(BarcodeService::generate_barcode(QStringLiteral("X1")), first);
    QVERIFY(m_store->log_messages().isEmpty());
    QCOMPARE(QFileInfo(first).size(), qint64(13)); // returned as it is
}

void TestBarcodeService::unknown_type_falls_back_to_code128()
{
    const QString path =
        BarcodeService::generate_barcode(QStringLiteral("Z9"), QStringLiteral("pdf417x"));
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("code128_Z9_raw.png"));
    QVERIFY(m_store->log_messages().contains(
        QStringLiteral("Barcode type 'pdf417x' not supported. Defaulting to 'code128'.")));
    QVERIFY(m_store->log_lines().first().contains(QStringLiteral("[WARNING]")));
}

void TestBarcodeService::code_128_refuses_what_it_cannot_carry()
{
    QVERIFY_THROWS_EXCEPTION(std::exception,
                             BarcodeService::generate_barcode(QStringLiteral("caf\u00e9")));
    QVERIFY(QDir(config::paths().BARCODES_DIR).entryList(QDir::Files).isEmpty());
    QVERIFY(m_store->log_messages().last().startsWith(
        QStringLiteral("Error generating barcode for code=caf\u00e9, type=code128: ")));
    QVERIFY_THROWS_EXCEPTION(std::exception, BarcodeService::generate_barcode(
                                                 QStringLiteral("A#B"), QStringLiteral("code39")));
    QVERIFY(QDir(config::paths().BARCODES_DIR).entryList(QDir::Files).isEmpty());
}

QTEST_GUILESS_MAIN(TestBarcodeService)
#include "test_barcode_service.moc"

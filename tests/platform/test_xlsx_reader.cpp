#include "platform/xlsx_reader.h"
#include "zip_bytes.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Rows = std::vector<xlsx::Row>;

Rows read_all(const xlsx::Reader& reader)
{
    Rows rows;
    reader.for_each_row([&](const xlsx::Row& row) {
        rows.push_back(row);
        return true;
    });
    return rows;
}

const char* const kWorksheetRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";

} // namespace

class TestXlsxReader : public QObject
{
    Q_OBJECT

private slots:
    void cell_kinds();
    void active_sheet_is_the_selected_tab();
    void rows_and_columns_without_references();
    void malformed_workbooks_data();
    void malformed_workbooks();
    void a_bomb_is_refused_before_it_is_inflated();
    void long_texts_and_many_cells_are_refused();

private:
    QString write(const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("book%1.xlsx").arg(++m_files));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write the test workbook");
        return path;
    }

    QTemporaryDir m_dir;
    int m_files = 0;
};

void TestXlsxReader::cell_kinds()
{
    const QByteArray shared =
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<si><t>plain</t></si>"
        "<si><r><rPr><b/></rPr><t>Rich</t></r><r><t xml:space=\"preserve\"> "
        "text</t></r><rPh><t>PHONETIC</t></rPh></si>"
        "</sst>";
    const QByteArray rows = "<row r=\"1\">"
                            "<c r=\"A1\" t=\"s\"><v>0</v></c>"
                            "<c r=\"B1\" t=\"s\"><v>1</v></c>"
                            "<c r=\"C1\" t=\"inlineStr\"><is><t>inline</t></is></c>"
                            "<c r=\"D1\"><v>1234567890128</v></c>"
                            "<c r=\"E1\" t=\"n\"><v>12.5</v></c>"
                            "<c r=\"F1\" t=\"b\"><v>1</v></c>"
                            "<c r=\"G1\" t=\"str\"><f>CONCAT(\"a\",\"b\")</f><v>ab</v></c>"
                            "<c r=\"H1\"><f>1+1</f><v>2</v></c>"
                            "<c r=\"I1\"><f>1+1</f><v></v></c>"
                            "<c r=\"J1\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>"
                            "<c r=\"K1\" s=\"3\"/>"
                            "<c r=\"AB1\" t=\"b\"><v>0</v></c>"
                            "</row>";
    const xlsx::Reader reader(
        write(zip_bytes::build(zip_bytes::workbook_entries(zip_bytes::sheet(rows), shared))));
    const Rows all = read_all(reader);
    QCOMPARE(all.size(), size_t(1));
    const xlsx::Row& row = all.front();
    QCOMPARE(row.number, qint64(1));
    QCOMPARE(row.value(0), QVariant(QStringLiteral("plain")));
    QCOMPARE(row.value(1), QVariant(QStringLiteral("Rich text")));
    QCOMPARE(row.value(2), QVariant(QStringLiteral("inline")));
    QCOMPARE(row.value(3), QVariant(1234567890128.0));
    QCOMPARE(row.value(4), QVariant(12.5));
    QCOMPARE(row.value(5), QVariant(true));
    QCOMPARE(row.value(6), QVariant(QStringLiteral("ab")));
    QCOMPARE(row.value(7), QVariant(2.0));
    QVERIFY(!row.value(8).isValid()); // a formula with no calculated value
    QCOMPARE(row.value(9), QVariant(QStringLiteral("#DIV/0!")));
    QVERIFY(!row.value(10).isValid());
    QCOMPARE(row.value(27), QVariant(false));
    QVERIFY(!row.value(28).isValid());
    QCOMPARE(reader.check_rows(), qint64(1));
}

void TestXlsxReader::active_sheet_is_the_selected_tab()
{
    auto entries = zip_bytes::workbook_entries(zip_bytes::sheet(
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>first</t></is></c></row>"));
    entries[2].data =
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<bookViews><workbookView activeTab=\"1\"/></bookViews>"
        "<sheets><sheet name=\"One\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Two\" "
        "sheetId=\"2\" r:id=\"rId7\"/></sheets></workbook>";
    entries[3].data =
        QByteArray(
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"") +
        kWorksheetRel +
        "\" Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId7\" Type=\"" +
        kWorksheetRel +
        "\" Target=\"worksheets/../worksheets/second.xml\"/>"
        "</Relationships>";
    entries.push_back(zip_bytes::entry(
        QStringLiteral("xl/worksheets/second.xml"),
        zip_bytes::sheet(
            "<row r=\"2\"><c r=\"B2\" t=\"inlineStr\"><is><t>second</t></is></c></row>")));
    const xlsx::Reader reader(write(zip_bytes::build(entries)));
    QCOMPARE(reader.sheet_name(), QStringLiteral("Two"));
    const Rows rows = read_all(reader);
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows[0].number, qint64(2));
    QCOMPARE(rows[0].value(1), QVariant(QStringLiteral("second")));
    QCOMPARE(reader.check_rows(), qint64(2));
}

void TestXlsxReader::rows_and_columns_without_references()
{
    const QByteArray rows = "<row><c t=\"inlineStr\"><is><t>a</t></is></c><c><v>2</v></c></row>"
                            "<row r=\"5\"><c r=\"C5\"><v>3</v></c><c><v>4</v></c></row>";
    const xlsx::Reader reader(
        write(zip_bytes::build(zip_bytes::workbook_entries(zip_bytes::sheet(rows)))));
    const Rows all = read_all(reader);
    QCOMPARE(all.size(), size_t(2));
    QCOMPARE(all[0].number, qint64(1));
    QCOMPARE(all[0].value(1), QVariant(2.0));
    QCOMPARE(all[1].number, qint64(5));
    QCOMPARE(all[1].value(3), QVariant(4.0));
}

void TestXlsxReader::malformed_workbooks_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    const QByteArray good_sheet = zip_bytes::sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
    const QByteArray good = zip_bytes::build(zip_bytes::workbook_entries(good_sheet));

    QTest::newRow("not a zip") << QByteArray("Name,SKU\nMilk,M1\n")
                               << QStringLiteral("not an xlsx workbook");
    QTest::newRow("empty file") << QByteArray() << QStringLiteral("not an xlsx workbook");
    QTest::newRow("truncated zip")
        << good.left(good.size() / 2) << QStringLiteral("not an xlsx workbook");
    QTest::newRow("encrypted workbook (compound file)")
        << (QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(504, '\0'))
        << QStringLiteral("encrypted");

    {
        auto entries = zip_bytes::workbook_entries(good_sheet);
        entries[4].encrypted = true;
        QTest::newRow("encrypted zip entry")
            << zip_bytes::build(entries) << QStringLiteral("encrypted");
    }
    {
        auto entries = zip_bytes::workbook_entries(good_sheet);
        entries.erase(entries.begin() + 4);
        QTest::newRow("missing sheet") << zip_bytes::build(entries) << QStringLiteral("is missing");
    }
    {
        auto entries = zip_bytes::workbook_entries(good_sheet);
        entries.erase(entries.begin() + 1);
        QTest::newRow("missing package relationships")
            << zip_bytes::build(entries) << QStringLiteral("_rels/.rels is missing");
    }
    {
        auto entries = zip_bytes::workbook_entries(good_sheet);
        entries[2].data = "<workbook><sheets></sheets></workbook>";
        QTest::newRow("no sheets") << zip_bytes::build(entries) << QStringLiteral("no sheet");
    }
    QTest::newRow("bad XML") << zip_bytes::build(zip_bytes::workbook_entries(
                                    zip_bytes::sheet("<row r=\"1\"><c r=\"A1\"><v>1</c></row>")))
                             << QStringLiteral("not well-formed");
    QTest::newRow("XML bomb")
        << zip_bytes::build(zip_bytes::workbook_entries(
               "<?xml version=\"1.0\"?><!DOCTYPE worksheet [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
               "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
               "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d "
               "\"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
               "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" "
               "t=\"inlineStr\"><is><t>&d;&d;&d;&d;</t></is></c></row></sheetData></worksheet>"))
        << QStringLiteral("document type declaration");
    QTest::newRow("column out of range")
        << zip_bytes::build(zip_bytes::workbook_entries(
               zip_bytes::sheet("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>")))
        << QStringLiteral("out of range");
    QTest::newRow("row out of range")
        << zip_bytes::build(zip_bytes::workbook_entries(
               zip_bytes::sheet("<row r=\"1048577\"><c r=\"A1048577\"><v>1</v></c></row>")))
        << QStringLiteral("out of range");
    QTest::newRow("reference in another row")
        << zip_bytes::build(zip_bytes::workbook_entries(
               zip_bytes::sheet("<row r=\"1\"><c r=\"A7\"><v>1</v></c></row>")))
        << QStringLiteral("not valid in row 1");
    QTest::newRow("rows out of order") << zip_bytes::build(zip_bytes::workbook_entries(
                                              zip_bytes::sheet("<row r=\"3\"/><row r=\"2\"/>")))
                                       << QStringLiteral("out of order");
    QTest::newRow("shared string that does not exist")
        << zip_bytes::build(zip_bytes::workbook_entries(
               zip_bytes::sheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>5</v></c></row>"),
               "<sst><si><t>only</t></si></sst>"))
        << QStringLiteral("shared string that does not exist");
    QTest::newRow("number that is none")
        << zip_bytes::build(zip_bytes::workbook_entries(
               zip_bytes::sheet("<row r=\"1\"><c r=\"A1\"><v>12,5</v></c></row>")))
        << QStringLiteral("not a number");
    {
        auto entries = zip_bytes::workbook_entries(good_sheet);
        entries[4].data = "<chartsheet/>";
        QTest::newRow("active sheet is a chart")
            << zip_bytes::build(entries) << QStringLiteral("not a worksheet");
    }
    {
        auto entries = zip_bytes::workbook_entries(good_sheet);
        entries[4].declared_size = 0xFFFFFF00u;
        QTest::newRow("zip bomb (declared size)")
            << zip_bytes::build(entries) << QStringLiteral("more than a workbook may hold");
    }
    {
        auto entries = zip_bytes::workbook_entries(good_sheet);
        entries[4].declared_size = 10; // the data inflates to far more
        QTest::newRow("size that lies")
            << zip_bytes::build(entries) << QStringLiteral("sheet1.xml");
    }
}

void TestXlsxReader::malformed_workbooks()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    const QString path = write(bytes);
    try {
        const xlsx::Reader reader(path);
        reader.check_rows();
        QFAIL("the workbook was accepted");
    } catch (const xlsx::Error& e) {
        const QString text = QString::fromUtf8(e.what());
        QVERIFY2(text.contains(expected), qPrintable(text));
    }
}

void TestXlsxReader::a_bomb_is_refused_before_it_is_inflated()
{
    // 8 MiB of zeros packs into a few kilobytes: honest headers, too large.
    QByteArray rows = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>";
    rows += QByteArray(8 * 1024 * 1024, ' ');
    rows += "</t></is></c></row>";
    const QByteArray bytes = zip_bytes::build(zip_bytes::workbook_entries(zip_bytes::sheet(rows)));
    QVERIFY(bytes.size() < 64 * 1024);
    xlsx::Limits limits;
    limits.max_part_bytes = 1024 * 1024;
    try {
        xlsx::Reader reader(write(bytes), limits);
        QFAIL("the bomb was accepted");
    } catch (const xlsx::Error& e) {
        QVERIFY2(
            QString::fromUtf8(e.what()).contains(QStringLiteral("more than a workbook may hold")),
            e.what());
    }
}

void TestXlsxReader::long_texts_and_many_cells_are_refused()
{
    QByteArray cells;
    for (int i = 0; i < 20; ++i)
        cells += "<c><v>1</v></c>";
    const QByteArray long_text =
        "<row r=\"1\"><c t=\"inlineStr\"><is><t>" + QByteArray(40000, 'x') + "</t></is></c></row>";
    {
        const xlsx::Reader reader(
            write(zip_bytes::build(zip_bytes::workbook_entries(zip_bytes::sheet(long_text)))));
        QVERIFY_THROWS_EXCEPTION(xlsx::Error, reader.check_rows());
    }
    xlsx::Limits limits;
    limits.max_cells = 10;
    const xlsx::Reader reader(write(zip_bytes::build(zip_bytes::workbook_entries(
                                  zip_bytes::sheet("<row>" + cells + "</row>")))),
                              limits);
    QVERIFY_THROWS_EXCEPTION(xlsx::Error, reader.check_rows());
}

QTEST_GUILESS_MAIN(TestXlsxReader)
#include "test_xlsx_reader.moc"

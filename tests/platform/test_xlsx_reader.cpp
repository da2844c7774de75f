/*
 * Tests the xlsx reader by writing workbooks into a temporary directory and checking either the
 * rows it yields or the text of the xlsx::Error it throws. Small workbooks are assembled in memory
 * by zip_bytes and saved by the write helper. The large hostile ones are streamed through a libzip
 * callback from a hostile::Part, so hundreds of megabytes of repeated padding never sit in memory
 * at once. Each data-driven slot pairs a _data method that adds named rows with a body that
 * fetches them with QFETCH, and expected error texts are matched as substrings.
 */
#include "platform/xlsx_reader.h"
#include "zip_bytes.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

#include <algorithm>
#include <cstring>

namespace hostile {

// A part's bytes: head, then unit repeated count times, then tail. libzip is
// handed them as it asks, so a test packs hundreds of megabytes of padding
// into a small file without holding them.
struct Part
{
    // Written once, before any copies of unit.
    QByteArray head;
    // May be empty; the middle range is then zero bytes long, so piece never reaches the modulo by
    // unit.size().
    QByteArray unit;
    qint64 count = 0;
    // Written once, after the last copy of unit.
    QByteArray tail;

    // With head of 10 bytes, unit of 1 MiB, count 250 and tail of 30 bytes, the size is 10 +
    // 262144000 + 30 bytes.
    qint64 size() const { return head.size() + unit.size() * count + tail.size(); }

    // The bytes from pos on, as far as the current piece goes.
    QByteArrayView piece(qint64 pos) const
    {
        // Works in three ranges. With a 4-byte head, a 3-byte unit and count 2: pos 5 falls in the
        // middle at offset 1 and gives the last 2 bytes of unit; pos 11 is past the 6 middle bytes
        // and gives the tail from offset 1. A pos equal to size() yields an empty view.
        if (pos < head.size())
            return QByteArrayView(head).sliced(pos);
        pos -= head.size();
        // A piece never crosses the end of one copy of unit, so callers loop to gather more.
        if (pos < unit.size() * count)
            return QByteArrayView(unit).sliced(pos % unit.size());
        return QByteArrayView(tail).sliced(pos - unit.size() * count);
    }
};

// Callback state handed to libzip. It holds its own copy of the Part, the read cursor and libzip's
// error record, and the callback deletes it on ZIP_SOURCE_FREE.
struct Source
{
    Part part;
    // Reset on every open, so libzip can read the source from the start again.
    qint64 pos = 0;
    // Set up by zip_error_init in write_workbook before the source is handed over.
    zip_error_t error{};
};

// libzip source callback: each command it lists in ZIP_SOURCE_SUPPORTS is served from the Part,
// and any other command gets -1.
zip_int64_t read_part(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* source = static_cast<Source*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        source->pos = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        auto* out = static_cast<char*>(data);
        qint64 done = 0;
        // Fills up to length bytes across piece boundaries. It returns less only when the part
        // runs out, and 0 once pos has reached size().
        while (done < static_cast<qint64>(length) && source->pos < source->part.size()) {
            const QByteArrayView piece = source->part.piece(source->pos);
            // For example, with length 8192 and 100 bytes left in head, the first pass copies 100
            // bytes and the next pass starts in unit.
            const qint64 n = std::min<qint64>(piece.size(), static_cast<qint64>(length) - done);
            std::memcpy(out + done, piece.data(), static_cast<size_t>(n));
            done += n;
            source->pos += n;
        }
        return done;
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        // Reports the full size up front, even though the bytes are produced only as they are
        // read.
        st->size = static_cast<zip_uint64_t>(source->part.size());
        st->valid |= ZIP_STAT_SIZE;
        // libzip expects the size of the filled stat structure as the result.
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&source->error, data, length);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&source->error);
        // The Source was allocated with new in write_workbook; it is deleted only here.
        delete source;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        // Lists exactly the commands handled in this switch; the -1 ends the list.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              -1);
    default:
        return -1;
    }
}

// A one-sheet workbook whose sheet (and shared strings, when given) are
// made of repeated pieces, deflated by libzip as an ordinary writer would.
void write_workbook(const QString& path, const Part& sheet, const Part& shared)
{
    // An empty shared Part makes workbook_entries leave out the shared strings entry.
    const bool has_shared = shared.size() > 0;
    int code = 0;
    // ZIP_TRUNCATE replaces any file already at path; failing to open ends the whole test run.
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip)
        qFatal("cannot create %s", qPrintable(path));
    // The entry data workbook_entries builds for the sheet and the shared strings is not used
    // here; their bytes come from the Parts. The other entries are written unchanged.
    for (const auto& e :
         zip_bytes::workbook_entries("sheet", has_shared ? QByteArray("shared") : QByteArray())) {
        auto* source = new Source;
        zip_error_init(&source->error);
        // Entries are told apart by name only; anything else becomes a head with no unit or tail.
        if (e.name == QLatin1String("xl/worksheets/sheet1.xml"))
            source->part = sheet;
        else if (e.name == QLatin1String("xl/sharedStrings.xml"))
            source->part = shared;
        else
            source->part.head = e.data;
        zip_source_t* data = zip_source_function(zip, read_part, source);
        const zip_int64_t index = zip_file_add(zip, e.name.toUtf8().constData(), data, 0);
        // Deflate is forced on each entry so the repeated padding packs small. Any failure to add
        // the entry or set its compression ends the run with libzip's message.
        if (!data || index < 0 ||
            zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) != 0)
            qFatal("cannot add %s: %s", qPrintable(e.name), zip_strerror(zip));
    }
    // libzip pulls the bytes from the callbacks when the archive is written at close, so the
    // streaming happens here.
    if (zip_close(zip) != 0)
        qFatal("cannot write %s: %s", qPrintable(path), zip_strerror(zip));
}

} // namespace hostile

// Lets Part serve as a QTest column type and as a QFETCH target.
Q_DECLARE_METATYPE(hostile::Part)

namespace {

using Rows = std::vector<xlsx::Row>;

// Copies every row into a vector so tests can index rows after the walk. The callback returns true
// for every row.
Rows read_all(const xlsx::Reader& reader)
{
    Rows rows;
    reader.for_each_row([&](const xlsx::Row& row) {
        rows.push_back(row);
        return true;
    });
    return rows;
}

// Relationship type used for both worksheets in active_sheet_is_the_selected_tab.
const char* const kWorksheetRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";

} // namespace

// Each slot is one test. A slot named with _data supplies the table of rows for the slot of the
// same name.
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
    void hostile_workbooks_are_refused_data();
    void hostile_workbooks_are_refused();
    void numbers_keep_the_digits_written_data();
    void numbers_keep_the_digits_written();
    void parts_are_read_across_chunk_boundaries();

private:
    // Saves bytes as book1.xlsx, book2.xlsx and so on. The counter keeps names unique within a
    // run, and a failed or short write ends the run.
    QString write(const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("book%1.xlsx").arg(++m_files));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write the test workbook");
        return path;
    }

    // The directory and the files in it are removed when the test object is destroyed.
    QTemporaryDir m_dir;
    int m_files = 0;
};

void TestXlsxReader::cell_kinds()
{
    // Item 0 is a plain text. Item 1 is two runs, which are expected to join into "Rich text",
    // with the phonetic run left out.
    const QByteArray shared =
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<si><t>plain</t></si>"
        "<si><r><rPr><b/></rPr><t>Rich</t></r><r><t xml:space=\"preserve\"> "
        "text</t></r><rPh><t>PHONETIC</t></rPh></si>"
        "</sst>";
    // Covers every cell type from A to K, then skips to AB. With columns counted from 0, A is 0, K
    // is 10 and AB is 26 + 1 = 27.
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
    // A cell with no type is a number; these 13 digits fit a double exactly.
    QCOMPARE(row.value(3), QVariant(1234567890128.0));
    QCOMPARE(row.value(4), QVariant(12.5));
    QCOMPARE(row.value(5), QVariant(true));
    QCOMPARE(row.value(6), QVariant(QStringLiteral("ab")));
    QCOMPARE(row.value(7), QVariant(2.0));
    QVERIFY(!row.value(8).isValid()); // a formula with no calculated value
    QCOMPARE(row.value(9), QVariant(QStringLiteral("#DIV/0!")));
    // K1 carries only a style, so it has no value.
    QVERIFY(!row.value(10).isValid());
    QCOMPARE(row.value(27), QVariant(false));
    // Index 28 lies past the last cell written, AB at 27.
    QVERIFY(!row.value(28).isValid());
    // This expects 1 here and 2 in the next test, where the only row is numbered 2, so the result
    // follows row numbers rather than a count of rows.
    QCOMPARE(reader.check_rows(), qint64(1));
}

// The workbook lists two sheets, and activeTab 1 is expected to pick the second one, "Two".
void TestXlsxReader::active_sheet_is_the_selected_tab()
{
    auto entries = zip_bytes::workbook_entries(zip_bytes::sheet(
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>first</t></is></c></row>"));
    // Entry 2 is overwritten with the workbook part and entry 3 with its relationships.
    entries[2].data =
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<bookViews><workbookView activeTab=\"1\"/></bookViews>"
        "<sheets><sheet name=\"One\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Two\" "
        "sheetId=\"2\" r:id=\"rId7\"/></sheets></workbook>";
    // The target for rId7 goes through "worksheets/.." and must still resolve to
    // xl/worksheets/second.xml.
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
    // The row number comes from r="2", and index 1 is column B.
    QCOMPARE(rows[0].number, qint64(2));
    QCOMPARE(rows[0].value(1), QVariant(QStringLiteral("second")));
    QCOMPARE(reader.check_rows(), qint64(2));
}

// A row without r follows the previous row and a cell without r follows the previous cell. The
// first row is therefore 1 with its second cell in B (index 1); in row 5 the cell after C5 lands
// in index 3.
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

// Each row pairs the bytes of a file with a substring that the error text must contain.
void TestXlsxReader::malformed_workbooks_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    // Baseline valid workbook; the rows below change one thing in it.
    const QByteArray good_sheet = zip_bytes::sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
    const QByteArray good = zip_bytes::build(zip_bytes::workbook_entries(good_sheet));

    QTest::newRow("not a zip") << QByteArray("Name,SKU\nMilk,M1\n")
                               << QStringLiteral("not an xlsx workbook");
    QTest::newRow("empty file") << QByteArray() << QStringLiteral("not an xlsx workbook");
    // Only the first half of a valid archive is kept.
    QTest::newRow("truncated zip")
        << good.left(good.size() / 2) << QStringLiteral("not an xlsx workbook");
    // The eight given bytes followed by 504 zero bytes, 512 bytes in all, must be reported as
    // encrypted.
    QTest::newRow("encrypted workbook (compound file)")
        << (QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(504, '\0'))
        << QStringLiteral("encrypted");

    {
        auto entries = zip_bytes::workbook_entries(good_sheet);
        // Entry 4 is the sheet: the "missing sheet" row removes it, and the size rows change it.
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
        // Removing entry 1 must produce the "_rels/.rels is missing" error.
        entries.erase(entries.begin() + 1);
        QTest::newRow("missing package relationships")
            << zip_bytes::build(entries) << QStringLiteral("_rels/.rels is missing");
    }
    {
        auto entries = zip_bytes::workbook_entries(good_sheet);
        entries[2].data = "<workbook><sheets></sheets></workbook>";
        QTest::newRow("no sheets") << zip_bytes::build(entries) << QStringLiteral("no sheet");
    }
    // This text is not wrapped by sheet(), so the document ends inside an open cell.
    QTest::newRow("sheet cut short")
        << zip_bytes::build(zip_bytes::workbook_entries(
               "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c>"))
        << QStringLiteral("not well-formed");
    // The v element is closed by </c>, so the XML is malformed.
    QTest::newRow("bad XML") << zip_bytes::build(zip_bytes::workbook_entries(
                                    zip_bytes::sheet("<row r=\"1\"><c r=\"A1\"><v>1</c></row>")))
                             << QStringLiteral("not well-formed");
    // Each entity is ten of the one before: a is 10 characters, b 100, c 1000, d 10000, and four
    // copies of d make 40000. The expected error is about the document type declaration itself.
    QTest::newRow("XML bomb")
        << zip_bytes::build(zip_bytes::workbook_entries(
               "<?xml version=\"1.0\"?><!DOCTYPE worksheet [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
               "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
               "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d "
               "\"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
               "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" "
               "t=\"inlineStr\"><is><t>&d;&d;&d;&d;</t></is></c></row></sheetData></worksheet>"))
        << QStringLiteral("document type declaration");
    // XFE is column 24 × 676 + 6 × 26 + 5 = 16385, one past the 16,384 columns used elsewhere in
    // these tests.
    QTest::newRow("column out of range")
        << zip_bytes::build(zip_bytes::workbook_entries(
               zip_bytes::sheet("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>")))
        << QStringLiteral("out of range");
    // Row 1048577 is one past 1048576.
    QTest::newRow("row out of range")
        << zip_bytes::build(zip_bytes::workbook_entries(
               zip_bytes::sheet("<row r=\"1048577\"><c r=\"A1048577\"><v>1</v></c></row>")))
        << QStringLiteral("out of range");
    // The cell names row 7 while it sits inside row 1.
    QTest::newRow("reference in another row")
        << zip_bytes::build(zip_bytes::workbook_entries(
               zip_bytes::sheet("<row r=\"1\"><c r=\"A7\"><v>1</v></c></row>")))
        << QStringLiteral("not valid in row 1");
    QTest::newRow("rows out of order") << zip_bytes::build(zip_bytes::workbook_entries(
                                              zip_bytes::sheet("<row r=\"3\"/><row r=\"2\"/>")))
                                       << QStringLiteral("out of order");
    // Index 5 is asked for, but the table holds one string.
    QTest::newRow("shared string that does not exist")
        << zip_bytes::build(zip_bytes::workbook_entries(
               zip_bytes::sheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>5</v></c></row>"),
               "<sst><si><t>only</t></si></sst>"))
        << QStringLiteral("shared string that does not exist");
    // A comma as decimal mark must not parse as a number.
    QTest::newRow("number that is none")
        << zip_bytes::build(zip_bytes::workbook_entries(
               zip_bytes::sheet("<row r=\"1\"><c r=\"A1\"><v>12,5</v></c></row>")))
        << QStringLiteral("not a number");
    {
        auto entries = zip_bytes::workbook_entries(good_sheet);
        // The sheet part now has a chartsheet root, so it is not a worksheet.
        entries[4].data = "<chartsheet/>";
        QTest::newRow("active sheet is a chart")
            << zip_bytes::build(entries) << QStringLiteral("not a worksheet");
    }
    {
        auto entries = zip_bytes::workbook_entries(good_sheet);
        // The header claims 4294967040 bytes, which must be refused from the declared size alone.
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

// Construction and check_rows may each throw; reaching QFAIL means the file was accepted. On a
// mismatch the actual text is printed.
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

// The part limit is set to 1 MiB against an 8 MiB part, and check_rows is never called. The error
// must therefore come from the constructor, from the declared sizes.
void TestXlsxReader::a_bomb_is_refused_before_it_is_inflated()
{
    // 8 MiB of zeros packs into a few kilobytes: honest headers, too large.
    QByteArray rows = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>";
    rows += QByteArray(8 * 1024 * 1024, ' ');
    rows += "</t></is></c></row>";
    const QByteArray bytes = zip_bytes::build(zip_bytes::workbook_entries(zip_bytes::sheet(rows)));
    // Confirms that the padding really packed small, so the test exercises a high ratio.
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

// The first workbook uses the default limits and must fail in check_rows, not at construction. The
// second writes 20 cells in one row against a limit of 10 cells.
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

void TestXlsxReader::hostile_workbooks_are_refused_data()
{
    QTest::addColumn<hostile::Part>("sheet");
    QTest::addColumn<hostile::Part>("shared");
    // The other limits stay at their defaults in every row.
    QTest::addColumn<qint64>("max_ratio"); // 0 for the shipped limit
    QTest::addColumn<QStringList>("expected");

    const qint64 mib = 1024 * 1024;
    const QByteArray top = "<?xml version=\"1.0\"?><worksheet "
                           "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                           "<sheetData>";
    const QByteArray bottom = "</sheetData></worksheet>";
    const QByteArray header =
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Name</t></is></c></row>";
    const QByteArray sst = "<?xml version=\"1.0\"?><sst "
                           "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    const QByteArray long_item = "<si><t>" + QByteArray(32000, 'x') + "</t></si>";
    // A valid sheet with only the header row; its unit is empty and its count is 0.
    const hostile::Part small_sheet{top + header, {}, 0, bottom};
    const hostile::Part no_strings;

    // Whitespace of four kinds packs to about a quarter: within the ratio,
    // so only the bound on one item can refuse it.
    QByteArray loose(2 * mib, ' ');
    // A fixed seed gives the same padding on every run.
    QRandomGenerator random(22);
    for (char& c : loose)
        c = " \t\r\n"[random.bounded(4)];

    // Each part holds 250 copies of 1 MiB of spaces, 262144000 bytes, and the sheet's ratio must
    // be refused.
    QTest::newRow("2 x 250 MB of padding")
        << hostile::Part{top, QByteArray(mib, ' '), 250, header + bottom}
        << hostile::Part{sst + "<si><t>x</t></si>", QByteArray(mib, ' '), 250, "</sst>"}
        << qint64(0)
        << QStringList{QStringLiteral("xl/worksheets/sheet1.xml unpacks to"),
                       QStringLiteral("times its packed size")};
    // 2 MiB of whitespace forms one text item before the header row, over the 1048576-byte bound
    // named in the message.
    QTest::newRow("padding that packs loosely")
        << hostile::Part{top, loose, 1, header + bottom} << no_strings << qint64(0)
        << QStringList{QStringLiteral("xl/worksheets/sheet1.xml holds a single XML item of more "
                                      "than 1048576 bytes")};
    // Each item is 32000 characters plus 16 bytes of tags, 32016 bytes, and 8187 of them come to
    // 262114992 bytes.
    QTest::newRow("8,187 shared strings of 32,000 characters")
        << small_sheet << hostile::Part{sst, long_item, 8187, "</sst>"} << qint64(0)
        << QStringList{QStringLiteral("xl/sharedStrings.xml unpacks to"),
                       QStringLiteral("times its packed size")};
    // 2100 × 32016 is 67233600 bytes, above 64 × 1048576. The ratio is raised to 1000000 so that
    // the memory budget, not the ratio, refuses the file.
    QTest::newRow("shared strings beyond their memory budget")
        << small_sheet << hostile::Part{sst, long_item, 2100, "</sst>"} << qint64(1000000)
        << QStringList{QStringLiteral("the shared strings of the workbook need more than 64 MB")};
    // Each row holds 16384 ten-byte cells, 163851 bytes with its row tags, and 1000 such rows are
    // close to 164 MB.
    QTest::newRow("16,384 x 1,000 mostly empty cells")
        << hostile::Part{top + header,
                         "<row>" + QByteArray("<c s=\"1\"/>").repeated(16384) + "</row>", 1000,
                         bottom}
        << no_strings << qint64(0)
        << QStringList{QStringLiteral("xl/worksheets/sheet1.xml unpacks to"),
                       QStringLiteral("times its packed size")};
    // One stored string of 32000 characters, referenced 16384 times, gives row 1 a text of
    // 524288000 characters, far past 4194304.
    QTest::newRow("a row of 16,384 copies of a long shared string")
        << hostile::Part{top + "<row r=\"1\">", "<c t=\"s\"><v>0</v></c>", 16384, "</row>" + bottom}
        << hostile::Part{sst + long_item, {}, 0, "</sst>"} << qint64(0)
        << QStringList{QStringLiteral("row 1 holds more than 4194304 characters of text")};
    // The x elements are never closed; the depth limit must trip before that matters.
    QTest::newRow("elements nested 100,000 deep")
        << hostile::Part{top, "<x>", 100000, bottom} << no_strings << qint64(0)
        << QStringList{QStringLiteral("nests elements more than 64 deep")};
}

void TestXlsxReader::hostile_workbooks_are_refused()
{
    QFETCH(hostile::Part, sheet);
    QFETCH(hostile::Part, shared);
    QFETCH(qint64, max_ratio);
    QFETCH(QStringList, expected);
    // Uses a separate name pattern but the same counter as write.
    const QString path = m_dir.filePath(QStringLiteral("hostile%1.xlsx").arg(++m_files));
    hostile::write_workbook(path, sheet, shared);
    // Checks that the streamed padding packed small, as the rows intend.
    QVERIFY(QFileInfo(path).size() < 2 * 1024 * 1024);
    xlsx::Limits limits;
    if (max_ratio > 0)
        limits.max_ratio = max_ratio;
    try {
        const xlsx::Reader reader(path, limits);
        reader.check_rows();
        QFAIL("the workbook was accepted");
    } catch (const xlsx::Error& e) {
        const QString text = QString::fromUtf8(e.what());
        // Every expected substring must appear in the one message.
        for (const QString& part : expected)
            QVERIFY2(text.contains(part), qPrintable(text));
    }
    // Removed at once rather than left in the directory until the test object is destroyed.
    QFile::remove(path);
}

void TestXlsxReader::numbers_keep_the_digits_written_data()
{
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QString>("text");
    // text(0) must give the digits as written, even past the precision of a double.
    QTest::newRow("22-digit barcode")
        << QByteArray("1234567890123456789012") << QStringLiteral("1234567890123456789012");
    QTest::newRow("the nearest double's digits")
        << QByteArray("1234567890123456774144") << QStringLiteral("1234567890123456774144");
    // The exponent shifts the decimal point 21 places: 17 significant digits then five zeros, 22
    // digits in all.
    QTest::newRow("exponent form")
        << QByteArray("1.2345678901234568E+21") << QStringLiteral("1234567890123456800000");
    QTest::newRow("EAN-13") << QByteArray("4006381333931") << QStringLiteral("4006381333931");
    // Surrounding spaces are dropped, but the leading zero stays.
    QTest::newRow("spaces around") << QByteArray(" 042 ") << QStringLiteral("042");
    QTest::newRow("decimal") << QByteArray("12.5") << QStringLiteral("12.5");
    QTest::newRow("small exponent") << QByteArray("1.5E-3") << QStringLiteral("0.0015");
    QTest::newRow("negative, lower-case exponent")
        << QByteArray("-2.50e2") << QStringLiteral("-250");
    // Moving the point one place gives 1234.56.
    QTest::newRow("exponent inside the digits")
        << QByteArray("123.456E1") << QStringLiteral("1234.56");
}

void TestXlsxReader::numbers_keep_the_digits_written()
{
    QFETCH(QByteArray, written);
    QFETCH(QString, text);
    // Besides A1, the row has a boolean in B1 and an inline text in C1 to check text() for other
    // kinds.
    const QByteArray rows = "<row r=\"1\"><c r=\"A1\"><v>" + written +
                            "</v></c><c r=\"B1\" t=\"b\"><v>1</v></c>"
                            "<c r=\"C1\" t=\"inlineStr\"><is><t>007</t></is></c></row>";
    const xlsx::Reader reader(
        write(zip_bytes::build(zip_bytes::workbook_entries(zip_bytes::sheet(rows)))));
    const Rows all = read_all(reader);
    QCOMPARE(all.size(), size_t(1));
    const xlsx::Row& row = all.front();
    QCOMPARE(row.text(0), text);
    // The value stays a number for the amount columns.
    QCOMPARE(row.value(0), QVariant(written.trimmed().toDouble()));
    // A true boolean is expected to read as "TRUE".
    QCOMPARE(row.text(1), QStringLiteral("TRUE"));
    QCOMPARE(row.text(2), QStringLiteral("007"));
    // Index 3 is past the last cell, so text() gives an empty string.
    QCOMPARE(row.text(3), QString());
}

void TestXlsxReader::parts_are_read_across_chunk_boundaries()
{
    // Several hundred kilobytes of rows with texts of two-, three- and four-byte
    // characters: the parts are inflated in chunks, so the chunk boundaries fall
    // inside characters, tags and texts.
    const int count = 12000;
    // Mixes UTF-8 characters of two, three and four bytes with &, < and >, which toHtmlEscaped
    // turns into entities.
    auto inline_text = [](int i) { return QStringLiteral("Grüße ₹%1 𝄞 &<>").arg(i); };
    auto shared_text = [](int i) { return QStringLiteral("Čaj %1 — 茶").arg(i); };
    QByteArray shared = "<sst>";
    // The sst root here has no namespace.
    for (int i = 0; i < count; ++i)
        shared += "<si><r><t>" + shared_text(i).toHtmlEscaped().toUtf8() + "</t></r></si>";
    shared += "</sst>";
    QByteArray rows;
    // Cell B of row i refers to string count - i, so row 1 uses item 11999 and row 12000 uses item
    // 0, reading the table in reverse.
    for (int i = 1; i <= count; ++i) {
        rows += "<row r=\"" + QByteArray::number(i) + "\"><c r=\"A" + QByteArray::number(i) +
                "\" t=\"inlineStr\"><is><t>" + inline_text(i).toHtmlEscaped().toUtf8() +
                "</t></is></c><c r=\"B" + QByteArray::number(i) + "\" t=\"s\"><v>" +
                QByteArray::number(count - i) + "</v></c><c r=\"C" + QByteArray::number(i) +
                "\"><v>" + QByteArray::number(i) + ".25</v></c></row>";
    }
    // The parts must span more than ten and four times 64 KiB, so each covers many chunks of that
    // size.
    QVERIFY(rows.size() > 10 * 64 * 1024 && shared.size() > 4 * 64 * 1024);
    const xlsx::Reader reader(
        write(zip_bytes::build(zip_bytes::workbook_entries(zip_bytes::sheet(rows), shared))));
    // The same reader is walked twice and must give the same rows each time.
    for (int pass = 0; pass < 2; ++pass) {
        const Rows all = read_all(reader);
        QCOMPARE(all.size(), size_t(count));
        for (int i = 1; i <= count; ++i) {
            const xlsx::Row& row = all[static_cast<size_t>(i - 1)];
            QCOMPARE(row.number, qint64(i));
            QCOMPARE(row.value(0), QVariant(inline_text(i)));
            QCOMPARE(row.value(1), QVariant(shared_text(count - i)));
            QCOMPARE(row.value(2), QVariant(i + 0.25));
        }
    }
}

// Runs without a GUI. The moc output is included because the Q_OBJECT class is defined in this
// source file.
QTEST_GUILESS_MAIN(TestXlsxReader)
#include "test_xlsx_reader.moc"

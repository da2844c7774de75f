#include "controllers/workbook_sheet.h"
#include "test_store.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <string>

using namespace Qt::StringLiterals;

namespace {

// The first sheet as openpyxl reads it: values, formats, widths, heights.
QJsonObject read_workbook(const QString& path)
{
    QProcess python;
    python.start(u"/usr/bin/python3"_s, {QStringLiteral(XLSX_DUMP_SCRIPT), path});
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        qWarning("xlsx_dump failed: %s", python.readAllStandardError().constData());
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// One data row's cells, as store bytes.
struct Line
{
    std::string name;
    std::string code;
    double price = 0.0;
    qint64 id = 0;
};

// A sheet as the report workbooks write one: a title, headers, the data
// rows (through the sheet's own cells, or streamed) and a totals row.
void write_sheet(const QString& path, const std::vector<Line>& lines, bool streamed)
{
    workbook::write_workbook(path, [&](workbook::Book& book) {
        workbook::Sheet sheet(book.handle(), "Lines", 5);
        sheet.title(u"LINES"_s, 4, 0x4F46E5);
        sheet.headers({u"Name"_s, u"Code"_s, u"Price"_s, u"Id"_s, u"Twice"_s});
        lxw_format* plain = sheet.bordered();
        lxw_format* money = sheet.bordered();
        format_set_num_format(money, "\"Rs.\"#,##0.00");
        workbook::RowStream* rows = streamed ? &book.rows(sheet.handle(), &sheet) : nullptr;
        int row = 3;
        for (const Line& line : lines) {
            const QString name =
                QString::fromUtf8(line.name.data(), static_cast<qsizetype>(line.name.size()));
            const QString code =
                QString::fromUtf8(line.code.data(), static_cast<qsizetype>(line.code.size()));
            const std::string twice = "C" + std::to_string(row + 1) + "*2";
            if (rows) {
                rows->row(row, 20);
                rows->text(0, line.name, plain);
                rows->text(1, line.code, nullptr);
                rows->real(2, line.price, money);
                rows->integer(3, line.id, plain);
                rows->formula(4, twice, line.price * 2, money);
            } else {
                sheet.data_row(row);
                sheet.text(row, 0, name, plain);
                if (!code.isEmpty())
                    sheet.text(row, 1, code, nullptr);
                sheet.real(row, 2, line.price, money);
                sheet.integer(row, 3, line.id, plain);
                sheet.formula(row, 4, u"="_s + QString::fromStdString(twice), line.price * 2,
                              money);
            }
            ++row;
        }
        const auto [label, total] = sheet.totals_looks("\"Rs.\"#,##0.00");
        sheet.text(row, 1, u"Totals:"_s, label);
        sheet.real(row, 2, 1.5, total);
        sheet.set_widths(8);
    });
}

} // namespace

class TestWorkbookSheet : public QObject
{
    Q_OBJECT

private slots:
    void streamed_rows_read_as_the_sheet_writes_them_data();
    void streamed_rows_read_as_the_sheet_writes_them();
};

void TestWorkbookSheet::streamed_rows_read_as_the_sheet_writes_them_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("plain texts and numbers") << 0;
    QTest::newRow("blanks, spaces and control characters") << 1;
    QTest::newRow("markup, formulas as text, letters beyond ASCII") << 2;
    QTest::newRow("malformed bytes and a NUL") << 3;
    QTest::newRow("numbers long, tiny, huge and negative") << 4;
}

void TestWorkbookSheet::streamed_rows_read_as_the_sheet_writes_them()
{
    QFETCH(int, kind);
    std::vector<Line> lines;
    switch (kind) {
    case 0:
        for (int i = 1; i <= 300; ++i)
            lines.push_back({"Tea " + std::to_string(i), "T-" + std::to_string(i), i * 1.25, i});
        break;
    case 1:
        lines = {{"", "", 0.0, 0},
                 {" leading", "trailing ", 1.0, 2},
                 {"tab\tinside", "\tlead tab", 1.0, 3},
                 {"line\nbreak", "end\n", 1.0, 4},
                 {"bell\x07 and \x1f", "cr\rlf", 1.0, 5},
                 {"\x0b\x0c", "\x01", 1.0, 6}};
        break;
    case 2:
        lines = {{"a & b < c > d \"q\" 'a'", "&amp;", 2.5, 7},
                 {"=SUM(A1:A3)", "007", 2.5, 8},
                 {"Chai \xe2\x82\xb9 20 \xe2\x82\xac", "\xf0\x9f\x98\x80 smile", 2.5, 9},
                 {"_x0041_ as written", "<row r=\"9\">", 2.5, 10}};
        break;
    case 3:
        lines = {{"bad \xff\xfe bytes", "\xc3", 3.0, 11},
                 {std::string("nul\0after", 9), std::string("\0lead", 5), 3.0, 12},
                 {"overlong \xc0\xaf", "surrogate \xed\xa0\x80", 3.0, 13}};
        break;
    default:
        lines = {{"long", "", 123456789.123456789, 1234567890123},
                 {"tiny", "", 1e-7, -1},
                 {"huge", "", 1e21, 0},
                 {"third", "", 2.0 / 3.0, -42},
                 {"negative", "", -0.5, 7},
                 {"whole", "", 100000.0, 8}};
        break;
    }
    TestStore store;
    const QString written = store.dir() + u"/written.xlsx"_s;
    const QString streamed = store.dir() + u"/streamed.xlsx"_s;
    write_sheet(written, lines, false);
    write_sheet(streamed, lines, true);
    const QJsonObject expected = read_workbook(written);
    QVERIFY(!expected.isEmpty());
    QCOMPARE(read_workbook(streamed), expected);
    // Nothing is left beside the files.
    QCOMPARE(QDir(store.dir()).entryList({u"*.xlsx*"_s}, QDir::Files | QDir::Hidden),
             QStringList({u"streamed.xlsx"_s, u"written.xlsx"_s}));
}

QTEST_GUILESS_MAIN(TestWorkbookSheet)
#include "test_workbook_sheet.moc"

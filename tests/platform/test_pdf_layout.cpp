#include "document_tools.h"
#include "platform/pdf_layout.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace pdf;

namespace {

QStringList text_lines(const QString& pdf, int page = 0)
{
    QStringList lines;
    for (const QString& line : document_tools::text(pdf, page).split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty() && !line.startsWith(QLatin1Char('\f')))
            lines << line.trimmed();
    }
    return lines;
}

// Left edge of the first word equal to `word`, from pdftotext's boxes.
double word_left(const QString& pdf, const QString& word)
{
    const QString html = document_tools::run(QStringLiteral("pdftotext"),
                                             {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    const auto m =
        QRegularExpression(QStringLiteral("<word xMin=\"([\\d.]+)\"[^>]*>%1</word>").arg(word))
            .match(html);
    return m.hasMatch() ? m.captured(1).toDouble() : -1000;
}

std::shared_ptr<Table> numbered_rows(int count, double row_height)
{
    auto t = std::make_shared<Table>();
    t->columns = {200};
    for (int i = 1; i <= count; ++i)
        t->rows.push_back({text_cell(QStringLiteral("Row%1").arg(i), body_style())});
    t->row_heights.assign(static_cast<size_t>(count), row_height);
    return t;
}

} // namespace

class TestPdfLayout : public QObject
{
    Q_OBJECT

private slots:
    void winansi_encoding_data();
    void winansi_encoding();
    void paragraph_wraps_by_font_metrics_data();
    void paragraph_wraps_by_font_metrics();
    void hard_breaks_and_empty_lines_count();
    void table_breaks_between_rows_onto_pages_of_the_same_size();
    void wide_table_is_centred_into_the_margins();
    void only_the_fonts_used_are_referenced_and_none_embedded();
    void unwritable_target_throws_and_leaves_nothing();
    void over_wide_word_stays_in_its_box_data();
    void over_wide_word_stays_in_its_box();
    void neighbouring_cells_keep_a_gap();
    void flexible_column_gives_way_to_whole_figures();

private:
    QTemporaryDir m_dir;
};

void TestPdfLayout::winansi_encoding_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ASCII") << "Tea 1L" << QByteArray("Tea 1L");
    QTest::newRow("Latin-1") << QStringLiteral("Caf\u00e9") << QByteArray("Caf\xe9");
    QTest::newRow("euro and quotes")
        << QStringLiteral("\u20ac\u201cx\u201d") << QByteArray("\x80\x93x\x94");
    QTest::newRow("rupee sign") << QStringLiteral("\u20b9 5") << QByteArray("? 5");
    QTest::newRow("Devanagari") << QStringLiteral("\u0916\u093e") << QByteArray("??");
    QTest::newRow("emoji is one character") << QStringLiteral("a\U0001F600b") << QByteArray("a?b");
}

void TestPdfLayout::winansi_encoding()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(to_winansi(text), bytes);
}

void TestPdfLayout::paragraph_wraps_by_font_metrics_data()
{
    QTest::addColumn<double>("area_width");
    QTest::addColumn<int>("lines");
    // "MMMM " is 4 x 8.33 + 2.78 = 36.1 pt at 10 pt; ten of them.
    QTest::newRow("all on one line") << 400.0 << 1;
    QTest::newRow("three a line") << 110.0 << 4;
    QTest::newRow("one a line") << 40.0 << 10;
    // "MM" (16.7 pt) is what fits: each word is broken between characters.
    QTest::newRow("narrower than a word: broken between characters") << 20.0 << 20;
}

void TestPdfLayout::paragraph_wraps_by_font_metrics()
{
    QFETCH(double, area_width);
    QFETCH(int, lines);
    Document doc;
    doc.page_width = area_width + 2 * 36 + 12;
    doc.page_height = 400;
    doc.blocks.push_back(
        text(QStringList(10, QStringLiteral("MMMM")).join(QLatin1Char(' ')), body_style()));
    const QString path = m_dir.filePath(QStringLiteral("wrap.pdf"));
    QCOMPARE(render(doc, path), 1);
    QCOMPARE(text_lines(path).size(), lines);
}

void TestPdfLayout::hard_breaks_and_empty_lines_count()
{
    // A line break inside a cell makes a second line even when it stays empty.
    auto t = std::make_shared<Table>();
    t->columns = {200};
    t->rows = {{text_cell(QStringLiteral("Name\n"), body_style())}, {Cell{}}};
    t->paddings.push_back({Range{}, 0.0, 0.0, 0.0, 0.0});
    auto after = std::make_shared<Table>();
    after->columns = {200};
    after->rows = {{text_cell(QStringLiteral("After"), body_style())}};
    Document doc;
    doc.page_height = 200;
    doc.page_width = 300;
    doc.margin_top = 0;
    doc.blocks = {t, after};
    const QString path = m_dir.filePath(QStringLiteral("breaks.pdf"));
    render(doc, path);
    const QString html = document_tools::run(QStringLiteral("pdftotext"),
                                             {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    const auto name =
        QRegularExpression(QStringLiteral("yMin=\"([\\d.]+)\"[^>]*>Name<")).match(html);
    const auto next =
        QRegularExpression(QStringLiteral("yMin=\"([\\d.]+)\"[^>]*>After<")).match(html);
    QVERIFY(name.hasMatch() && next.hasMatch());
    // Two lines of the first row, one empty row, then the padding of the last table.
    QCOMPARE(qRound(next.captured(1).toDouble() - name.captured(1).toDouble()), 12 * 3 + 3);
}

void TestPdfLayout::table_breaks_between_rows_onto_pages_of_the_same_size()
{
    Document doc;
    doc.page_width = 300;
    doc.page_height = 300; // text area 216 pt high: 10 rows of 20 pt fit
    doc.blocks.push_back(numbered_rows(25, 20));
    const QString path = m_dir.filePath(QStringLiteral("pages.pdf"));
    QCOMPARE(render(doc, path), 3);
    QCOMPARE(document_tools::page_count(path), 3);
    for (int page = 1; page <= 3; ++page)
        QCOMPARE(document_tools::page_size(path, page), QSizeF(300, 300));
    QCOMPARE(text_lines(path, 1).size(), 10);
    QCOMPARE(text_lines(path, 2).first(), QStringLiteral("Row11"));
    QCOMPARE(text_lines(path, 3).last(), QStringLiteral("Row25"));
}

void TestPdfLayout::wide_table_is_centred_into_the_margins()
{
    auto t = std::make_shared<Table>();
    t->columns = {150, 150};
    t->rows = {{text_cell(QStringLiteral("Leftmost"), body_style()),
                text_cell(QStringLiteral("Right"), body_style())}};
    Document doc;
    doc.page_width = 300; // text area 42..258: the 300 pt table reaches from 0 to 300
    doc.page_height = 200;
    doc.blocks.push_back(t);
    const QString path = m_dir.filePath(QStringLiteral("wide.pdf"));
    render(doc, path);
    // Each cell's text starts after the 6 pt default padding.
    QVERIFY(qAbs(word_left(path, QStringLiteral("Leftmost")) - 6.0) < 0.5);
    QVERIFY(qAbs(word_left(path, QStringLiteral("Right")) - 156.0) < 0.5);
}

void TestPdfLayout::only_the_fonts_used_are_referenced_and_none_embedded()
{
    Document doc;
    doc.blocks.push_back(
        labelled(QStringLiteral("Bold:"), QStringLiteral("regular"), body_style()));
    Style italic = body_style();
    italic.face = Face::BoldItalic;
    doc.blocks.push_back(text(QStringLiteral("Thank you"), italic));
    const QString path = m_dir.filePath(QStringLiteral("fonts.pdf"));
    render(doc, path);
    QCOMPARE(document_tools::fonts(path),
             (QStringList{QStringLiteral("Helvetica no"), QStringLiteral("Helvetica-Bold no"),
                          QStringLiteral("Helvetica-BoldOblique no")}));
}

void TestPdfLayout::unwritable_target_throws_and_leaves_nothing()
{
    Document doc;
    doc.blocks.push_back(text(QStringLiteral("x"), body_style()));
    const QString path = m_dir.filePath(QStringLiteral("no/such/folder/out.pdf"));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, render(doc, path));
    QVERIFY(!QFile::exists(path));
    Document missing_image;
    missing_image.blocks.push_back(Image{m_dir.filePath(QStringLiteral("none.png")), 10, 10});
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             render(missing_image, m_dir.filePath(QStringLiteral("img.pdf"))));
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("img.pdf"))));
}

void TestPdfLayout::over_wide_word_stays_in_its_box_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("word");
    QTest::newRow("paragraph") << "paragraph" << QString(60, QLatin1Char('W'));
    QTest::newRow("cell beside another")
        << "cell" << QStringLiteral("Supercalifragilisticexpialidocious-Extra-Long-Name");
    QTest::newRow("right-aligned cell")
        << "right cell" << QStringLiteral("0123456789012345678901234567890123456789");
}

void TestPdfLayout::over_wide_word_stays_in_its_box()
{
    QFETCH(QString, where);
    QFETCH(QString, word);
    Document doc;
    doc.page_width = 200; // text area 42..158
    doc.page_height = 400;
    double left = 42, right = 158;
    if (where == QLatin1String("paragraph")) {
        doc.blocks.push_back(
            text(QStringLiteral("Before ") + word + QStringLiteral(" after"), body_style()));
    } else {
        auto t = std::make_shared<Table>();
        t->columns = {60, 56}; // 42..102..158
        Style style = body_style();
        if (where == QLatin1String("right cell"))
            style.align = Align::Right;
        t->rows = {{text_cell(word, style), text_cell(QStringLiteral("NEXT"), body_style())}};
        t->paddings.push_back({Range{}, 0.0, 0.0, 0.0, 0.0});
        doc.blocks.push_back(t);
        right = 102;
    }
    const QString path = m_dir.filePath(QStringLiteral("long_word.pdf"));
    render(doc, path);
    QString joined;
    for (const auto& w : document_tools::words(path)) {
        if (w.text == QLatin1String("Before") || w.text == QLatin1String("after"))
            continue;
        if (w.text == QLatin1String("NEXT")) {
            QVERIFY(w.box.left() >= 102 + kColumnGap / 2 - 0.5);
            continue;
        }
        QVERIFY2(
            w.box.left() >= left - 0.5 && w.box.right() <= right + 0.5,
            qPrintable(
                QStringLiteral("%1 at %2..%3").arg(w.text).arg(w.box.left()).arg(w.box.right())));
        joined += w.text;
    }
    QCOMPARE(joined, word); // broken, nothing lost
}

void TestPdfLayout::neighbouring_cells_keep_a_gap()
{
    // Figures filling their columns exactly, with no padding asked for.
    auto t = std::make_shared<Table>();
    Style right = body_style();
    right.align = Align::Right;
    t->columns = {40, 40, 40};
    t->rows = {{text_cell(QStringLiteral("1000.00"), right),
                text_cell(QStringLiteral("1018.25"), right),
                text_cell(QStringLiteral("9.99"), body_style())}};
    t->paddings.push_back({Range{}, 0.0, 0.0, 0.0, 0.0});
    Document doc;
    doc.page_width = 200;
    doc.page_height = 200;
    doc.blocks.push_back(t);
    const QString path = m_dir.filePath(QStringLiteral("gap.pdf"));
    render(doc, path);
    const auto words = document_tools::words(path);
    QCOMPARE(words.size(), size_t(3));
    QCOMPARE(words[0].text, QStringLiteral("1000.00"));
    QCOMPARE(words[1].text, QStringLiteral("1018.25"));
    QVERIFY(words[1].box.left() - words[0].box.right() >= kColumnGap - 0.6);
    QVERIFY(words[2].box.left() - words[1].box.right() >= kColumnGap - 0.6);
}

void TestPdfLayout::flexible_column_gives_way_to_whole_figures()
{
    Style right = body_style();
    right.align = Align::Right;
    auto t = std::make_shared<Table>();
    t->columns = {90, 20}; // 12345.50 is 39 pt at 10 pt
    t->rows = {{text_cell(QStringLiteral("A name that wraps in what is left"), body_style()),
                text_cell(QStringLiteral("12345.50"), right)}};
    t->paddings.push_back({Range{}, 0.0, 0.0, 0.0, 0.0});
    t->flexible_column = 0;
    Document doc;
    doc.page_width = 110 + 2 * 42;
    doc.page_height = 300;
    doc.blocks.push_back(t);
    const QString path = m_dir.filePath(QStringLiteral("flexible.pdf"));
    render(doc, path);
    double name_right = 0;
    double figure_left = -1, figure_right = 0;
    for (const auto& w : document_tools::words(path)) {
        if (w.text == QLatin1String("12345.50")) {
            figure_left = w.box.left();
            figure_right = w.box.right();
        } else {
            name_right = std::max(name_right, w.box.right());
        }
    }
    QVERIFY(figure_left > 0); // whole, one word
    QVERIFY(figure_right <= 42 + 110 + 0.5);
    QVERIFY(figure_left - name_right >= kColumnGap - 0.6);
}

QTEST_GUILESS_MAIN(TestPdfLayout)
#include "test_pdf_layout.moc"

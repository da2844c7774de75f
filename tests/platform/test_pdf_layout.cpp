/*
 * Qt Test cases that render pdf::Document values into PDF files and read them back through
 * document_tools (pdftotext text and word boxes, page counts and sizes, font lists) to check
 * layout, encoding and failure handling. Each slot builds a document from paragraphs, tables or
 * images, calls render, whose return value is the number of pages written, then measures the
 * output in PDF points. Slots ending in _data fill columns that the slot of the same name without
 * the suffix reads with QFETCH, once per row. Every file goes into the one temporary directory
 * owned by the test object, and rows of the same case reuse a file name, so each row overwrites
 * the previous output.
 */
#include "document_tools.h"
#include "platform/pdf_layout.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

using namespace pdf;

namespace {

// Returns the trimmed, non-blank lines of the extracted text, passing page through to
// document_tools::text unchanged.
QStringList text_lines(const QString& pdf, int page = 0)
{
    QStringList lines;
    // A line that starts with a form feed is skipped, so the page separator that pdftotext writes
    // is not counted as a line of text.
    for (const QString& line : document_tools::text(pdf, page).split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty() && !line.startsWith(QLatin1Char('\f')))
            lines << line.trimmed();
    }
    return lines;
}

// Left edge of the first word equal to `word`, from pdftotext's boxes.
double word_left(const QString& pdf, const QString& word)
{
    // -bbox makes pdftotext emit one <word> element per word with its box, and "-" sends that HTML
    // to standard output.
    const QString html = document_tools::run(QStringLiteral("pdftotext"),
                                             {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    // The word is put into the pattern as it is, so it is meant for plain letters and digits, and
    // only the first matching element counts.
    const auto m =
        QRegularExpression(QStringLiteral("<word xMin=\"([\\d.]+)\"[^>]*>%1</word>").arg(word))
            .match(html);
    // A missing word gives -1000, far outside any tolerance the callers allow, so their position
    // checks fail instead of passing by accident.
    return m.hasMatch() ? m.captured(1).toDouble() : -1000;
}

// Builds a one-column, 200 pt table whose rows read "Row1" to "Row<count>", all with the same
// fixed height, giving page-break tests a known amount of content per row.
std::shared_ptr<Table> numbered_rows(int count, double row_height)
{
    auto t = std::make_shared<Table>();
    t->columns = {200};
    for (int i = 1; i <= count; ++i)
        t->rows.push_back({text_cell(QStringLiteral("Row%1").arg(i), body_style())});
    // One height entry per row; count rows of row_height points fill exactly count * row_height.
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
    void figure_columns_are_as_wide_as_their_content();
    void code_too_wide_for_its_column_stands_whole_data();
    void code_too_wide_for_its_column_stands_whole();
    void roll_page_is_as_tall_as_its_content_data();
    void roll_page_is_as_tall_as_its_content();
    void text_beyond_the_standard_fonts_reads_back_data();
    void text_beyond_the_standard_fonts_reads_back();

private:
    // Owns the output folder for all cases; it is removed when the test object is destroyed,
    // together with every PDF written into it.
    QTemporaryDir m_dir;
};

// Characters with a WinAnsi code map to that single byte, and anything else becomes one '?'. The
// emoji row checks that a character outside the BMP, which QString holds as two UTF-16 units,
// still yields a single '?'.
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

// At 10 pt one "MMMM" is 33.3 pt and a space is 2.78 pt. Three words with two spaces take 105.5 pt
// and four take 141.6, so 110 pt gives lines of 3, 3, 3 and 1. At 40 pt one word fits but not two,
// which gives ten lines.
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
    // Adds 36 pt on each side plus 12, so the usable width, which other cases place 42 pt in from
    // each edge, equals area_width exactly.
    doc.page_width = area_width + 2 * 36 + 12;
    doc.page_height = 400;
    doc.blocks.push_back(
        text(QStringList(10, QStringLiteral("MMMM")).join(QLatin1Char(' ')), body_style()));
    const QString path = m_dir.filePath(QStringLiteral("wrap.pdf"));
    // The paragraph is ten words at most 20 lines long, well under the 400 pt page, so a single
    // page is expected in every row.
    QCOMPARE(render(doc, path), 1);
    QCOMPARE(text_lines(path).size(), lines);
}

void TestPdfLayout::hard_breaks_and_empty_lines_count()
{
    // A line break inside a cell makes a second line even when it stays empty.
    auto t = std::make_shared<Table>();
    t->columns = {200};
    // The trailing newline gives the first row an empty second line, and the second row is a
    // default Cell with no content, yet both still take up a line.
    t->rows = {{text_cell(QStringLiteral("Name\n"), body_style())}, {Cell{}}};
    // One zero-padding entry with a default Range, so nothing but the lines themselves separates
    // the two rows.
    t->paddings.push_back({Range{}, 0.0, 0.0, 0.0, 0.0});
    auto after = std::make_shared<Table>();
    after->columns = {200};
    after->rows = {{text_cell(QStringLiteral("After"), body_style())}};
    Document doc;
    doc.page_height = 200;
    doc.page_width = 300;
    // With no top margin the first table starts at the top of the page, but the check below uses
    // only the distance between the two words.
    doc.margin_top = 0;
    doc.blocks = {t, after};
    const QString path = m_dir.filePath(QStringLiteral("breaks.pdf"));
    render(doc, path);
    const QString html = document_tools::run(QStringLiteral("pdftotext"),
                                             {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    // yMin is the top of each word's box, so the difference measures vertical advance without
    // depending on glyph heights.
    const auto name =
        QRegularExpression(QStringLiteral("yMin=\"([\\d.]+)\"[^>]*>Name<")).match(html);
    const auto next =
        QRegularExpression(QStringLiteral("yMin=\"([\\d.]+)\"[^>]*>After<")).match(html);
    QVERIFY(name.hasMatch() && next.hasMatch());
    // Two lines of the first row, one empty row, then the padding of the last table.
    QCOMPARE(qRound(next.captured(1).toDouble() - name.captured(1).toDouble()), 12 * 3 + 3);
}

// The text area is 300 - 84 = 216 pt high. Ten 20 pt rows (200 pt) fit and an eleventh would need
// 220, so 25 rows break 10, 10, 5 over three pages, each kept at 300 x 300.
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
    // Page numbers here count from 1, so page 1 is the first page with Row1 to Row10, and page 2
    // starts with Row11.
    QCOMPARE(text_lines(path, 1).size(), 10);
    QCOMPARE(text_lines(path, 2).first(), QStringLiteral("Row11"));
    QCOMPARE(text_lines(path, 3).last(), QStringLiteral("Row25"));
}

// Two 150 pt columns make a table 84 pt wider than the 216 pt text area. Centring puts it at 0 to
// 300, so each word starts 6 pt into its column: 6 and 156.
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

// labelled draws its label in bold and its value in the regular face, and the second paragraph is
// bold italic. The list must be exactly the three Helvetica faces in this order, each marked as
// not embedded.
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

// The target's parent folders do not exist, so writing must fail with std::runtime_error and leave
// no file behind.
void TestPdfLayout::unwritable_target_throws_and_leaves_nothing()
{
    Document doc;
    doc.blocks.push_back(text(QStringLiteral("x"), body_style()));
    const QString path = m_dir.filePath(QStringLiteral("no/such/folder/out.pdf"));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, render(doc, path));
    QVERIFY(!QFile::exists(path));
    // An image whose source file is missing must also throw, and no partial img.pdf may remain
    // afterwards.
    Document missing_image;
    missing_image.blocks.push_back(Image{m_dir.filePath(QStringLiteral("none.png")), 10, 10});
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             render(missing_image, m_dir.filePath(QStringLiteral("img.pdf"))));
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("img.pdf"))));
}

// Each row gives a word wider than its box: a paragraph line, a left-aligned cell beside another,
// and a right-aligned cell, which could otherwise spill to the left.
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
    // Bounds start at the full text area and narrow to the first column, 42 to 102, when the word
    // is placed in a table.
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
            // The neighbouring cell's text must start at least half the column gap past the
            // boundary, less a 0.5 pt tolerance for extraction rounding.
            QVERIFY(w.box.left() >= 102 + kColumnGap / 2 - 0.5);
            continue;
        }
        QVERIFY2(
            w.box.left() >= left - 0.5 && w.box.right() <= right + 0.5,
            qPrintable(
                QStringLiteral("%1 at %2..%3").arg(w.text).arg(w.box.left()).arg(w.box.right())));
        // Pieces are joined with no separator, so the comparison fails if a break drops a
        // character or adds one, such as a hyphen.
        joined += w.text;
    }
    QCOMPARE(joined, word); // broken, nothing lost
}

// Three 40 pt columns with zero padding, so the only thing keeping the figures apart is the gap
// that layout itself reserves between columns.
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
    // Exactly three words means no figure was broken; words are expected in left-to-right order.
    QCOMPARE(words.size(), size_t(3));
    QCOMPARE(words[0].text, QStringLiteral("1000.00"));
    QCOMPARE(words[1].text, QStringLiteral("1018.25"));
    QVERIFY(words[1].box.left() - words[0].box.right() >= kColumnGap - 0.6);
    QVERIFY(words[2].box.left() - words[1].box.right() >= kColumnGap - 0.6);
}

// Column 0 is flexible: the 39 pt figure cannot fit its 20 pt column, so the name's column must
// shrink and wrap so the figure stays whole.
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
    // figure_left starts at -1, so the first check below also fails if the figure was never found
    // as a single word.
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
    // The figure's right edge must stay within the text area, which ends at 42 + 110 = 152.
    QVERIFY(figure_right <= 42 + 110 + 0.5);
    QVERIFY(figure_left - name_right >= kColumnGap - 0.6);
}

void TestPdfLayout::figure_columns_are_as_wide_as_their_content()
{
    // A 58 mm roll's item table: a barcode under the name, a short figure
    // beside it. The figure needs 20 pt of its 60; the code takes the rest.
    Style small = body_style();
    small.size = 7.5;
    small.leading = 9;
    Style right = small;
    right.align = Align::Right;
    const QString code = QStringLiteral("1234567890128"); // 54 pt at 7.5 pt
    auto t = std::make_shared<Table>();
    // The 54 pt code is wider than its 50 pt column. The figure column gives up all but the 20 pt
    // it needs, so the figure starts no earlier than 152 - 20 = 132 and the code has room to stay
    // whole.
    t->columns = {50, 60};
    t->rows = {{text_cell(QStringLiteral("Tea\n") + code, small),
                text_cell(QStringLiteral("12.50"), right)},
               {text_cell(QStringLiteral("Amount"), small), Cell{}}};
    t->paddings.push_back({Range{}, 0.0, 0.0, 0.0, 0.0});
    t->flexible_column = 0;
    Document doc;
    doc.page_width = 110 + 2 * 42;
    doc.page_height = 200;
    doc.blocks.push_back(t);
    const QString path = m_dir.filePath(QStringLiteral("content_widths.pdf"));
    render(doc, path);
    QStringList texts;
    double code_right = 0, figure_left = 0;
    for (const auto& w : document_tools::words(path)) {
        texts << w.text;
        if (w.text == code)
            code_right = w.box.right();
        if (w.text == QLatin1String("12.50"))
            figure_left = w.box.left();
    }
    // On failure the message lists every extracted word joined with '|', so a broken code shows as
    // separate pieces.
    QVERIFY2(texts.contains(code), qPrintable(texts.join(QLatin1Char('|'))));
    QVERIFY(figure_left - code_right >= kColumnGap - 0.6);
    QVERIFY(figure_left + 0.5 >= 42 + 110 - 20);
}

// The 69 pt code fits an 80 pt column at its own size; in a 50 pt column it must still be one
// word, so it is set smaller.
void TestPdfLayout::code_too_wide_for_its_column_stands_whole_data()
{
    QTest::addColumn<double>("column");
    QTest::addColumn<bool>("smaller");
    // "HSN 1006  1234567890128": the code is 69 pt at 10 pt.
    QTest::newRow("fits: its own line, its own size") << 80.0 << false;
    QTest::newRow("too wide: its own line, smaller") << 50.0 << true;
}

void TestPdfLayout::code_too_wide_for_its_column_stands_whole()
{
    QFETCH(double, column);
    QFETCH(bool, smaller);
    const QString code = QStringLiteral("1234567890128");
    Paragraph p = text(QStringLiteral("Basmati rice"), body_style());
    // The run starts with a newline, so it begins below "Basmati rice". Its two nullopt fields are
    // left unset, and its last field is true.
    p.runs.push_back(Run{QStringLiteral("\nHSN 1006  ") + code, std::nullopt, std::nullopt, true});
    auto t = std::make_shared<Table>();
    t->columns = {column, 40};
    t->rows = {{cell(Block(p)), text_cell(QStringLiteral("NEXT"), body_style())}};
    t->paddings.push_back({Range{}, 0.0, 0.0, 0.0, 0.0});
    Document doc;
    doc.page_width = column + 40 + 2 * 42;
    doc.page_height = 300;
    doc.blocks.push_back(t);
    const QString path = m_dir.filePath(QStringLiteral("code.pdf"));
    render(doc, path);
    QRectF code_box, hsn_box, name_box;
    for (const auto& w : document_tools::words(path)) {
        if (w.text == code)
            code_box = w.box;
        if (w.text == QLatin1String("1006"))
            hsn_box = w.box;
        if (w.text == QLatin1String("Basmati"))
            name_box = w.box;
    }
    QVERIFY(code_box.isValid()); // one word: never broken
    // Whole and inside its own column in both rows, even though the HSN text before it shares the
    // same run.
    QVERIFY(code_box.left() >= 42 - 0.5 && code_box.right() <= 42 + column + 0.5);
    // Word tops and bottoms grow downward, so a top below the bottom of "1006" means the code was
    // moved onto its own line.
    QVERIFY(code_box.top() > hsn_box.bottom() - 1); // a line of its own
    // The code's box is more than 1 pt shorter than the name's exactly when the row expects it to
    // be shrunk.
    QCOMPARE(code_box.height() < name_box.height() - 1, smaller);
}

// A roll page adds 2 x (36 + 6) = 84 pt to its rows: 20 + 84 = 104 for one row and 1200 + 84 =
// 1284 for sixty. The 14400 pt page leaves 14316 pt for rows, so 715 rows fit (14300 + 84 = 14384)
// and the other 285 make a page of 5700 + 84 = 5784.
void TestPdfLayout::roll_page_is_as_tall_as_its_content_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QList<double>>("heights");
    // 20 pt rows between 36 + 6 pt above and below.
    QTest::newRow("one row") << 1 << QList<double>{104};
    QTest::newRow("a 60-line bill") << 60 << QList<double>{1284};
    // 14400 pt hold 715 rows within the margins; the rest follow on a page
    // of their own, again as tall as they are.
    QTest::newRow("longer than a PDF page can be") << 1000 << QList<double>{14384, 5784};
}

void TestPdfLayout::roll_page_is_as_tall_as_its_content()
{
    QFETCH(int, rows);
    QFETCH(QList<double>, heights);
    Document doc;
    doc.page_width = 226;
    doc.page_height = 300; // not used by a roll
    // fit_height makes each page's height follow its content, so the page_height set above plays
    // no part in this case.
    doc.fit_height = true;
    doc.blocks.push_back(numbered_rows(rows, 20));
    const QString path = m_dir.filePath(QStringLiteral("roll.pdf"));
    // The number of pages equals the number of expected heights, and each page keeps the 226 pt
    // width.
    QCOMPARE(render(doc, path), static_cast<int>(heights.size()));
    QCOMPARE(document_tools::page_count(path), static_cast<int>(heights.size()));
    for (int page = 1; page <= heights.size(); ++page) {
        const QSizeF size = document_tools::page_size(path, page);
        QCOMPARE(size.width(), 226.0);
        QVERIFY2(qAbs(size.height() - heights[page - 1]) < 1,
                 qPrintable(QString::number(size.height())));
    }
    // The last row ends one bottom margin above the paper's end.
    const auto words = document_tools::words(path);
    QCOMPARE(words.back().text, QStringLiteral("Row%1").arg(rows));
    const double last_bottom = words.back().box.bottom();
    // A word's box ends above its row's bottom, so the remaining space is at least the 42 pt
    // bottom margin and at most that plus one row.
    QVERIFY(heights.back() - last_bottom >= 42);
    QVERIFY(heights.back() - last_bottom <= 42 + 20);
}

void TestPdfLayout::text_beyond_the_standard_fonts_reads_back_data()
{
    QTest::addColumn<QString>("line");
    // An empty script, as in the rupee row, leaves the optional group below empty, so only fonts
    // named "NotoSans-" match.
    QTest::addColumn<QString>("script"); // the font family's script, after "NotoSans"
    QTest::newRow("rupee sign") << QStringLiteral("Total \u20b9 1,250.00") << QString();
    // Conjuncts (ksha, tra) and vowel signs before, above and after letters.
    QTest::newRow("Hindi") << QStringLiteral("\u0915\u094d\u0937\u0924\u094d\u0930\u093f\u092f "
                                             "\u0939\u093f\u0902\u0926\u0940 \u091a\u093e\u092f")
                           << QStringLiteral("Devanagari");
    QTest::newRow("Tamil") << QStringLiteral("\u0b95\u0bbe\u0baa\u0bcd\u0baa\u0bbf "
                                             "\u0ba4\u0bc2\u0bb3\u0bcd")
                           << QStringLiteral("Tamil");
    QTest::newRow("Bengali") << QStringLiteral("\u099a\u09be \u09aa\u09be\u09a4\u09be")
                             << QStringLiteral("Bengali");
}

void TestPdfLayout::text_beyond_the_standard_fonts_reads_back()
{
    QFETCH(QString, line);
    QFETCH(QString, script);
    Document doc;
    doc.page_width = 300;
    doc.page_height = 200;
    doc.blocks.push_back(text(line, body_style()));
    Style bold = body_style();
    bold.face = Face::Bold;
    // A bold copy with a Latin prefix checks that both faces are embedded and that plain Latin
    // letters in the same document come from the same fonts.
    doc.blocks.push_back(text(QStringLiteral("Bold ") + line, bold));
    const QString path = m_dir.filePath(QStringLiteral("scripts.pdf"));
    render(doc, path);
    // pdftotext may part a word where a vowel sign overhangs its letter:
    // the text is compared without spaces.
    auto solid = [](QString t) { return t.remove(QLatin1Char(' ')); };
    QStringList lines = text_lines(path);
    std::transform(lines.begin(), lines.end(), lines.begin(), solid);
    // Exactly two lines are expected, the regular paragraph and then the bold one, so no extra
    // line breaks are allowed.
    QCOMPARE(lines, (QStringList{solid(line), solid(QStringLiteral("Bold ") + line)}));
    // Every font embedded, and only the glyphs used: a subset's name has a
    // six-letter tag. A script's letters and signs all come from its own
    // font, since signs drawn from another are not shaped with their letter.
    const QStringList fonts = document_tools::fonts(path);
    QVERIFY(!fonts.isEmpty());
    const QRegularExpression subset(
        QStringLiteral("^[A-Z]{6}\\+NotoSans(%1)?-\\w+ yes$").arg(script));
    // Every font must match, so even the Latin "Bold" and "Total" rule out any standard Helvetica
    // reference in these documents.
    for (const QString& font : fonts)
        QVERIFY2(subset.match(font).hasMatch(), qPrintable(font));
}

// Runs the tests with a QCoreApplication and no GUI, and the moc include provides the meta-object
// code for the Q_OBJECT class defined in this file.
QTEST_GUILESS_MAIN(TestPdfLayout)
#include "test_pdf_layout.moc"

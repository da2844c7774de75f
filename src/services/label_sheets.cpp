#include "services/label_sheets.h"

#include "clock.h"
#include "config.h"
#include "number_format.h"
#include "platform/pdf_layout.h"
#include "services/barcode_service.h"

#include <QDir>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

using namespace pdf;

constexpr double kMm = 72.0 / 25.4;
constexpr double kTextBelowBars = 1.5 * kMm; // from the bars' foot to the top of the text

struct LabelLook
{
    double picture_width_mm;
    double picture_height_mm;
    double text_size;
    double padding;
};

struct Label
{
    QString top;
    QString picture;
    QString bottom;
};

Paragraph label_text(const QString& content, Face face, double size)
{
    Style s = body_style();
    s.align = Align::Center;
    s.space_after = 1;
    return Paragraph{s, {Run{content, face, size}}};
}

Block label_table(const Label& label, const LabelLook& look, double width)
{
    auto t = std::make_shared<Table>();
    t->columns = {width};
    t->rows = {
        {cell(label_text(label.top, Face::Bold, look.text_size))},
        {cell(Image{label.picture, look.picture_width_mm * kMm, look.picture_height_mm * kMm})},
        {cell(label_text(label.bottom, Face::Regular, look.text_size))}};
    t->alignments.push_back({Range{}, Align::Center, VAlign::Middle});
    t->paddings.push_back({Range{}, look.padding, look.padding, look.padding, look.padding});
    // The text under the bars keeps clear of them, as a scanner and a reader need.
    t->paddings.push_back({Range{0, 2, 0, 2}, std::nullopt, std::nullopt,
                           std::max(look.padding, kTextBelowBars - look.padding), std::nullopt});
    t->rules.push_back({Range{}, Table::Edge::Box, Line{0.5, Color::hex("#d3d3d3")}});
    return t;
}

QString sheet_path(const char* prefix)
{
    return QDir(config::paths().INVOICES_DIR)
        .filePath(QString::fromLatin1(prefix) +
                  Clock::now_local().toString(QStringLiteral("yyyyMMdd_HHmmss")) +
                  QStringLiteral(".pdf"));
}

void write_sheet(const std::vector<Label>& labels, const LabelLook& look, int columns,
                 const QString& path)
{
    if (columns < 1)
        throw std::invalid_argument("a sheet needs at least one column");
    const double column_width = 190.0 * kMm / columns;
    auto grid = std::make_shared<Table>();
    grid->columns.assign(static_cast<size_t>(columns), column_width);
    for (size_t i = 0; i < labels.size(); i += static_cast<size_t>(columns)) {
        std::vector<Cell> row;
        for (size_t c = 0; c < static_cast<size_t>(columns); ++c) {
            if (i + c < labels.size())
                row.push_back(cell(label_table(labels[i + c], look, column_width - 2 * kMm)));
            else
                row.push_back(Cell{}); // a last row that is not full
        }
        grid->rows.push_back(std::move(row));
    }
    grid->alignments.push_back({Range{}, Align::Center, VAlign::Middle});
    grid->paddings.push_back({Range{}, 2.0, 2.0, 4.0, 4.0});

    Document doc;
    doc.margin_left = doc.margin_right = 10 * kMm;
    doc.margin_top = doc.margin_bottom = 12 * kMm;
    doc.blocks.push_back(grid);
    render(doc, path);
}

} // namespace

QString LabelSheets::generate_barcode_sheet_pdf(const std::vector<LabelItem>& barcode_items,
                                                int columns, const QString& currency_symbol)
{
    try {
        std::vector<Label> labels;
        for (const LabelItem& item : barcode_items) {
            if (item.barcode.isEmpty())
                continue;
            // Whole copies only; a count beyond any sheet's reach is cut short
            // rather than tried (and NaN, like anything under one, prints none).
            const qint64 copies =
                item.quantity >= 1 ? static_cast<qint64>(std::min(item.quantity, 1e9)) : 0;
            QString picture;
            try {
                picture = BarcodeService::generate_barcode(item.barcode, QStringLiteral("code128"));
            } catch (const std::exception& e) {
                logger::error(QStringLiteral("Failed to generate barcode for sheet: %1")
                                  .arg(QString::fromUtf8(e.what())));
                continue;
            }
            const QString name =
                item.name.size() > 25 ? item.name.left(25) + QStringLiteral("..") : item.name;
            const QString bottom =
                QStringLiteral("%1 | %2%3")
                    .arg(item.sku, currency_symbol, number_format::fixed(item.price, 2));
            for (qint64 copy = 0; copy < copies; ++copy)
                labels.push_back({name, picture, bottom});
        }
        if (labels.empty())
            throw std::runtime_error("No valid barcodes to print.");
        const LabelLook look = columns > 4 ? LabelLook{30, 8, 7, 1} : LabelLook{38, 9, 8, 1};
        QString path = sheet_path("barcodes_sheet_");
        write_sheet(labels, look, columns, path);
        logger::info(QStringLiteral("Barcode sheet PDF generated successfully: %1").arg(path));
        return path;
    } catch (const std::exception& e) {
        logger::error(
            QStringLiteral("Error generating barcode sheet: %1").arg(QString::fromUtf8(e.what())));
        throw;
    }
}

QString LabelSheets::generate_random_barcodes_sheet_pdf(const QStringList& barcodes, int columns,
                                                        const QString& header_text)
{
    try {
        std::vector<Label> labels;
        for (const QString& code : barcodes) {
            try {
                labels.push_back({header_text,
                                  BarcodeService::generate_barcode(code, QStringLiteral("code128")),
                                  code});
            } catch (const std::exception& e) {
                logger::error(QStringLiteral("Failed to generate random barcode image: %1")
                                  .arg(QString::fromUtf8(e.what())));
            }
        }
        if (labels.empty())
            throw std::runtime_error("No valid barcodes to print.");
        const LabelLook look = columns == 2   ? LabelLook{55, 13, 10, 2}
                               : columns == 3 ? LabelLook{44, 11, 9, 2}
                                              : LabelLook{35, 9, 8, 2};
        QString path = sheet_path("random_barcodes_");
        write_sheet(labels, look, columns, path);
        return path;
    } catch (const std::exception& e) {
        logger::error(QStringLiteral("Error generating random barcode sheet: %1")
                          .arg(QString::fromUtf8(e.what())));
        throw;
    }
}

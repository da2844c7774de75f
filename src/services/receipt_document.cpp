#include "services/receipt_document.h"

#include "clock.h"
#include "config.h"
#include "number_format.h"
#include "platform/pdf_layout.h"
#include "services/document_text.h"

#include <QDir>

#include <cmath>

namespace {

using namespace pdf;

Style receipt_style(Face face, double size, double leading, Align align, double space_after)
{
    Style s;
    s.face = face;
    s.size = size;
    s.leading = leading;
    s.align = align;
    s.space_after = space_after;
    return s;
}

const Style kTitle = receipt_style(Face::Bold, 11, 12, Align::Center, 3);
const Style kSub = receipt_style(Face::Regular, 7.5, 12, Align::Center, 1);
const Style kBody = receipt_style(Face::Regular, 7.5, 9, Align::Left, 0);
const Style kBodyBold = receipt_style(Face::Bold, 7.5, 9, Align::Left, 0);
const Style kBodyRight = receipt_style(Face::Regular, 7.5, 9, Align::Right, 0);
const Style kBodyRightBold = receipt_style(Face::Bold, 7.5, 9, Align::Right, 0);

// A rule across the whole paper, then an empty band one text line high.
Block divider(double page_width)
{
    auto t = std::make_shared<Table>();
    t->columns = {page_width};
    t->rows = {{Cell{}}};
    t->paddings.push_back({Range{}, std::nullopt, std::nullopt, 0.0, 0.0});
    t->rules.push_back({Range{}, Table::Edge::Above, Line{0.5, Color::hex("#9ca3af")}});
    return t;
}

Block item_table(const InvoiceRecord& sale, double page_width)
{
    auto t = std::make_shared<Table>();
    t->columns = {15, page_width - 110, 22, 28, 35};
    auto bold_left = kBody;
    bold_left.face = Face::Bold;
    auto bold_right = kBodyRight;
    bold_right.face = Face::Bold;
    t->rows.push_back({text_cell(QStringLiteral("No."), bold_left),
                       text_cell(QStringLiteral("Product Name"), bold_left),
                       text_cell(QStringLiteral("Qty"), bold_right),
                       text_cell(QStringLiteral("Rate"), bold_right),
                       text_cell(QStringLiteral("Amount"), bold_right)});
    int number = 1;
    for (const InvoiceItem& item : sale.items) {
        t->rows.push_back({text_cell(QString::number(number++), kBody),
                           text_cell(item.product_name + QLatin1Char('\n') +
                                         item.product_barcode.value_or(QString()),
                                     kBody),
                           text_cell(number_format::fixed(item.quantity, 2), kBodyRight),
                           text_cell(number_format::fixed(item.unit_price, 2), kBodyRight),
                           text_cell(number_format::fixed(item.total_amount, 2), kBodyRight)});
    }
    t->paddings.push_back({Range{}, 0.0, 0.0, 1.0, 1.0});
    t->alignments.push_back({Range{}, std::nullopt, VAlign::Top});
    // Large figures widen their columns; the name wraps in what is left.
    t->flexible_column = 1;
    return t;
}

Block summary_table(const InvoiceRecord& sale, double page_width)
{
    double pieces = 0.0;
    for (const InvoiceItem& item : sale.items)
        pieces += item.quantity;
    auto t = std::make_shared<Table>();
    t->columns = {page_width - 80, 60};
    auto bold_left = kBody;
    bold_left.face = Face::Bold;
    t->rows.push_back({text_cell(QStringLiteral("Pcs"), bold_left),
                       text_cell(number_format::fixed(pieces, 3), kBodyRightBold)});
    t->rows.push_back({text_cell(QStringLiteral("Net Total"), kBodyBold),
                       text_cell(number_format::fixed(sale.net_amount, 2), kBodyRightBold)});
    t->paddings.push_back({Range{}, 0.0, 0.0, 2.0, 2.0});
    t->alignments.push_back({Range{}, std::nullopt, VAlign::Middle});
    return t;
}

} // namespace

QString ReceiptDocument::generate_receipt_pdf(const InvoiceRecord& sale,
                                              const SettingsMap& settings, int width_mm)
{
    using document_text::setting;
    try {
        const double width = std::floor(width_mm * 2.83464);
        const double height = 420.0 + 30.0 * static_cast<double>(sale.items.size());
        QString pdf_path =
            QDir(config::paths().INVOICES_DIR)
                .filePath(QStringLiteral("receipt_%1.pdf")
                              .arg(document_text::file_invoice_number(sale.invoice_number)));
        Document doc;
        doc.page_width = width;
        doc.page_height = height;
        doc.margin_left = doc.margin_right = doc.margin_top = doc.margin_bottom = 10;
        auto& b = doc.blocks;

        b.push_back(text(
            setting(settings, "store_name", document_text::default_setting("store_name")), kTitle));
        b.push_back(text(setting(settings, "store_address"), kSub));
        b.push_back(text(QStringLiteral("Tel: ") + setting(settings, "store_phone"), kSub));
        const QString gstin = setting(settings, "store_gstin");
        if (!gstin.isEmpty())
            b.push_back(text(QStringLiteral("GSTIN: ") + gstin, kSub));
        b.push_back(Gap{5});
        b.push_back(divider(width));
        b.push_back(Gap{2});

        const QString invoice =
            sale.invoice_number.isEmpty() ? QStringLiteral("temp") : sale.invoice_number;
        b.push_back(labelled(QStringLiteral("Bill No:"), invoice, kBody));
        // The day the sale belongs to is the shop's local day.
        const QString date =
            sale.created_at.isValid()
                ? document_text::local_time(sale.created_at, QStringLiteral("dd/MM/yyyy"))
                : Clock::now_local().toString(QStringLiteral("dd/MM/yyyy"));
        b.push_back(labelled(QStringLiteral("Bill Date:"), date, kBody));
        const bool walk_in =
            sale.customer_name.isEmpty() || sale.customer_name == QLatin1String("Walk-in Customer");
        b.push_back(labelled(QStringLiteral("Customer Name:"),
                             walk_in ? QStringLiteral("Cash") : sale.customer_name, kBody));
        b.push_back(Gap{2});
        b.push_back(divider(width));

        b.push_back(item_table(sale, width));
        b.push_back(Gap{2});
        b.push_back(divider(width));
        b.push_back(summary_table(sale, width));
        b.push_back(Gap{3});

        const QString instagram =
            setting(settings, "instagram_id", document_text::default_setting("instagram_id"));
        if (!instagram.isEmpty()) {
            b.push_back(divider(width));
            b.push_back(Gap{2});
            b.push_back(labelled(QStringLiteral("Follow us on Instagram:"),
                                 document_text::instagram_handle(instagram), kSub));
            b.push_back(Gap{2});
        }
        b.push_back(labelled(
            QStringLiteral("Payment:"),
            sale.payment_method.isEmpty() ? QStringLiteral("Cash") : sale.payment_method, kBody));
        b.push_back(Gap{3});
        b.push_back(divider(width));
        b.push_back(Gap{3});

        const QString footer = setting(settings, "receipt_footer_msg",
                                       document_text::default_setting("receipt_footer_msg"));
        for (const QString& piece : footer.split(QLatin1Char('\n'))) {
            Paragraph line = text(piece, kSub);
            if (piece.contains(QLatin1String("Thank you")))
                line.style.face = Face::BoldItalic;
            b.push_back(line);
        }

        render(doc, pdf_path);
        logger::info(QStringLiteral("Thermal receipt PDF generated: %1").arg(pdf_path));
        return pdf_path;
    } catch (const std::exception& e) {
        logger::error(QStringLiteral("Error generating thermal receipt PDF: %1")
                          .arg(QString::fromUtf8(e.what())));
        throw;
    }
}

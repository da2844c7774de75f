#include "services/a4_invoice_document.h"

#include "config.h"
#include "number_format.h"
#include "platform/pdf_layout.h"
#include "services/document_text.h"
#include "services/printer_service.h"

#include <QDir>
#include <QFileInfo>

namespace {

using namespace pdf;

Style a4_style(Face face, double size, double leading, const char* color, Align align,
               double before, double after)
{
    Style s;
    s.face = face;
    s.size = size;
    s.leading = leading;
    s.color = Color::hex(color);
    s.align = align;
    s.space_before = before;
    s.space_after = after;
    return s;
}

const Style kTitle = a4_style(Face::Bold, 22, heading1_style().leading, "#1f2937", Align::Left,
                              heading1_style().space_before, 5);
const Style kSub = a4_style(Face::Regular, 10, 13, "#4b5563", Align::Left, 0, 0);
const Style kSection =
    a4_style(Face::Bold, 12, heading3_style().leading, "#1f2937", Align::Left, 10, 5);
const Style kHeaderRight =
    a4_style(Face::Bold, 14, body_style().leading, "#4f46e5", Align::Right, 0, 0);
const Style kDetails = a4_style(Face::Regular, 10, 14, "#000000", Align::Right, 0, 0);
const Style kText = a4_style(Face::Regular, 9, 11, "#000000", Align::Left, 0, 0);
const Style kTextBold = a4_style(Face::Bold, 9, 11, "#000000", Align::Left, 0, 0);
const Style kTextRight = a4_style(Face::Regular, 9, 11, "#000000", Align::Right, 0, 0);
const Style kTextRightBold = a4_style(Face::Bold, 9, 11, "#000000", Align::Right, 0, 0);

// The shop's own logo: one it placed in its data folder first, then the assets folder.
QString logo_path()
{
    for (const QString& folder : {config::paths().DATA_DIR, config::paths().ASSETS_DIR}) {
        QString path = QDir(folder).filePath(QStringLiteral("logo.png"));
        if (QFileInfo::exists(path))
            return path;
    }
    return QString();
}

Block header(const InvoiceRecord& sale, const SettingsMap& settings)
{
    using document_text::setting;
    std::vector<Block> left;
    const QString logo = logo_path();
    if (!logo.isEmpty()) {
        left.push_back(Image{logo, 140, 38});
        left.push_back(Gap{4});
    } else {
        left.push_back(text(
            setting(settings, "store_name", document_text::default_setting("store_name")), kTitle));
    }
    left.push_back(text(setting(settings, "store_address"), kSub));
    left.push_back(
        text(QStringLiteral("Phone: %1 | Email: %2")
                 .arg(setting(settings, "store_phone"), setting(settings, "store_email")),
             kSub));
    const QString instagram =
        setting(settings, "instagram_id", document_text::default_setting("instagram_id"));
    if (!instagram.isEmpty())
        left.push_back(
            text(QStringLiteral("Instagram: ") + document_text::instagram_handle(instagram), kSub));
    const QString gstin = setting(settings, "store_gstin");
    if (!gstin.isEmpty())
        left.push_back(text(QStringLiteral("GSTIN/TAX: ") + gstin, kSub));

    std::vector<Block> right;
    right.push_back(text(QStringLiteral("TAX INVOICE"), kHeaderRight));
    right.push_back(Gap{10});
    right.push_back(labelled(QStringLiteral("Invoice No:"), sale.invoice_number, kDetails));
    // Printed in the shop's local time.
    right.push_back(
        labelled(QStringLiteral("Date:"),
                 document_text::local_time(sale.created_at, QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                 kDetails));
    right.push_back(labelled(QStringLiteral("Payment Mode:"), sale.payment_method, kDetails));

    auto t = std::make_shared<Table>();
    t->columns = {320, 203};
    t->rows = {{cell(std::move(left)), cell(std::move(right))}};
    t->alignments.push_back({Range{}, std::nullopt, VAlign::Top});
    t->paddings.push_back({Range{}, 0.0, 0.0, std::nullopt, 0.0});
    return t;
}

Block accent_bar()
{
    auto t = std::make_shared<Table>();
    t->columns = {523};
    t->rows = {{Cell{}}};
    t->row_heights = {2.0};
    t->fills.push_back({Range{}, Color::hex("#4f46e5")});
    t->paddings.push_back({Range{}, std::nullopt, std::nullopt, 0.0, 0.0});
    return t;
}

Block billed_to(const InvoiceRecord& sale)
{
    std::vector<Block> left;
    left.push_back(text(QStringLiteral("BILLED TO:"), kSection));
    left.push_back(labelled(QStringLiteral("Name:"),
                            sale.customer_name.isEmpty() ? QStringLiteral("Walk-in Customer")
                                                         : sale.customer_name,
                            kSub));
    left.push_back(labelled(QStringLiteral("Phone:"),
                            sale.customer_phone.value_or(QStringLiteral("N/A")), kSub));
    const QString address = sale.customer_address.value_or(QStringLiteral("N/A"));
    if (!address.isEmpty())
        left.push_back(labelled(QStringLiteral("Address:"), address, kSub));
    else
        left.push_back(Gap{1});
    auto t = std::make_shared<Table>();
    t->columns = {260, 263};
    t->rows = {{cell(std::move(left)), Cell{}}};
    t->alignments.push_back({Range{}, std::nullopt, VAlign::Top});
    t->paddings.push_back({Range{}, 0.0, std::nullopt, std::nullopt, 0.0});
    return t;
}

Block items(const InvoiceRecord& sale)
{
    auto t = std::make_shared<Table>();
    t->columns = {30, 200, 70, 60, 40, 50, 73};
    t->rows.push_back({text_cell(QStringLiteral("#"), kTextBold),
                       text_cell(QStringLiteral("Product Name"), kTextBold),
                       text_cell(QStringLiteral("SKU"), kTextBold),
                       text_cell(QStringLiteral("Price"), kTextRightBold),
                       text_cell(QStringLiteral("Qty"), kTextRightBold),
                       text_cell(QStringLiteral("Tax%"), kTextRightBold),
                       text_cell(QStringLiteral("Total"), kTextRightBold)});
    int number = 1;
    for (const InvoiceItem& item : sale.items) {
        t->rows.push_back(
            {text_cell(QString::number(number++), kText), text_cell(item.product_name, kText),
             text_cell(item.product_sku.isNull() ? QStringLiteral("-") : item.product_sku, kText),
             text_cell(number_format::fixed(item.unit_price, 2), kTextRight),
             text_cell(number_format::shortest(item.quantity), kTextRight),
             text_cell(number_format::shortest(item.tax_rate) + QLatin1Char('%'), kTextRight),
             text_cell(number_format::fixed(item.total_amount, 2), kTextRight)});
    }
    t->fills.push_back({Range{0, 0, -1, 0}, Color::hex("#f3f4f6")});
    t->alignments.push_back({Range{}, std::nullopt, VAlign::Middle});
    t->paddings.push_back({Range{}, std::nullopt, std::nullopt, 6.0, 6.0});
    t->rules.push_back({Range{}, Table::Edge::Grid, Line{0.5, Color::hex("#e5e7eb")}});
    // Figures and codes stay whole; the name wraps in what is left.
    t->flexible_column = 1;
    return t;
}

Block totals_and_qr(const InvoiceRecord& sale)
{
    const QString invoice =
        sale.invoice_number.isEmpty() ? QStringLiteral("temp") : sale.invoice_number;
    const QString content = QStringLiteral("Invoice:%1|Total:%2")
                                .arg(invoice, number_format::shortest(sale.net_amount));
    const QString qr = PrinterService::generate_qr_code(content, invoice);
    Cell left;
    if (!qr.isEmpty() && QFileInfo::exists(qr)) {
        Style bold_sub = kSub;
        bold_sub.face = Face::Bold;
        left.content = {text(QStringLiteral("Scan QR for payment verification:"), bold_sub), Gap{5},
                        Image{qr, 70, 70}};
    }

    auto totals = std::make_shared<Table>();
    totals->columns = {120, 100};
    totals->rows = {{text_cell(QStringLiteral("Subtotal:"), kText),
                     text_cell(number_format::fixed(sale.total_amount, 2), kTextRight)},
                    {text_cell(QStringLiteral("Tax Amount:"), kText),
                     text_cell(number_format::fixed(sale.tax_amount, 2), kTextRight)},
                    {text_cell(QStringLiteral("Discount:"), kText),
                     text_cell(number_format::fixed(sale.discount_amount, 2), kTextRight)},
                    {text_cell(QStringLiteral("Net Payable:"), kTextBold),
                     text_cell(number_format::fixed(sale.net_amount, 2), kTextRightBold)}};
    totals->alignments.push_back({Range{}, std::nullopt, VAlign::Middle});
    totals->paddings.push_back({Range{}, std::nullopt, std::nullopt, 6.0, 6.0});
    totals->rules.push_back(
        {Range{0, 0, -1, 2}, Table::Edge::Below, Line{0.5, Color::hex("#f3f4f6")}});
    totals->fills.push_back({Range{0, 3, -1, 3}, Color::hex("#e0e7ff")});
    totals->rules.push_back(
        {Range{0, 3, -1, 3}, Table::Edge::Grid, Line{0.5, Color::hex("#4f46e5")}});

    auto t = std::make_shared<Table>();
    t->columns = {303, 220};
    t->rows = {{left, cell(Block(totals))}};
    t->alignments.push_back({Range{}, std::nullopt, VAlign::Top});
    t->paddings.push_back({Range{}, 0.0, 0.0, std::nullopt, std::nullopt});
    return t;
}

} // namespace

QString A4InvoiceDocument::generate_a4_invoice_pdf(const InvoiceRecord& sale,
                                                   const SettingsMap& settings)
{
    try {
        QString pdf_path =
            QDir(config::paths().INVOICES_DIR)
                .filePath(QStringLiteral("invoice_a4_%1.pdf")
                              .arg(document_text::file_invoice_number(sale.invoice_number)));
        Document doc;
        doc.page_width = 595.28;
        doc.page_height = 841.89;
        doc.margin_left = doc.margin_right = doc.margin_top = doc.margin_bottom = 36;
        auto& b = doc.blocks;
        b.push_back(header(sale, settings));
        b.push_back(Gap{15});
        b.push_back(accent_bar());
        b.push_back(Gap{15});
        b.push_back(billed_to(sale));
        b.push_back(Gap{15});
        b.push_back(items(sale));
        b.push_back(Gap{15});
        b.push_back(totals_and_qr(sale));
        b.push_back(Gap{30});
        b.push_back(text(QStringLiteral("Terms & Conditions:"), kTextBold));
        b.push_back(text(
            QStringLiteral(
                "1. Goods once sold will not be taken back or exchanged without a valid invoice."),
            kSub));
        b.push_back(
            text(QStringLiteral("2. Subject to local jurisdiction. Thank you for your business!"),
                 kSub));

        render(doc, pdf_path);
        logger::info(QStringLiteral("A4 invoice PDF generated: %1").arg(pdf_path));
        return pdf_path;
    } catch (const std::exception& e) {
        logger::error(
            QStringLiteral("Error generating A4 invoice PDF: %1").arg(QString::fromUtf8(e.what())));
        throw;
    }
}

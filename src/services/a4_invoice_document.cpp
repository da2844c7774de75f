/*
 * Builds the full-page tax invoice PDF for one sale, then renders it into the invoices folder
 * under a name taken from the invoice number. gst_document::particulars is worked out once from
 * the sale and settings, and that one value is passed to every section, so the line table, tax
 * summary and totals agree on which tax columns appear. The page runs top to bottom: head,
 * coloured band, any composition declaration, buyer, lines, the tax summary when tax is charged,
 * totals beside the QR code, signatory, then the terms. The shared pieces and styles come from
 * a4_layout; the styles here are the ones only this invoice uses.
 */
#include "services/a4_invoice_document.h"

#include "config.h"
#include "number_format.h"
#include "platform/pdf_layout.h"
#include "services/a4_layout.h"
#include "services/document_text.h"
#include "services/gst_document.h"
#include "services/printer_service.h"

#include <QDir>
#include <QFileInfo>

namespace {

using namespace pdf;
using gst_document::Particulars;

using namespace a4_layout;

const Style kSection =
    a4_layout::style(Face::Bold, 12, heading3_style().leading, "#1f2937", Align::Left, 10, 5);
const Style kHeaderRight =
    a4_layout::style(Face::Bold, 14, body_style().leading, "#4f46e5", Align::Right);
const Style kDeclaration = a4_layout::style(Face::Bold, 10, 13, "#1f2937", Align::Center);

// The shop's own logo: one it placed in its data folder first, then the assets folder.
QString logo_path()
{
    // The data folder is searched before the assets folder, so a shop's own logo.png takes
    // priority. An empty result means neither folder has one.
    for (const QString& folder : {config::paths().DATA_DIR, config::paths().ASSETS_DIR}) {
        QString path = QDir(folder).filePath(QStringLiteral("logo.png"));
        if (QFileInfo::exists(path))
            return path;
    }
    return QString();
}

Block header(const InvoiceRecord& sale, const SettingsMap& settings, const Particulars& p)
{
    using document_text::setting;
    std::vector<Block> left;
    // A logo takes the place of the store name in the title; the name appears as text only when no
    // logo is found.
    const QString logo = logo_path();
    if (!logo.isEmpty()) {
        left.push_back(Image{logo, 140, 38});
        left.push_back(Gap{4});
    } else {
        left.push_back(text(p.store_name, kTitle));
    }
    if (!p.legal_name.isEmpty())
        left.push_back(text(p.legal_name, kSubBold));
    left.push_back(text(setting(settings, "store_address"), kSub));
    left.push_back(
        text(QStringLiteral("Phone: %1 | Email: %2")
                 .arg(setting(settings, "store_phone"), setting(settings, "store_email")),
             kSub));
    // An empty setting falls back to the default Instagram id, and an empty result leaves the line
    // out.
    const QString instagram =
        setting(settings, "instagram_id", document_text::default_setting("instagram_id"));
    if (!instagram.isEmpty())
        left.push_back(
            text(QStringLiteral("Instagram: ") + document_text::instagram_handle(instagram), kSub));
    if (!p.supplier_gstin.isEmpty())
        left.push_back(labelled(QStringLiteral("GSTIN:"), p.supplier_gstin, kSub));

    std::vector<Block> right;
    right.push_back(text(p.title.toUpper(), kHeaderRight));
    right.push_back(Gap{8});
    add_copy_marks(right, p);
    right.push_back(Gap{8});
    right.push_back(labelled(QStringLiteral("Invoice No:"), sale.invoice_number, kDetails));
    // Printed in the shop's local time.
    right.push_back(
        labelled(QStringLiteral("Date:"),
                 document_text::local_time(sale.created_at, QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                 kDetails));
    document_text::add_cashier(right, sale.cashier_name, kDetails);
    right.push_back(labelled(QStringLiteral("Payment Mode:"), sale.payment_method, kDetails));
    // Place of supply and reverse charge are printed only when the shop charges tax, and reverse
    // charge always reads No.
    if (p.charges_tax) {
        if (!p.place_of_supply.isEmpty())
            right.push_back(
                labelled(QStringLiteral("Place of supply:"), p.place_of_supply, kDetails));
        right.push_back(
            labelled(QStringLiteral("Reverse charge:"), QStringLiteral("No"), kDetails));
    }
    // The invoice number for the till's scanner (a return finds the sale by it).
    add_number_barcode(right, sale.invoice_number);
    return a4_layout::header(std::move(left), std::move(right));
}

// A missing phone or address prints N/A. An address that is present but empty gives a 1-point gap
// instead of a line. The state line appears only when the buyer has a GSTIN or a name.
Block billed_to(const InvoiceRecord& sale, const Particulars& p)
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
    if (!p.buyer_gstin.isEmpty())
        left.push_back(labelled(QStringLiteral("GSTIN:"), p.buyer_gstin, kSub));
    if (!p.buyer_state.isEmpty() && (!p.buyer_gstin.isEmpty() || !p.buyer_name.isEmpty()))
        left.push_back(labelled(QStringLiteral("State:"), p.buyer_state, kSub));
    return party(std::move(left), 260);
}

// Each row's cells must follow line_table's column order: the seven fixed columns, then
// add_tax_cells, then the amount. Weighed quantities show three decimals, counted ones their
// shortest form, and a blank unit falls back to gst::default_unit.
Block items(const InvoiceRecord& sale, const Particulars& p)
{
    using number_format::fixed;
    auto t = line_table(p, 36, QStringLiteral("Amount"));
    int number = 1;
    for (const InvoiceItem& item : sale.items) {
        std::vector<Cell> row = {
            text_cell(QString::number(number++), kItem),
            text_cell(item.product_name, kItem),
            text_cell(item.hsn_code, kItem),
            text_cell(item.sold_by_weight ? fixed(item.quantity, 3)
                                          : number_format::shortest(item.quantity),
                      kItemRight),
            text_cell(item.unit.isEmpty() ? gst::default_unit() : item.unit, kItem),
            text_cell(fixed(item.unit_price, 2), kItemRight),
            text_cell(fixed(gst_document::line_discount(item), 2), kItemRight)};
        add_tax_cells(row, p,
                      {item.taxable_value, item.tax_exempt, item.gst_rate, item.cgst_amount,
                       item.sgst_amount, item.igst_amount});
        row.push_back(text_cell(fixed(item.total_amount, 2), kItemRight));
        t->rows.push_back(std::move(row));
    }
    return finish_line_table(std::move(t));
}

// The tax per rate, each figure the sum of the lines' rounded figures.
Block rate_summary(const Particulars& p)
{
    using number_format::fixed;
    // The columns follow the same cgst_sgst and igst flags as the line table, so both tables show
    // the same tax heads.
    std::vector<QString> titles = {QStringLiteral("GST rate"), QStringLiteral("Taxable value")};
    if (p.cgst_sgst) {
        titles.push_back(QStringLiteral("CGST"));
        titles.push_back(QStringLiteral("SGST"));
    }
    if (p.igst)
        titles.push_back(QStringLiteral("IGST"));
    titles.push_back(QStringLiteral("Total tax"));

    auto t = std::make_shared<Table>();
    const double first = 83;
    t->columns.push_back(first);
    // The rate column is 83 points wide, and the rest share what is left equally. With CGST and
    // SGST only there are five titles, so four columns of (523 - 83) / 4 = 110 points each.
    for (size_t i = 1; i < titles.size(); ++i)
        t->columns.push_back((kWidth - first) / static_cast<double>(titles.size() - 1));
    std::vector<Cell> header;
    for (size_t i = 0; i < titles.size(); ++i)
        header.push_back(text_cell(titles[i], i == 0 ? kItemBold : kItemRightBold));
    t->rows.push_back(std::move(header));

    // strong marks the closing Total row, which is bold in both its label and its figures.
    auto add = [&](const QString& label, const gst_document::RateGroup& g, bool strong) {
        std::vector<Cell> row = {text_cell(label, strong ? kItemBold : kItem)};
        const Style& figure = strong ? kItemRightBold : kItemRight;
        row.push_back(text_cell(fixed(g.taxable_value, 2), figure));
        if (p.cgst_sgst) {
            row.push_back(text_cell(fixed(g.cgst, 2), figure));
            row.push_back(text_cell(fixed(g.sgst, 2), figure));
        }
        if (p.igst)
            row.push_back(text_cell(fixed(g.igst, 2), figure));
        row.push_back(text_cell(fixed(g.tax(), 2), figure));
        t->rows.push_back(std::move(row));
    };
    // One row per rate group, with exempt groups labelled Exempt, and then p.totals as the last
    // row.
    for (const auto& g : p.rates)
        add(g.exempt ? QStringLiteral("Exempt") : gst_document::percent(g.rate), g, false);
    add(QStringLiteral("Total"), p.totals, true);
    grid_style(*t);
    t->flexible_column = 0;
    return t;
}

// What the QR code holds, said in words beside it and as data in it.
struct QrContent
{
    QString label;
    QString data;
};

// The data reads Invoice:…|Date:…|Amount:… with the local date as yyyy-MM-dd and the net amount to
// two places. An invoice without a number is called temp. The GSTIN is appended only when the
// supplier has one, and the label changes to say so.
QrContent qr_content(const InvoiceRecord& sale, const Particulars& p)
{
    const QString invoice =
        sale.invoice_number.isEmpty() ? QStringLiteral("temp") : sale.invoice_number;
    const QString date = document_text::local_time(sale.created_at, QStringLiteral("yyyy-MM-dd"));
    QrContent qr;
    qr.data = QStringLiteral("Invoice:%1|Date:%2|Amount:%3")
                  .arg(invoice, date, number_format::fixed(sale.net_amount, 2));
    qr.label = QStringLiteral("QR code: invoice number, date and amount");
    if (!p.supplier_gstin.isEmpty()) {
        qr.data += QStringLiteral("|GSTIN:") + p.supplier_gstin;
        qr.label = QStringLiteral("QR code: invoice number, date, amount and our GSTIN");
    }
    return qr;
}

Block totals_and_qr(const InvoiceRecord& sale, const Particulars& p)
{
    using number_format::fixed;
    const QrContent content = qr_content(sale, p);
    const QString invoice =
        sale.invoice_number.isEmpty() ? QStringLiteral("temp") : sale.invoice_number;
    // The same temp fallback names the QR image. If no path comes back, or the file is not there,
    // the left cell stays empty and the totals still print.
    const QString qr = PrinterService::generate_qr_code(content.data, invoice);
    Cell left;
    if (!qr.isEmpty() && QFileInfo::exists(qr)) {
        Style bold_sub = kSub;
        bold_sub.face = Face::Bold;
        left.content = {text(content.label, bold_sub), Gap{5}, Image{qr, 70, 70}};
    }

    auto totals = std::make_shared<Table>();
    // 120 + 100 = 220 points, the width of beside_totals' right column.
    totals->columns = {120, 100};
    auto add = [&](const QString& label, double figure) {
        totals->rows.push_back({text_cell(label, kText), text_cell(fixed(figure, 2), kTextRight)});
    };
    add(QStringLiteral("Discount allowed:"), sale.discount_amount);
    add_tax_totals(add, p);
    totals->rows.push_back({text_cell(QStringLiteral("Net Payable:"), kTextBold),
                            text_cell(fixed(sale.net_amount, 2), kTextRightBold)});
    // last is captured before the payment rows are added, so style_totals boxes Net Payable and
    // not the final tender line. With CGST and SGST and no adjustment, the rows are discount 0,
    // taxable value 1, CGST 2, SGST 3, total tax 4 and net payable 5, so last is 5.
    const int last = static_cast<int>(totals->rows.size()) - 1;
    // How it was paid, below what was payable.
    for (const auto& [label, amount] : document_text::tender_rows(sale.payments))
        add(label + QLatin1Char(':'), amount);
    style_totals(*totals, last, "#e0e7ff", "#4f46e5");
    return beside_totals(std::move(left), std::move(totals));
}

} // namespace

// The file is INVOICES_DIR/invoice_a4_<number>.pdf, the number passed through file_invoice_number.
// Any exception is logged and then rethrown, so the caller still sees the failure.
QString A4InvoiceDocument::generate_a4_invoice_pdf(const InvoiceRecord& sale,
                                                   const SettingsMap& settings)
{
    try {
        QString pdf_path =
            QDir(config::paths().INVOICES_DIR)
                .filePath(QStringLiteral("invoice_a4_%1.pdf")
                              .arg(document_text::file_invoice_number(sale.invoice_number)));
        Document doc = a4_layout::document();
        const Particulars p = gst_document::particulars(sale, settings);
        auto& b = doc.blocks;
        b.push_back(header(sale, settings, p));
        b.push_back(Gap{15});
        b.push_back(bar("#4f46e5"));
        b.push_back(Gap{15});
        // A composition dealer's declaration, across the page under the head.
        if (!p.composition_note.isEmpty()) {
            b.push_back(text(p.composition_note, kDeclaration));
            b.push_back(Gap{5});
        }
        b.push_back(billed_to(sale, p));
        b.push_back(Gap{15});
        b.push_back(items(sale, p));
        // The tax summary is added only when tax is charged and there is at least one rate group,
        // so the heading never stands over an empty table.
        if (p.charges_tax && !p.rates.empty()) {
            b.push_back(Gap{10});
            b.push_back(text(QStringLiteral("Tax summary"), kTextBold));
            b.push_back(Gap{4});
            b.push_back(rate_summary(p));
        }
        b.push_back(Gap{15});
        b.push_back(totals_and_qr(sale, p));
        b.push_back(Gap{10});
        b.push_back(a4_layout::signatory(p));
        b.push_back(Gap{16});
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

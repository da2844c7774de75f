/*
 * Builds two PDFs for a customer's credit account from pdf layout blocks: a narrow roll receipt
 * for one dues payment, and a statement covering a period. Each function stacks text, gaps, rules
 * and tables into a Document using the styles made by the small helpers here. It then renders the
 * Document into a file in the invoices folder, logs the path and returns it. Shop name, address,
 * phone and currency symbol come from the settings map. Any std::exception is logged and rethrown
 * unchanged, so the caller still sees the failure.
 */
#include "services/account_documents.h"

#include "clock.h"
#include "config.h"
#include "number_format.h"
#include "platform/pdf_layout.h"
#include "services/document_text.h"
#include "services/file_names.h"

#include <QDir>

#include <cmath>

namespace account_documents {
namespace {

using namespace pdf;
using document_text::setting;
using number_format::fixed;

// Builds a Style in one expression; colour defaults to black and the space after the block to
// zero, so most callers pass only face, size, leading and alignment.
Style style(Face face, double size, double leading, Align align, const char* color = "#000000",
            double after = 0.0)
{
    Style s;
    s.face = face;
    s.size = size;
    s.leading = leading;
    s.align = align;
    s.color = Color::hex(color);
    s.space_after = after;
    return s;
}

// Falls back to document_text's default store name when the settings have none.
QString store_name(const SettingsMap& settings)
{
    return setting(settings, "store_name", document_text::default_setting("store_name"));
}

// Uses "$" when no currency symbol is set.
QString currency(const SettingsMap& settings)
{
    return setting(settings, "currency_symbol", QStringLiteral("$"));
}

// A rule across the given width.
Block rule(double width, const char* color)
{
    // A one-cell table 4 points tall whose only visible mark is a 0.5-wide line along its top edge
    // in the given colour.
    auto t = std::make_shared<Table>();
    t->columns = {width};
    t->rows = {{Cell{}}};
    t->row_heights = {4.0};
    t->paddings.push_back({Range{}, std::nullopt, std::nullopt, 0.0, 0.0});
    t->rules.push_back({Range{}, Table::Edge::Above, Line{0.5, Color::hex(color)}});
    return t;
}

QString in_folder(const QString& name)
{
    // Creates the folder and any missing parents on every call, so render always has a directory
    // to write into.
    QDir().mkpath(config::paths().INVOICES_DIR);
    return QDir(config::paths().INVOICES_DIR).filePath(name);
}

} // namespace

QString dues_receipt_pdf(const customer_credit::DuesReceipt& r, const SettingsMap& settings,
                         int width_mm, pdf::Drawing* drawing)
{
    try {
        const Style title = style(Face::Bold, 11, 12, Align::Center, "#000000", 3);
        const Style sub = style(Face::Regular, 7.5, 12, Align::Center, "#000000", 1);
        const Style doc_title = style(Face::Bold, 9, 11, Align::Center, "#000000", 1);
        const Style body = style(Face::Regular, 7.5, 9, Align::Left);
        const Style body_bold = style(Face::Bold, 7.5, 9, Align::Left);
        const Style right = style(Face::Regular, 7.5, 9, Align::Right);
        const Style right_bold = style(Face::Bold, 7.5, 9, Align::Right);

        // Converts millimetres to points at 72/25.4 per millimetre and floors the result: 80 mm
        // gives 226.77, floored to 226.
        const double width = std::floor(width_mm * 2.83464);
        Document doc;
        doc.page_width = width;
        // One strip, as long as what it prints.
        doc.fit_height = true;
        // The 10-point margins on each side are why the figures table below is 20 points narrower
        // than the page.
        doc.margin_left = doc.margin_right = doc.margin_top = doc.margin_bottom = 10;
        auto& b = doc.blocks;
        b.push_back(text(store_name(settings), title));
        b.push_back(text(setting(settings, "store_address"), sub));
        b.push_back(text(QStringLiteral("Tel: ") + setting(settings, "store_phone"), sub));
        b.push_back(Gap{4});
        b.push_back(rule(width, "#9ca3af"));
        b.push_back(text(QStringLiteral("PAYMENT RECEIPT"), doc_title));
        b.push_back(Gap{2});
        b.push_back(labelled(QStringLiteral("Receipt No:"), r.receipt_number, body));
        b.push_back(labelled(QStringLiteral("Date:"),
                             r.time.toString(QStringLiteral("dd/MM/yyyy HH:mm")), body));
        document_text::add_cashier(b, r.cashier, body);
        b.push_back(labelled(QStringLiteral("Received from:"), r.customer_name, body));
        // The phone line is printed only when a phone is present and not empty.
        if (r.customer_phone && !r.customer_phone->isEmpty())
            b.push_back(labelled(QStringLiteral("Phone:"), *r.customer_phone, body));
        b.push_back(Gap{2});
        b.push_back(rule(width, "#9ca3af"));

        // Labels on the left, figures on the right; the figures' column
        // widens for a large amount so that a figure is never broken.
        const QString symbol = currency(settings);
        auto t = std::make_shared<Table>();
        // The columns add up to width - 20, the page less both margins: for 80 mm that is 136 + 70
        // = 206 of 226.
        t->columns = {width - 90, 70};
        // Appends one two-cell row: the label, then the symbol with the amount to two decimals;
        // strong switches both cells to bold.
        auto row = [&](const QString& label, double value, bool strong) {
            t->rows.push_back({text_cell(label, strong ? body_bold : body),
                               text_cell(symbol + fixed(value, 2), strong ? right_bold : right)});
        };
        row(QStringLiteral("Owed before"), r.balance_before, false);
        row(QStringLiteral("Paid (%1)").arg(r.tender), r.amount, true);
        // Cash and change lines appear only when they say something. For example, 50 paid from 60
        // received with 10 change shows both, while an exact tender with no change hides them.
        if (r.received != r.amount || r.change != 0.0) {
            row(QStringLiteral("Cash received"), r.received, false);
            row(QStringLiteral("Change"), r.change, false);
        }
        row(QStringLiteral("Still owed"), r.balance_after, true);
        t->flexible_column = 0;
        b.push_back(t);
        b.push_back(Gap{3});
        b.push_back(rule(width, "#9ca3af"));
        b.push_back(text(QStringLiteral("Thank you for your payment."), sub));

        // The receipt number passes through safe_file_part before it becomes part of the file
        // name.
        QString path =
            in_folder(QStringLiteral("dues_receipt_%1.pdf").arg(safe_file_part(r.receipt_number)));
        // When drawing is null, only the file is written; otherwise the pages are also handed to
        // drawing.
        render(doc, path, drawing);
        logger::info(QStringLiteral("Dues receipt PDF generated: %1").arg(path));
        return path;
    } catch (const std::exception& e) {
        logger::error(QStringLiteral("Error generating a dues receipt PDF: %1")
                          .arg(QString::fromUtf8(e.what())));
        // A bare throw rethrows the original exception object, keeping its type for the caller.
        throw;
    }
}

QString statement_pdf(const customer_credit::CustomerStatement& st, const SettingsMap& settings)
{
    try {
        // Styles for the statement page. The white head styles only show because the header row
        // gets a coloured fill below.
        const Style title = style(Face::Bold, 22, 26, Align::Left, "#1f2937", 5);
        const Style sub = style(Face::Regular, 10, 13, Align::Left, "#4b5563");
        const Style heading = style(Face::Bold, 14, 17, Align::Right, "#4f46e5");
        const Style details = style(Face::Regular, 10, 14, Align::Right);
        const Style item = style(Face::Regular, 8.5, 10.5, Align::Left);
        const Style item_bold = style(Face::Bold, 8.5, 10.5, Align::Left);
        const Style item_right = style(Face::Regular, 8.5, 10.5, Align::Right);
        const Style item_right_bold = style(Face::Bold, 8.5, 10.5, Align::Right);
        const Style head = style(Face::Bold, 8.5, 10.5, Align::Left, "#ffffff");
        const Style head_right = style(Face::Bold, 8.5, 10.5, Align::Right, "#ffffff");
        const QString symbol = currency(settings);
        // Every amount on the statement is formatted the same way: the symbol, then two decimals.
        const auto money = [&](double v) { return symbol + fixed(v, 2); };
        const QString day_format = QStringLiteral("dd/MM/yyyy");

        Document doc;
        auto& b = doc.blocks;
        // The shop on the left; the statement's particulars on the right.
        std::vector<Block> left;
        left.push_back(text(store_name(settings), title));
        left.push_back(text(setting(settings, "store_address"), sub));
        left.push_back(text(QStringLiteral("Phone: ") + setting(settings, "store_phone"), sub));
        std::vector<Block> right;
        right.push_back(text(QStringLiteral("STATEMENT OF ACCOUNT"), heading));
        right.push_back(Gap{8});
        right.push_back(labelled(QStringLiteral("Period:"),
                                 st.first_day.toString(day_format) + QStringLiteral(" to ") +
                                     st.last_day.toString(day_format),
                                 details));
        right.push_back(labelled(QStringLiteral("Printed:"),
                                 Clock::now_local().toString(day_format + QStringLiteral(" HH:mm")),
                                 details));
        auto top = std::make_shared<Table>();
        // 290 + 233 = 523, the same width as the rule below and the entries table (62 + 78 + 155 +
        // 3 × 76 = 523), so all three line up.
        top->columns = {290, 233};
        top->rows = {{cell(std::move(left)), cell(std::move(right))}};
        // Top alignment keeps the shop block and the particulars block starting on the same line
        // even though their heights differ.
        top->alignments.push_back({Range{}, std::nullopt, VAlign::Top});
        top->paddings.push_back({Range{}, 0.0, 0.0, std::nullopt, 0.0});
        b.push_back(top);
        b.push_back(Gap{6});
        b.push_back(rule(523, "#4f46e5"));

        b.push_back(labelled(QStringLiteral("Customer:"), st.customer_name, sub));
        if (st.phone && !st.phone->isEmpty())
            b.push_back(labelled(QStringLiteral("Phone:"), *st.phone, sub));
        if (st.address && !st.address->isEmpty())
            b.push_back(labelled(QStringLiteral("Address:"), *st.address, sub));
        // A credit limit of zero or below is printed as "No credit" rather than as an amount.
        b.push_back(labelled(
            QStringLiteral("Credit limit:"),
            st.credit_limit > 0 ? money(st.credit_limit) : QStringLiteral("No credit"), sub));
        b.push_back(Gap{10});

        auto t = std::make_shared<Table>();
        t->columns = {62, 78, 155, 76, 76, 76};
        t->rows.push_back({text_cell(QStringLiteral("Date"), head),
                           text_cell(QStringLiteral("Reference"), head),
                           text_cell(QStringLiteral("Details"), head),
                           text_cell(QStringLiteral("Charged"), head_right),
                           text_cell(QStringLiteral("Paid"), head_right),
                           text_cell(QStringLiteral("Balance"), head_right)});
        // The opening row fills only date, details and balance; the reference, charged and paid
        // cells stay empty.
        t->rows.push_back({text_cell(st.first_day.toString(day_format), item), Cell{},
                           text_cell(QStringLiteral("Owed before the period"), item_bold), Cell{},
                           Cell{}, text_cell(money(st.opening_balance), item_right_bold)});
        for (const auto& e : st.entries) {
            // One row per entry. A zero charge or payment leaves its cell blank, so each row
            // usually shows only one of the two.
            t->rows.push_back({text_cell(e.time.toString(day_format), item),
                               text_cell(e.reference, item), text_cell(e.details, item),
                               e.charged != 0.0 ? text_cell(money(e.charged), item_right) : Cell{},
                               e.paid != 0.0 ? text_cell(money(e.paid), item_right) : Cell{},
                               text_cell(money(e.balance), item_right)});
        }
        // The closing row carries the period's totals charged and paid next to the closing
        // balance.
        t->rows.push_back({text_cell(st.last_day.toString(day_format), item), Cell{},
                           text_cell(QStringLiteral("Owed at the end of the period"), item_bold),
                           text_cell(money(st.total_charged), item_right_bold),
                           text_cell(money(st.total_paid), item_right_bold),
                           text_cell(money(st.closing_balance), item_right_bold)});
        // Gives the white header text its indigo background.
        t->fills.push_back({Range{0, 0, -1, 0}, Color::hex("#4f46e5")});
        t->rules.push_back(
            {Range{0, 1, -1, -1}, Table::Edge::Below, Line{0.3, Color::hex("#d1d5db")}});
        // The heavier dark line sets the closing totals row apart from the entries above it.
        t->rules.push_back(
            {Range{0, -1, -1, -1}, Table::Edge::Above, Line{0.8, Color::hex("#1f2937")}});
        // Column 2 holds details, the free text most likely to vary in length.
        t->flexible_column = 2;
        b.push_back(t);
        // With no entries the table still shows its opening and closing rows, so a note explains
        // the empty period.
        if (st.entries.empty()) {
            b.push_back(Gap{6});
            b.push_back(text(QStringLiteral("Nothing went on or came off the account in this "
                                            "period."),
                             sub));
        }

        // The customer id and both period days in yyyyMMdd form name the file, so each customer
        // and period gets its own file name.
        QString path = in_folder(QStringLiteral("statement_%1_%2_%3.pdf")
                                     .arg(st.customer_id)
                                     .arg(st.first_day.toString(QStringLiteral("yyyyMMdd")),
                                          st.last_day.toString(QStringLiteral("yyyyMMdd"))));
        // render returns the page count here, and it is reported in the log line.
        const int pages = render(doc, path);
        logger::info(
            QStringLiteral("Customer statement PDF generated: %1 (%2 pages)").arg(path).arg(pages));
        return path;
    } catch (const std::exception& e) {
        logger::error(QStringLiteral("Error generating a customer statement PDF: %1")
                          .arg(QString::fromUtf8(e.what())));
        throw;
    }
}

} // namespace account_documents

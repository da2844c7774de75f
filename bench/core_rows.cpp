#include "core_rows.h"

#include "controllers/product_controller.h"
#include "controllers/returns.h"
#include "controllers/sales_controller.h"
#include "controllers/stock_controller.h"
#include "database/connection.h"
#include "number_format.h"

#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

// The administrator every generated or first-run store starts with.
constexpr qint64 kAdministrator = 1;

// Reads every row of a bare statement, as an operation would.
template <typename... Args> void drain(const char* sql, const Args&... args)
{
    get_db_read_session([&](Session& s) {
        auto row = s.query(sql, args...);
        int columns = row.getColumnCount();
        while (row.executeStep()) {
            for (int c = 0; c < columns; ++c)
                (void)row.getColumn(c).getText();
        }
    });
}

} // namespace

namespace {

// Every product's selling price by id, read once (in a row's untimed warm-up):
// a bill sells at the catalogue's prices, so it is no price change at the
// till and records none.
const std::vector<double>& catalogue_prices()
{
    static const std::vector<double> prices = get_db_read_session([](Session& s) {
        std::vector<double> by_id(
            static_cast<size_t>(
                s.scalar_int("SELECT IFNULL(MAX(id), 0) FROM products").value_or(0)) +
            1);
        auto row = s.query("SELECT id, selling_price FROM products");
        while (row.executeStep())
            by_id[static_cast<size_t>(row.getColumn(0).getInt64())] = row.getColumn(1).getDouble();
        return by_id;
    });
    return prices;
}

} // namespace

CheckoutRequest checkout_of(int lines, std::mt19937_64& rng, int products)
{
    const std::vector<double>& prices = catalogue_prices();
    std::uniform_int_distribution<qint64> pick(1, products);
    CheckoutRequest r;
    r.user_id = 1;
    r.customer_id = 4;
    r.payment_method = QStringLiteral("Cash");
    for (int i = 0; i < lines; ++i) {
        CheckoutLine l;
        l.product_id = pick(rng);
        l.quantity = 1;
        const auto id = static_cast<size_t>(l.product_id);
        l.unit_price = id < prices.size() ? number_format::cents(prices[id]) : 10.0;
        l.tax_amount = number_format::cents(l.unit_price * 0.18);
        l.total_amount = number_format::cents(l.unit_price + l.tax_amount);
        r.items.push_back(l);
        r.total_amount += l.unit_price;
        r.tax_amount += l.tax_amount;
    }
    r.total_amount = number_format::cents(r.total_amount);
    r.tax_amount = number_format::cents(r.tax_amount);
    r.net_amount = number_format::cents(r.total_amount + r.tax_amount);
    return r;
}

namespace {

// A checkout that must be kept: a refused one would time the refusal.
void sell(const CheckoutRequest& request)
{
    const CheckoutResult result = SalesController::process_checkout(request);
    if (!result.ok)
        throw std::runtime_error("checkout refused: " + result.message.toStdString());
}

// A bill paid in three tenders: cash with change, UPI and card.
CheckoutRequest split_checkout_of(int lines, std::mt19937_64& rng, int products)
{
    CheckoutRequest r = checkout_of(lines, rng, products);
    const double third = number_format::cents(r.net_amount / 3.0);
    const double cash = number_format::cents(r.net_amount - 2 * third);
    r.tenders = {Tender{tenders::kUpi, third, third}, Tender{tenders::kCard, third, third},
                 Tender{tenders::kCash, cash, number_format::cents(cash + 50.0)}};
    r.payment_method = tenders::kSplit;
    return r;
}

// The same writes as a checkout, as plain statements in one transaction.
void bare_checkout(const CheckoutRequest& r)
{
    get_db_session([&](Session& s) {
        const qint64 next = s.scalar_int("SELECT MAX(id) FROM sales").value_or(0) + 1;
        const QString invoice = QStringLiteral("BARE-%1").arg(next);
        s.scalar_int("SELECT full_name FROM users WHERE id = ?", r.user_id);
        const qint64 sale =
            s.insert("INSERT INTO sales (invoice_number, user_id, customer_id, total_amount, "
                     "discount_amount, tax_amount, net_amount, payment_method, payment_status, "
                     "status, created_at) VALUES (?, 1, ?, ?, 0, ?, ?, 'Cash', 'Paid', "
                     "'Completed', '2026-01-01 00:00:00.000000')",
                     invoice, r.customer_id, r.total_amount, r.tax_amount, r.net_amount);
        for (const auto& l : r.items) {
            auto p = s.query("SELECT name, sku, barcode, tax_rate FROM products WHERE id = ?",
                             l.product_id);
            p.executeStep();
            s.exec("UPDATE products SET stock_qty = stock_qty - ? WHERE id = ?", l.quantity,
                   l.product_id);
            s.exec("INSERT INTO stock_history (product_id, quantity_changed, change_type, "
                   "reference_id, notes, "
                   "created_at) VALUES (?, ?, 'Sale', ?, 'bare', '2026-01-01 00:00:00.000000')",
                   l.product_id, -l.quantity, invoice);
            s.exec("INSERT INTO sale_items (sale_id, product_id, quantity, unit_price, tax_rate, "
                   "tax_amount, "
                   "discount_amount, total_amount) VALUES (?, ?, ?, ?, 18, ?, 0, ?)",
                   sale, l.product_id, l.quantity, l.unit_price, l.tax_amount, l.total_amount);
        }
        for (const auto& tender : r.tenders) {
            s.exec("INSERT INTO sale_payments (sale_id, tender, amount, received, change_given) "
                   "VALUES (?, ?, ?, ?, ?)",
                   sale, tender.name, tender.amount, tender.received, tender.change());
        }
        s.exec("UPDATE customers SET loyalty_points = loyalty_points + 1 WHERE id = ?",
               *r.customer_id);
    });
}

} // namespace

std::vector<BenchRow> core_rows(const StoreSize& size)
{
    auto rng = std::make_shared<std::mt19937_64>(size.seed + 1);
    auto random_product = [rng, size] {
        return std::uniform_int_distribution<qint64>(1, size.products)(*rng);
    };
    const char* const product_sql =
        "SELECT p.id, p.name, p.sku, p.barcode, p.category_id, p.brand_id, p.purchase_price, "
        "p.selling_price, p.tax_rate, p.discount, p.stock_qty, p.min_stock_alert, c.name, b.name, "
        "p.image_path FROM products p LEFT JOIN categories c ON c.id = p.category_id "
        "LEFT JOIN brands b ON b.id = p.brand_id ";
    const std::string like_sql =
        std::string(product_sql) +
        "WHERE p.name LIKE ?1 OR p.sku LIKE ?1 OR p.barcode LIKE ?1 ORDER BY p.id";
    const std::string all_sql = std::string(product_sql) + "ORDER BY p.id";
    // A reprint target that exists in every store size.
    const QString invoice = QStringLiteral("INV-%1").arg(size.sales / 2, 4, 10, QLatin1Char('0'));

    std::vector<BenchRow> rows;
    rows.push_back(
        {QStringLiteral("get_product_by_barcode"),
         [=] {
             ProductController::get_product_by_barcode(bench_data::barcode_of(random_product()));
         },
         [=] {
             drain("SELECT id, name, sku, barcode, category_id, brand_id, purchase_price, "
                   "selling_price, tax_rate, discount, stock_qty, min_stock_alert FROM products "
                   "WHERE barcode = ?",
                   bench_data::barcode_of(random_product()));
         },
         200,
         5.0,
         {}});
    rows.push_back({QStringLiteral("get_all_products search 'mil'"),
                    [] { ProductController::get_all_products(QStringLiteral("mil")); },
                    [like_sql] { drain(like_sql.c_str(), QStringLiteral("%mil%")); },
                    20,
                    16.0,
                    {}});
    rows.push_back({QStringLiteral("get_all_products search 'oas'"),
                    [] { ProductController::get_all_products(QStringLiteral("oas")); },
                    [like_sql] { drain(like_sql.c_str(), QStringLiteral("%oas%")); },
                    20,
                    16.0,
                    {}});
    rows.push_back({QStringLiteral("get_all_products, no search"),
                    [] { ProductController::get_all_products(); },
                    [all_sql] { drain(all_sql.c_str()); },
                    10,
                    0.0,
                    {}});
    rows.push_back({QStringLiteral("process_checkout 1 line"),
                    [=] { sell(checkout_of(1, *rng, size.products)); },
                    [=] { bare_checkout(checkout_of(1, *rng, size.products)); },
                    30,
                    0.0,
                    {}});
    rows.push_back({QStringLiteral("process_checkout 20 lines"),
                    [=] { sell(checkout_of(20, *rng, size.products)); },
                    [=] { bare_checkout(checkout_of(20, *rng, size.products)); },
                    30,
                    20.0,
                    {}});
    rows.push_back({QStringLiteral("split-tender checkout 20 lines"),
                    [=] { sell(split_checkout_of(20, *rng, size.products)); },
                    [=] { bare_checkout(split_checkout_of(20, *rng, size.products)); },
                    30,
                    20.0,
                    {}});
    // A sale found by the number a cashier types: its lines, what came back
    // of them already and what its tenders can give back.
    const auto pick_sale =
        std::make_shared<std::uniform_int_distribution<qint64>>(1, std::max<qint64>(size.sales, 1));
    rows.push_back({QStringLiteral("finding a sale by invoice number"),
                    [=] { returns::find_sale(QString::number((*pick_sale)(*rng))); },
                    {},
                    100,
                    5.0,
                    {}});
    // A 20-line sale, made and found untimed before each run, taken back
    // whole: what the return dialog's confirm waits for.
    const auto to_return = std::make_shared<ReturnRequest>();
    rows.push_back({QStringLiteral("recording a 20-line return"),
                    [to_return] {
                        if (!returns::record_return(*to_return).ok)
                            throw std::runtime_error("the bench's return was refused");
                    },
                    {},
                    30,
                    20.0,
                    [=] {
                        const auto sold =
                            SalesController::process_checkout(checkout_of(20, *rng, size.products));
                        const auto sale = sold.ok ? returns::find_sale(sold.invoice->invoice_number)
                                                  : std::nullopt;
                        if (!sale)
                            throw std::runtime_error("the bench's sale was refused");
                        *to_return = ReturnRequest{};
                        to_return->sale_id = sale->sale_id;
                        to_return->user_id = 1;
                        to_return->reason = QStringLiteral("Wrong item");
                        for (const auto& line : sale->lines)
                            to_return->lines.push_back({line.sale_item_id, line.sold, true});
                    }});
    rows.push_back({QStringLiteral("reprint_invoice"),
                    [invoice] { SalesController::reprint_invoice(invoice); },
                    [invoice] {
                        drain("SELECT s.*, u.full_name, c.name, c.phone, c.address FROM sales s "
                              "LEFT JOIN users u "
                              "ON u.id = s.user_id LEFT JOIN customers c ON c.id = s.customer_id "
                              "WHERE s.invoice_number = ?",
                              invoice);
                        drain(
                            "SELECT si.*, p.name, p.sku FROM sale_items si LEFT JOIN products p ON "
                            "p.id = si.product_id WHERE si.sale_id = (SELECT id FROM sales WHERE "
                            "invoice_number = ?) ORDER BY si.id",
                            invoice);
                    },
                    100,
                    0.0,
                    {}});
    const char* const ledger_sql =
        "SELECT h.id, p.name, h.quantity_changed, h.change_type, h.reference_id, h.notes, "
        "h.created_at, h.reason FROM stock_history h JOIN products p ON p.id = h.product_id "
        "WHERE ?1 = '' OR p.name LIKE ?2 OR h.change_type LIKE ?2 OR h.reference_id LIKE ?2 "
        "OR h.notes LIKE ?2 OR h.reason LIKE ?2 ORDER BY h.created_at DESC, h.id DESC LIMIT 100";
    rows.push_back({QStringLiteral("get_stock_history"),
                    [] { StockController::get_stock_history(); },
                    [ledger_sql] { drain(ledger_sql, QString(), QStringLiteral("%%")); },
                    30,
                    0.0,
                    {}});
    rows.push_back(
        {QStringLiteral("get_stock_history search 'tea'"),
         [] { StockController::get_stock_history(QStringLiteral("tea")); },
         [ledger_sql] { drain(ledger_sql, QStringLiteral("tea"), QStringLiteral("%tea%")); },
         10,
         0.0,
         {}});
    // The bare statement reads the whole ledger: once is enough to show it.
    BenchRow no_match{
        QStringLiteral("get_stock_history search 'zzq' (none)"),
        [] { StockController::get_stock_history(QStringLiteral("zzq")); },
        [ledger_sql] { drain(ledger_sql, QStringLiteral("zzq"), QStringLiteral("%zzq%")); },
        10,
        0.0,
        {}};
    no_match.bare_runs = 1;
    rows.push_back(no_match);
    rows.push_back({QStringLiteral("get_customers search 'sun'"),
                    [] { SalesController::get_customers(QStringLiteral("sun")); },
                    [] {
                        drain(
                            "SELECT id, name, phone, email, address, loyalty_points FROM customers "
                            "WHERE name LIKE ?1 OR phone LIKE ?1 ORDER BY name",
                            QStringLiteral("%sun%"));
                    },
                    30,
                    0.0,
                    {}});
    rows.push_back({QStringLiteral("process_purchase_order 10 lines"),
                    [=] {
                        PurchaseOrderRequest order;
                        order.supplier_id = 1;
                        for (int i = 0; i < 10; ++i)
                            order.items.push_back({random_product(), 5.0, 2.5});
                        StockController::process_purchase_order(kAdministrator, order);
                    },
                    {},
                    30,
                    0.0,
                    {}});
    return rows;
}

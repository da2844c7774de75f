#include "store_generator.h"

#include "operator_rows.h"
#include "store_returns.h"

#include "clock.h"
#include "config.h"
#include "controllers/till_sessions.h"
#include "database/connection.h"
#include "database/seed.h"
#include "timestamps.h"

#include <QDir>
#include <QFile>

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

const char* const kAdjectives[] = {
    "Organic", "Fresh",   "Classic", "Premium", "Spicy",  "Sweet", "Crunchy", "Golden",
    "Royal",   "Natural", "Smart",   "Mini",    "Super",  "Daily", "Family",  "Herbal",
    "Roasted", "Instant", "Pure",    "Wild",    "Silver", "Green", "Red",     "Soft",
    "Dark",    "Light",   "Extra",   "Rapid",   "Cotton", "Steel", "Gentle",  "Bold",
    "Tender",  "Crisp",   "Zesty",   "Mellow",  "Vital",  "Urban", "Rustic",  "Sunny"};
const char* const kNouns[] = {
    "Milk",    "Bread",  "Coffee",    "Tea",      "Rice",      "Flour",   "Sugar",      "Salt",
    "Butter",  "Cheese", "Yogurt",    "Juice",    "Soap",      "Shampoo", "Toothpaste", "Biscuits",
    "Noodles", "Oil",    "Ghee",      "Honey",    "Jam",       "Pickle",  "Masala",     "Lentils",
    "Beans",   "Chips",  "Chocolate", "Candles",  "Batteries", "Charger", "Cable",      "Bulb",
    "Towel",   "Socks",  "Shirt",     "Jeans",    "Tunic",     "Scarf",   "Drill",      "Hammer",
    "Screws",  "Tape",   "Glue",      "Notebook", "Pen",       "Marker",  "Detergent",  "Sponge",
    "Brush",   "Mop",    "Tablets",   "Syrup",    "Bandage",   "Lotion",  "Cream",      "Powder",
    "Spray",   "Wipes",  "Filter",    "Kettle"};
const char* const kUnits[] = {"100g",  "250g",  "500g", "1kg",  "1L",
                              "500ml", "200ml", "10s",  "Pack", "XL"};

template <typename T, size_t N> const char* pick(std::mt19937_64& rng, const T (&list)[N])
{
    return list[std::uniform_int_distribution<size_t>(0, N - 1)(rng)];
}

class Generator
{
public:
    Generator(const StoreSize& size, SQLite::Database& db)
        : m_size(size), m_db(db), m_rng(size.seed)
    {
    }

    void run()
    {
        m_db.exec("PRAGMA journal_mode = OFF");
        m_db.exec("PRAGMA synchronous = OFF");
        m_db.exec("BEGIN");
        catalogue();
        customers();
        m_db.exec("COMMIT");
        // Indexes are built once after the bulk load (init_db), not row by row.
        std::vector<std::string> indexes;
        {
            SQLite::Statement list(
                m_db, "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'ix_%'");
            while (list.executeStep())
                indexes.push_back(list.getColumn(0).getString());
        }
        for (const auto& name : indexes)
            m_db.exec("DROP INDEX " + name);
        m_db.exec("BEGIN");
        sales();
        sessions();
        balances();
        m_db.exec("COMMIT");
        init_db();
        // Before the sessions close, so each close counts its returns.
        add_returns(m_db, m_size.seed, m_now_micros);
        close_sessions();
        m_db.exec("PRAGMA journal_mode = DELETE");
        m_db.exec("PRAGMA synchronous = FULL");
        m_db.exec("ANALYZE");
    }

private:
    QString now_minus(double days) const
    {
        const qint64 micros = m_now_micros - static_cast<qint64>(days * 86400.0 * 1e6);
        return timestamps::to_stored(micros);
    }

    void catalogue()
    {
        SQLite::Statement category(
            m_db, "INSERT INTO categories (name, description, created_at) VALUES (?, ?, ?)");
        for (int i = 1; i <= m_size.categories; ++i) {
            category.bind(
                1, QStringLiteral("Category %1").arg(i, 2, 10, QLatin1Char('0')).toStdString());
            category.bind(2, "Generated");
            category.bind(3, now_minus(500).toStdString());
            category.exec();
            category.reset();
        }
        SQLite::Statement brand(
            m_db, "INSERT INTO brands (name, description, created_at) VALUES (?, ?, ?)");
        for (int i = 1; i <= m_size.brands; ++i) {
            brand.bind(1, QStringLiteral("Brand %1").arg(i, 2, 10, QLatin1Char('0')).toStdString());
            brand.bind(2, "Generated");
            brand.bind(3, now_minus(500).toStdString());
            brand.exec();
            brand.reset();
        }
        SQLite::Statement product(
            m_db,
            "INSERT INTO products (id, name, sku, barcode, category_id, brand_id, purchase_price, "
            "selling_price, tax_rate, discount, stock_qty, min_stock_alert, image_path, "
            "created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, ?)");
        std::uniform_real_distribution<double> price(0.5, 500.0);
        std::uniform_int_distribution<int> stock(0, 400);
        const double taxes[] = {0.0, 5.0, 12.0, 18.0, 28.0};
        for (qint64 id = 1; id <= m_size.products; ++id) {
            const QString name =
                QStringLiteral("%1 %2 %3 %4")
                    .arg(QLatin1String(pick(m_rng, kAdjectives)),
                         QLatin1String(pick(m_rng, kNouns)), QLatin1String(pick(m_rng, kUnits)))
                    .arg(id);
            const double cost = std::round(price(m_rng) * 100.0) / 100.0;
            product.bind(1, static_cast<int64_t>(id));
            product.bind(2, name.toStdString());
            product.bind(3, bench_data::sku_of(id).toStdString());
            product.bind(4, bench_data::barcode_of(id).toStdString());
            product.bind(5, static_cast<int64_t>(1 + id % m_size.categories));
            product.bind(6, static_cast<int64_t>(1 + id % m_size.brands));
            product.bind(7, cost);
            product.bind(8, std::round(cost * 135.0) / 100.0);
            product.bind(9, taxes[id % 5]);
            product.bind(10, id % 7 == 0 ? 10.0 : 0.0);
            product.bind(11, static_cast<double>(stock(m_rng)));
            product.bind(12, 5.0);
            product.bind(13, now_minus(450).toStdString());
            product.exec();
            product.reset();
        }
    }

    void customers()
    {
        SQLite::Statement customer(
            m_db, "INSERT INTO customers (name, phone, email, address, loyalty_points, "
                  "created_at, credit_limit) VALUES (?, ?, ?, ?, ?, ?, ?)");
        m_limit.assign(static_cast<std::size_t>(m_size.customers) + 1, 0.0);
        m_owed.assign(m_limit.size(), 0.0);
        for (int i = 1; i <= m_size.customers; ++i) {
            // One customer in five buys on account; the first is the regular
            // whose long statement the benchmark prints.
            if (i == kRegular)
                m_limit[i] = kMaxAmount;
            else if (i % 5 == 0)
                m_limit[i] = 5000.0 + (i % 10) * 1000.0;
            customer.bind(1, QStringLiteral("%1 Customer %2")
                                 .arg(QLatin1String(pick(m_rng, kAdjectives)))
                                 .arg(i)
                                 .toStdString());
            customer.bind(2,
                          QStringLiteral("+91 9%1").arg(i, 9, 10, QLatin1Char('0')).toStdString());
            customer.bind(3, QStringLiteral("customer%1@mail.example").arg(i).toStdString());
            customer.bind(4, QStringLiteral("%1 Market Road").arg(i).toStdString());
            customer.bind(5, i % 300);
            customer.bind(6, now_minus(420).toStdString());
            if (m_limit[i] > 0.0)
                customer.bind(7, m_limit[i]);
            else
                customer.bind(7);
            customer.exec();
            customer.reset();
        }
    }

    void sales()
    {
        SQLite::Statement sale(
            m_db, "INSERT INTO sales (id, invoice_number, user_id, customer_id, total_amount, "
                  "discount_amount, tax_amount, net_amount, payment_method, payment_status, "
                  "status, created_at) VALUES (?, ?, 1, ?, ?, ?, ?, ?, ?, 'Paid', 'Completed', ?)");
        SQLite::Statement item(
            m_db, "INSERT INTO sale_items (sale_id, product_id, quantity, unit_price, tax_rate, "
                  "tax_amount, discount_amount, total_amount) VALUES (?, ?, ?, ?, ?, ?, 0, ?)");
        SQLite::Statement ledger(
            m_db, "INSERT INTO stock_history (product_id, quantity_changed, change_type, "
                  "reference_id, notes, created_at) VALUES (?, ?, 'Sale', ?, ?, ?)");
        std::uniform_int_distribution<int> lines(1, 5);
        std::uniform_int_distribution<qint64> product(1, m_size.products);
        std::uniform_int_distribution<int> quantity(1, 3);
        std::uniform_int_distribution<int> customer(0, m_size.customers * 3);
        std::uniform_real_distribution<double> price(1.0, 600.0);
        SQLite::Statement paid_by(
            m_db, "INSERT INTO sale_payments (sale_id, tender, amount, received, change_given) "
                  "VALUES (?, 'Customer Credit', ?, ?, 0)");
        SQLite::Statement dues(
            m_db, "INSERT INTO customer_payments (receipt_number, customer_id, tender, amount, "
                  "received, change_given, user_id, created_at) VALUES (?, ?, ?, ?, ?, 0, 1, ?)");
        const char* methods[] = {"Cash", "Cash", "Card", "UPI"};
        // The regular's credit sales, spread evenly over the history: with a
        // payment after every ninth, a statement of the whole history has
        // kRegularEntries entries.
        const int regular_sales = StoreSize::kRegularEntries * 9 / 10;
        const qint64 regular_step = std::max<qint64>(1, m_size.sales / regular_sales);
        int regular_count = 0;
        int receipts = 0;
        for (qint64 id = 1; id <= m_size.sales; ++id) {
            // Sale ids grow with time, as in a real store.
            const double age_days =
                m_size.days * (1.0 - static_cast<double>(id) / (m_size.sales + 1));
            const std::string created = now_minus(age_days).toStdString();
            const std::string invoice =
                QStringLiteral("INV-%1").arg(id, 4, 10, QLatin1Char('0')).toStdString();
            const std::string notes = "Sold via Invoice " + invoice;
            double total = 0.0, tax = 0.0;
            const int count = lines(m_rng);
            for (int l = 0; l < count; ++l) {
                const qint64 pid = product(m_rng);
                const double q = quantity(m_rng);
                const double p = std::round(price(m_rng) * 100.0) / 100.0;
                const double line_tax = std::round(q * p * 18.0) / 100.0;
                total += q * p;
                tax += line_tax;
                item.bind(1, static_cast<int64_t>(id));
                item.bind(2, static_cast<int64_t>(pid));
                item.bind(3, q);
                item.bind(4, p);
                item.bind(5, 18.0);
                item.bind(6, line_tax);
                item.bind(7, q * p + line_tax);
                item.exec();
                item.reset();
                ledger.bind(1, static_cast<int64_t>(pid));
                ledger.bind(2, -q);
                ledger.bind(3, invoice);
                ledger.bind(4, notes);
                ledger.bind(5, created);
                ledger.exec();
                ledger.reset();
            }
            int c = customer(m_rng);
            const double net = std::round((total + tax) * 100.0) / 100.0;
            bool on_account = false;
            if (id % regular_step == 0 && regular_count < regular_sales) {
                c = kRegular;
                on_account = true;
                ++regular_count;
            } else if (c >= 1 && c <= m_size.customers && c != kRegular && m_limit[c] > 0.0 &&
                       id % 3 == 0 && m_owed[c] + net <= m_limit[c]) {
                on_account = true;
            }
            sale.bind(1, static_cast<int64_t>(id));
            sale.bind(2, invoice);
            if (c >= 1 && c <= m_size.customers)
                sale.bind(3, c + 3); // after the three seeded customers
            else
                sale.bind(3);
            sale.bind(4, total);
            sale.bind(5, 0.0);
            sale.bind(6, tax);
            sale.bind(7, total + tax);
            sale.bind(8, on_account ? "Customer Credit" : methods[id % 4]);
            sale.bind(9, created);
            sale.exec();
            sale.reset();
            if (!on_account)
                continue;
            paid_by.bind(1, static_cast<int64_t>(id));
            paid_by.bind(2, net);
            paid_by.bind(3, net);
            paid_by.exec();
            paid_by.reset();
            m_owed[c] = std::round((m_owed[c] + net) * 100.0) / 100.0;
            // Dues are paid off now and then: half of what is owed.
            const bool pays = c == kRegular ? regular_count % 9 == 0 : m_owed[c] > m_limit[c] / 2.0;
            if (!pays)
                continue;
            const double amount = std::round(m_owed[c] * 50.0) / 100.0;
            m_owed[c] = std::round((m_owed[c] - amount) * 100.0) / 100.0;
            dues.bind(
                1, QStringLiteral("RCT-%1").arg(++receipts, 4, 10, QLatin1Char('0')).toStdString());
            dues.bind(2, static_cast<int64_t>(c + 3));
            dues.bind(3, methods[receipts % 4]);
            dues.bind(4, amount);
            dues.bind(5, amount);
            dues.bind(6, now_minus(age_days - 1.0 / 86400.0).toStdString());
            dues.exec();
            dues.reset();
        }
    }

    // The newest sales fall in till sessions of kSessionSales each: the last
    // one open, the ones before it closed. Their payments are recorded (a
    // credit sale's already is), every third one split between cash (with
    // change) and UPI, and each session has cash paid in and out.
    static constexpr qint64 kSessionSales = 5000;
    static constexpr qint64 kSessions = 5;

    qint64 session_count() const
    {
        return std::min<qint64>(kSessions, m_size.sales / kSessionSales);
    }

    qint64 first_of(qint64 k) const
    {
        return m_size.sales - (session_count() - k + 1) * kSessionSales + 1;
    }

    // The sessions' sales and payments, in the bulk load.
    void sessions()
    {
        SQLite::Statement assign(m_db, "UPDATE sales SET session_id = ? WHERE id BETWEEN ? AND ?");
        SQLite::Statement payment(
            m_db, "INSERT INTO sale_payments (sale_id, tender, amount, received, change_given) "
                  "SELECT id, ?, ROUND(net_amount * ?, 2), ROUND(net_amount * ?, 2) + ?, ? "
                  "FROM sales WHERE id BETWEEN ? AND ? AND id % 3 = 0 "
                  "AND payment_method <> 'Customer Credit'");
        SQLite::Statement single(
            m_db, "INSERT INTO sale_payments (sale_id, tender, amount, received, change_given) "
                  "SELECT id, payment_method, net_amount, net_amount, 0 FROM sales "
                  "WHERE id BETWEEN ? AND ? AND id % 3 <> 0 "
                  "AND payment_method <> 'Customer Credit'");
        struct Part
        {
            const char* tender;
            double share;
            double change;
        };
        for (qint64 k = 1; k <= session_count(); ++k) {
            const auto first = static_cast<int64_t>(first_of(k));
            const auto last = static_cast<int64_t>(first_of(k) + kSessionSales - 1);
            assign.bind(1, static_cast<int64_t>(k));
            assign.bind(2, first);
            assign.bind(3, last);
            assign.exec();
            assign.reset();
            // A split sale: 40 % in cash handed over with 50.00 change, the rest by UPI.
            for (const Part& part : {Part{"Cash", 0.4, 50.0}, Part{"UPI", 0.6, 0.0}}) {
                payment.bind(1, part.tender);
                payment.bind(2, part.share);
                payment.bind(3, part.share);
                payment.bind(4, part.change);
                payment.bind(5, part.change);
                payment.bind(6, first);
                payment.bind(7, last);
                payment.exec();
                payment.reset();
            }
            single.bind(1, first);
            single.bind(2, last);
            single.exec();
            single.reset();
        }
    }

    // Each session opened in turn, with cash paid in and out, and every one
    // but the newest closed as a close freezes it (one is open at a time).
    void close_sessions()
    {
        for (qint64 k = 1; k <= session_count(); ++k) {
            get_db_session([&](Session& s) {
                auto at = s.query("SELECT created_at FROM sales WHERE id = ?", first_of(k));
                at.executeStep();
                const QString opened = column::text(at.getColumn(0));
                s.exec("INSERT INTO till_sessions (id, opened_at, opened_by, opening_float) "
                       "VALUES (?, ?, 1, 2000)",
                       k, opened);
                for (int i = 0; i < 6; ++i) {
                    s.exec("INSERT INTO cash_movements (session_id, direction, amount, reason, "
                           "user_id, created_at) VALUES (?, ?, ?, 'bench', 1, ?)",
                           k, i % 2 == 0 ? "In" : "Out", 100.0 + i, opened);
                }
                if (k == session_count())
                    return;
                CloseCount c;
                c.reason = QStringLiteral("bench");
                const CloseResult closed = till_sessions::close_in(s, 1, c);
                if (!closed.ok)
                    throw std::runtime_error(closed.message.toStdString());
            });
        }
    }

    // What the customers owe, each once its sales are made.
    void balances()
    {
        SQLite::Statement owed(m_db, "UPDATE customers SET balance_due = ? WHERE id = ?");
        for (std::size_t c = 1; c < m_owed.size(); ++c) {
            if (m_owed[c] == 0.0)
                continue;
            owed.bind(1, m_owed[c]);
            owed.bind(2, static_cast<int64_t>(c + 3));
            owed.exec();
            owed.reset();
        }
    }

    static constexpr int kRegular = 1;
    static constexpr double kMaxAmount = 10000000000.0;

    StoreSize m_size;
    SQLite::Database& m_db;
    std::vector<double> m_limit; // by generated customer, from 1; 0: no credit
    std::vector<double> m_owed;
    std::mt19937_64 m_rng;
    qint64 m_now_micros = Clock::now_utc_micros();
};

} // namespace

QString StoreSize::key() const
{
    return QStringLiteral(
               "products=%1;categories=%2;brands=%3;customers=%4;sales=%5;days=%6;seed=%7;"
               "till_sessions=5x5000;accounts=1;returns=1%;operators=%8;audit=%9")
        .arg(products)
        .arg(categories)
        .arg(brands)
        .arg(customers)
        .arg(sales)
        .arg(days)
        .arg(QString::number(seed))
        .arg(bench_operators::kOperators)
        .arg(bench_operators::kAuditEntries);
}

namespace bench_data {

QString barcode_of(qint64 product_id)
{
    return QStringLiteral("89%1").arg(product_id, 11, 10, QLatin1Char('0'));
}

QString sku_of(qint64 product_id)
{
    return QStringLiteral("SKU-%1").arg(product_id, 7, 10, QLatin1Char('0'));
}

} // namespace bench_data

bool ensure_bench_store(const StoreSize& size, QString* error)
{
    const QString marker = QStringLiteral("bench_store_size");
    try {
        if (QFile::exists(config::paths().DB_PATH)) {
            // Read what the store is before changing anything in it: a shop's
            // real store (found through TILLORA_DATA_DIR, say) is never touched.
            const std::optional<QString> built_for =
                get_db_read_session([&](Session& s) -> std::optional<QString> {
                    if (!s.db().tableExists("settings"))
                        return std::nullopt;
                    auto row = s.query("SELECT value FROM settings WHERE \"key\" = ?", marker);
                    if (!row.executeStep())
                        return std::nullopt;
                    return column::text(row.getColumn(0));
                });
            if (!built_for) {
                Database::close();
                *error = QStringLiteral("%1 was not made by tillora-bench; it is left untouched. "
                                        "Give the benchmark a folder of its own with --data.")
                             .arg(QDir::toNativeSeparators(config::paths().DB_PATH));
                return false;
            }
            if (*built_for == size.key()) {
                init_db();
                return true;
            }
            // A benchmark store of another size: ours to replace, with its
            // write-ahead log and index.
            Database::close();
            for (const QString& suffix :
                 {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
                QFile::remove(config::paths().DB_PATH + suffix);
        }
        // A fresh store: the first-run content (administrator, settings), then bulk rows.
        if (!prepare_store()) {
            *error = QStringLiteral("store preparation failed");
            return false;
        }
        // The generated catalogue replaces the sample one. The store is marked
        // as the benchmark's first, so that an interrupted build is replaced
        // by the next run rather than refused.
        get_db_session([&](Session& s) {
            s.exec("INSERT OR REPLACE INTO settings (\"key\", value) VALUES (?, 'incomplete')",
                   marker);
            for (const char* table :
                 {"stock_history", "sale_items", "sale_payments", "customer_payments", "sales",
                  "purchase_items", "purchases", "products", "categories", "brands"})
                s.exec((std::string("DELETE FROM ") + table).c_str());
            s.exec("DELETE FROM customers WHERE id > 3");
        });
        Generator(size, Database::connection()).run();
        bench_operators::generate(Database::connection(), size);
        get_db_session([&](Session& s) {
            s.exec("INSERT OR REPLACE INTO settings (\"key\", value) VALUES (?, ?)", marker,
                   size.key());
        });
        return true;
    } catch (const std::exception& e) {
        *error = QString::fromUtf8(e.what());
        return false;
    }
}

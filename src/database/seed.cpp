#include "database/seed.h"

#include "config.h"
#include "database/connection.h"
#include "platform/password_hash.h"
#include "timestamps.h"

#include <QFileInfo>

#include <map>

namespace {

struct SeedSupplier
{
    const char* name;
    const char* contact_person;
    const char* phone;
    const char* email;
    const char* address;
};

struct SeedCustomer
{
    const char* name;
    const char* phone;
    const char* email;
    const char* address;
    int loyalty_points;
};

struct SeedProduct
{
    const char* name;
    const char* sku;
    const char* barcode;
    const char* category;
    const char* brand;
    double purchase_price;
    double selling_price;
    double tax_rate;
    double stock_qty;
    double min_stock_alert;
};

const char* const kCategories[] = {"Grocery", "Medical", "Garments", "Hardware", "Electronics"};
const char* const kBrands[] = {"Nestle", "Pfizer", "Levis", "Bosch", "Samsung", "Generic"};

const SeedSupplier kSuppliers[] = {
    {"Apex Distributors", "Tavi Renwick", "+1 202-555-0143", "orders@apex-distributors.example",
     "45 Industrial Zone, NY"},
    {"Global Garments Inc.", "Olla Brisk", "+1 312-555-0188", "orders@globalgarments.example",
     "78 Fashion District, Chicago"},
    {"Tech Source Wholesalers", "Corin Vale", "+1 415-555-0100", "contact@techsource.example",
     "Gotham Plaza, San Francisco"},
};

const SeedCustomer kCustomers[] = {
    {"Arlo Fenn", "+1 555-0100", "arlo.fenn@mail.example", "102 Elm St, Sunnyvale", 150},
    {"Maris Quell", "+1 555-0111", "maris.quell@mail.example", "504 Maple Ave, Mountain View", 50},
    {"Walk-in Customer", "0000000000", "", "", 0},
};

const SeedProduct kProducts[] = {
    {"Whole Wheat Bread", "GROC-001", "1234567890128", "Grocery", "Generic", 1.2, 2.5, 5.0, 50.0,
     10.0},
    {"Organic Milk 1L", "GROC-002", "1234567890135", "Grocery", "Nestle", 1.8, 3.2, 5.0, 40.0, 8.0},
    {"Nescafe Instant Coffee 200g", "GROC-003", "1234567890142", "Grocery", "Nestle", 4.5, 7.99,
     12.0, 25.0, 5.0},
    {"Paracetamol 500mg 10s", "MED-001", "1234567890159", "Medical", "Pfizer", 0.5, 1.99, 12.0,
     100.0, 20.0},
    {"Lipitor Cholesterol 10mg", "MED-002", "1234567890166", "Medical", "Pfizer", 15.0, 29.99, 12.0,
     15.0, 3.0},
    {"Men's Slim Fit Jeans", "CLOTH-001", "1234567890173", "Garments", "Levis", 18.0, 39.99, 18.0,
     30.0, 5.0},
    {"Classic Cotton T-Shirt", "CLOTH-002", "1234567890180", "Garments", "Levis", 6.0, 14.99, 18.0,
     60.0, 10.0},
    {"Bosch Cordless Drill 18V", "HARD-001", "1234567890197", "Hardware", "Bosch", 45.0, 79.99,
     18.0, 12.0, 3.0},
    {"Samsung 24\" LED Monitor", "ELEC-001", "1234567890203", "Electronics", "Samsung", 85.0,
     139.99, 18.0, 8.0, 2.0},
    {"Samsung Galaxy Buds", "ELEC-002", "1234567890210", "Electronics", "Samsung", 55.0, 99.99,
     18.0, 15.0, 4.0},
    {"KHADI TUNICS", "CLOTH-003", "11238846", "Garments", "Generic", 150.0, 200.0, 0.0, 100.0, 5.0},
};

// Categories and brands: each looked up by exact name and added when missing,
// with the description the pattern gives; returns every id by name.
template <size_t N>
std::map<QString, qint64> seed_named(Session& s, const char* const (&names)[N], const char* table,
                                     const char* description_pattern, const char* done)
{
    const std::string find = std::string("SELECT id FROM ") + table + " WHERE name = ?";
    const std::string insert =
        std::string("INSERT INTO ") + table + " (name, description, created_at) VALUES (?, ?, ?)";
    std::map<QString, qint64> ids;
    for (const char* name : names) {
        const QString n = QString::fromUtf8(name);
        const auto found = s.scalar_int(find.c_str(), n);
        ids[n] = found
                     ? *found
                     : s.insert(insert.c_str(), n, QString::fromLatin1(description_pattern).arg(n),
                                timestamps::now_stored());
    }
    logger::info(QString::fromLatin1(done));
    return ids;
}

void seed_admin(Session& s)
{
    if (s.scalar_int("SELECT COUNT(*) FROM users").value_or(0) > 0)
        return;
    // Its password is known to whoever installed the program: the first
    // log-in has to choose a new one.
    s.insert("INSERT INTO users (username, password_hash, role, full_name, is_active, created_at, "
             "must_change_password) VALUES (?, ?, ?, ?, 1, ?, 1)",
             QStringLiteral("admin"), password_hash::make(config::INITIAL_ADMIN_PASSWORD()),
             QStringLiteral("admin"), QStringLiteral("System Administrator"),
             timestamps::now_stored());
    logger::info(QStringLiteral("Default administrator seeded: admin"));
}

void seed_settings(Session& s)
{
    for (const auto& [key, value] : config::DEFAULT_SETTINGS()) {
        s.exec(
            "INSERT INTO settings (\"key\", value) VALUES (?, ?) ON CONFLICT(\"key\") DO NOTHING",
            key, value);
    }
    logger::info(QStringLiteral("Default settings seeded."));
}

void seed_suppliers(Session& s)
{
    for (const auto& supplier : kSuppliers) {
        const QString name = QString::fromUtf8(supplier.name);
        if (s.scalar_int("SELECT id FROM suppliers WHERE name = ?", name))
            continue;
        s.insert("INSERT INTO suppliers (name, contact_person, phone, email, address, created_at) "
                 "VALUES (?, ?, ?, ?, ?, ?)",
                 name, supplier.contact_person, supplier.phone, supplier.email, supplier.address,
                 timestamps::now_stored());
    }
    logger::info(QStringLiteral("Suppliers seeded."));
}

void seed_customers(Session& s)
{
    for (const auto& customer : kCustomers) {
        if (s.scalar_int("SELECT id FROM customers WHERE phone = ?", customer.phone))
            continue;
        s.insert("INSERT INTO customers (name, phone, email, address, loyalty_points, created_at) "
                 "VALUES (?, ?, ?, ?, ?, ?)",
                 customer.name, customer.phone, customer.email, customer.address,
                 customer.loyalty_points, timestamps::now_stored());
    }
    logger::info(QStringLiteral("Customers seeded."));
}

void seed_products(Session& s, const std::map<QString, qint64>& categories,
                   const std::map<QString, qint64>& brands)
{
    for (const auto& product : kProducts) {
        if (s.scalar_int("SELECT id FROM products WHERE barcode = ?", product.barcode))
            continue;
        s.insert("INSERT INTO products (name, sku, barcode, category_id, brand_id, purchase_price, "
                 "selling_price, tax_rate, discount, stock_qty, min_stock_alert, image_path, "
                 "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0.0, ?, ?, NULL, ?)",
                 QString::fromUtf8(product.name), product.sku, product.barcode,
                 categories.at(QString::fromUtf8(product.category)),
                 brands.at(QString::fromUtf8(product.brand)), product.purchase_price,
                 product.selling_price, product.tax_rate, product.stock_qty,
                 product.min_stock_alert, timestamps::now_stored());
    }
    logger::info(QStringLiteral("Products seeded."));
}

// What of the first-run content a store lacks. The store is judged by what it
// holds, not by whether shop.db existed: a first start cut short (by a kill, a
// power cut or a full disk) must end, on the next start, with a store that
// someone can log in to.
struct Missing
{
    bool administrator = false; // no account at all
    bool settings = false;      // some default setting has no row
    bool catalogue = false;     // the sample catalogue

    bool any() const { return administrator || settings || catalogue; }
};

// The sample catalogue goes only into a store that never had products: an
// empty catalogue, no category or brand (neither can be removed) and no stock
// movement. A shop that removed every product keeps an empty catalogue.
bool never_had_products(Session& s)
{
    return s.scalar_int(
                "SELECT EXISTS (SELECT 1 FROM products) OR EXISTS (SELECT 1 FROM categories) "
                "OR EXISTS (SELECT 1 FROM brands) OR EXISTS (SELECT 1 FROM stock_history)")
               .value_or(1) == 0;
}

Missing missing_content(Session& s)
{
    Missing m;
    m.administrator = s.scalar_int("SELECT COUNT(*) FROM users").value_or(0) == 0;
    for (const auto& entry : config::DEFAULT_SETTINGS()) {
        if (!s.scalar_int("SELECT 1 FROM settings WHERE \"key\" = ?", entry.first))
            m.settings = true;
    }
    m.catalogue = never_had_products(s);
    return m;
}

void seed_catalogue(Session& s)
{
    const auto categories =
        seed_named(s, kCategories, "categories", "Products belonging to %1 department",
                   "Product categories seeded.");
    const auto brands = seed_named(s, kBrands, "brands", "Products of brand %1", "Brands seeded.");
    seed_suppliers(s);
    seed_customers(s);
    seed_products(s, categories, brands);
}

} // namespace

void seed_database()
{
    logger::info(QStringLiteral("Initializing database schema..."));
    open_store();
    // The schema and the rows seeding adds are one transaction: all or nothing.
    get_db_session([](Session& s) {
        create_schema(s);
        logger::info(QStringLiteral("Seeding database records..."));
        seed_admin(s);
        seed_settings(s);
        seed_catalogue(s);
    });
    logger::info(QStringLiteral("Database seeding completed."));
}

namespace {

// Brings the store up to date and adds what of the first-run content it lacks,
// in one transaction with the schema.
void prepare(bool new_file)
{
    if (new_file)
        logger::info(QStringLiteral("Initializing database schema..."));
    open_store();
    const bool seeded = get_db_session([](Session& s) {
        create_schema(s);
        const Missing missing = missing_content(s);
        if (!missing.any())
            return false;
        logger::info(QStringLiteral("Seeding database records..."));
        seed_admin(s);
        if (missing.settings)
            seed_settings(s);
        if (missing.catalogue)
            seed_catalogue(s);
        return true;
    });
    if (seeded)
        logger::info(QStringLiteral("Database seeding completed."));
}

} // namespace

bool prepare_store()
{
    const bool new_file = !QFileInfo::exists(config::paths().DB_PATH);
    if (new_file)
        logger::info(
            QStringLiteral("Database file not found. Initializing and seeding defaults..."));
    try {
        prepare(new_file);
    } catch (const std::exception& e) {
        logger::critical((new_file
                              ? QStringLiteral("Critical error seeding database on startup: %1")
                              : QStringLiteral("Critical error initializing database tables: %1"))
                             .arg(QString::fromUtf8(e.what())));
        return false;
    }
    return true;
}

#include "clock.h"
#include "config.h"
#include "controllers/audit.h"
#include "controllers/product_controller.h"
#include "controllers/rights.h"
#include "controllers/settings_changes.h"
#include "controllers/stock_controller.h"
#include "database/connection.h"
#include "operator_bed.h"
#include "services/backup_service.h"
#include "store_probe.h"
#include "test_store.h"
#include "zip_bytes.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The back-office writes, each done once as the operator under test.
enum class Write {
    ProductPriceAndCost,
    ProductAdded,
    ProductDeleted,
    CategoryAdded,
    BrandAdded,
    StockAdjusted,
    GoodsReceived,
    SupplierAdded,
    CatalogueImported,
    Backup,
    Restore,
    Settings,
};

struct Expected
{
    QString action;
    QString record;
    QString before;
    QString after; // a trailing "*": the text starts so
};

struct AuditEntry
{
    QString user_name;
    QString action;
    QString record;
    QString before;
    QString after;
};

std::vector<AuditEntry> entries_after(qint64 id)
{
    return get_db_read_session([&](Session& s) {
        std::vector<AuditEntry> list;
        auto rows = s.query("SELECT IFNULL(user_name, ''), action, IFNULL(record, ''), "
                            "IFNULL(before_value, ''), IFNULL(after_value, '') FROM audit_log "
                            "WHERE id > ? ORDER BY id",
                            id);
        while (rows.executeStep())
            list.push_back({column::text(rows.getColumn(0)), column::text(rows.getColumn(1)),
                            column::text(rows.getColumn(2)), column::text(rows.getColumn(3)),
                            column::text(rows.getColumn(4))});
        return list;
    });
}

qint64 last_entry()
{
    return probe::integer("SELECT IFNULL(MAX(id), 0) FROM audit_log");
}

// Everything a refused write could have touched.
QString store_state()
{
    return get_db_read_session([](Session& s) {
        QStringList parts;
        for (const char* sql :
             {"SELECT COUNT(*) || ':' || total(selling_price) || ':' || total(purchase_price) || "
              "':' || total(stock_qty) || ':' || group_concat(name) FROM products",
              "SELECT COUNT(*) || ':' || group_concat(name) FROM categories",
              "SELECT COUNT(*) || ':' || group_concat(name) FROM brands",
              "SELECT COUNT(*) FROM suppliers", "SELECT COUNT(*) FROM purchases",
              "SELECT COUNT(*) FROM stock_history",
              "SELECT group_concat(\"key\" || '=' || value, ';') FROM settings",
              "SELECT COUNT(*) FROM audit_log"}) {
            auto row = s.query(sql);
            parts << (row.executeStep() ? column::text(row.getColumn(0)) : QString());
        }
        return parts.join(u'|');
    });
}

QStringList backup_files()
{
    return QDir(config::paths().BACKUP_DIR).entryList({u"*.db"_s}, QDir::Files, QDir::Name);
}

// A workbook of one new product.
QString one_product_workbook(const QString& dir)
{
    const QByteArray rows =
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Name</t></is></c>"
        "<c r=\"B1\" t=\"inlineStr\"><is><t>SKU</t></is></c>"
        "<c r=\"C1\" t=\"inlineStr\"><is><t>Selling Price</t></is></c></row>"
        "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>Imported Tea</t></is></c>"
        "<c r=\"B2\" t=\"inlineStr\"><is><t>IMP-1</t></is></c><c r=\"C2\"><v>12</v></c></row>";
    const QString path = dir + u"/rights.xlsx"_s;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write the workbook");
    file.write(zip_bytes::build(zip_bytes::workbook_entries(zip_bytes::sheet(rows))));
    return path;
}

ProductSaveRequest tea(std::optional<qint64> id = {})
{
    ProductSaveRequest r;
    r.id = id;
    r.name = u"Rights Tea"_s;
    r.sku = u"RT-1"_s;
    r.barcode = u"8900001"_s;
    r.selling_price = 10.0;
    r.purchase_price = 6.0;
    r.stock_qty = 4.0;
    return r;
}

} // namespace

class TestBackOfficeRights : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void every_write_against_every_role_data();
    void every_write_against_every_role();
    void stock_typed_into_the_product_form_needs_the_stock_right();
    void settings_entries_never_show_a_secret_data();
    void settings_entries_never_show_a_secret();
    void settings_saved_unchanged_record_nothing();
    void the_restore_entry_survives_the_restore();

private:
    qint64 as_role(const QString& role) const;

    std::unique_ptr<TestStore> m_store;
    qint64 m_manager = 0;
    qint64 m_cashier = 0;
    qint64 m_tea = 0;
    qint64 m_supplier = 0;
    QString m_backup; // made before the tea was added
};

void TestBackOfficeRights::init()
{
    m_store = std::make_unique<TestStore>();
    m_store->seed();
    m_manager = operator_bed::add(u"mina"_s, rights::kManager);
    m_cashier = operator_bed::add(u"cass"_s, rights::kCashier);
    m_backup = BackupService::create_backup();
    QVERIFY(!m_backup.isEmpty());
    // Later backups are named by a later second.
    Clock::set_fixed(Clock::now_local().addSecs(5));
    QVERIFY(ProductController::save_product(operator_bed::kAdministrator, tea()).ok);
    m_tea = probe::integer("SELECT id FROM products WHERE sku = 'RT-1'");
    SupplierSaveRequest supplier;
    supplier.name = u"Leaf Traders"_s;
    QVERIFY(StockController::save_supplier(operator_bed::kAdministrator, supplier).ok);
    m_supplier = probe::integer("SELECT MAX(id) FROM suppliers");
}

void TestBackOfficeRights::cleanup()
{
    m_store.reset();
    rights::forget();
}

qint64 TestBackOfficeRights::as_role(const QString& role) const
{
    if (role == rights::kManager)
        return m_manager;
    if (role == rights::kCashier)
        return m_cashier;
    return operator_bed::kAdministrator;
}

void TestBackOfficeRights::every_write_against_every_role_data()
{
    QTest::addColumn<Write>("write");
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("allowed");

    // The roles' rights as the program gives them, written out.
    struct Row
    {
        const char* name;
        Write write;
        bool manager;
        bool cashier;
    };
    const Row rows[] = {
        {"product price and cost", Write::ProductPriceAndCost, true, false},
        {"product added", Write::ProductAdded, true, false},
        {"product deleted", Write::ProductDeleted, true, false},
        {"category added", Write::CategoryAdded, true, false},
        {"brand added", Write::BrandAdded, true, false},
        {"stock adjusted", Write::StockAdjusted, true, false},
        {"goods received", Write::GoodsReceived, true, false},
        {"supplier added", Write::SupplierAdded, true, false},
        {"catalogue imported", Write::CatalogueImported, true, false},
        {"backup", Write::Backup, true, false},
        {"restore", Write::Restore, false, false},
        {"settings", Write::Settings, false, false},
    };
    for (const Row& r : rows) {
        QTest::addRow("%s, administrator", r.name) << r.write << rights::kAdministrator << true;
        QTest::addRow("%s, manager", r.name) << r.write << rights::kManager << r.manager;
        QTest::addRow("%s, cashier", r.name) << r.write << rights::kCashier << r.cashier;
    }
}

void TestBackOfficeRights::every_write_against_every_role()
{
    QFETCH(Write, write);
    QFETCH(QString, role);
    QFETCH(bool, allowed);
    const qint64 user = as_role(role);
    const QString user_name = probe::text("SELECT username FROM users WHERE id = ?", user);
    const QString tea_record = u"Product %1 (Rights Tea)"_s.arg(m_tea);
    const QString workbook = one_product_workbook(m_store->dir());

    const QString state = store_state();
    const QStringList backups = backup_files();
    const qint64 mark = last_entry();

    bool ok = false;
    QString backup_made;
    std::vector<Expected> expected;
    switch (write) {
    case Write::ProductPriceAndCost: {
        ProductSaveRequest r = tea(m_tea);
        r.selling_price = 12.5;
        r.purchase_price = 6.25;
        ok = ProductController::save_product(user, r).ok;
        expected = {{audit::action::kProductPrice, tea_record, u"10.00"_s, u"12.50"_s},
                    {audit::action::kProductCost, tea_record, u"6.00"_s, u"6.25"_s}};
        break;
    }
    case Write::ProductAdded: {
        ProductSaveRequest r = tea();
        r.name = u"Green Tea"_s;
        r.sku = u"GT-1"_s;
        r.barcode = u"8900002"_s;
        r.stock_qty = 0.0;
        ok = ProductController::save_product(user, r).ok;
        break;
    }
    case Write::ProductDeleted: {
        // A product nothing refers to: no opening stock, no sale.
        ProductSaveRequest loose = tea();
        loose.name = u"Loose Tea"_s;
        loose.sku = u"LT-1"_s;
        loose.barcode = u"8900003"_s;
        loose.stock_qty = 0.0;
        QVERIFY(ProductController::save_product(operator_bed::kAdministrator, loose).ok);
        const qint64 id = probe::integer("SELECT id FROM products WHERE sku = 'LT-1'");
        const QString with_it = store_state();
        ok = ProductController::delete_product(user, id).ok;
        if (!allowed)
            QCOMPARE(store_state(), with_it);
        QCOMPARE(probe::integer("SELECT COUNT(*) FROM products WHERE id = ?", id), allowed ? 0 : 1);
        QCOMPARE(entries_after(mark).size(), size_t(0));
        QCOMPARE(ok, allowed);
        return;
    }
    case Write::CategoryAdded:
        ok = ProductController::save_category(user, u"Herbal"_s).ok;
        break;
    case Write::BrandAdded:
        ok = ProductController::save_brand(user, u"Hill Leaf"_s).ok;
        break;
    case Write::StockAdjusted:
        ok = StockController::adjust_stock(user, m_tea, -1.5, u"broken jar"_s, u"Damaged"_s).ok;
        expected = {{audit::action::kStockAdjustment, tea_record, u"4.0"_s,
                     u"2.5 (Damaged: broken jar)"_s}};
        break;
    case Write::GoodsReceived: {
        PurchaseOrderRequest order;
        order.supplier_id = m_supplier;
        order.items = {{m_tea, 3.0, 6.5}};
        ok = StockController::process_purchase_order(user, order).ok;
        expected = {{audit::action::kProductCost, tea_record, u"6.00"_s, u"6.50 (PO-*"_s}};
        break;
    }
    case Write::SupplierAdded: {
        SupplierSaveRequest supplier;
        supplier.name = u"Estate Direct"_s;
        ok = StockController::save_supplier(user, supplier).ok;
        break;
    }
    case Write::CatalogueImported:
        ok = ProductController::import_products_from_excel(user, workbook).ok;
        expected = {{audit::action::kCatalogueImport, u"rights.xlsx"_s, QString(),
                     u"inserted 1, updated 0, unchanged 0, refused 0"_s}};
        break;
    case Write::Backup:
        try {
            backup_made = BackupService::create_operator_backup(user);
            ok = !backup_made.isEmpty();
        } catch (const rights::Denied&) {
            ok = false;
        }
        expected = {
            {audit::action::kBackup, QFileInfo(backup_made).fileName(), QString(), QString()}};
        break;
    case Write::Restore:
        try {
            ok = BackupService::restore_backup(user, m_backup);
        } catch (const rights::Denied&) {
            ok = false;
        }
        expected = {{audit::action::kRestore, QFileInfo(m_backup).fileName(), QString(),
                     u"safety copy backup_*"_s}};
        break;
    case Write::Settings:
        ok = settings_changes::save(user, {{u"store_name"_s, u"Rights Shop"_s, std::nullopt}}).ok;
        expected = {{audit::action::kSettingsChanged, u"store_name"_s, u"store_name: \"Tillora\""_s,
                     u"store_name: \"Rights Shop\""_s}};
        break;
    }
    QCOMPARE(ok, allowed);

    if (!allowed) {
        // Nothing written, no entry, no file.
        QCOMPARE(store_state(), state);
        QCOMPARE(backup_files(), backups);
        return;
    }
    QVERIFY(store_state() != state || write == Write::Backup);
    if (write == Write::Restore) {
        // The restored store is the one from before the tea: the entries
        // recorded since are gone, the restore's own is there.
        QCOMPARE(probe::integer("SELECT COUNT(*) FROM products WHERE id = ?", m_tea), 0);
        const auto entries = entries_after(0);
        QVERIFY(!entries.empty());
        const AuditEntry& e = entries.back();
        QCOMPARE(e.action, expected[0].action);
        QCOMPARE(e.record, expected[0].record);
        QCOMPARE(e.user_name, user_name);
        QVERIFY2(e.after.startsWith(u"safety copy backup_"_s), qPrintable(e.after));
        return;
    }
    const auto entries = entries_after(mark);
    QCOMPARE(entries.size(), expected.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const AuditEntry& e = entries[i];
        const Expected& x = expected[i];
        QCOMPARE(e.user_name, user_name);
        QCOMPARE(e.action, x.action);
        QCOMPARE(e.record, x.record);
        QCOMPARE(e.before, x.before);
        if (x.after.endsWith(u'*'))
            QVERIFY2(e.after.startsWith(x.after.chopped(1)), qPrintable(e.after));
        else
            QCOMPARE(e.after, x.after);
    }
    if (write == Write::Backup)
        QVERIFY(QRegularExpression(u"^backup_\\d{8}_\\d{6}\\.db$"_s)
                    .match(entries[0].record)
                    .hasMatch());
}

void TestBackOfficeRights::stock_typed_into_the_product_form_needs_the_stock_right()
{
    // A cashier allowed to edit the catalogue, but not to move stock.
    QVERIFY(rights::set_allowed(operator_bed::kAdministrator, rights::kCashier,
                                Right::EditCatalogue, true)
                .ok);
    const qint64 mark = last_entry();
    ProductSaveRequest stock = tea(m_tea);
    stock.stock_qty = 9.0;
    const QString state = store_state();
    const OpResult refused = ProductController::save_product(m_cashier, stock);
    QVERIFY(!refused.ok);
    QCOMPARE(refused.message, rights::refusal(Right::StockAndPurchases));
    QCOMPARE(store_state(), state);

    // The price alone is theirs to change.
    ProductSaveRequest price = tea(m_tea);
    price.selling_price = 11.0;
    QVERIFY(ProductController::save_product(m_cashier, price).ok);
    auto entries = entries_after(mark);
    QCOMPARE(entries.size(), size_t(1));
    QCOMPARE(entries[0].action, audit::action::kProductPrice);

    // The manager moves the stock through the form: a stock adjustment entry.
    const qint64 second = last_entry();
    stock.selling_price = 11.0;
    QVERIFY(ProductController::save_product(m_manager, stock).ok);
    entries = entries_after(second);
    QCOMPARE(entries.size(), size_t(1));
    QCOMPARE(entries[0].action, audit::action::kStockAdjustment);
    QCOMPARE(entries[0].before, u"4.0"_s);
    QCOMPARE(entries[0].after, u"9.0 (product edited)"_s);
    QCOMPARE(probe::real("SELECT stock_qty FROM products WHERE id = ?", m_tea), 9.0);
}

void TestBackOfficeRights::settings_entries_never_show_a_secret_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("secret");
    QTest::newRow("printer password") << u"printer_password"_s << true;
    QTest::newRow("api key") << u"sms_api_key"_s << true;
    QTest::newRow("secret") << u"smtp_secret"_s << true;
    QTest::newRow("token") << u"cloud_token"_s << true;
    QTest::newRow("pin") << u"drawer_pin"_s << true;
    QTest::newRow("store name") << u"store_name"_s << false;
    QTest::newRow("shipping note, not a pin") << u"shipping_note"_s << false;
    QTest::newRow("keyboard layout, not a key") << u"keyboard_layout"_s << false;
}

void TestBackOfficeRights::settings_entries_never_show_a_secret()
{
    QFETCH(QString, key);
    QFETCH(bool, secret);
    QCOMPARE(settings_changes::is_secret(key), secret);
    TestStore::set_setting(key.toLatin1().constData(), u"old-value-9"_s);
    const qint64 mark = last_entry();
    QVERIFY(settings_changes::save(operator_bed::kAdministrator,
                                   {{key, u"new-value-7"_s, std::nullopt}})
                .ok);
    QCOMPARE(probe::text("SELECT value FROM settings WHERE \"key\" = ?", key), u"new-value-7"_s);
    const auto entries = entries_after(mark);
    QCOMPARE(entries.size(), size_t(1));
    const AuditEntry& e = entries[0];
    QCOMPARE(e.record, key);
    const QString said = e.before + u'|' + e.after;
    QCOMPARE(said.contains(u"old-value-9"_s), !secret);
    QCOMPARE(said.contains(u"new-value-7"_s), !secret);
    if (secret)
        QCOMPARE(e.after, key + u": changed"_s);
}

void TestBackOfficeRights::settings_saved_unchanged_record_nothing()
{
    const qint64 mark = last_entry();
    const QString name = probe::text("SELECT value FROM settings WHERE \"key\" = 'store_name'");
    // The same value again, and an absent key at what its absence means.
    QVERIFY(settings_changes::save(
                operator_bed::kAdministrator,
                {{u"store_name"_s, name, std::nullopt}, {u"idle_lock_minutes"_s, u"0"_s, u"0"_s}})
                .ok);
    QCOMPARE(entries_after(mark).size(), size_t(0));
    QCOMPARE(probe::integer("SELECT COUNT(*) FROM settings WHERE \"key\" = 'idle_lock_minutes'"),
             0);
    // Two keys changed: one entry naming both.
    QVERIFY(settings_changes::save(operator_bed::kAdministrator,
                                   {{u"store_name"_s, u"Corner Shop"_s, std::nullopt},
                                    {u"idle_lock_minutes"_s, u"5"_s, u"0"_s}})
                .ok);
    const auto entries = entries_after(mark);
    QCOMPARE(entries.size(), size_t(1));
    QCOMPARE(entries[0].record, u"store_name, idle_lock_minutes"_s);
    QCOMPARE(entries[0].before, u"store_name: \"%1\"; idle_lock_minutes: (not set)"_s.arg(name));
    QCOMPARE(entries[0].after, u"store_name: \"Corner Shop\"; idle_lock_minutes: \"5\""_s);
}

void TestBackOfficeRights::the_restore_entry_survives_the_restore()
{
    // A manager given the restore right after the backup was made: the
    // restored store has no operator of that id, and the entry keeps the name.
    const qint64 extra = operator_bed::add(u"rhea"_s, rights::kManager);
    QVERIFY(
        rights::set_allowed(operator_bed::kAdministrator, rights::kManager, Right::Restore, true)
            .ok);
    QVERIFY(BackupService::restore_backup(extra, m_backup));
    // The backup was made before rhea existed.
    QCOMPARE(probe::integer("SELECT COUNT(*) FROM users WHERE username = 'rhea'"), 0);
    const auto entries = entries_after(0);
    QVERIFY(!entries.empty());
    const AuditEntry& e = entries.back();
    QCOMPARE(e.action, audit::action::kRestore);
    QCOMPARE(e.user_name, u"rhea"_s);
    QCOMPARE(e.record, QFileInfo(m_backup).fileName());
    QCOMPARE(probe::integer("SELECT COUNT(*) FROM audit_log WHERE action = ? AND user_id IS NULL",
                            audit::action::kRestore),
             1);
    // Nothing recorded after the backup was made is in the restored store.
    QCOMPARE(probe::integer("SELECT COUNT(*) FROM audit_log WHERE action = ?",
                            audit::action::kRightsChanged),
             0);
}

QTEST_GUILESS_MAIN(TestBackOfficeRights)
#include "test_back_office_rights.moc"

#include "controllers/sales_controller.h"
#include "document_tools.h"
#include "model_check.h"
#include "return_rows.h"
#include "screen_test_bed.h"
#include "store_probe.h"
#include "timestamps.h"
#include "views/customers/customer_form_dialog.h"
#include "views/customers/customer_list_model.h"
#include "views/customers/customer_view.h"
#include "views/customers/purchase_history_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Dates must show in local time: a zone far from UTC makes the difference visible.
const bool kZoneSet = [] {
    qputenv("TZ", "Pacific/Auckland");
    return true;
}();

void add_customers(int count)
{
    get_db_session([&](Session& s) {
        s.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
               "INSERT INTO customers (name, phone, email, address, loyalty_points) "
               "SELECT printf('Member %04d', i), printf('+44 7%05d', i), NULL, NULL, i FROM n",
               count);
    });
}

qint64 add_sale(qint64 customer, const QString& invoice, const QString& stored_at, double net,
                const char* mode)
{
    return get_db_session([&](Session& s) {
        return s.insert(
            "INSERT INTO sales (invoice_number, user_id, customer_id, total_amount, "
            "discount_amount, "
            "tax_amount, net_amount, payment_method, payment_status, status, created_at) "
            "VALUES (?, 1, ?, ?, 0, 0, ?, ?, 'Paid', 'Completed', ?)",
            invoice, customer, net, net, QString::fromLatin1(mode), stored_at);
    });
}

} // namespace

class TestCustomerView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void form_saves_gst_details_data();
    void form_saves_gst_details();
    void walk_in_never_shows_data();
    void walk_in_never_shows();
    void pages_list_what_get_customers_lists_data();
    void pages_list_what_get_customers_lists();
    void a_large_register_is_fetched_as_it_scrolls();
    void buttons_exist_only_for_rows_in_view();
    void form_refuses_blank_name_or_phone_data();
    void form_refuses_blank_name_or_phone();
    void duplicate_phone_keeps_the_form_open();
    void edit_shows_the_new_values_at_once();
    void untouched_form_changes_nothing_data();
    void untouched_form_changes_nothing();
    void large_balance_can_still_be_changed();
    void customer_is_saved_once();
    void empty_history();
    void history_shows_local_dates_and_amounts();
    void a_long_history_is_fetched_a_page_at_a_time();
    void returns_are_listed_under_their_sale();
    void history_prints_either_document_data();
    void history_prints_either_document();
    void history_prints_a4_on_the_system_printer_data();
    void history_prints_a4_on_the_system_printer();

private:
    // The list's model is held to the model contract unless `checked` is false.
    void open_view(bool checked = true);
    QString cell(int row, int column) const
    {
        return m_model->data(m_model->index(row, column), Qt::DisplayRole).toString();
    }
    int row_of(const QString& name) const
    {
        for (int row = 0; row < m_model->rowCount(); ++row) {
            if (cell(row, CustomerListModel::Name) == name)
                return row;
        }
        return -1;
    }
    QPushButton* row_button(int row, const char* object_name) const
    {
        QWidget* widget = m_table->indexWidget(m_model->index(row, CustomerListModel::Actions));
        return widget ? widget->findChild<QPushButton*>(QLatin1String(object_name)) : nullptr;
    }

    std::unique_ptr<ScreenTestBed> m_bed;
    std::unique_ptr<CustomerView> m_view;
    QTableView* m_table = nullptr;
    CustomerListModel* m_model = nullptr;
    QLineEdit* m_search = nullptr;
};

void TestCustomerView::init()
{
    QVERIFY(kZoneSet);
    m_bed = std::make_unique<ScreenTestBed>();
}

void TestCustomerView::cleanup()
{
    m_view.reset();
    m_bed.reset();
}

void TestCustomerView::open_view(bool checked)
{
    QVERIFY(show_screen(m_view, 1100, 600));
    m_table = m_view->findChild<QTableView*>(QStringLiteral("customerTable"));
    m_search = m_view->findChild<QLineEdit*>(QStringLiteral("customerSearch"));
    m_model = m_view->model();
    QVERIFY(m_table && m_search && m_model);
    if (checked)
        check_model(m_model);
    QCOMPARE(m_search->placeholderText(), QStringLiteral("Search Customer Name / Phone..."));
}

void TestCustomerView::walk_in_never_shows_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("no search") << QString()
                               << QStringList{QStringLiteral("Arlo Fenn"),
                                              QStringLiteral("Maris Quell")};
    QTest::newRow("the walk-in's phone") << QStringLiteral("0000000000") << QStringList{};
    QTest::newRow("the walk-in's name") << QStringLiteral("walk") << QStringList{};
    QTest::newRow("a phone part") << QStringLiteral(" 555-011 ")
                                  << QStringList{QStringLiteral("Maris Quell")};
    QTest::newRow("any case") << QStringLiteral("ARLO") << QStringList{QStringLiteral("Arlo Fenn")};
}

void TestCustomerView::walk_in_never_shows()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, names);
    open_view();
    QTest::keyClicks(m_search, typed);
    QStringList shown;
    for (int row = 0; row < m_model->rowCount(); ++row)
        shown << cell(row, CustomerListModel::Name);
    QCOMPARE(shown, names);
    // Clearing the search lists everyone again (but the walk-in).
    m_search->clear();
    QCOMPARE(m_model->rowCount(), 2);
    QCOMPARE(cell(0, CustomerListModel::Phone), QStringLiteral("+1 555-0100"));
    QCOMPARE(cell(0, CustomerListModel::Email), QStringLiteral("arlo.fenn@mail.example"));
    QCOMPARE(cell(0, CustomerListModel::Address), QStringLiteral("102 Elm St, Sunnyvale"));
    QCOMPARE(cell(0, CustomerListModel::LoyaltyPoints), QStringLiteral("150"));
}

void TestCustomerView::pages_list_what_get_customers_lists_data()
{
    QTest::addColumn<QString>("search");
    QTest::newRow("all") << QString();
    QTest::newRow("short") << QStringLiteral("12");
    QTest::newRow("few, through the index") << QStringLiteral("member 012");
    QTest::newRow("phone part") << QStringLiteral("7001");
    QTest::newRow("wildcards") << QStringLiteral("5_0%1");
    QTest::newRow("renamed") << QStringLiteral("Quillon");
    QTest::newRow("none") << QStringLiteral("zzq");
}

void TestCustomerView::pages_list_what_get_customers_lists()
{
    QFETCH(QString, search);
    add_customers(260);
    // The trigram index follows a change of name.
    get_db_session([](Session& s) {
        s.exec("UPDATE customers SET name = 'Ada Quillon' WHERE phone = '+44 700077'");
    });
    QStringList expected;
    for (const auto& c : SalesController::get_customers(search)) {
        if (c.name != QLatin1String("Walk-in Customer"))
            expected << QString::number(c.id);
    }
    QStringList paged;
    std::optional<CustomerPageKey> after;
    for (;;) {
        const auto page = SalesController::get_customer_page(search, after, 7);
        for (const auto& c : page)
            paged << QString::number(c.id);
        if (page.size() < 7)
            break;
        after = CustomerPageKey{page.back().name, page.back().id};
    }
    // The same customers; among equal names the page order is by id.
    QStringList sorted_expected = expected;
    QStringList sorted_paged = paged;
    sorted_expected.sort();
    sorted_paged.sort();
    QCOMPARE(sorted_paged, sorted_expected);
    if (search == QLatin1String("Quillon"))
        QCOMPARE(paged.size(), 1);
}

void TestCustomerView::a_large_register_is_fetched_as_it_scrolls()
{
    add_customers(450);
    open_view(false);
    // Only the first page is read when the screen opens.
    QVERIFY(m_model->rowCount() <= CustomerListModel::kPage + 2);
    QVERIFY(m_model->canFetchMore(QModelIndex()));
    // From here on the contract is checked too (the checker itself fetches pages).
    check_model(m_model);
    while (m_model->canFetchMore(QModelIndex())) {
        m_table->scrollToBottom();
        QTest::qWait(5);
    }
    QCOMPARE(m_model->rowCount(), 452);
    // By name (byte order), each customer once.
    QStringList names;
    for (int row = 0; row < m_model->rowCount(); ++row)
        names << cell(row, CustomerListModel::Name);
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(names, sorted);
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 452);
    QVERIFY(!names.contains(QStringLiteral("Walk-in Customer")));

    // A search pages the same way.
    QTest::keyClicks(m_search, QStringLiteral("+44 7"));
    while (m_model->canFetchMore(QModelIndex()))
        m_model->fetchMore(QModelIndex());
    QCOMPARE(m_model->rowCount(), 450);
}

void TestCustomerView::buttons_exist_only_for_rows_in_view()
{
    add_customers(80); // one page: scrolling fetches nothing more
    open_view();
    QPushButton* edit = row_button(0, "actionBtn");
    QPushButton* invoices = row_button(0, "infoButton");
    QVERIFY(edit && invoices);
    QCOMPARE(edit->text(), QStringLiteral("Edit"));
    QCOMPARE(invoices->text(), QStringLiteral("Invoices"));
    const int last = m_model->rowCount() - 1;
    QVERIFY(!row_button(last, "actionBtn"));
    m_table->scrollToBottom();
    QTest::qWait(20);
    QVERIFY(row_button(m_model->rowCount() - 1, "actionBtn"));
    QVERIFY(!row_button(0, "actionBtn"));
    // The buttons act for their own row.
    const int row = m_model->rowCount() - 1;
    const QString name = cell(row, CustomerListModel::Name);
    when_shown<CustomerFormDialog>([&](CustomerFormDialog& dialog) {
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit Customer"));
        QCOMPARE(dialog.findChild<QLineEdit*>(QStringLiteral("customerName"))->text(), name);
        dialog.reject();
    });
    row_button(row, "actionBtn")->click();
    when_shown<PurchaseHistoryDialog>([&](PurchaseHistoryDialog& dialog) {
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Purchase Ledger: %1").arg(name));
        dialog.accept();
    });
    row_button(row, "infoButton")->click();
}

void TestCustomerView::form_saves_gst_details_data()
{
    QTest::addColumn<QString>("gstin"); // typed
    QTest::addColumn<QString>("state"); // chosen after it; empty: left as it is
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("refusal"); // empty: saved
    QTest::addColumn<QString>("stored");  // gstin|state_code|pin_code
    QTest::newRow("registered buyer, the state from the GSTIN")
        << u"27aapfu0939f1zv"_s << QString() << u"400001"_s << QString()
        << u"27AAPFU0939F1ZV|27|400001"_s;
    QTest::newRow("unregistered buyer in Kerala")
        << QString() << u"32"_s << u"682001"_s << QString() << u"|32|682001"_s;
    QTest::newRow("nothing given") << QString() << QString() << QString() << QString() << u"||"_s;
    QTest::newRow("bad check digit")
        << u"27AAPFU0939F1ZW"_s << QString() << QString()
        << u"The last character of this GSTIN does not match the others: please check it for a "
           "typing mistake."_s
        << QString();
    QTest::newRow("state against the GSTIN")
        << u"27AAPFU0939F1ZV"_s << u"29"_s << QString()
        << u"The state does not match the GSTIN, which is registered in Maharashtra."_s
        << QString();
    QTest::newRow("PIN of five digits")
        << QString() << QString() << u"40001"_s
        << u"A PIN code has 6 digits and does not start with 0."_s << QString();
}

void TestCustomerView::form_saves_gst_details()
{
    QFETCH(QString, gstin);
    QFETCH(QString, state);
    QFETCH(QString, pin);
    QFETCH(QString, refusal);
    QFETCH(QString, stored);
    CustomerFormDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("customerName")), u"Ivo Lark"_s);
    QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("customerPhone")),
                     u"+91 98450 00000"_s);
    QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("customerGstin")), gstin);
    auto* states = dialog.findChild<QComboBox*>(QStringLiteral("customerState"));
    if (!state.isEmpty())
        states->setCurrentIndex(states->findData(state));
    QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("customerPin")), pin);
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("primaryButton")),
                      Qt::LeftButton);
    if (!refusal.isEmpty()) {
        QCOMPARE(m_bed->dialogs.requests.size(), size_t(1));
        QCOMPARE(m_bed->dialogs.requests[0].text, refusal);
        QVERIFY(dialog.isVisible());
        QCOMPARE(probe::rows("customers"), qint64(3));
        return;
    }
    QCOMPARE(m_bed->dialogs.titles(), QStringList{u"Success"_s});
    QCOMPARE(probe::text("SELECT IFNULL(gstin, '') || '|' || IFNULL(state_code, '') || '|' || "
                         "IFNULL(pin_code, '') FROM customers WHERE name = 'Ivo Lark'"),
             stored);

    // Editing shows them, and keeps them when left alone.
    const auto found = SalesController::get_customers(u"Ivo Lark"_s);
    QCOMPARE(found.size(), size_t(1));
    CustomerFormDialog edit(found.front());
    QCOMPARE(edit.findChild<QLineEdit*>(QStringLiteral("customerGstin"))->text(),
             stored.section(QLatin1Char('|'), 0, 0));
    QCOMPARE(edit.findChild<QComboBox*>(QStringLiteral("customerState"))->currentData().toString(),
             stored.section(QLatin1Char('|'), 1, 1));
    edit.findChild<QLineEdit*>(QStringLiteral("customerEmail"))->setText(u"ivo@example.in"_s);
    edit.show();
    QTest::mouseClick(edit.findChild<QPushButton*>(QStringLiteral("primaryButton")),
                      Qt::LeftButton);
    QCOMPARE(probe::text("SELECT IFNULL(gstin, '') || '|' || IFNULL(state_code, '') || '|' || "
                         "IFNULL(pin_code, '') FROM customers WHERE name = 'Ivo Lark'"),
             stored);
}

void TestCustomerView::form_refuses_blank_name_or_phone_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("phone");
    QTest::newRow("spaces for a name") << QStringLiteral("   ") << QStringLiteral("+1 555-0199");
    QTest::newRow("spaces for a phone") << QStringLiteral("Ivo Lark") << QStringLiteral("  ");
}

void TestCustomerView::form_refuses_blank_name_or_phone()
{
    QFETCH(QString, name);
    QFETCH(QString, phone);
    CustomerFormDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Add Customer Profile"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("customerName")), name);
    QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("customerPhone")), phone);
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("primaryButton")),
                      Qt::LeftButton);
    QCOMPARE(m_bed->dialogs.titles(), QStringList{QStringLiteral("Validation Error")});
    QCOMPARE(m_bed->dialogs.requests[0].text,
             QStringLiteral("Full Name and Phone Number are required fields."));
    QVERIFY(dialog.isVisible());
    QCOMPARE(probe::rows("customers"), qint64(3));
}

void TestCustomerView::duplicate_phone_keeps_the_form_open()
{
    open_view();
    bool seen = false;
    when_shown<CustomerFormDialog>([&](CustomerFormDialog& dialog) {
        seen = true;
        auto* phone = dialog.findChild<QLineEdit*>(QStringLiteral("customerPhone"));
        phone->selectAll();
        QTest::keyClicks(phone, QStringLiteral("+1 555-0111"));
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("primaryButton")),
                          Qt::LeftButton);
        QCOMPARE(m_bed->dialogs.requests.size(), size_t(1));
        QCOMPARE(m_bed->dialogs.requests[0].kind, dialogs::Kind::Critical);
        QCOMPARE(m_bed->dialogs.requests[0].title, QStringLiteral("Error"));
        QCOMPARE(m_bed->dialogs.requests[0].text,
                 QStringLiteral("Customer with this phone number already exists."));
        QVERIFY(dialog.isVisible());
        QCOMPARE(phone->text(), QStringLiteral("+1 555-0111")); // the entry is kept
        dialog.reject();
    });
    row_button(row_of(QStringLiteral("Arlo Fenn")), "actionBtn")->click();
    QVERIFY(seen);
    QCOMPARE(probe::text("SELECT phone FROM customers WHERE name = 'Arlo Fenn'"),
             QStringLiteral("+1 555-0100"));
}

void TestCustomerView::edit_shows_the_new_values_at_once()
{
    open_view();
    when_shown<CustomerFormDialog>([&](CustomerFormDialog& dialog) {
        auto* email = dialog.findChild<QLineEdit*>(QStringLiteral("customerEmail"));
        email->selectAll();
        QTest::keyClicks(email, QStringLiteral("  maris@shop.example "));
        auto* points = dialog.findChild<QSpinBox*>(QStringLiteral("loyaltyPoints"));
        QCOMPARE(points->value(), 50);
        points->setValue(75);
        QTest::keyClick(email, Qt::Key_Return); // Enter saves
    });
    row_button(row_of(QStringLiteral("Maris Quell")), "actionBtn")->click();
    QCOMPARE(m_bed->dialogs.titles(), QStringList{QStringLiteral("Success")});
    QCOMPARE(m_bed->dialogs.requests[0].text,
             QStringLiteral("Customer details saved successfully."));
    const int row = row_of(QStringLiteral("Maris Quell"));
    QCOMPARE(cell(row, CustomerListModel::Email), QStringLiteral("maris@shop.example"));
    QCOMPARE(cell(row, CustomerListModel::LoyaltyPoints), QStringLiteral("75"));

    // A new customer appears at once too.
    when_shown<CustomerFormDialog>([&](CustomerFormDialog& dialog) {
        QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("customerName")),
                         QStringLiteral(" Bela Orr "));
        QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("customerPhone")),
                         QStringLiteral("+1 555-0122"));
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("primaryButton")),
                          Qt::LeftButton);
    });
    m_view->findChild<QPushButton*>(QStringLiteral("primaryButton"))->click();
    QCOMPARE(cell(1, CustomerListModel::Name), QStringLiteral("Bela Orr"));
    QCOMPARE(probe::text("SELECT email FROM customers WHERE name = 'Bela Orr'"), QString());
}

void TestCustomerView::untouched_form_changes_nothing_data()
{
    QTest::addColumn<QString>("set");   // stored directly, as checkout or an old program left it
    QTest::addColumn<QString>("check"); // the stored row, read back as one text
    QTest::newRow("balance above the form's range")
        << QStringLiteral("loyalty_points = 2500000") << QStringLiteral("loyalty_points");
    QTest::newRow("balance beyond a spin box")
        << QStringLiteral("loyalty_points = 5000000000") << QStringLiteral("loyalty_points");
    QTest::newRow("texts with spaces")
        << QStringLiteral(
               "phone = ' +1 555-0100 ', email = ' a@b.example ', address = ' 12 Road  '")
        << QStringLiteral("'[' || phone || '|' || email || '|' || address || ']'");
    QTest::newRow("no e-mail or address") << QStringLiteral("email = NULL, address = NULL")
                                          << QStringLiteral("(email IS NULL) || (address IS NULL)");
    QTest::newRow("empty e-mail") << QStringLiteral("email = '', address = NULL")
                                  << QStringLiteral("(email = '') || (address IS NULL)");
}

void TestCustomerView::untouched_form_changes_nothing()
{
    QFETCH(QString, set);
    QFETCH(QString, check);
    const std::string update =
        "UPDATE customers SET " + set.toStdString() + " WHERE name = 'Arlo Fenn'";
    get_db_session([&](Session& s) { s.exec(update.c_str()); });
    const std::string read =
        "SELECT " + check.toStdString() + " FROM customers WHERE name = 'Arlo Fenn'";
    const QString before = probe::text(read.c_str());
    open_view();
    when_shown<CustomerFormDialog>([&](CustomerFormDialog& dialog) {
        auto* points = dialog.findChild<QSpinBox*>(QStringLiteral("loyaltyPoints"));
        QVERIFY(points->maximum() >= 1000000);
        QVERIFY(points->maximum() >=
                std::min<qint64>(2500000, probe::integer("SELECT loyalty_points FROM customers "
                                                         "WHERE name = 'Arlo Fenn'")));
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("primaryButton")),
                          Qt::LeftButton);
    });
    row_button(row_of(QStringLiteral("Arlo Fenn")), "actionBtn")->click();
    QCOMPARE(m_bed->dialogs.titles(), QStringList{QStringLiteral("Success")});
    QCOMPARE(probe::text(read.c_str()), before);
}

void TestCustomerView::large_balance_can_still_be_changed()
{
    get_db_session(
        [](Session& s) { s.exec("UPDATE customers SET loyalty_points = 2500000 WHERE id = 1"); });
    StoredCustomer customer =
        SalesController::get_customer_page(QStringLiteral("Arlo"), std::nullopt, 1).front();
    CustomerFormDialog dialog(customer);
    auto* points = dialog.findChild<QSpinBox*>(QStringLiteral("loyaltyPoints"));
    QCOMPARE(points->value(), 2500000);
    points->setValue(2500100);
    dialog.handle_save();
    QCOMPARE(probe::integer("SELECT loyalty_points FROM customers WHERE id = 1"), qint64(2500100));
}

void TestCustomerView::customer_is_saved_once()
{
    CustomerFormDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("customerName")),
                     QStringLiteral("Ivo Lark"));
    auto* phone = dialog.findChild<QLineEdit*>(QStringLiteral("customerPhone"));
    QTest::keyClicks(phone, QStringLiteral("+1 555-0177"));
    QTest::mouseDClick(dialog.findChild<QPushButton*>(QStringLiteral("primaryButton")),
                       Qt::LeftButton);
    QTest::keyClick(phone, Qt::Key_Return);
    QCOMPARE(probe::rows("customers"), qint64(4));
    QCOMPARE(m_bed->dialogs.titles(), QStringList{QStringLiteral("Success")});
}

void TestCustomerView::empty_history()
{
    PurchaseHistoryDialog dialog(1, QStringLiteral("Arlo Fenn"), QStringLiteral("Rs."));
    check_model(dialog.table()->model());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Purchase Ledger: Arlo Fenn"));
    QCOMPARE(dialog.table()->model()->rowCount(), 0);
    QCOMPARE(dialog.table()->model()->columnCount(), 4);
    QCOMPARE(dialog.table()->model()->headerData(3, Qt::Horizontal).toString(),
             QStringLiteral("Net Total"));
}

void TestCustomerView::history_shows_local_dates_and_amounts()
{
    // Late evening UTC is the next morning in Auckland.
    add_sale(1, QStringLiteral("INV-0001"), QStringLiteral("2026-01-10 09:15:00.000000"), 12.5,
             "Cash");
    add_sale(1, QStringLiteral("INV-0003"), QStringLiteral("2026-03-01 23:30:00.000000"), 99.999,
             "UPI");
    add_sale(2, QStringLiteral("INV-0004"), QStringLiteral("2026-03-02 10:00:00.000000"), 5.0,
             "Cash");
    add_sale(1, QStringLiteral("INV-0002"), QStringLiteral("2026-02-14 12:00:00.000000"), 40.0,
             "Card");
    open_view();
    bool seen = false;
    when_shown<PurchaseHistoryDialog>([&](PurchaseHistoryDialog& dialog) {
        seen = true;
        auto* model = dialog.table()->model();
        check_model(model);
        QCOMPARE(model->rowCount(), 3);
        const QStringList expected[] = {
            {QStringLiteral("INV-0003"), QStringLiteral("2026-03-02 12:30"), QStringLiteral("UPI"),
             QStringLiteral("Rs.100.00")},
            {QStringLiteral("INV-0002"), QStringLiteral("2026-02-15 01:00"), QStringLiteral("Card"),
             QStringLiteral("Rs.40.00")},
            {QStringLiteral("INV-0001"), QStringLiteral("2026-01-10 22:15"), QStringLiteral("Cash"),
             QStringLiteral("Rs.12.50")},
        };
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 4; ++column)
                QCOMPARE(model->data(model->index(row, column)).toString(), expected[row][column]);
        }
        dialog.findChild<QPushButton*>(QStringLiteral("closeButton"))->click();
    });
    row_button(row_of(QStringLiteral("Arlo Fenn")), "infoButton")->click();
    QVERIFY(seen);
}

void TestCustomerView::a_long_history_is_fetched_a_page_at_a_time()
{
    // Three invoices share each stored time, so pages must also go on by id.
    const int count = 2 * PurchaseHistoryModel::kPage + 50;
    get_db_session([&](Session& s) {
        s.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
               "INSERT INTO sales (invoice_number, user_id, customer_id, total_amount, "
               "discount_amount, tax_amount, net_amount, payment_method, payment_status, status, "
               "created_at) "
               "SELECT printf('INV-%05d', i), 1, 1, i, 0, 0, i, 'Cash', 'Paid', 'Completed', "
               "printf('2026-01-01 %02d:%02d:00.000000', (i / 3) / 60, (i / 3) % 60) FROM n",
               count);
    });
    PurchaseHistoryDialog dialog(1, QStringLiteral("Arlo Fenn"), QStringLiteral("Rs."));
    QAbstractItemModel* model = dialog.table()->model();
    QCOMPARE(model->rowCount(), PurchaseHistoryModel::kPage);
    check_model(model);
    while (model->canFetchMore(QModelIndex()))
        model->fetchMore(QModelIndex());
    QCOMPARE(model->rowCount(), count);
    // Newest first, each invoice once.
    for (int row = 0; row < count; ++row)
        QCOMPARE(model->index(row, 0).data().toString(),
                 QStringLiteral("INV-%1").arg(count - row, 5, 10, QLatin1Char('0')));
}

void TestCustomerView::returns_are_listed_under_their_sale()
{
    const qint64 product = get_db_session([](Session& s) {
        return s.insert(
            "INSERT INTO products (name, purchase_price, selling_price, tax_rate, "
            "discount, stock_qty, min_stock_alert) VALUES ('Ghee', 6, 10, 0, 0, 50, 1)");
    });
    // Three and four jars at 10; its lines as a checkout records them.
    auto sale_of = [&](const QString& invoice, const QString& at, double jars, const char* mode) {
        const qint64 id = add_sale(1, invoice, at, 10 * jars, mode);
        get_db_session([&](Session& s) {
            s.exec("INSERT INTO sale_items (sale_id, product_id, quantity, unit_price, tax_rate, "
                   "tax_amount, discount_amount, total_amount) VALUES (?, ?, ?, 10, 0, 0, 0, ?)",
                   id, product, jars, 10 * jars);
        });
        return id;
    };
    const qint64 first = sale_of(u"INV-0001"_s, u"2026-01-10 09:15:00.000000"_s, 3, "Cash");
    const qint64 second = sale_of(u"INV-0002"_s, u"2026-02-14 12:00:00.000000"_s, 4, "Card");
    const qint64 line = probe::integer("SELECT id FROM sale_items WHERE sale_id = ?", first);
    // One jar of the first sale back after the second sale was made and voided.
    return_rows::Options void_sale;
    void_sale.kind = u"Void"_s;
    return_rows::add_return(u"2026-02-14 13:00:00.000000"_s, second,
                            return_rows::whole_sale(second), void_sale);
    return_rows::add_return(u"2026-02-20 08:00:00.000000"_s, first, {{line, 1}});
    return_rows::add_return(u"2026-03-01 10:00:00.000000"_s, first, {{line, 2, false}});

    PurchaseHistoryDialog dialog(1, u"Arlo Fenn"_s, u"Rs."_s);
    auto* model = dialog.table()->model();
    check_model(model);
    const QStringList expected[] = {
        {u"INV-0002"_s, u"2026-02-15 01:00"_s, u"Card"_s, u"Rs.40.00"_s},
        {u"\u21B3 CN-0001"_s, u"2026-02-15 02:00"_s, u"Void"_s, u"-Rs.40.00"_s},
        {u"INV-0001"_s, u"2026-01-10 22:15"_s, u"Cash"_s, u"Rs.30.00"_s},
        {u"\u21B3 CN-0002"_s, u"2026-02-20 21:00"_s, u"Return"_s, u"-Rs.10.00"_s},
        {u"\u21B3 CN-0003"_s, u"2026-03-01 23:00"_s, u"Return"_s, u"-Rs.20.00"_s},
    };
    QCOMPARE(model->rowCount(), 5);
    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < 4; ++column)
            QCOMPARE(model->data(model->index(row, column)).toString(), expected[row][column]);
    }
    // A credit note's row is no invoice to print again.
    auto* print = dialog.findChild<QPushButton*>(u"printRoll"_s);
    dialog.table()->selectRow(3);
    QVERIFY(!print->isEnabled());
    dialog.table()->selectRow(2);
    QVERIFY(print->isEnabled());
}

void TestCustomerView::history_prints_either_document_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("viewer"); // whether the desktop opens the PDF
    QTest::addColumn<int>("page_width");
    QTest::newRow("roll receipt") << u"printRoll"_s << true << 226;
    QTest::newRow("A4 invoice") << u"printA4"_s << true << 595;
    QTest::newRow("A4 invoice, no PDF viewer") << u"printA4"_s << false << 595;
}

void TestCustomerView::history_prints_either_document()
{
    QFETCH(QString, button);
    QFETCH(bool, viewer);
    QFETCH(int, page_width);
    add_sale(1, QStringLiteral("INV-0001"), QStringLiteral("2026-01-10 09:15:00.000000"), 12.5,
             "Cash");
    add_sale(1, QStringLiteral("INV-0002"), QStringLiteral("2026-02-14 12:00:00.000000"), 40.0,
             "Card");
    m_bed->desktop.accepts = viewer;
    TestStore::set_setting("receipt_printer_width", QStringLiteral("80"));
    PurchaseHistoryDialog dialog(1, QStringLiteral("Arlo Fenn"), QStringLiteral("Rs."));
    auto* print = dialog.findChild<QPushButton*>(button);
    QVERIFY(print);
    QVERIFY(!print->isEnabled()); // no invoice chosen yet
    dialog.table()->selectRow(1); // the older one
    QVERIFY(print->isEnabled());
    QTest::mouseClick(print, Qt::LeftButton);
    QCOMPARE(m_bed->desktop.opened.size(), 1);
    QVERIFY(m_bed->desktop.opened[0].contains(QStringLiteral("INV-0001")));
    QCOMPARE(qRound(document_tools::page_size(m_bed->desktop.opened[0]).width()), page_width);
    if (viewer) {
        QVERIFY(m_bed->dialogs.requests.empty());
    } else {
        QCOMPARE(m_bed->dialogs.titles(), QStringList{u"Print Error"_s});
        QVERIFY(m_bed->dialogs.requests[0].text.contains(QStringLiteral("INV-0001")));
    }
}

void TestCustomerView::history_prints_a4_on_the_system_printer_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::newRow("printed") << true;
    QTest::newRow("print dialog cancelled") << false;
}

void TestCustomerView::history_prints_a4_on_the_system_printer()
{
    QFETCH(bool, accepted);
    add_sale(1, QStringLiteral("INV-0001"), QStringLiteral("2026-01-10 09:15:00.000000"), 12.5,
             "Cash");
    PurchaseHistoryDialog dialog(1, QStringLiteral("Arlo Fenn"), QStringLiteral("Rs."));
    auto* print = dialog.findChild<QPushButton*>(QStringLiteral("printA4System"));
    QVERIFY(print);
    QVERIFY(!print->isEnabled());
    dialog.table()->selectRow(0);
    QVERIFY(print->isEnabled());
    QTemporaryDir out;
    const QString printed = QDir(out.path()).filePath(QStringLiteral("printed.pdf"));
    if (accepted)
        m_bed->dialogs.answer_text(printed);
    else
        m_bed->dialogs.answer_no();
    QTest::mouseClick(print, Qt::LeftButton);
    QCOMPARE(m_bed->dialogs.titles(), QStringList{u"Print A4 Invoice"_s});
    QCOMPARE(m_bed->dialogs.requests[0].kind, dialogs::Kind::Print);
    QVERIFY(m_bed->desktop.opened.isEmpty()); // the printer, not a viewer
    QCOMPARE(QFileInfo::exists(printed), accepted);
    if (!accepted)
        return;
    // The printer was given the A4 page.
    QCOMPARE(document_tools::page_count(printed), 1);
    const QSizeF page = document_tools::page_size(printed);
    QVERIFY2(qAbs(page.width() - 595.0) < 2 && qAbs(page.height() - 842.0) < 2,
             qPrintable(QStringLiteral("%1 x %2").arg(page.width()).arg(page.height())));
}

QTEST_MAIN(TestCustomerView)
#include "test_customer_view.moc"

#include "stock_customer_rows.h"

#include "keys.h"

#include "controllers/customer_credit.h"
#include "controllers/stock_controller.h"
#include "controllers/tenders.h"
#include "database/connection.h"
#include "database/settings_store.h"
#include "local_days.h"
#include "services/account_documents.h"
#include "views/customers/customer_form_dialog.h"
#include "views/customers/customer_view.h"
#include "views/customers/purchase_history_dialog.h"
#include "views/stock/inventory_view.h"
#include "views/stock/ledger_model.h"
#include "views/stock/product_picker.h"
#include "views/stock/purchase_order_dialog.h"
#include "views/stock/stock_adjustment_dialog.h"
#include "views/stock/supplier_form_dialog.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>
#include <utility>

namespace {

// The administrator every generated store starts with.
constexpr qint64 kAdministrator = 1;

struct Screens
{
    std::unique_ptr<QWidget> window;
    InventoryView* inventory = nullptr;
    CustomerView* customers = nullptr;
    QLineEdit* ledger_search = nullptr;
    QLineEdit* customer_search = nullptr;
    std::unique_ptr<PurchaseOrderDialog> order;
};

// Builds the dialog, shows it and lets it draw, then closes it.
template <typename Make> std::function<void()> open_dialog(Make make)
{
    return [make] {
        std::unique_ptr<QDialog> dialog(make());
        dialog->show();
        QCoreApplication::processEvents();
        dialog->close();
    };
}

// A keystroke into a search field after `before` was typed; the table is redrawn.
BenchRow keystroke(const QString& name, QLineEdit* field, QAbstractItemView* table,
                   const QString& before, const QString& last, double budget)
{
    BenchRow row{name,
                 [=] {
                     type_text(field, last);
                     table->viewport()->repaint();
                 },
                 {},
                 20,
                 budget,
                 {}};
    row.setup = [=] {
        field->clear();
        field->setFocus();
        type_text(field, before);
        QCoreApplication::processEvents();
    };
    return row;
}

} // namespace

std::vector<BenchRow> stock_customer_rows(const StoreSize& size)
{
    auto screens = std::make_shared<Screens>();
    screens->window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(screens->window.get());
    screens->inventory = new InventoryView(screens->window.get(), kAdministrator);
    screens->customers = new CustomerView(screens->window.get());
    layout->addWidget(screens->inventory);
    layout->addWidget(screens->customers);
    screens->window->resize(1280, 1600);
    screens->window->show();
    QCoreApplication::processEvents();
    screens->ledger_search =
        screens->inventory->findChild<QLineEdit*>(QStringLiteral("ledgerSearch"));
    screens->customer_search =
        screens->customers->findChild<QLineEdit*>(QStringLiteral("customerSearch"));
    auto* ledger = screens->inventory->findChild<QAbstractItemView*>(QStringLiteral("ledgerTable"));
    auto* customer_table =
        screens->customers->findChild<QAbstractItemView*>(QStringLiteral("customerTable"));
    const auto suppliers = StockController::get_suppliers();
    screens->order =
        std::make_unique<PurchaseOrderDialog>(kAdministrator, suppliers, QStringLiteral("$"));
    screens->order->show();
    QCoreApplication::processEvents();
    ProductPicker* picker = screens->order->picker();
    // The first generated customer: it has its share of the sales, and the
    // longest account.
    const qint64 buyer = 4;

    std::vector<BenchRow> rows;
    rows.push_back({QStringLiteral("InventoryView::refresh_view"),
                    [screens] { screens->inventory->refresh_view(); },
                    {},
                    20,
                    16.0,
                    {}});
    rows.push_back(keystroke(QStringLiteral("ledger search keystroke 'te'+'a'"),
                             screens->ledger_search, ledger, QStringLiteral("te"),
                             QStringLiteral("a"), 16.0));
    rows.push_back(keystroke(QStringLiteral("ledger search keystroke 'zz'+'q'"),
                             screens->ledger_search, ledger, QStringLiteral("zz"),
                             QStringLiteral("q"), 16.0));
    // What the worker's read of every reference, note and reason takes
    // before the window lists its answer (the keystroke returns at once).
    BenchRow ledger_read =
        keystroke(QStringLiteral("ledger search 'zzq', answer read off the window"),
                  screens->ledger_search, ledger, QStringLiteral("zz"), QStringLiteral("q"), 0.0);
    const auto* ledger_model = qobject_cast<const LedgerModel*>(ledger->model());
    ledger_read.operation = [=] {
        type_text(screens->ledger_search, QStringLiteral("q"));
        while (ledger_model->searching())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        ledger->viewport()->repaint();
    };
    ledger_read.runs = 5;
    ledger_read.warmup = 1;
    rows.push_back(ledger_read);
    rows.push_back({QStringLiteral("open StockAdjustmentDialog"),
                    open_dialog([] { return new StockAdjustmentDialog(kAdministrator); }),
                    {},
                    20,
                    16.0,
                    {}});
    rows.push_back({QStringLiteral("open PurchaseOrderDialog"),
                    open_dialog([suppliers] {
                        return new PurchaseOrderDialog(kAdministrator, suppliers,
                                                       QStringLiteral("$"));
                    }),
                    {},
                    20,
                    16.0,
                    {}});
    rows.push_back({QStringLiteral("open SupplierFormDialog"),
                    open_dialog([] { return new SupplierFormDialog(kAdministrator); }),
                    {},
                    20,
                    16.0,
                    {}});
    BenchRow arrow{QStringLiteral("picker drop-down opened"),
                   [picker] {
                       picker->showPopup();
                       picker->suggestions()->viewport()->repaint();
                   },
                   {},
                   20,
                   16.0,
                   {}};
    arrow.setup = [picker] { picker->hidePopup(); };
    rows.push_back(arrow);
    rows.push_back(keystroke(QStringLiteral("picker keystroke 'mi'+'l'"), picker->lineEdit(),
                             picker->suggestions(), QStringLiteral("mi"), QStringLiteral("l"),
                             16.0));
    rows.push_back(keystroke(QStringLiteral("picker keystroke 'zz'+'q' (none)"), picker->lineEdit(),
                             picker->suggestions(), QStringLiteral("zz"), QStringLiteral("q"),
                             16.0));
    BenchRow scan{QStringLiteral("picker barcode scan and Enter"),
                  [picker] { send_key(picker->lineEdit(), Qt::Key_Return); },
                  {},
                  30,
                  16.0,
                  {}};
    scan.setup = [picker, size] {
        picker->hidePopup();
        picker->lineEdit()->setText(bench_data::barcode_of(size.products / 2));
    };
    rows.push_back(scan);

    rows.push_back({QStringLiteral("CustomerView::refresh_view"),
                    [screens] { screens->customers->refresh_view(); },
                    {},
                    20,
                    16.0,
                    {}});
    rows.push_back(keystroke(QStringLiteral("customer search keystroke 'su'+'n'"),
                             screens->customer_search, customer_table, QStringLiteral("su"),
                             QStringLiteral("n"), 16.0));
    rows.push_back(keystroke(QStringLiteral("customer search keystroke '+91 9'+'8'"),
                             screens->customer_search, customer_table, QStringLiteral("+91 9"),
                             QStringLiteral("8"), 16.0));
    rows.push_back(keystroke(QStringLiteral("customer search keystroke 'zz'+'q' (none)"),
                             screens->customer_search, customer_table, QStringLiteral("zz"),
                             QStringLiteral("q"), 16.0));
    // One and two characters, few matches by name and by phone, many phone
    // matches, and the wildcards.
    const std::pair<const char*, const char*> more_keystrokes[] = {
        {"", "s"},     {"s", "u"},   {"Customer 4242", "1"}, {"+91 90000424", "2"},
        {"9000", "4"}, {"su%", "y"}, {"u_n", "y"},           {"%", "_"},
    };
    for (const auto& [before, last] : more_keystrokes) {
        rows.push_back(keystroke(QStringLiteral("customer search keystroke '%1'+'%2'")
                                     .arg(QString::fromUtf8(before), QString::fromUtf8(last)),
                                 screens->customer_search, customer_table,
                                 QString::fromUtf8(before), QString::fromUtf8(last), 16.0));
    }
    // The list by what is owed, most first, and only those who owe.
    auto* order = screens->customers->findChild<QComboBox*>(QStringLiteral("customerOrder"));
    auto* owing = screens->customers->findChild<QCheckBox*>(QStringLiteral("onlyOwing"));
    // As the list by name is timed: the rows read and their buttons made.
    BenchRow by_balance{QStringLiteral("CustomerView::refresh_view sorted by balance"),
                        [screens] { screens->customers->refresh_view(); },
                        {},
                        20,
                        16.0,
                        {}};
    by_balance.setup = [screens, order, owing] {
        screens->customer_search->clear();
        owing->setChecked(false);
        order->setCurrentIndex(1);
    };
    by_balance.bare = [] {
        get_db_read_session([](Session& s) {
            auto page = s.query("SELECT * FROM customers ORDER BY -IFNULL(balance_due, 0), name, "
                                "id LIMIT 100");
            while (page.executeStep()) {
            }
        });
    };
    rows.push_back(by_balance);
    BenchRow owing_row = by_balance;
    owing_row.name = QStringLiteral("CustomerView::refresh_view only who owe, by balance");
    owing_row.setup = [screens, order, owing] {
        screens->customer_search->clear();
        order->setCurrentIndex(1);
        owing->setChecked(true);
    };
    owing_row.bare = {};
    rows.push_back(owing_row);
    BenchRow keystroke_by_balance = keystroke(
        QStringLiteral("customer search keystroke 'su'+'n' sorted by balance"),
        screens->customer_search, customer_table, QStringLiteral("su"), QStringLiteral("n"), 16.0);
    const auto typed = keystroke_by_balance.setup;
    keystroke_by_balance.setup = [typed, order, owing] {
        owing->setChecked(false);
        order->setCurrentIndex(1);
        typed();
    };
    rows.push_back(keystroke_by_balance);
    // The regular's whole history: 1,000 entries, read and printed as A4.
    const QDate first_day = local_days::today().addDays(-size.days - 1);
    BenchRow statement{
        QStringLiteral("customer statement of %1 entries (read and A4 PDF)")
            .arg(StoreSize::kRegularEntries),
        [buyer, first_day] {
            const auto result = customer_credit::statement(buyer, first_day, local_days::today());
            if (!result.ok || result.statement->entries.size() <
                                  static_cast<std::size_t>(StoreSize::kRegularEntries))
                throw std::runtime_error("the regular's statement is short");
            account_documents::statement_pdf(*result.statement,
                                             read_settings().value_or(SettingsMap{}));
        },
        {},
        10,
        200.0,
        {}};
    statement.bare = [buyer, first_day] {
        get_db_read_session([&](Session& s) {
            const QString from = local_days::stored_start_of(first_day);
            auto sales =
                s.query("SELECT s.invoice_number, s.created_at, SUM(p.amount) FROM sales s "
                        "JOIN sale_payments p ON p.sale_id = s.id AND p.tender = ? "
                        "WHERE s.customer_id = ? AND s.created_at >= ? GROUP BY s.id",
                        tenders::kCredit, buyer, from);
            while (sales.executeStep()) {
            }
            auto paid = s.query("SELECT receipt_number, created_at, tender, amount FROM "
                                "customer_payments WHERE customer_id = ? AND created_at >= ?",
                                buyer, from);
            while (paid.executeStep()) {
            }
        });
    };
    rows.push_back(statement);

    rows.push_back({QStringLiteral("open CustomerFormDialog (edit)"),
                    open_dialog([buyer] {
                        StoredCustomer c;
                        c.id = buyer;
                        c.name = QStringLiteral("Bench Customer");
                        c.loyalty_points = 2500000;
                        return new CustomerFormDialog(c);
                    }),
                    {},
                    20,
                    16.0,
                    {}});
    rows.push_back({QStringLiteral("open PurchaseHistoryDialog"),
                    open_dialog([buyer] {
                        return new PurchaseHistoryDialog(buyer, QStringLiteral("Bench Customer"),
                                                         QStringLiteral("$"));
                    }),
                    {},
                    20,
                    16.0,
                    {}});
    return rows;
}

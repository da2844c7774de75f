#include "stock_customer_rows.h"

#include "keys.h"

#include "controllers/stock_controller.h"
#include "views/customers/customer_form_dialog.h"
#include "views/customers/customer_view.h"
#include "views/customers/purchase_history_dialog.h"
#include "views/stock/inventory_view.h"
#include "views/stock/product_picker.h"
#include "views/stock/purchase_order_dialog.h"
#include "views/stock/stock_adjustment_dialog.h"
#include "views/stock/supplier_form_dialog.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace {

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
    screens->inventory = new InventoryView(screens->window.get());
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
    screens->order = std::make_unique<PurchaseOrderDialog>(suppliers, QStringLiteral("$"));
    screens->order->show();
    QCoreApplication::processEvents();
    ProductPicker* picker = screens->order->picker();
    // The first generated customer: it has its share of the sales.
    const qint64 buyer = 4;
    (void)size;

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
    rows.push_back({QStringLiteral("open StockAdjustmentDialog"),
                    open_dialog([] { return new StockAdjustmentDialog(); }),
                    {},
                    20,
                    16.0,
                    {}});
    rows.push_back({QStringLiteral("open PurchaseOrderDialog"),
                    open_dialog([suppliers] {
                        return new PurchaseOrderDialog(suppliers, QStringLiteral("$"));
                    }),
                    {},
                    20,
                    16.0,
                    {}});
    rows.push_back({QStringLiteral("open SupplierFormDialog"),
                    open_dialog([] { return new SupplierFormDialog(); }),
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

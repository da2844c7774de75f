#pragma once

#include "controllers/stock_records.h"
#include "views/common/screen_view.h"

class LedgerModel;
class QCheckBox;
class QLabel;
class QPushButton;
class QDateEdit;
class QLineEdit;
class QTabWidget;
class QTableView;
class QTableWidget;

// Stock movements other than sales: the stock ledger with its search, manual
// adjustments, supplier profiles and goods received against purchase orders.
// Without the stock right the ledger and the orders are shown, but nothing
// that changes stock or suppliers is offered, and a key line says why.
class InventoryView final : public ScreenView
{
    Q_OBJECT

public:
    InventoryView(QWidget* parent, qint64 operator_id);
    ~InventoryView() override;
    InventoryView(const InventoryView&) = delete;
    InventoryView& operator=(const InventoryView&) = delete;

    void refresh_view() override;
    void load_currency_preference();
    void load_stock_history();
    void load_suppliers();

    const QString& currency_symbol() const { return m_currency; }

public slots:
    void open_adjustment_dialog();
    void open_po_dialog();
    void open_add_supplier();
    void open_edit_supplier(const SupplierRecord& supplier);
    void open_supplier_orders(const SupplierRecord& supplier);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* build_ledger_tab();
    QWidget* build_supplier_tab();
    void fit_ledger_columns();

    qint64 m_operator_id = 0;
    bool m_changes_stock = false; // the operator's stock right
    QString m_currency = QStringLiteral("$");
    QTabWidget* m_tabs = nullptr;
    QLineEdit* m_search = nullptr;
    QCheckBox* m_date_filter = nullptr;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QTableView* m_ledger = nullptr;
    LedgerModel* m_ledger_model = nullptr;
    QLabel* m_ledger_searching = nullptr; // shown while a search reads the whole ledger
    bool m_ledger_sized_by_hand = false;  // a person's widths stay
    bool m_fitting_ledger = false;        // our own resizing, not the person's
    QTableWidget* m_suppliers = nullptr;
};

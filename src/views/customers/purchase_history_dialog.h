#pragma once

#include "controllers/sales_records.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <optional>
#include <vector>

class QPushButton;
class QTableView;

// One customer's invoices, newest first, read a page at a time as the table
// scrolls; each invoice's returns (credit notes) are listed under it.
class PurchaseHistoryModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int kPage = 200; // invoices a page
    // The invoice number of a sale's row; empty on a return's row.
    static constexpr int kInvoiceRole = Qt::UserRole + 1;

    PurchaseHistoryModel(qint64 customer_id, const QString& currency_symbol, QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    struct Row
    {
        bool is_return = false;
        QString number; // the invoice's, or the credit note's
        QString date;   // local time
        QString kind;   // the payment mode, or "Return" / "Void"
        QString amount;
    };

    qint64 m_customer_id;
    QString m_symbol;
    std::vector<Row> m_rows;
    // The last sale read: where the next page goes on from.
    qint64 m_last_sale_id = 0;
    QString m_last_sale_at;
    bool m_complete = false;
    bool m_fetching = false; // inside fetchMore: a nested ask is refused
};

// The invoices of one customer; the one selected can be printed again as
// the roll receipt or the A4 invoice.
class PurchaseHistoryDialog final : public QDialog
{
    Q_OBJECT

public:
    PurchaseHistoryDialog(qint64 customer_id, const QString& customer_name,
                          const QString& currency_symbol, QWidget* parent = nullptr);

    QTableView* table() const { return m_table; }

    // Lets a bill be picked (for a return): a button with that text, the
    // default, accepts the dialog with the selected bill, as Enter or a
    // double-click on a row does.
    void offer_pick(const QString& button_text);
    // The invoice number of the bill picked; empty when none was.
    const QString& picked_invoice() const { return m_picked; }

private:
    // The selected row's invoice number; empty when none is selected, or a
    // return's row is.
    QString selected_invoice() const;
    // The selected sale as its documents print it; says so when it cannot be read.
    std::optional<InvoiceRecord> selected_record();
    void print_selected(bool a4);
    void print_on_system_printer();

    QTableView* m_table = nullptr;
    QPushButton* m_print_roll = nullptr;
    QPushButton* m_print_a4 = nullptr;
    QPushButton* m_print_system = nullptr;
    QPushButton* m_pick = nullptr;
    QString m_picked;
};

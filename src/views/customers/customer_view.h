#pragma once

#include "controllers/sales_records.h"
#include "views/common/screen_view.h"

#include <set>

class CustomerListModel;
class QLineEdit;
class QTableView;

// The register of known customers with a live search by name or phone; from
// it customers are created, edited and their invoices looked at.
class CustomerView final : public ScreenView
{
    Q_OBJECT

public:
    explicit CustomerView(QWidget* parent);

    void refresh_view() override;
    void load_currency_preference();

    const QString& currency_symbol() const { return m_currency; }
    CustomerListModel* model() const { return m_model; }

public slots:
    void open_add_dialog();
    void open_edit_dialog(const StoredCustomer& customer);
    void view_purchase_history(qint64 customer_id, const QString& customer_name);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The Edit and Invoices buttons exist only for the rows in view.
    void place_row_buttons();
    QWidget* make_row_buttons(int row);

    QString m_currency = QStringLiteral("$");
    QLineEdit* m_search = nullptr;
    QTableView* m_table = nullptr;
    CustomerListModel* m_model = nullptr;
    std::set<int> m_button_rows;
};

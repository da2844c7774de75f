#pragma once

#include "controllers/sales_records.h"
#include "views/common/screen_view.h"

#include <optional>
#include <set>

class CustomerListModel;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableView;
class TillPrinter;

// The register of known customers with a live search by name or phone,
// listed by name or by what they owe; from it customers are created, edited,
// their invoices looked at, their dues paid and their statements made.
class CustomerView final : public ScreenView
{
    Q_OBJECT

public:
    // `operator_id`: who is logged in; dues payments are recorded as theirs.
    explicit CustomerView(QWidget* parent, qint64 operator_id = 0);

    void refresh_view() override;
    void load_currency_preference();

    const QString& currency_symbol() const { return m_currency; }
    CustomerListModel* model() const { return m_model; }

public slots:
    void open_add_dialog();
    void open_edit_dialog(const StoredCustomer& customer);
    void view_purchase_history(qint64 customer_id, const QString& customer_name);
    // For the customer selected in the list.
    void take_payment();
    void make_statement();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The Edit and Invoices buttons exist only for the rows in view.
    void place_row_buttons();
    QWidget* make_row_buttons(int row);
    void apply_listing();
    void update_selection_actions();
    std::optional<StoredCustomer> selected_customer() const;
    // The customer's row among those fetched, or -1.
    int row_of(qint64 customer_id) const;

    QString m_currency = QStringLiteral("$");
    qint64 m_operator_id = 0;
    QLineEdit* m_search = nullptr;
    QComboBox* m_order = nullptr;
    QCheckBox* m_owing = nullptr;
    QPushButton* m_pay = nullptr;
    QPushButton* m_statement = nullptr;
    TillPrinter* m_printer = nullptr;
    QTableView* m_table = nullptr;
    CustomerListModel* m_model = nullptr;
    std::set<int> m_button_rows;
};

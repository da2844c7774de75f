#pragma once

#include "controllers/product_records.h"
#include "views/common/screen_view.h"

class ProductActionsDelegate;
class ProductTableModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// The products screen: search and category filter over the catalogue, the
// product table with its Edit / Delete / Barcode actions, the product form,
// the category and brand lists, and the product workbook import and export.
// What the operator may not do (edit the catalogue, import) is not offered,
// and a key line says why.
class ProductView final : public ScreenView
{
    Q_OBJECT

public:
    ProductView(QWidget* parent, qint64 operator_id);
    ~ProductView() override;

    void refresh_view() override;
    void load_currency_preference();

    ProductTableModel* model() const { return m_model; }
    ProductActionsDelegate* actions() const { return m_actions; }

public slots:
    void open_add_dialog();
    void open_edit_dialog(const CatalogueProduct& product);
    void delete_product(qint64 product_id, const QString& name);
    void preview_barcode(const QString& barcode);
    void open_categories_dialog();
    void open_brands_dialog();
    void import_excel();
    void export_excel();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* build_action_bar();
    // Shows what the operator may do, and the key to what is not offered.
    void apply_rights();
    void rebuild_category_filter();
    void handle_action(int action, int row);
    // Until the person sets widths of their own, every column is as wide as
    // its texts in a sample of the loaded rows; then the name column takes
    // any width left over.
    void fit_columns();
    void fill_with_name();
    void column_resized(int column, int new_width);
    void save_widths();

    qint64 m_operator_id = 0;
    QString m_currency = QStringLiteral("$");
    QLabel* m_rights_key = nullptr;
    QPushButton* m_import = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_categories = nullptr;
    QPushButton* m_brands = nullptr;
    QLineEdit* m_search = nullptr;
    QComboBox* m_category = nullptr;
    QTableView* m_table = nullptr;
    ProductTableModel* m_model = nullptr;
    ProductActionsDelegate* m_actions = nullptr;
    bool m_widths_chosen = false; // the person's widths (kept ones or dragged) rule
    bool m_unsaved = false;       // dragged since the widths were last kept
    bool m_fitting = false;       // our own resizing, not the person's
    int m_name_width = 0;         // the name's width before it takes the room left over
};

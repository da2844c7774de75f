#pragma once

#include "controllers/product_records.h"
#include "views/common/screen_view.h"

#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QTableWidget;
class ProductSearchModel;
struct CustomLabel;

// One entry of the print queue: a catalogue product (key: its id) or a
// custom label (key: "custom_" and the barcode), with its number of labels.
struct PrintQueueEntry
{
    QString key;
    QString id; // the product id, or the key of a custom label
    QString name;
    QString barcode;
    QString sku;
    double price = 0.0;
    double stock_qty = 0.0;
    int quantity = 1;
};

// "Barcodes": a queue of labels built by scanning, searching and typing in
// custom labels, printed as one A4 sheet; and sheets of fresh internal codes.
// The queue lives as long as the screen, across visits to other screens.
class MultipleBarcodeView final : public ScreenView
{
    Q_OBJECT

public:
    // The spin box's maximum; the queue never holds more labels of one entry.
    static constexpr int kMaxLabels = 1000;

    explicit MultipleBarcodeView(QWidget* parent);

    void refresh_view() override;

    const std::vector<PrintQueueEntry>& print_queue() const { return m_queue; }
    QString currency_symbol() const { return m_currency; }

public slots:
    void handle_scan();
    void handle_search(const QString& text);
    void take_search_result();
    void add_custom_barcode();
    void bulk_generate();
    void print_sheet();
    // The sheet through the system print dialog, beside the PDF hand-off.
    void print_sheet_on_printer();
    void clear_all();

private:
    QWidget* build_left_panel();
    QWidget* build_right_panel();
    void load_settings();
    void take_product(int row);
    template <typename ProductRecord> void add_product(const ProductRecord& product);
    void add_custom_label(const CustomLabel& label);
    PrintQueueEntry* find(const QString& key);
    void remove_entry(const QString& key);
    void redraw_table();
    void update_summary();
    // The queue's label sheet as a PDF; empty (after saying why) when none.
    QString make_sheet();

    std::vector<PrintQueueEntry> m_queue;
    QString m_currency = QStringLiteral("Rs.");
    QString m_theme = QStringLiteral("dark");

    QLineEdit* m_scan = nullptr;
    QLineEdit* m_search = nullptr;
    QListView* m_results = nullptr;
    ProductSearchModel* m_result_model = nullptr;
    QTableWidget* m_table = nullptr;
    QComboBox* m_columns = nullptr;
    QLabel* m_total_products = nullptr;
    QLabel* m_total_labels = nullptr;
};

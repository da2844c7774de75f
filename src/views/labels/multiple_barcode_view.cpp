#include "views/labels/multiple_barcode_view.h"

#include "controllers/product_controller.h"
#include "database/settings_store.h"
#include "number_format.h"
#include "platform/dialogs.h"
#include "services/printer_service.h"
#include "views/common/colours.h"
#include "views/common/plain_tooltip.h"
#include "views/common/system_print.h"
#include "views/labels/bulk_barcode_dialog.h"
#include "views/labels/custom_barcode_dialog.h"
#include "views/labels/product_search_model.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The widest the SKU column grows by itself.
constexpr int kSkuWidthCap = 170;

enum Column { Sku, Barcode, Name, StockQty, LabelQty, Actions };

QLabel* bold_label(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setProperty("role", QStringLiteral("section-title"));
    return label;
}

// Up and Down in the search field move through the results below it, so the
// keyboard alone can pick one.
class ResultKeys final : public QObject
{
public:
    ResultKeys(QListView* list, QObject* parent) : QObject(parent), m_list(list) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !m_list->isVisible())
            return QObject::eventFilter(watched, event);
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Down && key != Qt::Key_Up)
            return QObject::eventFilter(watched, event);
        const int rows = m_list->model()->rowCount();
        const int current = m_list->currentIndex().isValid() ? m_list->currentIndex().row() : -1;
        const int next =
            std::clamp(key == Qt::Key_Down ? current + 1 : current - 1, 0, std::max(rows - 1, 0));
        if (rows > 0)
            m_list->setCurrentIndex(m_list->model()->index(next, 0));
        return true;
    }

private:
    QListView* m_list;
};

} // namespace

MultipleBarcodeView::MultipleBarcodeView(QWidget* parent) : ScreenView(parent)
{
    setObjectName(QStringLiteral("barcodePrintView"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->setSpacing(15);
    layout->addWidget(build_left_panel(), 4);
    layout->addWidget(build_right_panel());

    // Active only while this screen is shown.
    auto* focus_scan = new QShortcut(QKeySequence(Qt::Key_F8), this);
    focus_scan->setContext(Qt::WindowShortcut);
    connect(focus_scan, &QShortcut::activated, this, [this] { m_scan->setFocus(); });

    load_settings();
    redraw_table();
}

QWidget* MultipleBarcodeView::build_left_panel()
{
    auto* panel = new QWidget(this);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* inputs = new QHBoxLayout();
    inputs->setSpacing(10);
    m_scan = new QLineEdit(panel);
    m_scan->setObjectName(QStringLiteral("scanInput"));
    m_scan->setPlaceholderText(QStringLiteral("Scan Barcode here to Add [F8 to focus]..."));
    m_scan->setFixedHeight(42);
    m_scan->setProperty("role", QStringLiteral("label-scan"));
    connect(m_scan, &QLineEdit::returnPressed, this, &MultipleBarcodeView::handle_scan);
    m_search = new QLineEdit(panel);
    m_search->setObjectName(QStringLiteral("searchInput"));
    m_search->setPlaceholderText(QStringLiteral("Search Product by Name/SKU to Add..."));
    m_search->setFixedHeight(42);
    m_search->setProperty("role", QStringLiteral("label-search"));
    // Wide enough for its whole hint; the scan field gives up the room.
    QFont hint_font = m_search->font();
    hint_font.setPixelSize(14);
    m_search->setMinimumWidth(
        QFontMetrics(hint_font).horizontalAdvance(m_search->placeholderText()) + 40);
    connect(m_search, &QLineEdit::textChanged, this, &MultipleBarcodeView::handle_search);
    connect(m_search, &QLineEdit::returnPressed, this, &MultipleBarcodeView::take_search_result);
    inputs->addWidget(m_scan, 3);
    inputs->addWidget(m_search, 2);
    layout->addLayout(inputs);

    m_result_model = new ProductSearchModel(this);
    m_results = new QListView(panel);
    m_results->setObjectName(QStringLiteral("searchResults"));
    m_results->setModel(m_result_model);
    m_results->setFixedHeight(120);
    m_results->setUniformItemSizes(true);
    m_results->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_results->hide();
    connect(m_results, &QListView::doubleClicked, this,
            [this](const QModelIndex& index) { take_product(index.row()); });
    m_search->installEventFilter(new ResultKeys(m_results, this));
    layout->addWidget(m_results);

    m_table = new QTableWidget(0, 6, panel);
    m_table->setObjectName(QStringLiteral("queueTable"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("SKU"), QStringLiteral("Barcode"),
                                        QStringLiteral("Product Name"), QStringLiteral("Stock Qty"),
                                        QStringLiteral("Label Qty"), QStringLiteral("Actions")});
    // Codes, figures and the label count take what they need (a label's code
    // is read off this list: it is never cut short); the name takes the rest
    // and is elided there, whole in its tooltip, so the count stays in view.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(Name, QHeaderView::Stretch);
    // Six columns in the width of a 1280 px window: less padding, so that no
    // heading and no usual SKU is cut short.
    m_table->setProperty("role", QStringLiteral("label-queue"));
    m_table->horizontalHeader()->setMinimumSectionSize(84);
    m_table->horizontalHeader()->setSectionResizeMode(Actions, QHeaderView::Fixed);
    m_table->setColumnWidth(Actions, 120);
    // A long SKU gives way (elided, whole in its tooltip) before the name
    // loses its heading.
    m_table->horizontalHeader()->setSectionResizeMode(Sku, QHeaderView::Interactive);
    auto fit_sku = [this] {
        m_table->resizeColumnToContents(Sku);
        m_table->setColumnWidth(Sku, std::min(m_table->columnWidth(Sku), kSkuWidthCap));
    };
    connect(m_table->model(), &QAbstractItemModel::rowsInserted, this, fit_sku);
    connect(m_table->model(), &QAbstractItemModel::rowsRemoved, this, fit_sku);
    connect(m_table->model(), &QAbstractItemModel::dataChanged, this, fit_sku);
    m_table->verticalHeader()->setVisible(false);
    m_table->verticalHeader()->setDefaultSectionSize(40);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(m_table, 1);
    return panel;
}

QWidget* MultipleBarcodeView::build_right_panel()
{
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("card"));
    panel->setProperty("role", QStringLiteral("card"));
    panel->setFixedWidth(280);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->setSpacing(12);

    layout->addWidget(bold_label(QStringLiteral("Print Configuration:"), panel));
    layout->addWidget(new QLabel(QStringLiteral("Columns per Sheet (A4):"), panel));
    m_columns = new QComboBox(panel);
    m_columns->setObjectName(QStringLiteral("columnsSelect"));
    m_columns->addItem(QStringLiteral("3 Columns"), 3);
    m_columns->addItem(QStringLiteral("4 Columns"), 4);
    m_columns->addItem(QStringLiteral("5 Columns"), 5);
    m_columns->setCurrentIndex(1);
    layout->addWidget(m_columns);

    auto* custom = new QPushButton(QStringLiteral("+ Add Custom Barcode"), panel);
    custom->setObjectName(QStringLiteral("customBarcodeButton"));
    connect(custom, &QPushButton::clicked, this, &MultipleBarcodeView::add_custom_barcode);
    layout->addWidget(custom);
    auto* bulk = new QPushButton(QStringLiteral("Bulk Gen Random Barcodes"), panel);
    bulk->setObjectName(QStringLiteral("bulkBarcodeButton"));
    connect(bulk, &QPushButton::clicked, this, &MultipleBarcodeView::bulk_generate);
    layout->addWidget(bulk);

    auto* line = new QFrame(panel);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    layout->addWidget(bold_label(QStringLiteral("Print Summary:"), panel));
    m_total_products = new QLabel(QStringLiteral("Total Products: 0"), panel);
    m_total_products->setObjectName(QStringLiteral("totalProductsLabel"));
    m_total_labels = new QLabel(QStringLiteral("Total Labels to Print: 0"), panel);
    m_total_labels->setObjectName(QStringLiteral("totalLabelsLabel"));
    layout->addWidget(m_total_products);
    layout->addWidget(m_total_labels);
    layout->addStretch(1);

    auto* print = new QPushButton(QStringLiteral("PRINT BARCODE SHEET"), panel);
    print->setObjectName(QStringLiteral("successButton"));
    print->setProperty("role", QStringLiteral("success"));
    print->setFixedHeight(45);
    connect(print, &QPushButton::clicked, this, &MultipleBarcodeView::print_sheet);
    layout->addWidget(print);
    auto* system_printer = new QPushButton(QStringLiteral("Print..."), panel);
    system_printer->setObjectName(QStringLiteral("systemPrintButton"));
    system_printer->setToolTip(QStringLiteral("Print the sheet through the system print dialog"));
    connect(system_printer, &QPushButton::clicked, this,
            &MultipleBarcodeView::print_sheet_on_printer);
    layout->addWidget(system_printer);
    auto* clear = new QPushButton(QStringLiteral("Clear All"), panel);
    clear->setObjectName(QStringLiteral("dangerButton"));
    clear->setProperty("role", QStringLiteral("danger"));
    clear->setFixedHeight(40);
    connect(clear, &QPushButton::clicked, this, &MultipleBarcodeView::clear_all);
    layout->addWidget(clear);

    // The scanner types into whatever has focus: buttons never take it.
    for (auto* button : panel->findChildren<QPushButton*>())
        button->setFocusPolicy(Qt::NoFocus);
    return panel;
}

void MultipleBarcodeView::load_settings()
{
    m_currency = QStringLiteral("Rs.");
    m_theme = QStringLiteral("dark");
    if (const auto settings = read_settings()) {
        if (const auto found = settings->find(QStringLiteral("currency_symbol"));
            found != settings->end())
            m_currency = found->second;
        if (const auto found = settings->find(QStringLiteral("theme")); found != settings->end())
            m_theme = found->second;
    }
    m_result_model->set_text_color(
        colours::color(m_theme == QLatin1String("dark") ? colours::kText : colours::kTextOnLight));
}

void MultipleBarcodeView::refresh_view()
{
    load_settings();
    redraw_table();
    // Ready for the scanner as soon as the screen is shown.
    m_scan->setFocus();
}

// ---- adding to the queue ----

void MultipleBarcodeView::handle_scan()
{
    const QString barcode = m_scan->text().trimmed();
    m_scan->clear();
    if (barcode.isEmpty())
        return;
    if (const auto product = ProductController::get_product_by_barcode(barcode))
        add_product(*product);
    else
        dialogs::warning(this, QStringLiteral("Product Not Found"),
                         QStringLiteral("No product matches barcode: %1").arg(barcode));
    m_scan->setFocus();
}

void MultipleBarcodeView::handle_search(const QString& text)
{
    const QString query = text.trimmed();
    if (query.size() < 2) {
        m_results->hide();
        m_result_model->clear();
        return;
    }
    m_result_model->set_query(query);
    m_results->setVisible(m_result_model->rowCount() > 0);
}

void MultipleBarcodeView::take_search_result()
{
    if (!m_results->isVisible() || m_result_model->rowCount() == 0)
        return;
    const QModelIndex current = m_results->currentIndex();
    take_product(current.isValid() ? current.row() : 0);
}

void MultipleBarcodeView::take_product(int row)
{
    if (row < 0 || row >= m_result_model->rowCount())
        return;
    const CatalogueProduct product = m_result_model->product(row);
    add_product(product);
    m_search->clear();
    m_results->hide();
    m_scan->setFocus();
}

template <typename ProductRecord>
void MultipleBarcodeView::add_product(const ProductRecord& product)
{
    const QString key = QString::number(product.id);
    if (PrintQueueEntry* entry = find(key)) {
        entry->quantity = std::min(entry->quantity + 1, kMaxLabels);
    } else {
        m_queue.push_back({key, key, product.name, product.barcode, product.sku,
                           product.selling_price, product.stock_qty, 1});
    }
    redraw_table();
}

void MultipleBarcodeView::add_custom_label(const CustomLabel& label)
{
    const QString key = QStringLiteral("custom_") + label.barcode;
    if (PrintQueueEntry* entry = find(key)) {
        // The first label of a barcode keeps its name, SKU and price.
        entry->quantity = std::min(entry->quantity + label.quantity, kMaxLabels);
    } else {
        m_queue.push_back({key, key, label.name, label.barcode,
                           label.sku.isEmpty() ? QStringLiteral("CUSTOM") : label.sku, label.price,
                           0.0, std::min(label.quantity, kMaxLabels)});
    }
    redraw_table();
}

PrintQueueEntry* MultipleBarcodeView::find(const QString& key)
{
    const auto found = std::find_if(m_queue.begin(), m_queue.end(),
                                    [&](const PrintQueueEntry& e) { return e.key == key; });
    return found == m_queue.end() ? nullptr : &*found;
}

void MultipleBarcodeView::remove_entry(const QString& key)
{
    m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(),
                                 [&](const PrintQueueEntry& e) { return e.key == key; }),
                  m_queue.end());
    redraw_table();
}

void MultipleBarcodeView::clear_all()
{
    m_queue.clear();
    redraw_table();
}

void MultipleBarcodeView::add_custom_barcode()
{
    CustomBarcodeDialog dialog(m_currency, this);
    if (dialog.exec() == QDialog::Accepted)
        add_custom_label(dialog.label());
}

void MultipleBarcodeView::bulk_generate()
{
    BulkBarcodeDialog dialog(this);
    dialog.exec();
}

// ---- the table ----

void MultipleBarcodeView::redraw_table()
{
    m_table->setRowCount(0);
    m_table->setRowCount(static_cast<int>(m_queue.size()));
    int row = 0;
    for (const PrintQueueEntry& entry : m_queue) {
        auto cell = [&](int column, const QString& text) {
            auto* item = new QTableWidgetItem(text);
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            item->setToolTip(plain_tooltip(text));
            m_table->setItem(row, column, item);
        };
        cell(Sku, entry.sku);
        cell(Barcode, entry.barcode);
        cell(Name, entry.name);
        cell(StockQty, number_format::fixed(entry.stock_qty, 1));

        auto* quantity = new QSpinBox(m_table);
        quantity->setRange(1, kMaxLabels);
        // Set before it is wired, so that drawing never changes the queue.
        quantity->setValue(entry.quantity);
        const QString key = entry.key;
        connect(quantity, qOverload<int>(&QSpinBox::valueChanged), this, [this, key](int value) {
            if (PrintQueueEntry* e = find(key)) {
                e->quantity = value;
                update_summary();
            }
        });
        m_table->setCellWidget(row, LabelQty, quantity);

        auto* holder = new QWidget(m_table);
        auto* holder_layout = new QHBoxLayout(holder);
        holder_layout->setContentsMargins(0, 0, 0, 0);
        holder_layout->setAlignment(Qt::AlignCenter);
        auto* remove = new QPushButton(QStringLiteral("Delete"), holder);
        remove->setObjectName(QStringLiteral("dangerButton"));
        remove->setProperty("role", QStringLiteral("danger"));
        remove->setFocusPolicy(Qt::NoFocus);
        // Inside a 40 px row, with the theme's padding trimmed to fit.
        remove->setFixedHeight(30);
        // Queued: the redraw deletes the button that was clicked.
        connect(
            remove, &QPushButton::clicked, this, [this, key] { remove_entry(key); },
            Qt::QueuedConnection);
        holder_layout->addWidget(remove);
        m_table->setCellWidget(row, Actions, holder);
        ++row;
    }
    update_summary();
}

void MultipleBarcodeView::update_summary()
{
    int labels = 0;
    for (const PrintQueueEntry& entry : m_queue)
        labels += entry.quantity;
    m_total_products->setText(QStringLiteral("Total Products: %1").arg(m_queue.size()));
    m_total_labels->setText(QStringLiteral("Total Labels to Print: %1").arg(labels));
}

// ---- printing ----

QString MultipleBarcodeView::make_sheet()
{
    if (m_queue.empty()) {
        dialogs::warning(this, QStringLiteral("List Empty"),
                         QStringLiteral("No products have been added to the printing list."));
        return QString();
    }
    std::vector<LabelItem> items;
    items.reserve(m_queue.size());
    for (const PrintQueueEntry& entry : m_queue)
        items.push_back({entry.name, entry.barcode, entry.sku, entry.price,
                         static_cast<double>(entry.quantity)});
    try {
        return PrinterService::generate_barcode_sheet_pdf(items, m_columns->currentData().toInt(),
                                                          m_currency);
    } catch (const std::exception& e) {
        dialogs::critical(this, QStringLiteral("Printing Error"),
                          QStringLiteral("Failed to generate and print barcodes: %1")
                              .arg(QString::fromUtf8(e.what())));
        return QString();
    }
}

void MultipleBarcodeView::print_sheet_on_printer()
{
    const QString sheet = make_sheet();
    if (!sheet.isEmpty())
        system_print::print_pdf(this, sheet, QStringLiteral("Print Barcode Sheet"));
}

void MultipleBarcodeView::print_sheet()
{
    const QString sheet = make_sheet();
    if (sheet.isEmpty())
        return;
    try {
        PrinterService::print_pdf_win(sheet);
    } catch (const std::exception& e) {
        // The sheet is made; only the viewer did not take it. Say where it is.
        dialogs::critical(this, QStringLiteral("Printing Error"),
                          QStringLiteral("The label sheet was made, but no program opened it for "
                                         "printing (%1).\nOpen it from %2 to print it.")
                              .arg(QString::fromUtf8(e.what()), QDir::toNativeSeparators(sheet)));
    }
}

#include "product_view.h"

#include "category_brand_dialog.h"
#include "controllers/product_controller.h"
#include "database/settings_store.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "product_form_dialog.h"
#include "product_table_model.h"
#include "services/barcode_service.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

// Runs a long workbook job with a cancellable progress dialog, shown only
// when the job takes a moment.
OpResult with_progress(QWidget* parent, const QString& title, const QString& label,
                       const std::function<OpResult(const ProductController::Progress&)>& job, bool* cancelled)
{
    QProgressDialog progress(label, QStringLiteral("Cancel"), 0, 0, parent);
    progress.setObjectName(QStringLiteral("workbookProgress"));
    progress.setWindowTitle(title);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(400);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setMinimumWidth(360);
    const OpResult result = job([&](qint64 done, qint64 total) {
        progress.setMaximum(static_cast<int>(std::min<qint64>(total, 1 << 30)));
        progress.setValue(static_cast<int>(std::min<qint64>(done, 1 << 30)));
        QCoreApplication::processEvents();
        return !progress.wasCanceled();
    });
    *cancelled = progress.wasCanceled();
    return result;
}

} // namespace

ProductView::ProductView(QWidget* parent) : ScreenView(parent)
{
    setObjectName(QStringLiteral("productView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(15);
    layout->addWidget(build_action_bar());

    m_model = new ProductTableModel(this);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("productTable"));
    m_table->setModel(m_model);
    m_actions = new ProductActionsDelegate(m_table);
    m_table->setItemDelegate(m_actions);
    connect(m_actions, &ProductActionsDelegate::action_clicked, this, &ProductView::handle_action);
    auto* header = m_table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setSectionResizeMode(ProductTableModel::Name, QHeaderView::Fixed);
    header->setSectionResizeMode(ProductTableModel::Actions, QHeaderView::Fixed);
    header->resizeSection(ProductTableModel::Actions, 260);
    header->setMinimumSectionSize(60);
    m_table->verticalHeader()->setVisible(false);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(40);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideRight);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(m_table->verticalScrollBar(), &QScrollBar::valueChanged, this, &ProductView::fit_name_column);
    layout->addWidget(m_table, 1);

    load_currency_preference();
    refresh_view();
}

QWidget* ProductView::build_action_bar()
{
    auto* bar = new QWidget(this);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    m_search = new QLineEdit(bar);
    m_search->setObjectName(QStringLiteral("searchInput"));
    m_search->setPlaceholderText(QStringLiteral("Search SKU / Name / Barcode..."));
    m_search->setFixedWidth(280);
    connect(m_search, &QLineEdit::textChanged, this, &ProductView::refresh_view);
    layout->addWidget(m_search);

    m_category = new QComboBox(bar);
    m_category->setObjectName(QStringLiteral("categoryFilter"));
    m_category->setMinimumWidth(180);
    m_category->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_category->setMinimumContentsLength(16);
    connect(m_category, qOverload<int>(&QComboBox::currentIndexChanged), this, &ProductView::refresh_view);
    layout->addWidget(m_category);
    layout->addStretch(1);

    auto button = [&](const char* text, const char* object_name, auto slot) {
        auto* b = new QPushButton(QLatin1String(text), bar);
        b->setObjectName(QLatin1String(object_name));
        connect(b, &QPushButton::clicked, this, slot);
        layout->addWidget(b);
        return b;
    };
    button("Import Excel", "importButton", &ProductView::import_excel);
    button("Export Excel", "exportButton", &ProductView::export_excel);
    button("+ Add Product", "primaryButton", &ProductView::open_add_dialog)->setProperty("role", QStringLiteral("add"));
    button("Categories", "categoriesButton", &ProductView::open_categories_dialog);
    button("Brands", "brandsButton", &ProductView::open_brands_dialog);
    return bar;
}

void ProductView::load_currency_preference()
{
    const auto settings = read_settings();
    m_currency = QStringLiteral("$");
    if (settings) {
        const auto found = settings->find(QStringLiteral("currency_symbol"));
        if (found != settings->end())
            m_currency = found->second;
    }
}

void ProductView::refresh_view()
{
    load_currency_preference();
    m_model->set_currency(m_currency);
    rebuild_category_filter();
    const QVariant category = m_category->currentData();
    m_model->set_filter(m_search->text().trimmed(),
                        category.isValid() ? std::optional<qint64>(category.toLongLong()) : std::nullopt);
    fit_name_column();
}

void ProductView::rebuild_category_filter()
{
    const QSignalBlocker block(m_category);
    const bool had_choice = m_category->currentIndex() >= 0;
    const QVariant chosen = m_category->currentData();
    m_category->clear();
    m_category->addItem(QStringLiteral("All Categories"));
    for (const auto& category : ProductController::get_categories())
        m_category->addItem(category.name, category.id);
    const int again = had_choice && chosen.isValid() ? m_category->findData(chosen) : -1;
    m_category->setCurrentIndex(std::max(again, 0));
}

void ProductView::fit_name_column()
{
    const QFontMetrics metrics = m_table->fontMetrics();
    int widest = metrics.horizontalAdvance(m_model->headerData(ProductTableModel::Name, Qt::Horizontal).toString());
    const int rows = m_model->rowCount();
    int first = m_table->rowAt(0);
    int last = m_table->rowAt(m_table->viewport()->height() - 1);
    if (first < 0)
        first = 0;
    if (last < 0)
        last = std::min(rows, first + 30) - 1;
    for (int row = first; row <= last && row < rows; ++row) {
        widest = std::max(widest, metrics.horizontalAdvance(
                                      m_model->data(m_model->index(row, ProductTableModel::Name)).toString()));
    }
    // Cell padding of the theme, and a cap: a third of the table.
    const int cap = std::max(200, m_table->viewport()->width() / 3);
    m_table->horizontalHeader()->resizeSection(ProductTableModel::Name, std::min(widest + 28, cap));
}

void ProductView::resizeEvent(QResizeEvent* event)
{
    ScreenView::resizeEvent(event);
    fit_name_column();
}

void ProductView::handle_action(int action, int row)
{
    const auto product = m_model->product(row);
    if (!product)
        return;
    switch (action) {
    case ProductActionsDelegate::Edit: open_edit_dialog(*product); break;
    case ProductActionsDelegate::Delete: delete_product(product->id); break;
    case ProductActionsDelegate::Barcode: preview_barcode(product->barcode); break;
    default: break;
    }
}

void ProductView::open_add_dialog()
{
    auto categories = ProductController::get_categories();
    auto brands = ProductController::get_brands();
    if (categories.empty() || brands.empty()) {
        dialogs::warning(this, QStringLiteral("Initial Data Missing"),
                         QStringLiteral("Please create at least one Category and Brand first."));
        return;
    }
    ProductFormDialog dialog(std::move(categories), std::move(brands), std::nullopt, m_currency, this);
    if (dialog.exec() == QDialog::Accepted)
        refresh_view();
}

void ProductView::open_edit_dialog(const CatalogueProduct& product)
{
    ProductFormDialog dialog(ProductController::get_categories(), ProductController::get_brands(), product,
                             m_currency, this);
    if (dialog.exec() == QDialog::Accepted)
        refresh_view();
}

void ProductView::delete_product(qint64 product_id)
{
    if (!dialogs::question(this, QStringLiteral("Confirm Delete"),
                           QStringLiteral("Are you sure you want to delete this product? This action cannot be undone.")))
        return;
    const OpResult result = ProductController::delete_product(product_id);
    if (result.ok) {
        dialogs::information(this, QStringLiteral("Deleted"), result.message);
        refresh_view();
    } else {
        dialogs::critical(this, QStringLiteral("Error"), result.message);
    }
}

void ProductView::preview_barcode(const QString& barcode)
{
    if (barcode.isEmpty())
        return;
    try {
        const QString path = BarcodeService::generate_barcode(barcode, QStringLiteral("code128"));
        if (QFileInfo::exists(path))
            desktop::open_file(path);
    } catch (const std::exception& e) {
        dialogs::critical(this, QStringLiteral("Barcode Error"),
                          QStringLiteral("Failed to generate barcode: %1").arg(QString::fromUtf8(e.what())));
    }
}

void ProductView::open_categories_dialog()
{
    CategoryBrandDialog dialog(QStringLiteral("category"), this);
    dialog.exec();
    refresh_view();
}

void ProductView::open_brands_dialog()
{
    CategoryBrandDialog dialog(QStringLiteral("brand"), this);
    dialog.exec();
    refresh_view();
}

void ProductView::export_excel()
{
    const auto path = dialogs::get_save_file_name(this, QStringLiteral("Export Excel"), QStringLiteral("products.xlsx"),
                                                  QStringLiteral("Excel Files (*.xlsx)"));
    if (!path || path->isEmpty())
        return;
    bool cancelled = false;
    const OpResult result = with_progress(
        this, QStringLiteral("Export Excel"), QStringLiteral("Writing products..."),
        [&](const ProductController::Progress& p) { return ProductController::export_products_to_excel(*path, p); },
        &cancelled);
    if (cancelled)
        return;
    if (result.ok)
        dialogs::information(this, QStringLiteral("Export Success"), result.message);
    else
        dialogs::critical(this, QStringLiteral("Export Error"), result.message);
}

void ProductView::import_excel()
{
    const auto path = dialogs::get_open_file_name(this, QStringLiteral("Import Excel"), QString(),
                                                  QStringLiteral("Excel Files (*.xlsx)"));
    if (!path || path->isEmpty())
        return;
    bool cancelled = false;
    const OpResult result = with_progress(
        this, QStringLiteral("Import Excel"), QStringLiteral("Importing products..."),
        [&](const ProductController::Progress& p) { return ProductController::import_products_from_excel(*path, p); },
        &cancelled);
    if (result.ok) {
        // A cancelled import keeps (and reports) the rows saved before it stopped.
        dialogs::information(this, cancelled ? QStringLiteral("Import Cancelled") : QStringLiteral("Import Success"),
                             result.message);
        refresh_view();
    } else {
        dialogs::critical(this, QStringLiteral("Import Error"), result.message);
    }
}

/*
 * Runs the products screen: a bar with search, category filter and workbook and catalogue buttons,
 * a key explaining withheld rights, and a table fed by ProductTableModel whose action buttons
 * ProductActionsDelegate paints. Typing, picking a category, and any dialog that changed the
 * catalogue all lead to refresh_view, which resets the model's filter and then fits the columns.
 * Columns are sized from a sample of loaded rows until the person drags an edge; from then on
 * their widths are kept and saved on hide or destruction. Row button clicks arrive as a row
 * number, which is turned back into a product before the edit, delete or barcode step runs.
 */
#include "views/products/product_view.h"

#include "controllers/product_controller.h"
#include "controllers/rights.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "services/barcode_service.h"
#include "views/common/currency_setting.h"
#include "views/common/header_state.h"
#include "views/common/rights_key.h"
#include "views/common/workbook_job.h"
#include "views/products/category_brand_dialog.h"
#include "views/products/product_form_dialog.h"
#include "views/products/product_table_model.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <exception>

namespace {

// Key under which header_state keeps and restores this table's column widths.
const QString kWidthsKey = QStringLiteral("product_table");
// Column texts are measured in the rows in view and the loaded rows next to
// them, this many in all; never in the whole catalogue.
constexpr int kSampleRows = 30;

// Runs an import with a cancellable progress dialog, shown only when the
// job takes a moment. It stays on the window's thread: an import asks the
// owner questions part way through. (Exports run on a worker: workbook_job.)
OpResult with_progress(QWidget* parent, const QString& title, const QString& label,
                       const std::function<OpResult(const ProductController::Progress&)>& job,
                       bool* cancelled)
{
    // A range of 0 to 0 shows a busy bar until the first progress report sets a real maximum.
    QProgressDialog progress(label, QStringLiteral("Cancel"), 0, 0, parent);
    // The import's question lambda finds this dialog by this object name, so the two must match.
    progress.setObjectName(QStringLiteral("workbookProgress"));
    progress.setWindowTitle(title);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(400);
    // With auto close and reset off, reaching the maximum neither hides nor resets the dialog, so
    // wasCanceled is still readable once the job returns.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setMinimumWidth(360);
    OpResult result = job([&](qint64 done, qint64 total) {
        // QProgressDialog takes int, so counts are capped at 1 << 30 before the cast; a total of
        // 5,000,000,000 shows as 1,073,741,824 instead of wrapping.
        progress.setMaximum(static_cast<int>(std::min<qint64>(total, 1 << 30)));
        progress.setValue(static_cast<int>(std::min<qint64>(done, 1 << 30)));
        // The job runs on this thread, so events are pumped here to repaint the dialog and let a
        // Cancel click arrive; returning false asks the job to stop.
        QCoreApplication::processEvents();
        return !progress.wasCanceled();
    });
    *cancelled = progress.wasCanceled();
    return result;
}

} // namespace

ProductView::ProductView(QWidget* parent, qint64 operator_id)
    : ScreenView(parent), m_operator_id(operator_id)
{
    setObjectName(QStringLiteral("productView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(15);
    layout->addWidget(build_action_bar());
    m_rights_key = make_rights_key(QString(), this);
    layout->addWidget(m_rights_key);

    m_model = new ProductTableModel(this);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("productTable"));
    m_table->setModel(m_model);
    // Set as the delegate for every cell; its action_clicked carries the row, which handle_action
    // turns back into a product.
    m_actions = new ProductActionsDelegate(m_table);
    m_table->setItemDelegate(m_actions);
    connect(m_actions, &ProductActionsDelegate::action_clicked, this, &ProductView::handle_action);
    auto* header = m_table->horizontalHeader();
    // Columns the person can widen; the actions column holds its buttons.
    // Wider than the view, the table scrolls sideways.
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionResizeMode(ProductTableModel::Actions, QHeaderView::Fixed);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(60);
    // True when widths were kept from an earlier session; fitting is then skipped and the kept
    // name width becomes the base that fill_with_name grows from.
    if (header_state::restore(header, kWidthsKey)) {
        m_widths_chosen = true;
        m_name_width = header->sectionSize(ProductTableModel::Name);
    }
    // Whatever was kept, the buttons keep their room; a double click on an
    // edge fits the column to the same sample of rows as the first widths.
    header->setSectionResizeMode(ProductTableModel::Actions, QHeaderView::Fixed);
    header->resizeSection(ProductTableModel::Actions, 260);
    // Limits the header's own fit-to-contents on a double click to this many rows.
    header->setResizeContentsPrecision(kSampleRows);
    connect(header, &QHeaderView::sectionResized, this,
            [this](int column, int, int new_width) { column_resized(column, new_width); });
    m_table->verticalHeader()->setVisible(false);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows are a fixed 40 px, the same height apply_rights passes to button_rects when measuring
    // the actions column.
    m_table->verticalHeader()->setDefaultSectionSize(40);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideRight);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Lets eventFilter see the viewport's resizes and refit the columns.
    m_table->viewport()->installEventFilter(this);
    layout->addWidget(m_table, 1);

    // Order matters: apply_rights uses the buttons from build_action_bar and the delegate made
    // above, and refresh_view fills the model before its columns are fitted.
    apply_rights();
    load_currency_preference();
    refresh_view();
}

void ProductView::apply_rights()
{
    // Edit and Delete depend on the catalogue right; Barcode is always left shown.
    const bool edits = rights::allowed(m_operator_id, Right::EditCatalogue);
    const bool imports = rights::allowed(m_operator_id, Right::Import);
    m_add->setVisible(edits);
    m_categories->setVisible(edits);
    m_brands->setVisible(edits);
    m_import->setVisible(imports);
    m_actions->set_shown(ProductActionsDelegate::Edit, edits);
    m_actions->set_shown(ProductActionsDelegate::Delete, edits);
    // The actions column holds the buttons shown, and no empty room.
    int actions_width = 24;
    // Each shown button adds its width plus 6 px to a 24 px base; with only Barcode shown at width
    // w the column is 24 + w + 6.
    for (const QRect& r : m_actions->button_rects(QRect(0, 0, 0, 40)))
        actions_width += r.isEmpty() ? 0 : r.width() + 6;
    m_table->horizontalHeader()->resizeSection(ProductTableModel::Actions,
                                               edits ? 260 : actions_width);
    QStringList key;
    if (!edits)
        key << rights::refusal(Right::EditCatalogue) +
                   QStringLiteral(" Adding, editing and deleting products, categories and brands "
                                  "are not offered.");
    if (!imports)
        key << rights::refusal(Right::Import) +
                   QStringLiteral(" Importing a product workbook is not offered.");
    // One line per refused right; the key is hidden when the operator holds both rights.
    m_rights_key->setText(key.join(QLatin1Char('\n')));
    m_rights_key->setVisible(!key.isEmpty());
}

QWidget* ProductView::build_action_bar()
{
    auto* bar = new QWidget(this);
    // Six controls share one row: the sheet gives its buttons a little less padding.
    bar->setProperty("role", QStringLiteral("product-toolbar"));
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    m_search = new QLineEdit(bar);
    m_search->setObjectName(QStringLiteral("searchInput"));
    m_search->setPlaceholderText(QStringLiteral("Search SKU / Name / Barcode..."));
    // 280 px wide where the window leaves room for it.
    m_search->setMaximumWidth(280);
    m_search->setMinimumWidth(180);
    m_search->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Every keystroke restarts the listing from its first page with the new search.
    connect(m_search, &QLineEdit::textChanged, this, &ProductView::refresh_view);
    // Grows first (up to its 280 px), before the stretch takes the rest.
    layout->addWidget(m_search, 100);

    m_category = new QComboBox(bar);
    m_category->setObjectName(QStringLiteral("categoryFilter"));
    m_category->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_category->setMinimumContentsLength(14);
    m_category->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // qOverload picks the int signal; a new category restarts the listing like a new search.
    connect(m_category, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ProductView::refresh_view);
    layout->addWidget(m_category);
    layout->addStretch(1);

    // Makes a button on the bar, wires its click to the given member slot and returns it, so
    // apply_rights can hide the ones kept.
    auto button = [&](const char* text, const char* object_name, auto slot) {
        auto* b = new QPushButton(QLatin1String(text), bar);
        b->setObjectName(QLatin1String(object_name));
        connect(b, &QPushButton::clicked, this, slot);
        layout->addWidget(b);
        return b;
    };
    m_import = button("Import Excel", "importButton", &ProductView::import_excel);
    // Export is not kept, so it is never hidden by rights.
    button("Export Excel", "exportButton", &ProductView::export_excel);
    m_add = button("+ Add Product", "primaryButton", &ProductView::open_add_dialog);
    m_add->setProperty("role", QStringLiteral("primary"));
    m_categories = button("Categories", "categoriesButton", &ProductView::open_categories_dialog);
    m_brands = button("Brands", "brandsButton", &ProductView::open_brands_dialog);
    return bar;
}

void ProductView::load_currency_preference()
{
    m_currency = currency_symbol_setting();
}

void ProductView::refresh_view()
{
    // Read again on each refresh, so a symbol changed elsewhere shows on the next refresh.
    load_currency_preference();
    m_model->set_currency(m_currency);
    // Rebuilt before its choice is read, so a category deleted meanwhile drops out of the list and
    // the filter.
    rebuild_category_filter();
    const QVariant category = m_category->currentData();
    // "All Categories" carries no data, so it yields an invalid variant and no category filter.
    m_model->set_filter(m_search->text().trimmed(),
                        category.isValid() ? std::optional<qint64>(category.toLongLong())
                                           : std::nullopt);
    // Fitted after set_filter, so the sample is taken from the new listing.
    fit_columns();
}

void ProductView::rebuild_category_filter()
{
    // Clearing and refilling would otherwise emit currentIndexChanged and re-enter refresh_view.
    const QSignalBlocker block(m_category);
    // At the first call the combo is empty (index -1), so there is no earlier choice to keep.
    const bool had_choice = m_category->currentIndex() >= 0;
    const QVariant chosen = m_category->currentData();
    m_category->clear();
    m_category->addItem(QStringLiteral("All Categories"));
    for (const auto& category : ProductController::get_categories())
        m_category->addItem(category.name, category.id);
    // The earlier category is found again by id; if it is gone, findData gives -1 and std::max
    // falls back to row 0, "All Categories".
    const int again = had_choice && chosen.isValid() ? m_category->findData(chosen) : -1;
    m_category->setCurrentIndex(std::max(again, 0));
}

void ProductView::fit_columns()
{
    if (m_widths_chosen) {
        fill_with_name();
        return;
    }
    // m_fitting makes column_resized ignore the resizes below; QScopedValueRollback restores it on
    // return.
    const QScopedValueRollback fitting(m_fitting, true);
    auto* header = m_table->horizontalHeader();
    // One width per column before Actions, starting from the header's hint so every title fits.
    std::array<int, ProductTableModel::Actions> widths{};
    for (int c = 0; c < ProductTableModel::Actions; ++c)
        widths[static_cast<size_t>(c)] = header->sectionSizeHint(c);
    // The rows in view and those after them, up to the sample's size.
    const int first = std::max(0, m_table->rowAt(0));
    const int end = std::min(m_model->rowCount(), first + kSampleRows);
    if (first < end) {
        // Texts measured with the font; the cell's padding around them, as
        // the style draws it, taken once from one cell (asking the style for
        // every cell costs a keystroke its frame).
        const QFontMetrics metrics(m_table->font());
        auto text = [&](int row, int column) {
            return m_model->data(m_model->index(row, column)).toString();
        };
        // Padding is the cell's size hint minus its text width, plus 2: a hint of 90 for text 70
        // wide gives 22, added to every measured text.
        const int padding =
            m_table->sizeHintForIndex(m_model->index(first, ProductTableModel::Sku)).width() -
            metrics.horizontalAdvance(text(first, ProductTableModel::Sku)) + 2;
        for (int row = first; row < end; ++row) {
            for (int c = 0; c < ProductTableModel::Actions; ++c) {
                auto& width = widths[static_cast<size_t>(c)];
                width = std::max(width, metrics.horizontalAdvance(text(row, c)) + padding);
            }
        }
    }
    for (int c = 0; c < ProductTableModel::Actions; ++c) {
        // Name is left out here; fill_with_name sets its width from m_name_width.
        if (c != ProductTableModel::Name)
            header->resizeSection(c, widths[static_cast<size_t>(c)]);
    }
    // A very long name would push the other columns out of sight; past this
    // it is elided, whole in its tooltip.
    const int name_cap = std::max(280, m_table->viewport()->width() * 2 / 5);
    // With a 1000 px viewport the cap is 400; below 700 px the 280 floor applies.
    m_name_width = std::min(widths[ProductTableModel::Name], name_cap);
    fill_with_name();
}

void ProductView::fill_with_name()
{
    // Guards against column_resized taking this resize of Name for a drag.
    const QScopedValueRollback fitting(m_fitting, true);
    auto* header = m_table->horizontalHeader();
    int others = 0;
    for (int c = 0; c < ProductTableModel::ColumnCount; ++c) {
        // Hidden columns take no room; the actions column is counted with the rest.
        if (c != ProductTableModel::Name && !header->isSectionHidden(c))
            others += header->sectionSize(c);
    }
    // Name gets its own width or the room left over, whichever is larger: viewport 1200, others
    // 900, own width 200 gives 300.
    header->resizeSection(ProductTableModel::Name,
                          std::max(m_name_width, m_table->viewport()->width() - others));
}

void ProductView::column_resized(int column, int new_width)
{
    // Code-made resizes, and the actions column whose width only code sets, do not count as
    // choices.
    if (m_fitting || column == ProductTableModel::Actions)
        return;
    // The person dragged a column's edge: from now on their widths rule.
    m_widths_chosen = true;
    m_unsaved = true;
    // A dragged Name becomes its own width; dragging another column instead regrows Name to fill
    // the room left.
    if (column == ProductTableModel::Name)
        m_name_width = new_width;
    else
        fill_with_name();
}

void ProductView::save_widths()
{
    // Nothing is written unless a drag happened since the last save, so hiding and then destroying
    // the view saves once.
    if (!m_unsaved)
        return;
    // Kept with the name at its own width, not the room it took over here.
    auto* header = m_table->horizontalHeader();
    const QScopedValueRollback fitting(m_fitting, true);
    const int shown = header->sectionSize(ProductTableModel::Name);
    // If fill_with_name stretched Name to 400 but its own width is 250, 250 is stored and 400 put
    // back.
    header->resizeSection(ProductTableModel::Name, m_name_width);
    header_state::save(header, kWidthsKey);
    header->resizeSection(ProductTableModel::Name, shown);
    m_unsaved = false;
}

void ProductView::hideEvent(QHideEvent* event)
{
    // Saved on each hide as well as at destruction, so widths survive a screen switch.
    save_widths();
    ScreenView::hideEvent(event);
}

ProductView::~ProductView()
{
    save_widths();
}

bool ProductView::eventFilter(QObject* watched, QEvent* event)
{
    // The view's width changes with the window and with its vertical scroll
    // bar coming and going.
    if (watched == m_table->viewport() && event->type() == QEvent::Resize)
        fit_columns();
    // The event is passed on and not consumed here.
    return ScreenView::eventFilter(watched, event);
}

void ProductView::handle_action(int action, int row)
{
    // The row may no longer be in the listing, as after a refresh; then the click does nothing.
    const auto product = m_model->product(row);
    if (!product)
        return;
    switch (action) {
    case ProductActionsDelegate::Edit:
        open_edit_dialog(*product);
        break;
    case ProductActionsDelegate::Delete:
        delete_product(product->id, product->name);
        break;
    case ProductActionsDelegate::Barcode:
        preview_barcode(product->barcode);
        break;
    // Any other action number is ignored.
    default:
        break;
    }
}

void ProductView::open_add_dialog()
{
    auto categories = ProductController::get_categories();
    auto brands = ProductController::get_brands();
    // The form needs at least one category and brand, so it is not opened without both.
    if (categories.empty() || brands.empty()) {
        dialogs::warning(this, QStringLiteral("Initial Data Missing"),
                         QStringLiteral("Please create at least one Category and Brand first."));
        return;
    }
    // nullopt puts the form in add mode; the listing is refreshed only when the dialog is
    // accepted.
    ProductFormDialog dialog(m_operator_id, categories, brands, std::nullopt, m_currency, this);
    if (dialog.exec() == QDialog::Accepted)
        refresh_view();
}

void ProductView::open_edit_dialog(const CatalogueProduct& product)
{
    // Categories and brands are read fresh, so the form lists any made since the screen opened.
    ProductFormDialog dialog(m_operator_id, ProductController::get_categories(),
                             ProductController::get_brands(), product, m_currency, this);
    if (dialog.exec() == QDialog::Accepted)
        refresh_view();
}

void ProductView::delete_product(qint64 product_id, const QString& name)
{
    if (!dialogs::question(this, QStringLiteral("Confirm Delete"),
                           QStringLiteral("Are you sure you want to delete \"%1\"? This action "
                                          "cannot be undone.")
                               .arg(name)))
        return;
    // Runs only after the person confirms; the controller's message is shown either way and the
    // listing refreshed only on success.
    const OpResult result = ProductController::delete_product(m_operator_id, product_id);
    if (result.ok) {
        dialogs::information(this, QStringLiteral("Deleted"), result.message);
        refresh_view();
    } else {
        dialogs::critical(this, QStringLiteral("Error"), result.message);
    }
}

void ProductView::preview_barcode(const QString& barcode)
{
    // A product with no barcode opens nothing.
    if (barcode.isEmpty())
        return;
    try {
        // A std::exception thrown while making the image is caught below and shown; the file is
        // opened only if it exists.
        const QString path = BarcodeService::generate_barcode(barcode, QStringLiteral("code128"));
        if (QFileInfo::exists(path))
            desktop::open_file(path);
    } catch (const std::exception& e) {
        dialogs::critical(
            this, QStringLiteral("Barcode Error"),
            QStringLiteral("Failed to generate barcode: %1").arg(QString::fromUtf8(e.what())));
    }
}

void ProductView::open_categories_dialog()
{
    CategoryBrandDialog dialog(m_operator_id, QStringLiteral("category"), this);
    dialog.exec();
    // Refreshed whatever the dialog returns, so the filter list and rows show any change made in
    // it.
    refresh_view();
}

void ProductView::open_brands_dialog()
{
    CategoryBrandDialog dialog(m_operator_id, QStringLiteral("brand"), this);
    dialog.exec();
    // As with categories, the refresh follows every close of the dialog.
    refresh_view();
}

void ProductView::export_excel()
{
    const auto path = dialogs::get_save_file_name(this, QStringLiteral("Export Excel"),
                                                  QStringLiteral("products.xlsx"),
                                                  QStringLiteral("Excel Files (*.xlsx)"));
    // No path, or an empty one, means the person chose no file.
    if (!path || path->isEmpty())
        return;
    // The lambda takes its own copy of the path, since the export runs on a worker.
    const QString target = *path;
    const auto [result, cancelled] = workbook_job::run(
        this, QStringLiteral("Export Excel"), QStringLiteral("Writing products..."),
        [target](const workbook_job::Progress& p) {
            return ProductController::export_products_to_excel(target, p);
        });
    // A cancelled export shows no message.
    if (cancelled)
        return;
    if (result.ok)
        dialogs::information(this, QStringLiteral("Export Success"), result.message);
    else
        dialogs::critical(this, QStringLiteral("Export Error"), result.message);
}

void ProductView::import_excel()
{
    // Asked before the file is chosen; adding new products alone is the first
    // (default) answer, as an import always was.
    const QStringList modes{QStringLiteral("Add New Only"),
                            QStringLiteral("Add New and Update Existing"),
                            QStringLiteral("Cancel")};
    const int mode = dialogs::choice(
        this, QStringLiteral("Import Excel"),
        QStringLiteral("Products of the workbook that the store already has (the same SKU or "
                       "barcode):\n\n"
                       "Add New Only: they are left as they are.\n"
                       "Add New and Update Existing: they take the workbook's selling price, "
                       "cost, tax, stock, category and brand (a blank cell keeps the current "
                       "value). You are told how many will change before anything is saved."),
        modes);
    // Any answer other than the first two, Cancel included, ends here before a file is asked for.
    if (mode != 0 && mode != 1)
        return;
    ProductController::ImportOptions options;
    options.update_existing = mode == 1;
    const auto path = dialogs::get_open_file_name(this, QStringLiteral("Import Excel"), QString(),
                                                  QStringLiteral("Excel Files (*.xlsx)"));
    if (!path || path->isEmpty())
        return;
    bool cancelled = false;
    bool declined = false;
    // Called by the import with its question; a "no" is kept in declined as well as returned, so
    // the result below is dropped.
    const auto ask = [&](const QString& question) {
        // Asked once the rows are read, while the progress dialog runs: it is
        // shown now (else it would pop up over the question) and the question
        // goes over it.
        auto* over = findChild<QProgressDialog*>(QStringLiteral("workbookProgress"));
        if (over)
            over->show();
        // The question is parented to the progress dialog when it exists, so it is drawn over it.
        QWidget* parent = over ? static_cast<QWidget*>(over) : this;
        declined = !dialogs::question(parent, QStringLiteral("Import Excel"), question);
        return !declined;
    };
    // The job and the question lambda are captured by reference; both run before with_progress
    // returns, on this thread.
    const OpResult result = with_progress(
        this, QStringLiteral("Import Excel"), QStringLiteral("Importing products..."),
        [&](const ProductController::Progress& p) {
            return ProductController::import_products_from_excel(m_operator_id, *path, p, ask,
                                                                 options);
        },
        &cancelled);
    if (declined)
        return; // the owner said no; nothing was imported
    if (result.ok) {
        // A cancelled import keeps (and reports) the rows saved before it stopped.
        dialogs::information(
            this, cancelled ? QStringLiteral("Import Cancelled") : QStringLiteral("Import Success"),
            result.message);
        refresh_view();
    } else {
        // A failed import shows the controller's message and leaves the listing as it was.
        dialogs::critical(this, QStringLiteral("Import Error"), result.message);
    }
}

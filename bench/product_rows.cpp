#include "product_rows.h"

#include "keys.h"

#include "config.h"
#include "controllers/product_controller.h"
#include "database/connection.h"
#include "views/products/product_form_dialog.h"
#include "views/products/product_table_model.h"
#include "views/products/product_view.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

#include <memory>
#include <vector>

#include <xlsxwriter.h>

namespace {

// The administrator every generated or first-run store starts with.
constexpr qint64 kAdministrator = 1;

struct Screen
{
    std::unique_ptr<QWidget> window;
    ProductView* view = nullptr;
    QLineEdit* search = nullptr;
    QTableView* table = nullptr;
};

// The first page of the listing, as bare statements on the same connection.
void bare_first_page()
{
    get_db_session([](Session& s) {
        auto ids = s.query("SELECT id FROM products ORDER BY id LIMIT 100");
        auto row = s.query("SELECT * FROM products WHERE id = ?", qint64(0));
        while (ids.executeStep()) {
            row.reset();
            row.bind(1, ids.getColumn(0).getInt64());
            row.executeStep();
        }
    });
}

// `count` products none of which the store has, in a few categories and brands.
void write_import_workbook(const QString& path, int count)
{
    // Constant memory: a million rows go to disk as they are written.
    lxw_workbook_options options{LXW_TRUE, nullptr, LXW_FALSE};
    lxw_workbook* book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Products");
    const char* headers[] = {"Name",           "SKU",           "Barcode",  "Category", "Brand",
                             "Purchase Price", "Selling Price", "Tax Rate", "Discount", "Stock Qty",
                             "Min Alert"};
    for (lxw_col_t c = 0; c < 11; ++c)
        worksheet_write_string(sheet, 0, c, headers[c], nullptr);
    for (lxw_row_t r = 1; r <= static_cast<lxw_row_t>(count); ++r) {
        const QByteArray n = QByteArray::number(r);
        worksheet_write_string(sheet, r, 0, ("Imported item " + n).constData(), nullptr);
        worksheet_write_string(sheet, r, 1, ("IMPBENCH-" + n).constData(), nullptr);
        worksheet_write_string(sheet, r, 2, ("99" + n.rightJustified(8, '0')).constData(), nullptr);
        worksheet_write_string(
            sheet, r, 3, ("Import category " + QByteArray::number(r % 12)).constData(), nullptr);
        worksheet_write_string(sheet, r, 4,
                               ("Import brand " + QByteArray::number(r % 7)).constData(), nullptr);
        worksheet_write_number(sheet, r, 5, 1.5 + r % 40, nullptr);
        worksheet_write_number(sheet, r, 6, 2.5 + r % 40, nullptr);
        worksheet_write_number(sheet, r, 7, 5, nullptr);
        worksheet_write_number(sheet, r, 8, 0, nullptr);
        worksheet_write_number(sheet, r, 9, r % 50, nullptr);
        worksheet_write_number(sheet, r, 10, 5, nullptr);
    }
    if (workbook_close(book) != LXW_NO_ERROR)
        qFatal("cannot write the import workbook");
}

} // namespace

std::vector<BenchRow> product_rows(const StoreSize& size)
{
    auto screen = std::make_shared<Screen>();
    screen->window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(screen->window.get());
    screen->view = new ProductView(screen->window.get(), kAdministrator);
    layout->addWidget(screen->view);
    screen->window->resize(1280, 800);
    screen->window->show();
    QCoreApplication::processEvents();
    screen->search = screen->view->findChild<QLineEdit*>(QStringLiteral("searchInput"));
    screen->table = screen->view->findChild<QTableView*>(QStringLiteral("productTable"));

    std::vector<BenchRow> rows;
    BenchRow open{QStringLiteral("Products screen opened (refresh_view)"),
                  [screen] {
                      screen->view->refresh_view();
                      screen->table->viewport()->repaint();
                  },
                  bare_first_page,
                  20,
                  16.0,
                  {}};
    open.setup = [screen] {
        const QSignalBlocker block(screen->search);
        screen->search->clear();
    };
    rows.push_back(open);

    // The third letter of "mil": the table is filtered and its first rows drawn.
    BenchRow keystroke{QStringLiteral("Products keystroke, first rows drawn"),
                       [screen] {
                           send_key(screen->search, Qt::Key_L, QStringLiteral("l"));
                           screen->table->viewport()->repaint();
                       },
                       {},
                       20,
                       16.0,
                       {}};
    keystroke.setup = [screen] {
        screen->search->setText(QStringLiteral("mi"));
        screen->search->setFocus();
        screen->search->end(false);
        QCoreApplication::processEvents();
    };
    rows.push_back(keystroke);

    BenchRow edit{QStringLiteral("Products edit form opened"),
                  [screen] {
                      const auto product = screen->view->model()->product(0);
                      ProductFormDialog dialog(kAdministrator, ProductController::get_categories(),
                                               ProductController::get_brands(), product,
                                               QStringLiteral("$"), screen->view);
                      dialog.show();
                      dialog.repaint();
                      dialog.hide();
                  },
                  {},
                  20,
                  50.0,
                  {}};
    edit.setup = [screen] {
        const QSignalBlocker block(screen->search);
        screen->search->clear();
        screen->view->refresh_view();
    };
    rows.push_back(edit);

    const QString export_path =
        QDir(config::paths().DATA_DIR).filePath(QStringLiteral("bench-products.xlsx"));
    rows.push_back({QStringLiteral("export of %1 products to xlsx").arg(size.products),
                    [export_path] {
                        if (!ProductController::export_products_to_excel(export_path).ok)
                            qFatal("bench export failed");
                    },
                    {},
                    3,
                    5000.0,
                    {}});

    // 10,000 new rows (1,000 on a small store, where this is a smoke check); the
    // products they add are removed again in the same run (so the store stays
    // the benchmark store), which the figure includes.
    const int import_rows = size.products >= 100000 ? 10000 : 1000;
    const QString import_path =
        QDir(config::paths().DATA_DIR)
            .filePath(QStringLiteral("bench-import-%1.xlsx").arg(import_rows));
    BenchRow import{QStringLiteral("import of %1 xlsx rows (and their removal)").arg(import_rows),
                    [import_path, import_rows] {
                        const qint64 last = get_db_session([](Session& s) {
                            return s.scalar_int("SELECT MAX(id) FROM products").value_or(0);
                        });
                        const OpResult result = ProductController::import_products_from_excel(
                            kAdministrator, import_path);
                        if (!result.ok || !result.message.contains(
                                              QStringLiteral("Inserted: %1\n").arg(import_rows)))
                            qFatal("bench import failed: %s", qPrintable(result.message));
                        get_db_session([last](Session& s) {
                            s.exec("DELETE FROM stock_history WHERE product_id > ?", last);
                            s.exec("DELETE FROM products WHERE id > ?", last);
                        });
                    },
                    {},
                    3,
                    5000.0,
                    {}};
    import.setup = [ import_path, import_rows ] {
        if (!QFileInfo::exists(import_path)) write_import_workbook(import_path, import_rows);
};
rows.push_back(import);

// How long a large import keeps every other writer (another till's
// checkout) waiting: the time it holds the store's write lock.
// (A million rows of these eleven columns are more than the xlsx reader
// lets a workbook unpack to; a small store is a smoke check.)
const std::vector<int> counts =
    size.products >= 100000 ? std::vector<int>{10000, 100000} : std::vector<int>{1000};
for (const int count : counts) {
    const QString path =
        QDir(config::paths().DATA_DIR).filePath(QStringLiteral("bench-import-%1.xlsx").arg(count));
    auto locked = std::make_shared<qint64>(0);
    BenchRow lock{QStringLiteral("import of %1 rows, store write lock held").arg(count),
                  [path, count, locked] {
                      const qint64 last = get_db_session([](Session& s) {
                          return s.scalar_int("SELECT MAX(id) FROM products").value_or(0);
                      });
                      ProductController::ImportOptions options;
                      options.locked_ms = locked.get();
                      const OpResult result = ProductController::import_products_from_excel(
                          kAdministrator, path, {}, {}, options);
                      if (!result.ok ||
                          !result.message.contains(QStringLiteral("Inserted: %1\n").arg(count)))
                          qFatal("bench import failed: %s", qPrintable(result.message));
                      get_db_session([last](Session& s) {
                          s.exec("DELETE FROM stock_history WHERE product_id > ?", last);
                          s.exec("DELETE FROM products WHERE id > ?", last);
                      });
                  },
                  {},
                  3,
                  count == 100000 ? 2000.0 : 0.0,
                  {}};
    lock.warmup = count >= 100000 ? 0 : 1;
    lock.setup = [path, count] {
        if (!QFileInfo::exists(path))
            write_import_workbook(path, count);
    };
    lock.reported = [locked] { return static_cast<double>(*locked); };
    rows.push_back(lock);
}
return rows;
}

#include "pos_rows.h"

#include "keys.h"

#include "database/catalogue_index.h"
#include "database/connection.h"
#include "scale_barcode.h"
#include "views/till/pos_view.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>

namespace {

struct Till
{
    std::unique_ptr<QWidget> window;
    PosView* pos = nullptr;
    QLineEdit* search = nullptr;
    QTableWidget* table = nullptr;
    QCompleter* completer = nullptr;
};

} // namespace

std::vector<BenchRow> pos_rows(const StoreSize& size)
{
    auto till = std::make_shared<Till>();
    till->window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(till->window.get());
    OperatorRecord admin{1, QStringLiteral("admin"), QStringLiteral("admin"),
                         QStringLiteral("System Administrator")};
    till->pos = new PosView(admin, till->window.get());
    layout->addWidget(till->pos);
    till->window->resize(1280, 800);
    till->window->show();
    QCoreApplication::processEvents();
    till->search = till->pos->findChild<QLineEdit*>(QStringLiteral("searchInput"));
    till->table = till->pos->findChild<QTableWidget*>(QStringLiteral("cartTable"));
    till->completer = till->pos->findChild<QCompleter*>();
    // The till builds a large catalogue's search index on a worker; the rows
    // time keystrokes on the built index (the build has a row of its own).
    catalogue_index::refresh();
    auto rng = std::make_shared<std::mt19937_64>(size.seed + 7);

    std::vector<BenchRow> rows;
    rows.push_back({QStringLiteral("PosView::refresh_view"),
                    [till] { till->pos->refresh_view(); },
                    {},
                    10,
                    0.0,
                    {}});

    // The last character of a text typed into the search field, until the
    // popup shows its suggestions: texts of every length, common and rare.
    auto keystroke = [till](const QString& name, const QString& text) {
        BenchRow row{name,
                     [till, text] {
                         type_text(till->search, text.right(1));
                         (void)till->completer->completionCount();
                         QCoreApplication::processEvents();
                     },
                     {},
                     20,
                     16.0,
                     {}};
        row.setup = [till, text] {
            till->completer->popup()->hide();
            till->search->clear();
            till->search->setFocus();
            type_text(till->search, text.left(text.size() - 1));
            QCoreApplication::processEvents();
        };
        return row;
    };
    rows.push_back(
        keystroke(QStringLiteral("POS keystroke, suggestions filtered"), QStringLiteral("mil")));
    rows.push_back(keystroke(QStringLiteral("POS keystroke 'm' (1 char)"), QStringLiteral("m")));
    rows.push_back(keystroke(QStringLiteral("POS keystroke 'mi' (2 chars)"), QStringLiteral("mi")));
    rows.push_back(
        keystroke(QStringLiteral("POS keystroke 'zq' (2 chars, none)"), QStringLiteral("zq")));
    rows.push_back(
        keystroke(QStringLiteral("POS keystroke '\u00e9' (none)"), QStringLiteral("\u00e9")));
    rows.push_back(keystroke(QStringLiteral("POS keystroke 'xyz' (none)"), QStringLiteral("xyz")));
    rows.push_back(
        keystroke(QStringLiteral("POS keystroke 'm_l' (wildcard)"), QStringLiteral("m_l")));
    rows.push_back(keystroke(QStringLiteral("POS keystroke, 23 chars"),
                             QStringLiteral("crunchy chocolate 500g ")));
    // What building the search index costs, once, when the main window is built.
    rows.push_back({QStringLiteral("catalogue index built from the store"),
                    [] {
                        Database::close();
                        catalogue_index::refresh();
                    },
                    {},
                    3,
                    0.0,
                    {}});

    BenchRow scan{QStringLiteral("POS scan until the cart line is shown"),
                  [till] {
                      send_key(till->search, Qt::Key_Return);
                      (void)till->table->item(0, 1)->text();
                      till->table->viewport()->repaint();
                  },
                  {},
                  50,
                  5.0,
                  {}};
    scan.setup = [till, rng, size] {
        till->pos->clear_current_sale();
        till->completer->popup()->hide();
        const qint64 id = std::uniform_int_distribution<qint64>(1, size.products)(*rng);
        till->search->setText(bench_data::barcode_of(id));
    };
    rows.push_back(scan);

    // A weighing scale's label (prefix 21, a 5-digit PLU, grams): the
    // ordinary barcode lookup misses, the rule reads it, the PLU finds the
    // product. One product in 50 is weighed (PLU = id / 50), set once on the
    // reused store.
    auto weighed_ready = std::make_shared<bool>(false);
    BenchRow label{QStringLiteral("POS scale label scan to cart line"),
                   [till] {
                       send_key(till->search, Qt::Key_Return);
                       (void)till->table->item(0, 1)->text();
                       till->table->viewport()->repaint();
                   },
                   {},
                   50,
                   5.0,
                   {}};
    label.setup = [till, rng, size, weighed_ready] {
        if (!*weighed_ready) {
            get_db_session([](Session& s) {
                s.exec("UPDATE products SET plu = id / 50, sold_by_weight = 1, unit = 'KGS' "
                       "WHERE id % 50 = 0 AND id / 50 <= 99999 AND plu IS NULL");
                s.exec("INSERT INTO settings (\"key\", value) VALUES (?, ?) "
                       "ON CONFLICT (\"key\") DO UPDATE SET value = excluded.value",
                       QString::fromLatin1(scale_barcode::kRulesKey),
                       QStringLiteral("21,5,weight,0"));
            });
            till->pos->load_settings();
            *weighed_ready = true;
        }
        till->pos->clear_current_sale();
        till->completer->popup()->hide();
        // A weighed product with the 1.250 kg in stock (no box interrupts the run).
        const qint64 last = std::min<qint64>(size.products / 50, 99999);
        qint64 plu = 0;
        do {
            plu = std::uniform_int_distribution<qint64>(1, last)(*rng);
        } while (get_db_read_session([&](Session& s) {
                     return s.scalar_int("SELECT 1 FROM products WHERE id = ? AND stock_qty >= 2",
                                         plu * 50);
                 }) == std::nullopt);
        const QString first12 = QStringLiteral("21%1%2")
                                    .arg(plu, 5, 10, QLatin1Char('0'))
                                    .arg(1250, 5, 10, QLatin1Char('0'));
        till->search->setText(first12 + QString::number(scale_barcode::ean13_check_digit(first12)));
    };
    rows.push_back(label);
    return rows;
}

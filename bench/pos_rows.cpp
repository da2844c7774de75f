#include "pos_rows.h"

#include "keys.h"

#include "database/catalogue_index.h"
#include "database/connection.h"
#include "views/till/pos_view.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>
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
    return rows;
}

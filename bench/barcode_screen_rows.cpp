#include "barcode_screen_rows.h"

#include "keys.h"

#include "database/connection.h"
#include "services/backup_service.h"
#include "views/labels/multiple_barcode_view.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QTextStream>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

struct Screen
{
    std::unique_ptr<QWidget> window;
    MultipleBarcodeView* view = nullptr;
    QLineEdit* search = nullptr;
    QListView* results = nullptr;
};

// The keystroke that completes `typed`: the letters before it are typed untimed.
BenchRow keystroke(const std::shared_ptr<Screen>& screen, const QString& name, const QString& typed,
                   double budget)
{
    BenchRow row{name,
                 [screen, typed] {
                     type_text(screen->search, typed.right(1));
                     (void)screen->results->model()->rowCount();
                     screen->results->viewport()->repaint();
                 },
                 {},
                 20,
                 budget,
                 {}};
    row.setup = [screen, typed] {
        screen->search->clear();
        screen->search->setFocus();
        for (const QChar c : typed.left(typed.size() - 1))
            type_text(screen->search, QString(c));
        QCoreApplication::processEvents();
    };
    // The bare statement: the same first page of matches, read on the same connection.
    const QString pattern = QStringLiteral("%") + typed + QStringLiteral("%");
    row.bare = [typed, pattern] {
        get_db_session([&](Session& s) {
            auto r = s.query(
                typed.size() >= 3
                    ? "SELECT p.id, p.name, p.sku, p.barcode, p.selling_price, p.stock_qty "
                      "FROM products_search f CROSS JOIN products p ON p.id = f.rowid "
                      "WHERE f.products_search MATCH ? AND (p.name LIKE ?2 OR p.sku LIKE ?2 OR "
                      "p.barcode LIKE ?2) ORDER BY f.rowid LIMIT 50"
                    : "SELECT p.id, p.name, p.sku, p.barcode, p.selling_price, p.stock_qty "
                      "FROM products p WHERE ?1 IS NOT NULL AND (p.name LIKE ?2 OR p.sku LIKE ?2 "
                      "OR "
                      "p.barcode LIKE ?2) ORDER BY p.id LIMIT 50",
                QStringLiteral("\"") + typed + QStringLiteral("\""), pattern);
            while (r.executeStep())
                (void)r.getColumn(1).getText();
        });
    };
    return row;
}

} // namespace

std::vector<BenchRow> barcode_screen_rows(const StoreSize&)
{
    auto screen = std::make_shared<Screen>();
    screen->window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(screen->window.get());
    screen->view = new MultipleBarcodeView(screen->window.get());
    layout->addWidget(screen->view);
    screen->window->resize(1280, 800);
    screen->window->show();
    QCoreApplication::processEvents();
    screen->search = screen->view->findChild<QLineEdit*>(QStringLiteral("searchInput"));
    screen->results = screen->view->findChild<QListView*>(QStringLiteral("searchResults"));

    std::vector<BenchRow> rows;
    rows.push_back(keystroke(screen, QStringLiteral("barcode screen keystroke, 2nd letter"),
                             QStringLiteral("mi"), 16.0));
    rows.push_back(keystroke(screen, QStringLiteral("barcode screen keystroke, 3rd letter"),
                             QStringLiteral("mil"), 16.0));
    // Two letters that (almost) nothing contains: the walk covers every product.
    rows.push_back(keystroke(screen, QStringLiteral("barcode screen keystroke, rare pair"),
                             QStringLiteral("qj"), 16.0));

    // A backup of the whole store; the longest pause between two progress
    // reports is how long the window waits for its next redraw.
    BenchRow backup{QStringLiteral("create_backup, whole store"),
                    [] {
                        qint64 longest = 0;
                        QElapsedTimer since;
                        since.start();
                        const QString path =
                            BackupService::create_backup([&](const QString&, qint64, qint64) {
                                longest = std::max(longest, since.restart());
                            });
                        longest = std::max(longest, since.elapsed());
                        QTextStream(stdout)
                            << "  create_backup: " << QFileInfo(path).size() / (1024 * 1024)
                            << " MiB, longest pause between progress reports " << longest << " ms"
                            << Qt::endl;
                        QFile::remove(path);
                    },
                    {},
                    2,
                    0.0,
                    {}};
    rows.push_back(backup);
    return rows;
}

#include "pos_rows.h"

#include "views/pos_view.h"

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

void key(QWidget* target, Qt::Key k, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &release);
}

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
    OperatorRecord admin{1, QStringLiteral("admin"), QStringLiteral("admin"), QStringLiteral("System Administrator")};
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
    rows.push_back({QStringLiteral("PosView::refresh_view"), [till] { till->pos->refresh_view(); }, {}, 10, 0.0, {}});

    // The third letter of "mil": the popup's suggestions are filtered and counted.
    BenchRow keystroke{QStringLiteral("POS keystroke, suggestions filtered"),
                       [till] {
                           key(till->search, Qt::Key_L, QStringLiteral("l"));
                           (void)till->completer->completionCount();
                           QCoreApplication::processEvents();
                       },
                       {}, 20, 16.0, {}};
    keystroke.setup = [till] {
        till->completer->popup()->hide();
        till->search->clear();
        till->search->setFocus();
        key(till->search, Qt::Key_M, QStringLiteral("m"));
        key(till->search, Qt::Key_I, QStringLiteral("i"));
        QCoreApplication::processEvents();
    };
    rows.push_back(keystroke);

    BenchRow scan{QStringLiteral("POS scan until the cart line is shown"),
                  [till] {
                      key(till->search, Qt::Key_Return);
                      (void)till->table->item(0, 1)->text();
                      till->table->viewport()->repaint();
                  },
                  {}, 50, 5.0, {}};
    scan.setup = [till, rng, size] {
        till->pos->clear_current_sale();
        till->completer->popup()->hide();
        const qint64 id = std::uniform_int_distribution<qint64>(1, size.products)(*rng);
        till->search->setText(bench_data::barcode_of(id));
    };
    rows.push_back(scan);
    return rows;
}

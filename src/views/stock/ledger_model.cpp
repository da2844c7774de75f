/*
 * Feeds the ledger table one page at a time through PagedModel, holding one query whose cursor and
 * limit are set per page. A new query bumps a generation counter and raises the old worker's stop
 * flag. When the first page's read reports text matches still pending, a QtConcurrent worker
 * collects them. If its result belongs to the current generation, it is stored in the query and
 * paging restarts so the matches join the list. searching() is true exactly while a stop flag is
 * held.
 */
#include "views/stock/ledger_model.h"

#include "controllers/ledger_search.h"
#include "number_format.h"
#include "views/common/plain_tooltip.h"

#include <QColor>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

LedgerModel::LedgerModel(QObject* parent) : PagedModel(kPage, parent) {}

LedgerModel::~LedgerModel()
{
    // Stops a running worker and bumps the generation, so a late result finds nothing to update;
    // the watcher is a child and goes with the model.
    stop_reading();
}

void LedgerModel::set_query(const StockHistoryQuery& query)
{
    // Read before stopping, so searching_changed fires only on a real change: a search replaced by
    // another still-pending one emits nothing, one replaced by a plain listing emits false.
    const bool was_searching = searching();
    stop_reading();
    m_query = query;
    // Matches found for an earlier search never carry over into a new query.
    m_query.text_matches.reset();
    m_text_pending = false;
    // Cleared so that only the first-page read that restart triggers can set it.
    restart();
    if (m_text_pending)
        read_text_matches();
    if (searching() != was_searching)
        emit searching_changed(searching());
}

void LedgerModel::stop_reading()
{
    // Bumping the generation makes any watcher already queued drop its result, even one that
    // finished before it could see the stop flag.
    ++m_generation;
    if (m_stop)
        m_stop->store(true);
    // Dropping the pointer makes searching() false; the worker keeps its own shared copy of the
    // flag.
    m_stop.reset();
}

void LedgerModel::read_text_matches()
{
    auto stop = std::make_shared<std::atomic_bool>(false);
    m_stop = stop;
    // Captured so the finished handler can tell whether this search is still the current one.
    const quint64 generation = m_generation;
    auto* watcher = new QFutureWatcher<std::optional<LedgerTextMatches>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_generation)
            return; // a later search took over
        m_stop.reset();
        // With no result, the list stays as the first read left it, but searching_changed(false)
        // still fires.
        if (const auto found = watcher->result()) {
            m_query.text_matches = *found;
            restart();
        }
        emit searching_changed(false);
    });
    // The worker gets a copy of the query and the shared stop flag, never the model itself; it
    // keeps at most kKeptTextMatches, that is 10 * 100 = 1000, matches.
    watcher->setFuture(QtConcurrent::run([query = m_query, stop] {
        return ledger_search::text_matches(query, kKeptTextMatches, stop);
    }));
}

std::vector<StockHistoryRecord> LedgerModel::read_page(const StockHistoryRecord* last,
                                                       int limit) const
{
    StockHistoryQuery page = m_query;
    page.limit = limit;
    page.after.reset();
    // Later pages start after the previous page's last row, keyed by its stored time and id rather
    // than by a row offset.
    if (last)
        page.after = StockHistoryCursor{last->stored_at, last->id};
    // Only the first page of a new search hands its long read to the worker.
    const bool defer = !last && !page.text_matches;
    // defer is true only for a first page read before any worker result; later pages, and the
    // re-read after matches arrive, are read in full at once.
    ledger_search::Page read = ledger_search::read_page(page, defer);
    // Only the first page decides whether a worker is needed; the member is mutable because
    // read_page is const.
    if (!last)
        m_text_pending = read.text_pending;
    return std::move(read.rows);
}

int LedgerModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QVariant LedgerModel::data(const QModelIndex& index, int role) const
{
    const StockHistoryRecord* r = index.isValid() ? record(index.row()) : nullptr;
    if (!r)
        return {};
    if (role == Qt::ForegroundRole && index.column() == Quantity)
        return QColor(r->quantity_changed > 0 ? Qt::green : Qt::red);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    QString text;
    switch (index.column()) {
    case Product:
        text = r->product_name;
        break;
    case Quantity:
        // Goods sold by weight show three decimals, others one: 2.5 by weight shows 2.500, 3 units
        // show 3.0.
        text = number_format::fixed(r->quantity_changed, r->sold_by_weight ? 3 : 1);
        break;
    case ChangeType:
        text = r->change_type;
        break;
    case Reason:
        text = r->reason;
        break;
    case Reference:
        text = r->reference;
        break;
    case Notes:
        text = r->notes;
        break;
    case DateTime:
        text = r->date;
        break;
    default:
        return {};
    }
    if (role == Qt::ToolTipRole)
        return index.column() == Quantity ? QVariant() : QVariant(plain_tooltip(text));
    return text;
}

QVariant LedgerModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and other roles fall back to the base model.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Product:
        return QStringLiteral("Product");
    case Quantity:
        return QStringLiteral("Qty Transchanged");
    case ChangeType:
        return QStringLiteral("Change Type");
    case Reason:
        return QStringLiteral("Reason");
    case Reference:
        return QStringLiteral("Reference ID");
    case Notes:
        return QStringLiteral("Notes");
    case DateTime:
        return QStringLiteral("Date Time");
    default:
        return {};
    }
}

Qt::ItemFlags LedgerModel::flags(const QModelIndex& index) const
{
    // Rows can be selected but never edited.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

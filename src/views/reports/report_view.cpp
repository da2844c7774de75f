/*
 * Builds the reports screen's four tabs and works out the sales and stock reports on a worker
 * thread that the view owns. Each run bumps a counter in the shared Requests, posts a job to the
 * worker, and the job queues its result back to the GUI thread. Both the job and the result check
 * the counter and give up if it has moved on, so only the newest request of each report is ever
 * shown. The result tables hold their lines inside RecordTableModel callbacks; those lines are let
 * go when the screen is hidden and worked out again when it is shown. The three workbook exports
 * ask for a path, then run through workbook_job.
 */
#include "views/reports/report_view.h"

#include "controllers/product_controller.h"
#include "controllers/report_controller.h"
#include "database/connection.h"
#include "database/settings_store.h"
#include "local_days.h"
#include "number_format.h"
#include "platform/dialogs.h"
#include "views/common/colours.h"
#include "views/common/workbook_job.h"
#include "views/reports/record_table_model.h"
#include "views/reports/till_closes_tab.h"

#include <QBrush>
#include <QDateEdit>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <memory>
#include <optional>

namespace {

// Plain text so a currency symbol or figure is shown as typed; the role is what the stylesheet
// styles it by.
QLabel* figure(const QString& name, const QString& text, const QString& role, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setProperty("role", role);
    return label;
}

// Every column stretches equally. The model's parent is the view, not this table.
QTableView* read_only_table(RecordTableModel* model, const QString& name, QWidget* parent)
{
    auto* table = new QTableView(parent);
    table->setObjectName(name);
    table->setModel(model);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    return table;
}

// Only a starting suggestion for the save dialog: the file under the Documents folder in the home
// directory.
QString documents_file(const QString& name)
{
    return QDir(QDir::home().filePath(QStringLiteral("Documents"))).filePath(name);
}

// One filter string shared by the three exports.
const QString kFilter = QStringLiteral("Excel Workbook (*.xlsx)");

} // namespace

// The number of the latest request of each report. Atomic, because the worker reads them while the
// GUI thread bumps them; shared, so queued jobs keep the counters alive.
struct ReportView::Requests
{
    std::atomic<int> sales{0};
    std::atomic<int> inventory{0};
};

ReportView::ReportView(QWidget* parent, const OperatorRecord& user)
    : ScreenView(parent), m_requests(std::make_shared<Requests>())
{
    // The worker thread starts before anything is posted. Its context object lives on that thread,
    // so a functor queued on it runs there.
    m_worker = std::make_unique<QThread>();
    m_worker->setObjectName(QStringLiteral("reportWorker"));
    m_worker_context = new QObject();
    m_worker_context->moveToThread(m_worker.get());
    // The context object is freed once the worker thread has finished.
    connect(m_worker.get(), &QThread::finished, m_worker_context, &QObject::deleteLater);
    m_worker->start();
    // The worker reads whole catalogues and summaries once per report, which
    // no page cache helps: its connection keeps SQLite's small default one
    // rather than the store connections' large one.
    post([] { get_db_read_session([](Session& s) { s.exec("PRAGMA cache_size = -2048"); }); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(15);
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("reportTabs"));
    // "&&": a lone ampersand would be taken for a keyboard mnemonic.
    tabs->addTab(build_sales_tab(), QStringLiteral("Sales && Margins Performance"));
    tabs->addTab(build_stock_tab(), QStringLiteral("Current Stock Valuation"));
    tabs->addTab(build_gst_tab(), QStringLiteral("GST Return"));
    // Kept as a member, so refresh_view can refresh the till closes along with the reports.
    m_closes = new TillClosesTab(user, tabs);
    tabs->addTab(m_closes, QStringLiteral("Till Closes"));
    layout->addWidget(tabs);
    // Starts both reports at once, so the tabs fill without a click.
    refresh_view();
}

ReportView::~ReportView()
{
    // Jobs not started yet are skipped; one running is let finish (it reads,
    // and at most stores a month's summary).
    m_requests->sales += 1;
    m_requests->inventory += 1;
    m_worker->quit();
    m_worker->wait();
}

// True while the latest request of either report has not yet reached the screen; m_shown_sales and
// m_shown_inventory are set only on the GUI thread. Sales counter 3 with 2 shown means a report is
// pending.
bool ReportView::reports_pending() const
{
    return m_shown_sales != m_requests->sales.load() ||
           m_shown_inventory != m_requests->inventory.load();
}

// Queued on the worker's context object, so jobs run on the worker one at a time, in the order
// they were posted.
void ReportView::post(const std::function<void()>& job)
{
    QMetaObject::invokeMethod(m_worker_context, job, Qt::QueuedConnection);
}

QWidget* ReportView::build_sales_tab()
{
    auto* tab = new QWidget(this);
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(10, 15, 10, 10);
    layout->setSpacing(15);

    auto* bar = new QHBoxLayout();
    bar->setSpacing(10);
    const QDate today = local_days::today();
    bar->addWidget(new QLabel(QStringLiteral("Start Date:"), tab));
    // The sales range defaults to the seven days before today through today.
    m_start = new QDateEdit(today.addDays(-7), tab);
    m_start->setObjectName(QStringLiteral("startDate"));
    m_start->setCalendarPopup(true);
    m_start->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    bar->addWidget(m_start);
    bar->addWidget(new QLabel(QStringLiteral("End Date:"), tab));
    m_end = new QDateEdit(today, tab);
    m_end->setObjectName(QStringLiteral("endDate"));
    m_end->setCalendarPopup(true);
    m_end->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    bar->addWidget(m_end);
    auto* generate = new QPushButton(QStringLiteral("Generate Report"), tab);
    generate->setObjectName(QStringLiteral("primaryButton"));
    generate->setProperty("role", QStringLiteral("primary"));
    connect(generate, &QPushButton::clicked, this, &ReportView::run_sales_report);
    bar->addWidget(generate);
    bar->addStretch(1);
    auto* export_button = new QPushButton(QStringLiteral("Export to Excel"), tab);
    connect(export_button, &QPushButton::clicked, this, &ReportView::export_sales_report);
    bar->addWidget(export_button);
    layout->addLayout(bar);

    // Hidden until a report is being worked out or its closed days are being summed.
    m_status =
        figure(QStringLiteral("reportStatus"), QString(), QStringLiteral("dialog-hint"), tab);
    m_status->setWordWrap(true);
    m_status->hide();
    layout->addWidget(m_status);

    auto* card = new QFrame(tab);
    card->setObjectName(QStringLiteral("card"));
    card->setProperty("role", QStringLiteral("card"));
    // Two figures to a row: a shop's stock runs to long figures, and four of
    // them side by side do not fit a 1280-pixel screen.
    auto* figures = new QGridLayout(card);
    figures->setContentsMargins(15, 15, 15, 15);
    figures->setHorizontalSpacing(30);
    figures->setVerticalSpacing(10);
    m_revenue = figure(QStringLiteral("revenueLabel"), QStringLiteral("Revenue: $0.00"),
                       QStringLiteral("figure-revenue"), card);
    m_profit = figure(QStringLiteral("profitLabel"), QStringLiteral("Profit: $0.00"),
                      QStringLiteral("figure-profit"), card);
    m_tax = figure(QStringLiteral("taxLabel"), QStringLiteral("Tax: $0.00"),
                   QStringLiteral("figure-tax"), card);
    m_discounts = figure(QStringLiteral("discountsLabel"), QStringLiteral("Discounts: $0.00"),
                         QStringLiteral("figure-discounts"), card);
    for (QLabel* label : {m_revenue, m_profit, m_tax, m_discounts})
        figures->addWidget(label);
    layout->addWidget(card);

    layout->addWidget(figure(QStringLiteral("productCaption"),
                             QStringLiteral("Product-wise Sales Performance:"),
                             QStringLiteral("section-title"), tab));
    // The model's parent is the view, so it lives as long as the view does.
    m_product_model =
        new RecordTableModel({QStringLiteral("SKU"), QStringLiteral("Product Name"),
                              QStringLiteral("Units Sold"), QStringLiteral("Total Revenue")},
                             this);
    // Stretch 1: the product table takes the tab's remaining height.
    layout->addWidget(read_only_table(m_product_model, QStringLiteral("productTable"), tab), 1);
    return tab;
}

QWidget* ReportView::build_stock_tab()
{
    auto* tab = new QWidget(this);
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(10, 15, 10, 10);
    layout->setSpacing(15);

    auto* bar = new QHBoxLayout();
    bar->addStretch(1);
    auto* export_button = new QPushButton(QStringLiteral("Export Valuation to Excel"), tab);
    connect(export_button, &QPushButton::clicked, this, &ReportView::export_inventory_report);
    bar->addWidget(export_button);
    layout->addLayout(bar);

    auto* card = new QFrame(tab);
    card->setObjectName(QStringLiteral("card"));
    card->setProperty("role", QStringLiteral("card"));
    // Two figures to a row: a shop's stock runs to long figures, and four of
    // them side by side do not fit a 1280-pixel screen.
    auto* figures = new QGridLayout(card);
    figures->setContentsMargins(15, 15, 15, 15);
    figures->setHorizontalSpacing(30);
    figures->setVerticalSpacing(10);
    m_sku_count = figure(QStringLiteral("skuCountLabel"), QStringLiteral("SKU count: 0"),
                         QStringLiteral("figure"), card);
    m_cost_value =
        figure(QStringLiteral("costValuationLabel"), QStringLiteral("Cost Valuation: $0.00"),
               QStringLiteral("figure-cost"), card);
    m_retail_value =
        figure(QStringLiteral("retailValuationLabel"), QStringLiteral("Retail Valuation: $0.00"),
               QStringLiteral("figure-revenue"), card);
    m_margin = figure(QStringLiteral("marginLabel"), QStringLiteral("Expected Margin: $0.00"),
                      QStringLiteral("figure-profit"), card);
    // place / 2 gives the row and place % 2 the column: 0 to (0,0), 1 to (0,1), 2 to (1,0), 3 to
    // (1,1).
    int place = 0;
    for (QLabel* label : {m_sku_count, m_cost_value, m_retail_value, m_margin}) {
        figures->addWidget(label, place / 2, place % 2);
        ++place;
    }
    // The empty third column soaks up the spare width, so the two figure columns stay packed to
    // the left.
    figures->setColumnStretch(2, 1);
    layout->addWidget(card);

    layout->addWidget(figure(QStringLiteral("lowStockCaption"),
                             QStringLiteral("Low Stock Warning Sheet:"),
                             QStringLiteral("section-title"), tab));
    m_low_stock_model =
        new RecordTableModel({QStringLiteral("SKU"), QStringLiteral("Barcode"),
                              QStringLiteral("Product Name"), QStringLiteral("Current Stock")},
                             this);
    layout->addWidget(read_only_table(m_low_stock_model, QStringLiteral("lowStockTable"), tab), 1);
    return tab;
}

QWidget* ReportView::build_gst_tab()
{
    auto* tab = new QWidget(this);
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(10, 15, 10, 10);
    layout->setSpacing(15);

    auto* bar = new QHBoxLayout();
    bar->setSpacing(10);
    bar->addWidget(new QLabel(QStringLiteral("Month:"), tab));
    // Last month by default: the return is filed after the month has ended.
    m_gst_month = new QDateEdit(local_days::today().addMonths(-1), tab);
    m_gst_month->setObjectName(QStringLiteral("gstr1Month"));
    m_gst_month->setDisplayFormat(QStringLiteral("MMMM yyyy"));
    m_gst_month->setCalendarPopup(true);
    bar->addWidget(m_gst_month);
    auto* export_button = new QPushButton(QStringLiteral("Export GSTR-1 Workbook"), tab);
    export_button->setObjectName(QStringLiteral("gstr1ExportButton"));
    export_button->setProperty("role", QStringLiteral("primary"));
    // The month is read from the editor only at the click.
    connect(export_button, &QPushButton::clicked, this, &ReportView::export_gstr1);
    bar->addWidget(export_button);
    bar->addStretch(1);
    layout->addLayout(bar);

    auto* note = new QLabel(
        QStringLiteral("The month's invoices as the GSTR-1 return asks for them: B2B invoices, "
                       "large inter-state invoices to unregistered buyers (B2CL), other sales "
                       "summed by place of supply and rate (B2CS), nil-rated and exempt "
                       "supplies, the HSN summary and the documents issued. Credit and debit "
                       "notes are not included."),
        tab);
    note->setObjectName(QStringLiteral("gstr1Note"));
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addStretch(1);
    return tab;
}

QString ReportView::money(double value) const
{
    return m_currency + number_format::fixed(value, 2);
}

// Reset to "$" first, so a removed setting or one that cannot be read falls back to it.
void ReportView::load_currency_preference()
{
    m_currency = QStringLiteral("$");
    if (const auto settings = read_settings()) {
        const auto found = settings->find(QStringLiteral("currency_symbol"));
        if (found != settings->end())
            m_currency = found->second;
    }
}

void ReportView::run_sales_report()
{
    load_currency_preference();
    // The pre-incremented value is this request's number; the job and its result compare the
    // shared counter against it.
    const int request = ++m_requests->sales;
    const QDate start = m_start->date();
    const QDate end = m_end->date();
    // The dates and symbol are copied on the GUI thread, so the job never touches a widget.
    const QString currency = m_currency;
    auto requests = m_requests;
    // Becomes null if the view is destroyed; the queued callbacks check it before touching the
    // view.
    QPointer<ReportView> view(this);
    m_status->setText(QStringLiteral("Working out the report..."));
    m_status->show();
    post([=] {
        // A newer request was made before this job started: it returns without querying. Two quick
        // clicks make requests 1 and 2, and job 1 sees 2 and stops.
        if (requests->sales.load() != request)
            return;
        // The view outlives its jobs: its destructor waits for the worker.
        ReportView* target = view.data();
        // The first report after a change to closed months or days sums them
        // from their sales again, which can take a while on a large store:
        // the screen says how far it is, while any report is awaited (a newer
        // one waits for this one, and finds what it summed).
        auto progress = [=](int done, int total) {
            // Each progress step is queued to the GUI thread, and is shown only while some sales
            // request is still unshown.
            QMetaObject::invokeMethod(
                target,
                [=] {
                    if (view && view->m_shown_sales != view->m_requests->sales.load())
                        view->show_building(done, total);
                },
                Qt::QueuedConnection);
        };
        // Held by shared pointer, so the queued lambda copies a pointer and not the figures.
        auto report = std::make_shared<std::optional<SalesReportFigures>>(
            ReportController::get_sales_report_figures(start, end, progress));
        QMetaObject::invokeMethod(
            target,
            [=] {
                // Dropped if the view is gone or a newer report was asked for. m_shown_sales is
                // set even for a failed report, so reports_pending clears.
                if (!view || view->m_requests->sales.load() != request)
                    return;
                view->m_shown_sales = request;
                view->m_status->hide();
                // A failed report leaves the tab as it was.
                if (*report)
                    view->show_sales(std::move(**report), currency);
            },
            Qt::QueuedConnection);
    });
}

// With 3 closed periods of 12 summed, the status reads "3 of 12 done".
void ReportView::show_building(int done, int total)
{
    m_status->setText(QStringLiteral("Summarizing closed days and months from their sales: %1 of "
                                     "%2 done. The first report after a change to them takes a "
                                     "while; the screen stays usable meanwhile.")
                          .arg(done)
                          .arg(total));
    m_status->show();
}

// The rows the sales table holds now; 0 after the lines have been let go.
int ReportView::product_rows() const
{
    return m_product_model->rowCount();
}

// Resetting with an empty function frees the captured line vectors and name caches; m_released
// tells showEvent to work them out again.
void ReportView::release_lines()
{
    m_product_model->reset(0, {});
    m_low_stock_model->reset(0, {});
    m_released = true;
}

// Only a hide the program makes, such as a switch to another screen, lets go of the lines; a
// spontaneous one from the window system keeps them.
void ReportView::hideEvent(QHideEvent* event)
{
    ScreenView::hideEvent(event);
    if (!event->spontaneous())
        release_lines();
}

// Only a non-spontaneous show after the lines were let go starts a fresh refresh.
void ReportView::showEvent(QShowEvent* event)
{
    ScreenView::showEvent(event);
    // Shown again without a refresh (the window unlocked, say): the lines let
    // go are worked out again. A refresh asked for right after supersedes it.
    if (!event->spontaneous() && m_released) {
        m_released = false;
        refresh_view();
    }
}

// The four figures are written even while the screen is hidden; only the lines are held back then.
void ReportView::show_sales(SalesReportFigures figures, const QString& currency)
{
    const SalesReport& report = figures.totals;
    auto with_symbol = [&](double value) { return currency + number_format::fixed(value, 2); };
    m_revenue->setText(QStringLiteral("Revenue: ") + with_symbol(report.net_revenue));
    m_profit->setText(QStringLiteral("Profit: ") + with_symbol(report.net_profit));
    m_tax->setText(QStringLiteral("Tax: ") + with_symbol(report.taxes));
    m_discounts->setText(QStringLiteral("Discounts: ") + with_symbol(report.discounts));

    // Left before the report was done: its lines wait for the next visit.
    if (!isVisible()) {
        m_product_model->reset(0, {});
        m_released = true;
        return;
    }
    // The lines come without names (a long range sells most of a large
    // catalogue): the rows in view read theirs, and keep them while shown.
    auto lines = std::make_shared<std::vector<ProductSalesFigure>>(std::move(figures.products));
    // What the rows in view show of their product: SKU, name, and whether it
    // is weighed (its quantity to the gram). A deleted product shows none.
    struct Shown
    {
        QString sku;
        QString name;
        bool weighed = false;
    };
    // Shared, so the cell function can fill the cache even though the model calls it from a const
    // method.
    auto shown = std::make_shared<QHash<qint64, Shown>>();
    m_product_model->reset(
        static_cast<int>(lines->size()),
        [lines, shown, currency](int row, int column, int role) -> QVariant {
            // Only display text: other roles, such as colour and alignment, stay empty.
            if (role != Qt::DisplayRole)
                return {};
            const ProductSalesFigure& line = (*lines)[static_cast<size_t>(row)];
            // A product is read once and cached by id. Past 5000 entries the cache is cleared, so
            // scrolling a long report does not grow it without end. A deleted product is cached as
            // an empty entry, so it is not read again on every paint.
            auto product = [&]() -> const Shown& {
                auto found = shown->constFind(line.product_id);
                if (found != shown->constEnd())
                    return *found;
                if (shown->size() > 5000)
                    shown->clear();
                const auto read = ProductController::get_product(line.product_id);
                return *shown->insert(line.product_id,
                                      read ? Shown{read->sku, read->name, read->sold_by_weight}
                                           : Shown{});
            };
            switch (column) {
            case 0:
                return product().sku;
            case 1:
                return product().name;
            case 2:
                // Weighed products to three decimals, others to one: 1.25 sold by weight shows
                // "1.250", 3 units show "3.0".
                return number_format::fixed(line.quantity, product().weighed ? 3 : 1);
            default:
                // The last column is the revenue, with the symbol captured when the report was
                // run.
                return currency + number_format::fixed(line.revenue, 2);
            }
        });
}

void ReportView::refresh_view()
{
    // Goes first: it loads the currency setting, so the symbol copied for the stock report below
    // is the fresh one.
    run_sales_report();
    m_closes->refresh();
    // Same scheme as the sales report: this number is compared against the shared counter in the
    // job and in its result.
    const int request = ++m_requests->inventory;
    const QString currency = m_currency;
    auto requests = m_requests;
    QPointer<ReportView> view(this);
    post([=] {
        if (requests->inventory.load() != request)
            return;
        auto report = std::make_shared<std::optional<InventoryReport>>(
            ReportController::get_inventory_report());
        QMetaObject::invokeMethod(
            view.data(),
            [=] {
                // Dropped if the view is gone or a newer stock report was asked for;
                // m_shown_inventory is set even if the report failed.
                if (!view || view->m_requests->inventory.load() != request)
                    return;
                view->m_shown_inventory = request;
                // A failed report leaves the valuation tab as it was.
                if (*report)
                    view->show_inventory(std::move(**report), currency);
            },
            Qt::QueuedConnection);
    });
}

void ReportView::show_inventory(InventoryReport report, const QString& currency)
{
    auto with_symbol = [&](double value) { return currency + number_format::fixed(value, 2); };
    // Like the sales figures, the four valuation figures are written even while hidden.
    m_sku_count->setText(QStringLiteral("SKU count: %1").arg(report.total_sku_count));
    m_cost_value->setText(QStringLiteral("Cost Valuation: ") +
                          with_symbol(report.valuation_at_cost));
    m_retail_value->setText(QStringLiteral("Retail Valuation: ") +
                            with_symbol(report.valuation_at_selling));
    m_margin->setText(QStringLiteral("Expected Margin: ") + with_symbol(report.potential_profit));
    if (!isVisible()) {
        m_low_stock_model->reset(0, {});
        m_released = true;
        return;
    }

    // Shared, so every copy of the cell function reads the same items.
    auto items = std::make_shared<std::vector<LowStockItem>>(std::move(report.low_stock_items));
    m_low_stock_model->reset(static_cast<int>(items->size()),
                             [items](int row, int column, int role) -> QVariant {
                                 const LowStockItem& item = (*items)[static_cast<size_t>(row)];
                                 // The Current Stock column is drawn in the danger colour.
                                 if (role == Qt::ForegroundRole && column == 3)
                                     return QBrush(colours::color(colours::kDanger));
                                 if (role != Qt::DisplayRole)
                                     return {};
                                 switch (column) {
                                 case 0:
                                     return item.sku;
                                 case 1:
                                     return item.barcode;
                                 case 2:
                                     return item.name;
                                 default:
                                     return number_format::fixed(item.stock, 1);
                                 }
                             });
}

void ReportView::export_sales_report()
{
    // The dates are read before the dialog, so the export covers the range that was on screen at
    // the click.
    const QDate start = m_start->date();
    const QDate end = m_end->date();
    const auto path =
        dialogs::get_save_file_name(this, QStringLiteral("Save Sales Ledger"),
                                    documents_file(QStringLiteral("Sales_Report.xlsx")), kFilter);
    // No path, or an empty one, means the dialog was cancelled: nothing is written.
    if (!path || path->isEmpty())
        return;
    const QString file = *path;
    // workbook_job::run gives back the job's result and whether it was cancelled.
    const auto [result, cancelled] = workbook_job::run(
        this, QStringLiteral("Exporting"), QStringLiteral("Writing the sales ledger..."),
        [start, end, file](const workbook_job::Progress& progress) {
            // The controller's success flag is wrapped with an empty message; only ok is used
            // below.
            return OpResult{ReportController::export_sales_to_excel(start, end, file, progress),
                            {}};
        });
    // A cancelled export ends with no message box.
    if (cancelled)
        return;
    if (result.ok)
        dialogs::information(this, QStringLiteral("Exported"),
                             QStringLiteral("Sales report successfully exported to Excel!"));
    else
        dialogs::critical(this, QStringLiteral("Export Failed"),
                          QStringLiteral("Could not export data. Check logger."));
}

void ReportView::export_inventory_report()
{
    const auto path = dialogs::get_save_file_name(
        this, QStringLiteral("Save Inventory Valuation"),
        documents_file(QStringLiteral("Inventory_Valuation.xlsx")), kFilter);
    // No path, or an empty one, means the dialog was cancelled: nothing is written.
    if (!path || path->isEmpty())
        return;
    const QString file = *path;
    const auto [result, cancelled] = workbook_job::run(
        this, QStringLiteral("Exporting"), QStringLiteral("Writing the stock valuation..."),
        [file](const workbook_job::Progress& progress) {
            return OpResult{ReportController::export_inventory_to_excel(file, progress), {}};
        });
    // A cancelled export ends with no message box.
    if (cancelled)
        return;
    if (result.ok)
        dialogs::information(this, QStringLiteral("Exported"),
                             QStringLiteral("Inventory valuation successfully exported to Excel!"));
    else
        dialogs::critical(this, QStringLiteral("Export Failed"),
                          QStringLiteral("Could not export data."));
}

void ReportView::export_gstr1()
{
    const QDate month = m_gst_month->date();
    // The suggested name holds the chosen year and month, joined by underscores, from the
    // "yyyy_MM" format.
    const auto path = dialogs::get_save_file_name(
        this, QStringLiteral("Save GSTR-1 Workbook"),
        documents_file(
            QStringLiteral("GSTR1_%1.xlsx").arg(month.toString(QStringLiteral("yyyy_MM")))),
        kFilter);
    if (!path || path->isEmpty())
        return;
    const QString file = *path;
    const auto [result, cancelled] = workbook_job::run(
        this, QStringLiteral("Exporting"), QStringLiteral("Writing the GSTR-1 workbook..."),
        [month, file](const workbook_job::Progress& progress) {
            // The controller's OpResult is returned as it is, so its message is shown in either
            // box below.
            return ReportController::export_gstr1_to_excel(month, file, progress);
        });
    // A cancelled export ends with no message box.
    if (cancelled)
        return;
    if (result.ok)
        dialogs::information(this, QStringLiteral("Exported"), result.message);
    else
        dialogs::critical(this, QStringLiteral("Export Failed"), result.message);
}

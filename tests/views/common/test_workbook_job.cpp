#include "controllers/audit.h"
#include "controllers/product_controller.h"
#include "controllers/report_controller.h"
#include "controllers/sales_controller.h"
#include "database/connection.h"
#include "operator_bed.h"
#include "test_store.h"
#include "timestamps.h"
#include "views/common/workbook_job.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProgressDialog>
#include <QPushButton>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Runs `check` on the window's thread, again and again while the job runs,
// until it answers true.
class Watch
{
public:
    explicit Watch(std::function<bool()> check) : m_check(std::move(check))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_check())
                m_timer.stop();
        });
        m_timer.start();
    }

private:
    std::function<bool()> m_check;
    QTimer m_timer;
};

QProgressDialog* progress_of(QWidget& window)
{
    return window.findChild<QProgressDialog*>(u"workbookProgress"_s);
}

// A sale of one Tea (product 1) on another connection, as a second till
// would make it: it waits at most a moment for the write lock.
CheckoutResult sell_a_tea()
{
    Database::BusyWait wait(200);
    CheckoutRequest r;
    r.user_id = operator_bed::kAdministrator;
    r.payment_method = u"Cash"_s;
    r.items.push_back({1, 1.0, 10.0, 0.0, 0.0, 10.0});
    r.total_amount = r.net_amount = 10.0;
    return SalesController::process_checkout(r);
}

} // namespace

class TestWorkbookJob : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void the_window_keeps_drawing_while_the_job_runs();
    void a_failed_job_says_why();
    void a_sale_commits_during_an_export_and_cancel_leaves_no_file_data();
    void a_sale_commits_during_an_export_and_cancel_leaves_no_file();

private:
    std::unique_ptr<TestStore> m_store;
    std::unique_ptr<QWidget> m_window;
};

void TestWorkbookJob::init()
{
    m_store = std::make_unique<TestStore>();
    m_store->seed();
    m_window = std::make_unique<QWidget>();
    m_window->resize(400, 300);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestWorkbookJob::cleanup()
{
    m_window.reset();
    m_store.reset();
}

void TestWorkbookJob::the_window_keeps_drawing_while_the_job_runs()
{
    QSemaphore reached;
    QSemaphore go;
    std::atomic<Qt::HANDLE> worker{nullptr};
    int ticks_while_held = 0;
    bool held = false;
    QString label_while_held;

    // The window's own timer goes on firing while the job is held.
    QTimer ticker;
    ticker.setInterval(1);
    connect(&ticker, &QTimer::timeout, [&] {
        if (held)
            ++ticks_while_held;
    });
    ticker.start();
    const Watch watch([&] {
        if (!held) {
            held = reached.tryAcquire();
            return false;
        }
        QProgressDialog* dialog = progress_of(*m_window);
        if (!dialog || !dialog->labelText().contains(u"5 of 10 rows"_s) || ticks_while_held < 3)
            return false;
        label_while_held = dialog->labelText();
        go.release();
        return true;
    });

    const workbook_job::Outcome outcome =
        workbook_job::run(m_window.get(), u"Export"_s, u"Writing rows..."_s,
                          [&](const workbook_job::Progress& progress) {
                              worker = QThread::currentThreadId();
                              progress(5, 10);
                              reached.release();
                              go.acquire();
                              return OpResult{progress(10, 10), u"written"_s};
                          });

    QVERIFY(outcome.result.ok);
    QCOMPARE(outcome.result.message, u"written"_s);
    QVERIFY(!outcome.cancelled);
    QVERIFY(worker.load() != nullptr);
    QVERIFY(worker.load() != QThread::currentThreadId());
    QCOMPARE(label_while_held, u"Writing rows...\n5 of 10 rows"_s);
    QVERIFY(ticks_while_held >= 3);
    QCOMPARE(progress_of(*m_window), nullptr);
}

void TestWorkbookJob::a_failed_job_says_why()
{
    const workbook_job::Outcome outcome = workbook_job::run(
        m_window.get(), u"Export"_s, u"Writing rows..."_s,
        [](const workbook_job::Progress&) -> OpResult { throw std::runtime_error("disk full"); });
    QVERIFY(!outcome.result.ok);
    QVERIFY(!outcome.cancelled);
    QCOMPARE(outcome.result.message, u"disk full"_s);
}

void TestWorkbookJob::a_sale_commits_during_an_export_and_cancel_leaves_no_file_data()
{
    QTest::addColumn<QString>("kind");
    for (const QString& kind : {u"products"_s, u"inventory"_s, u"sales"_s, u"gstr1"_s, u"audit"_s})
        QTest::newRow(qPrintable(kind)) << kind;
}

void TestWorkbookJob::a_sale_commits_during_an_export_and_cancel_leaves_no_file()
{
    QFETCH(QString, kind);
    get_db_session([](Session& s) {
        s.exec("INSERT OR REPLACE INTO products (id, name, purchase_price, selling_price, "
               "tax_rate, discount, stock_qty, min_stock_alert) "
               "VALUES (1, 'Tea', 1, 10, 0, 0, 50, 1)");
    });
    QVERIFY(sell_a_tea().ok); // a sale in the sales export's days
    TestStore::set_setting("store_gstin", u"29AAGCB7383J1Z4"_s);
    TestStore::set_setting("gst_registration", u"Regular"_s);

    // The shop asked for a file where an older one is: a cancelled export
    // leaves it as it was, and nothing beside it.
    const QString folder = m_store->dir() + u"/out"_s;
    QVERIFY(QDir().mkpath(folder));
    const QString target = folder + u"/export.xlsx"_s;
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("the older file");
    old.close();

    const QDate today = QDate::currentDate();
    using Export = std::function<OpResult(const ExportProgress&)>;
    const QHash<QString, Export> exports{
        {u"products"_s,
         [&](const ExportProgress& p) {
             return ProductController::export_products_to_excel(
                 target, [p](qint64 done, qint64 total) { return p(done, total); });
         }},
        {u"inventory"_s,
         [&](const ExportProgress& p) {
             return OpResult{ReportController::export_inventory_to_excel(target, p), {}};
         }},
        {u"sales"_s,
         [&](const ExportProgress& p) {
             return OpResult{
                 ReportController::export_sales_to_excel(today.addDays(-1), today, target, p), {}};
         }},
        {u"gstr1"_s,
         [&](const ExportProgress& p) {
             return ReportController::export_gstr1_to_excel(today, target, p);
         }},
        {u"audit"_s,
         [&](const ExportProgress& p) {
             const audit::ExportResult r =
                 audit::export_xlsx(operator_bed::kAdministrator, audit::Query{}, target, p);
             return OpResult{r.ok, r.message};
         }},
    };

    // The export is held at its first word of progress, with its read of
    // the store under way; meanwhile the till sells, and the person cancels.
    QSemaphore reached;
    QSemaphore go;
    bool held = false;
    std::optional<CheckoutResult> sold;
    const Watch watch([&] {
        if (!held) {
            held = reached.tryAcquire();
            return false;
        }
        QProgressDialog* dialog = progress_of(*m_window);
        if (!dialog)
            return false;
        sold = sell_a_tea();
        dialog->findChild<QPushButton*>()->click();
        go.release();
        return true;
    });
    const workbook_job::Outcome outcome =
        workbook_job::run(m_window.get(), u"Export"_s, u"Writing..."_s,
                          [&, job = exports.value(kind)](const workbook_job::Progress& progress) {
                              bool first = true;
                              return job([&](qint64 done, qint64 total) {
                                  if (first) {
                                      first = false;
                                      reached.release();
                                      go.acquire();
                                  }
                                  return progress(done, total);
                              });
                          });

    QVERIFY(held);
    QVERIFY(sold.has_value());
    QVERIFY2(sold->ok, qPrintable(sold->message));
    QVERIFY(outcome.cancelled);
    QVERIFY(!outcome.result.ok);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{u"export.xlsx"_s});
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("the older file"));
}

QTEST_MAIN(TestWorkbookJob)
#include "test_workbook_job.moc"

// Kills a writer process at random moments and checks, after each kill, that
// the store is whole: no broken file, no half sale, no lost acknowledged sale.
#include "config.h"
#include "controllers/auth_controller.h"
#include "controllers/till_sessions.h"
#include "database/connection.h"
#include "database/seed.h"
#include "test_store.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QtTest>

#include <map>

namespace {

const QString kWriter = QStringLiteral(STORE_WRITER);

int tries(const char* variable, int fallback)
{
    const int configured = qEnvironmentVariableIntValue(variable);
    return configured > 0 ? configured : fallback;
}

QProcess* start_writer(QObject* parent, const QStringList& args)
{
    auto* writer = new QProcess(parent);
    writer->setProcessChannelMode(QProcess::SeparateChannels);
    writer->start(kWriter, args);
    if (!writer->waitForStarted(10000))
        qFatal("cannot start %s", qPrintable(kWriter));
    return writer;
}

// Sends SIGKILL: the writer gets no chance to finish what it was doing.
void kill_after(QProcess* writer, int ms)
{
    writer->waitForFinished(ms);
    if (writer->state() != QProcess::NotRunning) {
        writer->kill();
        writer->waitForFinished(10000);
    }
}

// What the writer printed before it was killed (whole lines only): the sales
// it committed, and the holds it made and did not start to take up again.
struct Acknowledged
{
    QSet<QString> sales;
    QSet<QString> held;
    QSet<QString> returns;
};

void read_acknowledged(QProcess* writer, Acknowledged& acknowledged)
{
    for (const QByteArray& line : writer->readAllStandardOutput().split('\n')) {
        if (line.startsWith("committed "))
            acknowledged.sales.insert(QString::fromUtf8(line.mid(10)));
        else if (line.startsWith("held "))
            acknowledged.held.insert(QString::fromUtf8(line.mid(5)));
        else if (line.startsWith("returned "))
            acknowledged.returns.insert(QString::fromUtf8(line.mid(9)));
        else if (line.startsWith("resuming "))
            acknowledged.held.remove(QString::fromUtf8(line.mid(9)));
    }
}

qint64 count(Session& s, const char* sql)
{
    return s.scalar_int(sql).value_or(-1);
}

std::map<qint64, double> stock_by_product()
{
    return get_db_read_session([](Session& s) {
        std::map<qint64, double> stock;
        auto row = s.query("SELECT id, stock_qty FROM products");
        while (row.executeStep())
            stock[column::integer(row.getColumn(0))] = column::real(row.getColumn(1));
        return stock;
    });
}

std::map<qint64, qint64> points_by_customer()
{
    return get_db_read_session([](Session& s) {
        std::map<qint64, qint64> points;
        auto row = s.query("SELECT id, IFNULL(loyalty_points, 0) FROM customers");
        while (row.executeStep())
            points[column::integer(row.getColumn(0))] = column::integer(row.getColumn(1));
        return points;
    });
}

// The store as a fresh start finds it must hold together.
// Returns: never more of a line than was sold, each whole (its lines, its
// refund by tender and its ledger rows), credit notes numbered without a gap,
// and every return the writer acknowledged is there.
void check_returns(Session& s, const QSet<QString>& returned)
{
    QCOMPARE(count(s, "SELECT COUNT(*) FROM sale_items si WHERE (SELECT SUM(quantity) FROM "
                      "sale_return_items WHERE sale_item_id = si.id) > si.quantity + 1e-9"),
             qint64(0));
    QCOMPARE(count(s, "SELECT COUNT(*) FROM sale_returns r WHERE NOT EXISTS (SELECT 1 FROM "
                      "sale_return_items WHERE return_id = r.id) OR abs(r.net_amount - (SELECT "
                      "SUM(total_amount) FROM sale_return_items WHERE return_id = r.id)) > 1e-6 "
                      "OR abs(r.net_amount - IFNULL((SELECT SUM(amount) FROM sale_return_payments "
                      "WHERE return_id = r.id), 0)) > 1e-6"),
             qint64(0));
    QCOMPARE(count(s, "SELECT COUNT(*) FROM sale_returns r WHERE (SELECT COUNT(*) FROM "
                      "sale_return_items WHERE return_id = r.id) <> (SELECT COUNT(*) FROM "
                      "stock_history WHERE change_type = 'Return' AND reference_id = "
                      "r.credit_note_number) OR (SELECT COUNT(*) FROM sale_return_items WHERE "
                      "return_id = r.id AND NOT restocked) <> (SELECT COUNT(*) FROM stock_history "
                      "WHERE change_type = 'Damaged' AND reference_id = r.credit_note_number)"),
             qint64(0));
    QCOMPARE(count(s, "SELECT COUNT(*) - IFNULL(MAX(id), 0) FROM sale_returns"), qint64(0));
    QCOMPARE(count(s, "SELECT COUNT(*) FROM sale_returns WHERE credit_note_number <> "
                      "printf('CN-%04d', id)"),
             qint64(0));
    for (const QString& number : returned) {
        QVERIFY2(s.scalar_int("SELECT id FROM sale_returns WHERE credit_note_number = ?", number),
                 qPrintable(number + QStringLiteral(" was acknowledged and is missing")));
    }
}

void check_store(const std::map<qint64, double>& seed_stock, const QSet<QString>& committed,
                 const QSet<QString>& held = {}, const std::map<qint64, qint64>& seed_points = {},
                 const QSet<QString>& returned = {})
{
    Database::close();
    get_db_read_session([&](Session& s) {
        auto integrity = s.query("PRAGMA integrity_check");
        QVERIFY(integrity.executeStep());
        QCOMPARE(column::text(integrity.getColumn(0)), QStringLiteral("ok"));

        // Every sale has its lines, and its amount is theirs.
        QCOMPARE(count(s, "SELECT COUNT(*) FROM sales s WHERE NOT EXISTS (SELECT 1 FROM sale_items "
                          "WHERE sale_id = s.id) OR abs(s.net_amount - (SELECT SUM(total_amount) "
                          "FROM sale_items WHERE sale_id = s.id)) > 1e-6"),
                 qint64(0));
        // Every sale line and every purchase line has its ledger row.
        QCOMPARE(count(s, "SELECT COUNT(*) FROM sales s WHERE (SELECT COUNT(*) FROM sale_items "
                          "WHERE sale_id = s.id) <> (SELECT COUNT(*) FROM stock_history WHERE "
                          "change_type = 'Sale' AND reference_id = s.invoice_number)"),
                 qint64(0));
        QCOMPARE(count(s, "SELECT COUNT(*) FROM purchases p WHERE NOT EXISTS (SELECT 1 FROM "
                          "purchase_items WHERE purchase_id = p.id) OR (SELECT COUNT(*) FROM "
                          "purchase_items WHERE purchase_id = p.id) <> (SELECT COUNT(*) FROM "
                          "stock_history WHERE change_type = 'Purchase' AND reference_id = "
                          "p.purchase_order_number)"),
                 qint64(0));
        QCOMPARE(count(s, "SELECT COUNT(*) FROM stock_history WHERE change_type NOT IN "
                          "('Sale', 'Purchase', 'Manual Adjustment', 'Return', 'Damaged')"),
                 qint64(0));
        check_returns(s, returned);
        // Invoice numbers are unique, carry their sale's id and leave no gap.
        QCOMPARE(count(s, "SELECT COUNT(*) - COUNT(DISTINCT invoice_number) FROM sales"),
                 qint64(0));
        QCOMPARE(count(s, "SELECT COUNT(*) - IFNULL(MAX(id), 0) FROM sales"), qint64(0));
        QCOMPARE(
            count(s, "SELECT COUNT(*) FROM sales WHERE invoice_number <> printf('INV-%04d', id)"),
            qint64(0));
        // Every sale the writer acknowledged is there.
        for (const QString& invoice : committed) {
            QVERIFY2(s.scalar_int("SELECT id FROM sales WHERE invoice_number = ?", invoice),
                     qPrintable(invoice + QStringLiteral(" was acknowledged and is missing")));
        }
        // A held cart is there whole or not at all: the writer's carts of n
        // lines hold n units on each line.
        QCOMPARE(count(s, "SELECT COUNT(*) FROM held_sales h WHERE (SELECT COUNT(*) FROM "
                          "held_sale_items WHERE held_sale_id = h.id) = 0 OR EXISTS (SELECT 1 "
                          "FROM held_sale_items WHERE held_sale_id = h.id AND quantity <> "
                          "(SELECT COUNT(*) FROM held_sale_items WHERE held_sale_id = h.id))"),
                 qint64(0));
        QCOMPARE(count(s, "SELECT COUNT(*) FROM held_sale_items i WHERE NOT EXISTS (SELECT 1 "
                          "FROM held_sales WHERE id = i.held_sale_id)"),
                 qint64(0));
        // Every hold the writer acknowledged and did not take up again is kept.
        for (const QString& hold_id : held) {
            QVERIFY2(s.scalar_int("SELECT id FROM held_sales WHERE hold_id = ?", hold_id),
                     qPrintable(hold_id + QStringLiteral(" was acknowledged and is missing")));
        }
        // Stock is the seed stock plus the ledger, product by product.
        auto ledger = s.query("SELECT p.id, p.stock_qty, IFNULL((SELECT SUM(quantity_changed) FROM "
                              "stock_history WHERE product_id = p.id), 0) FROM products p");
        while (ledger.executeStep()) {
            const qint64 id = column::integer(ledger.getColumn(0));
            const double expected = seed_stock.at(id) + column::real(ledger.getColumn(2));
            QVERIFY2(std::abs(column::real(ledger.getColumn(1)) - expected) < 1e-6,
                     qPrintable(QStringLiteral("product %1: stock %2, seed plus ledger %3")
                                    .arg(id)
                                    .arg(column::real(ledger.getColumn(1)))
                                    .arg(expected)));
        }
        if (seed_points.empty())
            return;
        // Points: the seed balance, plus one per 10 of every sale paid otherwise,
        // less the whole points (one a currency unit) of every sale paid with
        // them; a return gives back the points paid with (one a currency
        // unit) and takes back what it took back.
        auto points = s.query(
            "SELECT c.id, IFNULL(c.loyalty_points, 0), "
            "IFNULL((SELECT SUM(CAST(round(net_amount * 100) AS INTEGER) / 1000) FROM sales "
            "WHERE customer_id = c.id AND payment_method <> 'Loyalty Points'), 0), "
            "IFNULL((SELECT SUM((CAST(round(net_amount * 100) AS INTEGER) + 99) / 100) FROM sales "
            "WHERE customer_id = c.id AND payment_method = 'Loyalty Points'), 0), "
            "IFNULL((SELECT SUM((CAST(round(rp.amount * 100) AS INTEGER) + 50) / 100) FROM "
            "sale_return_payments rp JOIN sale_returns r ON r.id = rp.return_id JOIN sales x ON "
            "x.id = r.sale_id WHERE x.customer_id = c.id AND rp.tender = 'Loyalty Points'), 0), "
            "IFNULL((SELECT SUM(r.points_reversed) FROM sale_returns r JOIN sales x ON x.id = "
            "r.sale_id WHERE x.customer_id = c.id), 0) FROM customers c");
        while (points.executeStep()) {
            const qint64 id = column::integer(points.getColumn(0));
            const qint64 expected = seed_points.at(id) + column::integer(points.getColumn(2)) -
                                    column::integer(points.getColumn(3)) +
                                    column::integer(points.getColumn(4)) -
                                    column::integer(points.getColumn(5));
            QVERIFY2(column::integer(points.getColumn(1)) == expected && expected >= 0,
                     qPrintable(QStringLiteral("customer %1: %2 points, the sales make %3")
                                    .arg(id)
                                    .arg(column::integer(points.getColumn(1)))
                                    .arg(expected)));
        }
        // Every sale paid with points belongs to a customer.
        QCOMPARE(count(s, "SELECT COUNT(*) FROM sales WHERE payment_method = 'Loyalty Points' AND "
                          "customer_id NOT IN (SELECT id FROM customers)"),
                 qint64(0));
    });
}

qint64 paise(double amount)
{
    return std::llround(amount * 100.0);
}

// Every session reconciles: each sale is paid exactly by its tenders, one
// session at most is open, the closes are numbered without a gap, and a
// close's frozen figures are those its records make now (nothing was added
// to a closed session, nothing of a close was half written).
void check_sessions(const QSet<QString>& closes)
{
    get_db_read_session([&](Session& s) {
        QCOMPARE(count(s, "SELECT COUNT(*) FROM sales s WHERE session_id IS NULL OR "
                          "abs(net_amount - (SELECT IFNULL(SUM(amount), 0) FROM sale_payments "
                          "WHERE sale_id = s.id)) > 0.004"),
                 qint64(0));
        QVERIFY(count(s, "SELECT COUNT(*) FROM till_sessions WHERE closed_at IS NULL") <= 1);
        QCOMPARE(count(s, "SELECT COUNT(*) - IFNULL(MAX(z_number), 0) FROM till_sessions "
                          "WHERE closed_at IS NOT NULL"),
                 qint64(0));
        QCOMPARE(count(s, "SELECT COUNT(*) FROM till_sessions WHERE closed_at IS NOT NULL AND "
                          "(z_number IS NULL OR closing_report IS NULL OR counted_cash IS NULL)"),
                 qint64(0));
        for (const QString& z : closes) {
            QVERIFY2(
                s.scalar_int("SELECT id FROM till_sessions WHERE z_number = ?", z.toLongLong()),
                qPrintable(QStringLiteral("Z %1 was acknowledged and is missing").arg(z)));
        }
        std::vector<std::pair<qint64, QString>> sessions;
        auto row = s.query("SELECT id, IFNULL(closing_report, '') FROM till_sessions");
        while (row.executeStep())
            sessions.emplace_back(column::integer(row.getColumn(0)),
                                  column::text(row.getColumn(1)));
        for (const auto& [id, frozen] : sessions) {
            const TillReport now = till_sessions::compute_report(s, id);
            const QString what = QStringLiteral("session %1").arg(id);
            QVERIFY2(paise(now.net_sales) + paise(now.tax) ==
                         paise(now.takings()) + paise(now.credit_given),
                     qPrintable(what + QStringLiteral(" does not reconcile")));
            if (frozen.isEmpty())
                continue;
            const auto kept = till_sessions::from_json(frozen);
            QVERIFY2(kept, qPrintable(what));
            QVERIFY2(kept->sale_count == now.sale_count && kept->net_sales == now.net_sales &&
                         kept->credit_given == now.credit_given &&
                         kept->takings() == now.takings() && kept->cash_in == now.cash_in &&
                         kept->cash_out == now.cash_out,
                     qPrintable(what + QStringLiteral(": its close differs from its records")));
        }
    });
}

} // namespace

class TestCrash : public QObject
{
    Q_OBJECT

private slots:
    void first_start_killed_at_any_moment_still_logs_in();
    void killed_writer_leaves_a_whole_store();
    void killed_till_keeps_every_session_reconciled();
    void two_writers_wait_for_each_other();
    void first_starts_at_once_both_succeed();
};

void TestCrash::first_start_killed_at_any_moment_still_logs_in()
{
    const int runs = tries("TILLORA_CRASH_FIRST_STARTS", 20);
    int failed = 0;
    for (int i = 0; i < runs; ++i) {
        TestStore store;
        const int delay = QRandomGenerator::global()->bounded(0, 150);
        kill_after(start_writer(this, {QStringLiteral("first-start")}), delay);
        // The next start must end with a working store.
        Database::close();
        const bool prepared = prepare_store();
        const bool logged_in = prepared && AuthController::login(QStringLiteral("admin"),
                                                                 config::INITIAL_ADMIN_PASSWORD());
        if (!logged_in) {
            ++failed;
            qWarning("first start killed after %d ms: %s", delay,
                     prepared ? "admin cannot log in" : "store cannot be prepared");
        }
    }
    qInfo("first start killed %d times: %d stores without a working log-in", runs, failed);
    QCOMPARE(failed, 0);
}

void TestCrash::killed_writer_leaves_a_whole_store()
{
    TestStore store;
    auto* first = start_writer(this, {QStringLiteral("first-start")});
    QVERIFY(first->waitForFinished(30000));
    QCOMPARE(first->exitCode(), 0);
    const auto seed_stock = stock_by_product();
    QCOMPARE(seed_stock.size(), size_t(11));
    const auto seed_points = points_by_customer();

    Acknowledged acknowledged;
    const int runs = tries("TILLORA_CRASH_KILLS", 30);
    for (int i = 0; i < runs; ++i) {
        auto* writer = start_writer(this, {QStringLiteral("mixed"), QString::number(i + 1)});
        while (!writer->canReadLine() && writer->waitForReadyRead(10000)) {
        }
        kill_after(writer, QRandomGenerator::global()->bounded(40, 250));
        read_acknowledged(writer, acknowledged);
        delete writer;
        check_store(seed_stock, acknowledged.sales, acknowledged.held, seed_points,
                    acknowledged.returns);
        if (QTest::currentTestFailed())
            return;
    }
    const qint64 held =
        get_db_read_session([](Session& s) { return count(s, "SELECT COUNT(*) FROM held_sales"); });
    qInfo("%d kills, %lld sales acknowledged, %lld carts held", runs,
          static_cast<long long>(acknowledged.sales.size()), static_cast<long long>(held));
    QVERIFY(!acknowledged.sales.isEmpty());
    QVERIFY(held > 0);
    const qint64 paid_with_points = get_db_read_session([](Session& s) {
        return count(s, "SELECT COUNT(*) FROM sales WHERE payment_method = 'Loyalty Points'");
    });
    QVERIFY2(paid_with_points > 0, "no sale was paid with points");
    qInfo("%lld returns acknowledged", static_cast<long long>(acknowledged.returns.size()));
    QVERIFY2(!acknowledged.returns.isEmpty(), "no return was made");
}

void TestCrash::killed_till_keeps_every_session_reconciled()
{
    TestStore store;
    auto* first = start_writer(this, {QStringLiteral("first-start")});
    QVERIFY(first->waitForFinished(30000));
    QCOMPARE(first->exitCode(), 0);
    const auto seed_stock = stock_by_product();

    Acknowledged acknowledged;
    QSet<QString> closes;
    const int runs = tries("TILLORA_CRASH_KILLS", 30);
    for (int i = 0; i < runs; ++i) {
        auto* writer = start_writer(this, {QStringLiteral("till"), QString::number(i + 1)});
        while (!writer->canReadLine() && writer->waitForReadyRead(10000)) {
        }
        kill_after(writer, QRandomGenerator::global()->bounded(40, 250));
        // The writer's lines are read once: sales and closes from the same text.
        const QByteArray out = writer->readAllStandardOutput();
        for (const QByteArray& line : out.split('\n')) {
            if (line.startsWith("committed "))
                acknowledged.sales.insert(QString::fromUtf8(line.mid(10)));
            else if (line.startsWith("closed "))
                closes.insert(QString::fromUtf8(line.mid(7)));
        }
        delete writer;
        check_store(seed_stock, acknowledged.sales);
        check_sessions(closes);
        if (QTest::currentTestFailed())
            return;
    }
    qInfo("%d kills, %lld sales and %lld closes acknowledged", runs,
          static_cast<long long>(acknowledged.sales.size()), static_cast<long long>(closes.size()));
    QVERIFY(!acknowledged.sales.isEmpty());
    QVERIFY(!closes.isEmpty());
}

void TestCrash::two_writers_wait_for_each_other()
{
    const int runs = tries("TILLORA_CRASH_TWO_WRITER_RUNS", 1);
    const int each = tries("TILLORA_CRASH_CHECKOUTS", 200);
    for (int run = 1; run <= runs; ++run) {
        TestStore store;
        store.seed();
        const auto seed_stock = stock_by_product();
        Database::close();
        auto* a = start_writer(this, {QStringLiteral("checkouts"), QString::number(each)});
        auto* b = start_writer(this, {QStringLiteral("checkouts"), QString::number(each)});
        QVERIFY(a->waitForFinished(120000));
        QVERIFY(b->waitForFinished(120000));
        int failed = 0;
        for (QProcess* writer : {a, b}) {
            const QByteArray out = writer->readAllStandardOutput().trimmed();
            QVERIFY2(out.startsWith("failed "), out.constData());
            failed += out.mid(7).toInt();
            const QByteArray errors = writer->readAllStandardError().trimmed();
            if (!errors.isEmpty())
                qWarning("%s", errors.constData());
            delete writer;
        }
        const qint64 stored =
            get_db_read_session([](Session& s) { return count(s, "SELECT COUNT(*) FROM sales"); });
        const qint64 acknowledged = 2 * each - failed;
        qInfo("run %d of %d: two writers of %d checkouts: %lld acknowledged, %lld stored", run,
              runs, each, static_cast<long long>(acknowledged), static_cast<long long>(stored));
        // A sale reported failed is not in the store, and an acknowledged one is.
        QCOMPARE(stored, acknowledged);
        QCOMPARE(failed, 0);
        check_store(seed_stock, {});
        if (QTest::currentTestFailed())
            return;
    }
}

void TestCrash::first_starts_at_once_both_succeed()
{
    // Two tills switched on together on a new data folder: both wait for
    // each other, neither fails with "database is locked".
    const int pairs = tries("TILLORA_CRASH_FIRST_START_PAIRS", 10);
    int failed = 0;
    for (int i = 0; i < pairs; ++i) {
        TestStore store;
        Database::close();
        // Both processes start their preparation at the same moment.
        const QString at = QString::number(QDateTime::currentMSecsSinceEpoch() + 300);
        auto* a = start_writer(this, {QStringLiteral("first-start"), at});
        auto* b = start_writer(this, {QStringLiteral("first-start"), at});
        for (QProcess* writer : {a, b}) {
            QVERIFY(writer->waitForFinished(60000));
            if (writer->exitStatus() != QProcess::NormalExit || writer->exitCode() != 0) {
                ++failed;
                QFile log(store.dir() + QStringLiteral("/app.log"));
                log.open(QIODevice::ReadOnly);
                qWarning("first start %d failed:\n%s", i + 1, log.readAll().constData());
            }
            delete writer;
        }
        const bool logged_in =
            AuthController::login(QStringLiteral("admin"), config::INITIAL_ADMIN_PASSWORD())
                .has_value();
        QVERIFY2(logged_in, "the administrator cannot log in after two first starts");
        const qint64 admins =
            get_db_read_session([](Session& s) { return count(s, "SELECT COUNT(*) FROM users"); });
        QCOMPARE(admins, qint64(1));
        Database::close();
    }
    qInfo("%d pairs of first starts at once: %d processes failed", pairs, failed);
    QCOMPARE(failed, 0);
}

QTEST_GUILESS_MAIN(TestCrash)
#include "test_crash.moc"

// tillora-bench: builds (or reuses) a large store and times the hot paths,
// each against the bare SQLite statements that return the same rows.
#include "barcode_screen_rows.h"
#include "config.h"
#include "core_rows.h"
#include "database/catalogue_index.h"
#include "database/connection.h"
#include "database/seed.h"
#include "document_rows.h"
#include "last_run.h"
#include "measure.h"
#include "operator_rows.h"
#include "pos_rows.h"
#include "product_rows.h"
#include "report_rows.h"
#include "return_rows.h"
#include "stock_customer_rows.h"
#include "store_generator.h"
#include "views/reports/report_view.h"
#include "views/shell/main_window.h"
#include "views/shell/startup.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTextStream>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

// A "Vm...:" line of /proc/self/status, in kB.
qint64 status_kb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(static_cast<int>(qstrlen(field)))
                .trimmed()
                .split(' ')
                .first()
                .toLongLong();
    }
    return -1;
}

qint64 peak_rss_kb()
{
    return status_kb("VmHWM:");
}

// One stage of the probe: what is resident now and at the most so far, and
// what of it SQLite (page caches of every connection) and the catalogue index hold.
void report_stage(const QString& stage)
{
    out() << "stage_kb " << status_kb("VmRSS:") << ' ' << peak_rss_kb() << ' ' << stage
          << QStringLiteral(" (SQLite %1 MiB, catalogue index %2 MiB)")
                 .arg(QString::number(static_cast<double>(sqlite3_memory_used()) / 1048576.0, 'f',
                                      1),
                      QString::number(
                          static_cast<double>(catalogue_index::memory_bytes()) / 1048576.0, 'f', 1))
          << Qt::endl;
}

// In a child process: the program's main window over the store, after a
// visit to every screen it has, ending on the till.
int memory_probe()
{
    OperatorRecord admin{1, QStringLiteral("admin"), QStringLiteral("admin"),
                         QStringLiteral("System Administrator")};
    report_stage(QStringLiteral("before the main window"));
    MainWindow window(admin);
    report_stage(QStringLiteral("main window built"));
    window.resize(1280, 800);
    window.show();
    const int screens = static_cast<int>(MainWindow::screens().size());
    for (int index = 0; index <= screens; ++index) {
        const int target = index % screens == 0 && index > 0 ? 1 : index;
        window.navigate_to_stack(target);
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        report_stage(QStringLiteral("after ") +
                     QLatin1String(MainWindow::screens()[static_cast<size_t>(target)].key));
    }
    // The reports screen computes its figures off the GUI thread: what that
    // costs counts too, so the probe waits for them.
    if (const auto* reports = window.findChild<ReportView*>()) {
        QElapsedTimer waited;
        waited.start();
        while (reports->reports_pending() && waited.elapsed() < 300000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        report_stage(QStringLiteral("reports' figures shown"));
    }
    out() << "peak_rss_kb " << peak_rss_kb() << Qt::endl;
    return 0;
}

Timing time_startup(const QString& data_dir, int runs)
{
    const QString program =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tillora"));
    auto once = [&] {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TILLORA_DATA_DIR"), data_dir);
        env.insert(QStringLiteral("TILLORA_EXIT_AFTER_SPLASH"), QStringLiteral("1"));
        if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.start(program, {});
        while (!child.canReadLine() && child.waitForReadyRead(10000)) {
        }
        child.waitForFinished(10000);
    };
    return measure(once, runs, 1);
}

// The program's own start path on the store up to a till that takes the
// first scan: splash, the log-in typed (a cashier's name and password, sent
// on the child's standard input), the main window, the till opened. The
// splash is a timed card (2.5 s whatever the work behind it): its time on
// screen, as the child reports it, is left out of the figure.
Timing time_till_ready(const QString& data_dir, int runs)
{
    const QString program =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tillora"));
    auto figure = std::make_shared<double>(0.0);
    auto once = [&] {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TILLORA_DATA_DIR"), data_dir);
        env.insert(QStringLiteral("TILLORA_REPORT_TILL_READY"), QStringLiteral("1"));
        if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        child.start(program, {});
        child.write(QStringLiteral("cashier1\n%1\n").arg(bench_operators::password()).toUtf8());
        child.closeWriteChannel();
        double splash_ms = 0.0;
        bool ready = false;
        while (!ready && (child.canReadLine() || child.waitForReadyRead(30000))) {
            while (child.canReadLine()) {
                const QByteArray line = child.readLine().trimmed();
                if (line.startsWith("splash ms "))
                    splash_ms = line.mid(10).toDouble();
                else if (line == "till ready")
                    ready = true;
            }
        }
        *figure = ready ? static_cast<double>(clock.nsecsElapsed()) / 1e6 - splash_ms : -1.0;
        child.waitForFinished(30000);
    };
    return measure(once, runs, 1, {}, [figure] { return *figure; });
}

struct MemoryProbe
{
    qint64 peak_kb = -1;
    QStringList stages; // "after Dashboard: 227.3 MiB resident, 291.8 MiB at the most"
};

QString mib(qint64 kb)
{
    return QString::number(static_cast<double>(kb) / 1024.0, 'f', 1);
}

MemoryProbe probe_memory_in_child(const QString& data_dir)
{
    const QStringList args = {QStringLiteral("--memory-probe"), QStringLiteral("--data"), data_dir};
    MemoryProbe probe;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), args);
    child.waitForFinished(120000);
    const QString text = QString::fromUtf8(child.readAllStandardOutput());
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("peak_rss_kb ")))
            probe.peak_kb = line.section(QLatin1Char(' '), 1).toLongLong();
        if (line.startsWith(QStringLiteral("stage_kb ")))
            probe.stages << QStringLiteral("%1: %2 MiB resident, %3 MiB at the most")
                                .arg(line.section(QLatin1Char(' '), 3),
                                     mib(line.section(QLatin1Char(' '), 1, 1).toLongLong()),
                                     mib(line.section(QLatin1Char(' '), 2, 2).toLongLong()));
    }
    return probe;
}

QString ms(double v)
{
    return QString::number(v, 'f', v < 1.0 ? 3 : 2);
}

} // namespace

int main(int argc, char* argv[])
{
    // The widget rows run on real widgets, drawn off screen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    auto app = std::make_unique<QApplication>(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Times Tillora's hot paths on a large store."));
    parser.addHelpOption();
    QCommandLineOption products({QStringLiteral("products")},
                                QStringLiteral("Products in the store."), QStringLiteral("N"));
    QCommandLineOption sales({QStringLiteral("sales")}, QStringLiteral("Sales in the store."),
                             QStringLiteral("N"));
    QCommandLineOption customers({QStringLiteral("customers")},
                                 QStringLiteral("Customers in the store."), QStringLiteral("N"));
    QCommandLineOption data({QStringLiteral("data")},
                            QStringLiteral("Data folder of the benchmark store."),
                            QStringLiteral("DIR"));
    QCommandLineOption json({QStringLiteral("json")},
                            QStringLiteral("Also write the figures to FILE."),
                            QStringLiteral("FILE"));
    QCommandLineOption quick({QStringLiteral("quick")},
                             QStringLiteral("A small store and few runs: a smoke check."));
    QCommandLineOption probe(
        {QStringLiteral("memory-probe")},
        QStringLiteral("(internal) report peak memory with the main window open."));
    QCommandLineOption only({QStringLiteral("only")},
                            QStringLiteral("Run only the rows whose name contains TEXT."),
                            QStringLiteral("TEXT"));
    QCommandLineOption rows_option({QStringLiteral("rows")},
                                   QStringLiteral("Only the rows whose name matches REGEX (any "
                                                  "case; \"memory\" names the memory probe)."),
                                   QStringLiteral("REGEX"));
    QCommandLineOption no_bare({QStringLiteral("no-bare")},
                               QStringLiteral("Skip the bare SQLite comparisons."));
    QCommandLineOption compare(
        {QStringLiteral("compare")},
        QStringLiteral("Show each row beside its figure in FILE, an earlier --json report "
                       "(by default the --json file itself, before it is overwritten)."),
        QStringLiteral("FILE"));
    parser.addOptions({products, sales, customers, data, json, quick, probe, only, rows_option,
                       no_bare, compare});
    parser.process(*app);

    StoreSize size;
    const bool is_quick = parser.isSet(quick);
    if (is_quick) {
        size.products = 2000;
        size.customers = 200;
        size.sales = 5000;
    }
    if (parser.isSet(products))
        size.products = parser.value(products).toInt();
    if (parser.isSet(sales))
        size.sales = parser.value(sales).toInt();
    if (parser.isSet(customers))
        size.customers = parser.value(customers).toInt();

    QString data_dir = parser.value(data);
    if (data_dir.isEmpty())
        data_dir = qEnvironmentVariable("TILLORA_DATA_DIR");
    if (data_dir.isEmpty())
        data_dir = QDir::temp().filePath(
            QStringLiteral("tillora-bench-%1-%2").arg(size.products).arg(size.sales));
    qputenv("TILLORA_DATA_DIR", QFile::encodeName(data_dir));

    QString error;
    if (!config::initialize(QCoreApplication::applicationFilePath(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    if (parser.isSet(probe)) {
        if (!prepare_store())
            return 1;
        return memory_probe();
    }

    const LastRun last =
        read_last_run(parser.isSet(compare) ? parser.value(compare) : parser.value(json));
    if (parser.isSet(compare) && !last.loaded()) {
        std::fprintf(stderr, "Cannot read the earlier figures in %s\n",
                     qPrintable(parser.value(compare)));
        return 1;
    }

    // The operations' own log lines would drown the report; the file keeps them.
    logger::set_stdout_enabled(false);
    QElapsedTimer build;
    build.start();
    out() << "Store: " << size.key() << " in " << data_dir << Qt::endl;
    if (!ensure_bench_store(size, &error)) {
        std::fprintf(stderr, "Cannot build the benchmark store: %s\n", qPrintable(error));
        return 1;
    }
    out() << "Store ready in " << QString::number(build.elapsed() / 1000.0, 'f', 1) << " s"
          << Qt::endl;

    // Repeated runs of a few rows skip the rest (the bare ledger scan alone
    // takes minutes on the largest store).
    const QRegularExpression wanted(parser.isSet(rows_option) ? parser.value(rows_option)
                                                              : QStringLiteral("."),
                                    QRegularExpression::CaseInsensitiveOption);
    const bool with_bare = !parser.isSet(no_bare);
    std::vector<BenchResult> results;
    std::vector<BenchRow> bench_rows = core_rows(size);
    for (BenchRow& row : document_rows())
        bench_rows.push_back(std::move(row));
    for (BenchRow& row : pos_rows(size))
        bench_rows.push_back(std::move(row));
    for (BenchRow& row : return_rows(size))
        bench_rows.push_back(std::move(row));
    for (BenchRow& row : product_rows(size))
        bench_rows.push_back(std::move(row));
    for (BenchRow& row : barcode_screen_rows(size))
        bench_rows.push_back(std::move(row));
    for (BenchRow& row : report_rows(size))
        bench_rows.push_back(std::move(row));
    for (BenchRow& row : operator_rows(size))
        bench_rows.push_back(std::move(row));
    for (BenchRow& row : stock_customer_rows(size))
        bench_rows.push_back(std::move(row));
    for (const BenchRow& row : bench_rows) {
        if (!wanted.match(row.name).hasMatch() ||
            (parser.isSet(only) && !row.name.contains(parser.value(only))))
            continue;
        const int runs = is_quick ? std::min(3, row.runs) : row.runs;
        BenchResult r{row.name,
                      measure(row.operation, runs, row.warmup, row.setup, row.reported),
                      static_cast<bool>(row.bare),
                      {},
                      row.budget_ms};
        r.has_bare = r.has_bare && with_bare;
        if (r.has_bare) {
            const int bare_runs = is_quick || row.bare_runs == 0 ? runs : row.bare_runs;
            r.bare = measure(row.bare, bare_runs, bare_runs >= 10 ? 3 : (bare_runs > 1 ? 1 : 0));
        }
        results.push_back(r);
    }
    const std::size_t indexed = catalogue_index::size();
    const double index_mib =
        static_cast<double>(catalogue_index::memory_bytes()) / (1024.0 * 1024.0);
    Database::close();
    const QString startup = QStringLiteral("process start until splash shown");
    if (wanted.match(startup).hasMatch())
        results.push_back({startup, time_startup(data_dir, is_quick ? 2 : 10), false, {}, 300.0});
    const QString till_ready = QStringLiteral("start until the till is ready for the first scan");
    if (wanted.match(till_ready).hasMatch())
        results.push_back(
            {till_ready, time_till_ready(data_dir, is_quick ? 2 : 10), false, {}, 1500.0});

    const MemoryProbe memory = wanted.match(QStringLiteral("memory")).hasMatch()
                                   ? probe_memory_in_child(data_dir)
                                   : MemoryProbe{};

    out() << Qt::endl
          << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
                 .arg(QStringLiteral("operation"), -40)
                 .arg(QStringLiteral("median ms"), 10)
                 .arg(QStringLiteral("p10-p90 ms"), 18)
                 .arg(QStringLiteral("bare ms"), 9)
                 .arg(QStringLiteral("ratio"), 7)
                 .arg(QStringLiteral("budget"), 8)
                 .arg(last.loaded() ? QStringLiteral("last ms") : QString(), 9)
                 .arg(last.loaded() ? QStringLiteral("change") : QString())
          << Qt::endl;
    QStringList slower;
    QJsonArray rows;
    for (const auto& r : results) {
        const QString spread = ms(r.operation.p10) + QStringLiteral("-") + ms(r.operation.p90);
        const QString bare = r.has_bare ? ms(r.bare.median) : QStringLiteral("-");
        const QString ratio = r.has_bare && r.bare.median > 0
                                  ? QString::number(r.operation.median / r.bare.median, 'f', 2)
                                  : QStringLiteral("-");
        const QString budget = r.budget_ms > 0 ? ms(r.budget_ms) : QStringLiteral("-");
        const double last_ms = last.median_ms.value(r.name, 0.0);
        if (compare_with_last(r.operation.median, last_ms) == Change::Slower)
            slower.append(r.name);
        out() << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
                     .arg(r.name, -40)
                     .arg(ms(r.operation.median), 10)
                     .arg(spread, 18)
                     .arg(bare, 9)
                     .arg(ratio, 7)
                     .arg(budget, 8)
                     .arg(last_ms > 0 ? ms(last_ms) : QString(), 9)
                     .arg(change_text(r.operation.median, last_ms))
              << Qt::endl;
        QJsonObject o{{QStringLiteral("name"), r.name},
                      {QStringLiteral("median_ms"), r.operation.median},
                      {QStringLiteral("p10_ms"), r.operation.p10},
                      {QStringLiteral("p90_ms"), r.operation.p90},
                      {QStringLiteral("cpu_median_ms"), r.operation.cpu_median}};
        if (r.has_bare)
            o.insert(QStringLiteral("bare_median_ms"), r.bare.median);
        if (r.budget_ms > 0)
            o.insert(QStringLiteral("budget_ms"), r.budget_ms);
        rows.append(o);
    }
    if (memory.peak_kb > 0)
        out() << QStringLiteral(
                     "peak resident memory, main window after visiting every screen: %1 MiB")
                     .arg(mib(memory.peak_kb))
              << Qt::endl;
    for (const QString& stage : memory.stages)
        out() << QStringLiteral("  ") << stage << Qt::endl;

    if (last.loaded()) {
        if (last.peak_rss_kb > 0 && memory.peak_kb > 0 &&
            memory.peak_kb > static_cast<qint64>(last.peak_rss_kb * 1.1))
            slower.append(QStringLiteral("peak resident memory"));
        if (last.peak_rss_kb > 0 && memory.peak_kb > 0)
            out() << QStringLiteral("  last run's peak: %1 MiB")
                         .arg(mib(static_cast<qint64>(last.peak_rss_kb)))
                  << Qt::endl;
        if (last.store != size.key())
            out() << QStringLiteral("The last run (%1) was on another store: %2")
                         .arg(last.path, last.store)
                  << Qt::endl;
        out() << (slower.isEmpty() ? QStringLiteral("No row slower than in %1.").arg(last.path)
                                   : QStringLiteral("Slower than in %1: %2.")
                                         .arg(last.path, slower.join(QStringLiteral("; "))))
              << Qt::endl;
    }
    out() << QStringLiteral("catalogue search index: %1 products in %2 MiB")
                 .arg(indexed)
                 .arg(QString::number(index_mib, 'f', 1))
          << Qt::endl;

    if (parser.isSet(json)) {
        QFile file(parser.value(json));
        if (!file.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "Cannot write %s\n", qPrintable(parser.value(json)));
            return 1;
        }
        QJsonObject doc{
            {QStringLiteral("store"), size.key()},
            {QStringLiteral("rows"), rows},
            {QStringLiteral("peak_rss_kb"), memory.peak_kb},
            {QStringLiteral("memory_stages"), QJsonArray::fromStringList(memory.stages)}};
        file.write(QJsonDocument(doc).toJson());
    }
    return 0;
}

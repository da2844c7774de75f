// A small writer over the store of TILLORA_DATA_DIR, for the crash and
// concurrency tests: it is killed at random moments, or run two at a time.
//   store_writer first-start [AT] prepares the store (first-run seeding) and exits;
//                                 AT (ms since the epoch) lines up two starts
//   store_writer mixed SEED       checkouts (some paid with loyalty points), purchase
//                                 orders, adjustments, holds and resumes until killed;
//                                 prints "committed INV-…" per sale, "held HLD-…" and
//                                 "resuming HLD-…"
//                                 and now and then a return of part of a recent sale,
//                                 printing "returned CN-…"
//   store_writer checkouts N      N one-line checkouts; prints "failed K" at the end
//   store_writer return SALE AT   at AT (ms since the epoch) returns one unit of the
//                                 sale's first line; prints "returned CN-…" or "refused"
//   store_writer till SEED        split sales, credit sales, cash paid in and out and
//                                 closes until killed; prints "committed INV-…" per
//                                 sale and "closed Z" per close
#include "config.h"
#include "controllers/returns.h"
#include "controllers/sales_controller.h"
#include "controllers/stock_controller.h"
#include "controllers/tenders.h"
#include "controllers/till_sessions.h"
#include "database/connection.h"
#include "database/seed.h"
#include "number_format.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <random>

namespace {

// The administrator every generated or first-run store starts with.
constexpr qint64 kAdministrator = 1;

CheckoutRequest sale(std::mt19937_64& rng, int lines, bool points_too = false)
{
    std::uniform_int_distribution<int> product(1, 11);
    std::uniform_int_distribution<int> tenths(1, 30);
    std::uniform_int_distribution<int> customer(0, 3);
    CheckoutRequest r;
    r.user_id = 1;
    const int c = customer(rng);
    if (c > 0)
        r.customer_id = c;
    // One sale in four is paid with points: refused for a walk-in or a short
    // balance, otherwise the points are spent in the sale's transaction.
    std::uniform_int_distribution<int> tender(0, 3);
    r.payment_method =
        points_too && tender(rng) == 0 ? QStringLiteral("Loyalty Points") : QStringLiteral("Cash");
    for (int i = 0; i < lines; ++i) {
        CheckoutLine line;
        line.product_id = product(rng);
        line.quantity = tenths(rng) / 10.0;
        line.unit_price = 2.5 + line.product_id;
        line.total_amount = line.quantity * line.unit_price;
        r.total_amount += line.total_amount;
        r.items.push_back(line);
    }
    r.net_amount = r.total_amount;
    return r;
}

void say(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

int mixed(quint64 seed)
{
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_int_distribution<int> lines(1, 5);
    std::uniform_int_distribution<int> product(1, 11);
    std::uniform_int_distribution<int> amount(-20, 20);
    // The kill is timed from here: starting a process can take longer than
    // the whole window on a busy machine.
    say(QStringLiteral("ready"));
    for (;;) {
        const int k = kind(rng);
        if (k < 6) {
            const CheckoutResult result =
                SalesController::process_checkout(sale(rng, lines(rng), true));
            if (result.ok)
                say(QStringLiteral("committed ") + result.invoice->invoice_number);
            // One sale in three takes back part of the line before last
            // (some of it damaged), so returns race the checkouts too.
            if (result.ok && k < 2) {
                const auto sold = returns::find_sale(result.invoice->invoice_number);
                if (sold && !sold->lines.empty()) {
                    ReturnRequest back;
                    back.sale_id = sold->sale_id;
                    back.user_id = 1;
                    back.reason = QStringLiteral("crash test");
                    const ReturnableLine& line = sold->lines.front();
                    back.lines.push_back({line.sale_item_id,
                                          line.left() / 2.0 > 0.05
                                              ? std::round(line.left() * 5.0) / 10.0
                                              : line.left(),
                                          k == 0});
                    const ReturnResult returned = returns::record_return(back);
                    if (returned.ok)
                        say(QStringLiteral("returned ") + returned.credit_note->credit_note_number);
                }
            }
        } else if (k < 8) {
            PurchaseOrderRequest order;
            order.supplier_id = 1;
            for (int i = lines(rng); i > 0; --i)
                order.items.push_back({product(rng), 1.0 + amount(rng) / 40.0 + 0.5, 1.25});
            StockController::process_purchase_order(kAdministrator, order);
        } else if (k < 9) {
            StockController::adjust_stock(kAdministrator, product(rng), amount(rng) / 10.0,
                                          QStringLiteral("crash test"));
        } else {
            // A cart of n lines, each of quantity n: a held sale missing a
            // line, or a line without its sale, shows in the store.
            const int n = lines(rng);
            std::vector<CartLine> cart(static_cast<size_t>(n));
            for (CartLine& line : cart) {
                line.id = product(rng);
                line.name = QStringLiteral("held");
                line.unit_price = 2.5;
                line.quantity = n;
                line.stock_qty = 100.0;
            }
            const HoldResult held = SalesController::hold_sale(cart, std::nullopt, 0.0);
            if (held.ok)
                say(QStringLiteral("held ") + held.hold_id);
            // Now and then the oldest held sale is taken up again.
            const auto list = SalesController::list_held_sales();
            if (list.size() > 3) {
                say(QStringLiteral("resuming ") + list.front().hold_id);
                SalesController::resume_sale(list.front().hold_id);
            }
        }
    }
}

// One unit of the sale's first line taken back at the moment given, so two
// processes try it at once.
int race_return(qint64 sale_id, qint64 at)
{
    ReturnRequest back;
    back.sale_id = sale_id;
    back.user_id = 1;
    back.reason = QStringLiteral("race");
    get_db_read_session([&](Session& s) {
        const auto sale = returns::load_sale(s, sale_id);
        if (sale && !sale->lines.empty())
            back.lines.push_back({sale->lines.front().sale_item_id, 1.0, true});
    });
    const qint64 wait = at - QDateTime::currentMSecsSinceEpoch();
    if (wait > 0)
        QThread::msleep(static_cast<unsigned long>(wait));
    const ReturnResult returned = returns::record_return(back);
    say(returned.ok ? QStringLiteral("returned ") + returned.credit_note->credit_note_number
                    : QStringLiteral("refused"));
    return 0;
}

// A till's day: sales paid in cash and UPI, partly on customer 1's account,
// cash paid in and out, and now and then a close.
int till(quint64 seed)
{
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<int> kind(0, 19);
    std::uniform_int_distribution<int> lines(1, 4);
    std::uniform_int_distribution<int> share(1, 99);
    get_db_session(
        [](Session& s) { s.exec("UPDATE customers SET credit_limit = 100000000 WHERE id = 1"); });
    say(QStringLiteral("ready"));
    for (;;) {
        const int k = kind(rng);
        if (k < 14) {
            CheckoutRequest r = sale(rng, lines(rng));
            const double first = number_format::cents(r.net_amount * share(rng) / 100.0);
            const double rest = number_format::cents(r.net_amount - first);
            if (k < 5) {
                r.customer_id = 1;
                r.tenders = {Tender{tenders::kCredit, first, first},
                             Tender{tenders::kCash, rest, rest + 10.0}};
            } else {
                r.tenders = {Tender{tenders::kCash, first, first + 0.5},
                             Tender{tenders::kUpi, rest, rest}};
            }
            r.payment_method = tenders::method_name(r.tenders);
            const CheckoutResult result = SalesController::process_checkout(r);
            if (result.ok)
                say(QStringLiteral("committed ") + result.invoice->invoice_number);
        } else if (k < 18) {
            till_sessions::record_cash_movement(
                1, k % 2 == 0 ? till_sessions::kCashIn : till_sessions::kCashOut, 12.5 + k,
                QStringLiteral("crash test"));
        } else {
            CloseCount count;
            count.denominations = {{100, lines(rng)}};
            count.reason = QStringLiteral("crash test");
            const CloseResult closed = till_sessions::close_session(1, count);
            if (closed.ok)
                say(QStringLiteral("closed %1").arg(*closed.report->z_number));
        }
    }
}

int checkouts(int count)
{
    std::mt19937_64 rng(static_cast<quint64>(QCoreApplication::applicationPid()));
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        const CheckoutResult result = SalesController::process_checkout(sale(rng, 1));
        if (!result.ok) {
            ++failed;
            // Why, for the test's report: the store and its log are gone after it.
            std::fprintf(stderr, "checkout %d failed: %s\n", i + 1, qPrintable(result.message));
        }
    }
    say(QStringLiteral("failed %1").arg(failed));
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QString error;
    if (args.size() < 2 || !config::initialize(QCoreApplication::applicationFilePath(), &error)) {
        std::fprintf(stderr, "usage: store_writer first-start | mixed SEED | checkouts N %s\n",
                     qPrintable(error));
        return 2;
    }
    logger::set_stdout_enabled(false);
    const QString mode = args.at(1);
    if (mode == QLatin1String("first-start") && args.size() > 2) {
        const qint64 wait = args.at(2).toLongLong() - QDateTime::currentMSecsSinceEpoch();
        if (wait > 0)
            QThread::msleep(static_cast<unsigned long>(wait));
    }
    if (!prepare_store())
        return 1;
    if (mode == QLatin1String("first-start"))
        return 0;
    if (mode == QLatin1String("mixed") && args.size() > 2)
        return mixed(args.at(2).toULongLong());
    if (mode == QLatin1String("till") && args.size() > 2)
        return till(args.at(2).toULongLong());
    if (mode == QLatin1String("return") && args.size() > 3)
        return race_return(args.at(2).toLongLong(), args.at(3).toLongLong());
    if (mode == QLatin1String("checkouts") && args.size() > 2)
        return checkouts(args.at(2).toInt());
    return 2;
}

#include "operator_rows.h"

#include "clock.h"
#include "controllers/audit.h"
#include "controllers/auth_controller.h"
#include "keys.h"
#include "platform/password_hash.h"
#include "timestamps.h"
#include "views/users/audit_dialog.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QLineEdit>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <memory>
#include <random>

namespace bench_operators {

QString password()
{
    return QStringLiteral("bench-operator-1");
}

QString pin()
{
    return QStringLiteral("2468");
}

void generate(SQLite::Database& db, const StoreSize& size)
{
    std::mt19937_64 rng(size.seed + 27);
    SQLite::Transaction transaction(db);
    // One hash each for all: hashing is slow on purpose.
    const std::string password_hash = password_hash::make(password()).toStdString();
    const std::string pin_hash = password_hash::make(pin()).toStdString();
    SQLite::Statement add(db, "INSERT INTO users (username, password_hash, role, full_name, "
                              "is_active, created_at, pin_hash, must_change_password) "
                              "VALUES (?, ?, ?, ?, 1, ?, ?, 0)");
    std::vector<std::string> names{"admin"};
    const std::string created = timestamps::now_stored().toStdString();
    for (int i = 1; i <= kOperators; ++i) {
        const bool manager = i % 4 == 0;
        const std::string name = (manager ? "manager" : "cashier") + std::to_string(i);
        add.bind(1, name);
        add.bind(2, password_hash);
        add.bind(3, manager ? "manager" : "cashier");
        add.bind(4, "Operator " + std::to_string(i));
        add.bind(5, created);
        add.bind(6, pin_hash);
        add.exec();
        add.reset();
        names.push_back(name);
    }
    const std::vector<QString>& actions = audit::all_actions();
    SQLite::Statement entry(db, "INSERT INTO audit_log (created_at, user_id, user_name, action, "
                                "record, before_value, after_value) VALUES (?, ?, ?, ?, ?, ?, ?)");
    const qint64 now = Clock::now_utc_micros();
    const qint64 span = static_cast<qint64>(size.days) * 24 * 3600 * 1000000LL;
    const qint64 step = span / kAuditEntries;
    // Most entries are log-ins and locks; the rest spread over the other actions.
    std::uniform_int_distribution<size_t> any_action(0, actions.size() - 1);
    std::uniform_int_distribution<int> common(0, 3);
    std::uniform_int_distribution<size_t> who(0, names.size() - 1);
    for (int i = 0; i < kAuditEntries; ++i) {
        const size_t user = who(rng);
        const QString& action =
            common(rng) < 3 ? actions[common(rng) % 4] : actions[any_action(rng)];
        entry.bind(1, timestamps::to_stored(now - span + step * i).toStdString());
        entry.bind(2, static_cast<int64_t>(user + 1));
        entry.bind(3, names[user]);
        entry.bind(4, action.toStdString());
        entry.bind(5, "Record " + std::to_string(i % 5000));
        entry.bind(6);
        entry.bind(7);
        entry.exec();
        entry.reset();
    }
    transaction.commit();
}

} // namespace bench_operators

std::vector<BenchRow> operator_rows(const StoreSize&)
{
    std::vector<BenchRow> rows;
    rows.push_back(
        {QStringLiteral("log-in"),
         [] { AuthController::log_in(QStringLiteral("cashier1"), bench_operators::password()); },
         {},
         20,
         300.0,
         {}});
    rows.push_back({QStringLiteral("PIN unlock"),
                    [] {
                        AuthController::unlock_with_pin(QStringLiteral("cashier1"),
                                                        bench_operators::pin());
                    },
                    {},
                    20,
                    300.0,
                    {}});

    auto dialog = std::make_shared<AuditDialog>(1);
    dialog->show();
    QCoreApplication::processEvents();
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("auditUserInput"));
    auto* table = dialog->findChild<QAbstractItemView*>(QStringLiteral("auditTable"));
    BenchRow keystroke{QStringLiteral("audit viewer keystroke at 1,000,000 entries"),
                       [dialog, field, table] {
                           type_text(field, QStringLiteral("1"));
                           table->viewport()->repaint();
                       },
                       {},
                       20,
                       16.0,
                       {}};
    keystroke.setup = [dialog, field] {
        field->clear();
        field->setFocus();
        type_text(field, QStringLiteral("cashier"));
        QCoreApplication::processEvents();
    };
    rows.push_back(keystroke);
    return rows;
}

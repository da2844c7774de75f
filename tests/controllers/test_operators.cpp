#include "clock.h"
#include "config.h"
#include "controllers/audit.h"
#include "controllers/auth_controller.h"
#include "controllers/login_throttle.h"
#include "controllers/operators.h"
#include "controllers/rights.h"
#include "database/connection.h"
#include "database/seed.h"
#include "platform/password_hash.h"
#include "test_store.h"

#include <QTimeZone>
#include <QtTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(Right)

namespace {

const QString kPassword = u"correct horse"_s;
const QString kPin = u"4821"_s;

// Hashing is slow on purpose: the test's operators share one of each.
const QString& password_hash_once()
{
    static const QString hash = password_hash::make(kPassword);
    return hash;
}
const QString& pin_hash_once()
{
    static const QString hash = password_hash::make(kPin);
    return hash;
}

qint64 add_operator(const QString& name, const QString& role, bool active = true)
{
    return get_db_session([&](Session& s) {
        return s.insert("INSERT INTO users (username, password_hash, role, full_name, is_active, "
                        "pin_hash) VALUES (?, ?, ?, ?, ?, ?)",
                        name, password_hash_once(), role, QStringLiteral("Full ") + name, active,
                        pin_hash_once());
    });
}

// The right keys each role has unless an administrator changed them, written
// out here rather than read from the program.
QStringList expected_rights(const QString& role)
{
    const QStringList everything = {
        u"till"_s,           u"products"_s,   u"inventory"_s,     u"customers"_s,
        u"reports"_s,        u"barcodes"_s,   u"settings"_s,      u"users"_s,
        u"edit_catalogue"_s, u"stock"_s,      u"price_at_till"_s, u"discount_over_limit"_s,
        u"returns"_s,        u"empty_cart"_s, u"drawer"_s,        u"x_report"_s,
        u"z_close"_s,        u"backup"_s,     u"restore"_s,       u"import"_s};
    if (role == QLatin1String("admin"))
        return everything;
    if (role == QLatin1String("manager")) {
        QStringList manager = everything;
        manager.removeAll(u"users"_s);
        manager.removeAll(u"restore"_s);
        manager.removeAll(u"settings"_s);
        return manager;
    }
    if (role == QLatin1String("cashier"))
        return {u"till"_s, u"customers"_s, u"x_report"_s};
    return {};
}

QStringList audit_actions()
{
    return get_db_read_session([](Session& s) {
        QStringList found;
        auto rows = s.query("SELECT action FROM audit_log ORDER BY id");
        while (rows.executeStep())
            found << column::text(rows.getColumn(0));
        return found;
    });
}

struct AuditRow
{
    QString user_name;
    QString action;
    QString record;
    QString before;
    QString after;
    QString approved_by_name;
};

AuditRow last_audit()
{
    return get_db_read_session([](Session& s) {
        auto row = s.query("SELECT user_name, action, record, before_value, after_value, "
                           "approved_by_name FROM audit_log ORDER BY id DESC LIMIT 1");
        AuditRow r;
        if (row.executeStep()) {
            r = {column::text(row.getColumn(0)), column::text(row.getColumn(1)),
                 column::text(row.getColumn(2)), column::text(row.getColumn(3)),
                 column::text(row.getColumn(4)), column::text(row.getColumn(5))};
        }
        return r;
    });
}

QDateTime at(const char* utc)
{
    QDateTime moment = QDateTime::fromString(QLatin1String(utc), Qt::ISODate);
    moment.setTimeSpec(Qt::UTC);
    return moment;
}

} // namespace

class TestOperators : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void every_role_has_its_default_rights_data();
    void every_role_has_its_default_rights();
    void an_inactive_or_unknown_operator_has_no_right();
    void a_changed_right_is_seen_at_once();
    void discount_within_the_limit_data();
    void discount_within_the_limit();

    void wait_grows_with_failures_data();
    void wait_grows_with_failures();
    void throttling_survives_a_restart_data();
    void throttling_survives_a_restart();
    void success_forgets_the_failures();

    void first_log_in_must_change_the_password_data();
    void first_log_in_must_change_the_password();
    void own_password_rules_data();
    void own_password_rules();

    void operator_form_rules_data();
    void operator_form_rules();
    void last_administrator_stays_data();
    void last_administrator_stays();
    void operator_with_sales_is_only_deactivated();
    void deactivated_operator_cannot_log_in();
    void only_the_users_right_manages_operators_data();
    void only_the_users_right_manages_operators();

    void override_needs_a_manager_with_the_right_data();
    void override_needs_a_manager_with_the_right();

    void audit_log_records_operator_actions();

private:
    std::unique_ptr<TestStore> m_store;
};

void TestOperators::init()
{
    m_store = std::make_unique<TestStore>();
    init_db();
    rights::forget();
}

void TestOperators::cleanup()
{
    m_store.reset();
}

void TestOperators::every_role_has_its_default_rights_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<Right>("right");
    QTest::addColumn<bool>("allowed");
    for (const QString& role : {u"admin"_s, u"manager"_s, u"cashier"_s, u"supervisor"_s}) {
        const QStringList expected = expected_rights(role);
        for (const auto& right : rights::all()) {
            const QString key = QLatin1String(right.key);
            QTest::addRow("%s: %s", qPrintable(role), right.key)
                << role << right.right << expected.contains(key);
        }
    }
}

void TestOperators::every_role_has_its_default_rights()
{
    QFETCH(QString, role);
    QFETCH(Right, right);
    QFETCH(bool, allowed);
    const qint64 id = add_operator(u"op"_s, role);
    QCOMPARE(rights::allowed(id, right), allowed);
    // The core's own check says the same, and says why.
    if (allowed) {
        rights::require(id, right);
    } else {
        try {
            rights::require(id, right);
            QFAIL("an operator without the right passed the check");
        } catch (const rights::Denied& e) {
            QCOMPARE(e.right(), right);
            QVERIFY(e.message().startsWith(u"Your role may not "_s));
        }
    }
}

void TestOperators::an_inactive_or_unknown_operator_has_no_right()
{
    const qint64 sleeping = add_operator(u"sleeping"_s, u"admin"_s, false);
    for (const auto& right : rights::all()) {
        QVERIFY(!rights::allowed(sleeping, right.right));
        QVERIFY(!rights::allowed(sleeping + 100, right.right));
        QVERIFY(!rights::allowed(0, right.right));
    }
}

void TestOperators::a_changed_right_is_seen_at_once()
{
    const qint64 admin = add_operator(u"owner"_s, u"admin"_s);
    const qint64 cashier = add_operator(u"asha"_s, u"cashier"_s);
    QVERIFY(!rights::allowed(cashier, Right::DrawerWithoutSale));
    QVERIFY(rights::set_allowed(admin, u"cashier"_s, Right::DrawerWithoutSale, true).ok);
    QVERIFY(rights::allowed(cashier, Right::DrawerWithoutSale));
    QCOMPARE(last_audit().action, audit::action::kRightsChanged);
    QCOMPARE(last_audit().before, u"not allowed"_s);
    QCOMPARE(last_audit().after, u"allowed"_s);
    QVERIFY(rights::set_allowed(admin, u"cashier"_s, Right::Till, false).ok);
    QVERIFY(!rights::allowed(cashier, Right::Till));

    // Kept in the store: a restart reads the same.
    Database::close();
    QVERIFY(rights::allowed(cashier, Right::DrawerWithoutSale));
    QVERIFY(!rights::allowed(cashier, Right::Till));

    // Nobody takes the administrators' rights, and only the users right changes any.
    const OpResult refused = rights::set_allowed(admin, u"admin"_s, Right::Users, false);
    QVERIFY(!refused.ok);
    QVERIFY(rights::allowed(admin, Right::Users));
    QVERIFY(!rights::set_allowed(cashier, u"cashier"_s, Right::Restore, true).ok);
    QVERIFY(!rights::allowed(cashier, Right::Restore));

    // A role changed by an edit of the operator is seen at once too.
    operators::OperatorForm form{cashier, u"asha"_s, u"Asha"_s, u"manager"_s, {}, {}};
    QVERIFY(operators::save(admin, form).ok);
    QVERIFY(rights::allowed(cashier, Right::ZClose));
}

void TestOperators::discount_within_the_limit_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<std::optional<double>>("percent");
    QTest::addColumn<std::optional<double>>("amount_limit");
    QTest::addColumn<double>("discount");
    QTest::addColumn<double>("base");
    QTest::addColumn<bool>("allowed");
    const std::optional<double> none;
    const std::optional<double> five = 5.0;
    QTest::newRow("cashier, 5 % of 200") << "cashier" << five << none << 10.0 << 200.0 << true;
    QTest::newRow("cashier, a paisa over 5 %")
        << "cashier" << five << none << 10.01 << 200.0 << false;
    QTest::newRow("cashier, no discount") << "cashier" << five << none << 0.0 << 0.0 << true;
    QTest::newRow("cashier, any discount on nothing")
        << "cashier" << five << none << 1.0 << 0.0 << false;
    QTest::newRow("cashier, amount limit bites first")
        << "cashier" << std::optional<double>(50.0) << std::optional<double>(20.0) << 25.0 << 100.0
        << false;
    QTest::newRow("cashier, within both limits")
        << "cashier" << std::optional<double>(50.0) << std::optional<double>(20.0) << 20.0 << 100.0
        << true;
    QTest::newRow("cashier, amount limit only")
        << "cashier" << none << std::optional<double>(20.0) << 19.0 << 20.0 << true;
    QTest::newRow("manager goes beyond the limit")
        << "manager" << five << none << 90.0 << 100.0 << true;
}

void TestOperators::discount_within_the_limit()
{
    QFETCH(QString, role);
    QFETCH(std::optional<double>, percent);
    QFETCH(std::optional<double>, amount_limit);
    QFETCH(double, discount);
    QFETCH(double, base);
    QFETCH(bool, allowed);
    const qint64 admin = add_operator(u"owner"_s, u"admin"_s);
    const qint64 id = add_operator(u"op"_s, role);
    QVERIFY(rights::set_discount_limit(admin, role, {percent, amount_limit}).ok);
    QCOMPARE(rights::discount_allowed(id, discount, base), allowed);
}

void TestOperators::wait_grows_with_failures_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<int>("wait");
    QTest::newRow("none") << 0 << 0;
    QTest::newRow("four") << 4 << 0;
    QTest::newRow("five") << 5 << 30;
    QTest::newRow("six") << 6 << 60;
    QTest::newRow("seven") << 7 << 120;
    QTest::newRow("nine") << 9 << 480;
    QTest::newRow("ten, capped") << 10 << 900;
    QTest::newRow("a thousand") << 1000 << 900;
}

void TestOperators::wait_grows_with_failures()
{
    QFETCH(int, failures);
    QFETCH(int, wait);
    QCOMPARE(login_throttle::wait_after(failures), wait);
}

void TestOperators::throttling_survives_a_restart_data()
{
    QTest::addColumn<bool>("pin");
    QTest::newRow("password") << false;
    QTest::newRow("till PIN") << true;
}

void TestOperators::throttling_survives_a_restart()
{
    QFETCH(bool, pin);
    add_operator(u"asha"_s, u"cashier"_s);
    const auto attempt = [&](const QString& secret) {
        return pin ? AuthController::unlock_with_pin(u"asha"_s, secret)
                   : AuthController::log_in(u"asha"_s, secret);
    };
    const QString right = pin ? kPin : kPassword;
    Clock::set_fixed(at("2026-03-02T10:00:00"));
    for (int n = 0; n < 4; ++n) {
        const LoginOutcome wrong = attempt(u"000000"_s);
        QCOMPARE(wrong.status, LoginOutcome::Status::Refused);
        QCOMPARE(wrong.wait_seconds, 0);
    }
    const LoginOutcome fifth = attempt(u"000000"_s);
    QCOMPARE(fifth.status, LoginOutcome::Status::Refused);
    QCOMPARE(fifth.wait_seconds, 30);

    // The program restarts: the wait is still there, and the right secret
    // is not even tried while it lasts.
    Database::close();
    Clock::set_fixed(at("2026-03-02T10:00:20"));
    const quint64 derived = password_hash::derivations();
    const LoginOutcome early = attempt(right);
    QCOMPARE(early.status, LoginOutcome::Status::Waiting);
    QCOMPARE(early.wait_seconds, 10);
    QVERIFY(!early.user);
    QCOMPARE(password_hash::derivations(), derived);
    // A password and a PIN share the count of one name.
    QCOMPARE(AuthController::log_in(u"asha"_s, kPassword).status, LoginOutcome::Status::Waiting);
    QCOMPARE(AuthController::unlock_with_pin(u"asha"_s, kPin).status,
             LoginOutcome::Status::Waiting);

    // Another wrong try after the wait doubles it.
    Clock::set_fixed(at("2026-03-02T10:00:30"));
    const LoginOutcome sixth = attempt(u"999999"_s);
    QCOMPARE(sixth.status, LoginOutcome::Status::Refused);
    QCOMPARE(sixth.wait_seconds, 60);
    Clock::set_fixed(at("2026-03-02T10:01:29"));
    QCOMPARE(attempt(right).status, LoginOutcome::Status::Waiting);
    Clock::set_fixed(at("2026-03-02T10:01:30"));
    const LoginOutcome in = attempt(right);
    QCOMPARE(in.status, LoginOutcome::Status::LoggedIn);
    QCOMPARE(in.user->username, u"asha"_s);
    // Another name was never held up.
}

void TestOperators::success_forgets_the_failures()
{
    add_operator(u"asha"_s, u"cashier"_s);
    add_operator(u"ravi"_s, u"cashier"_s);
    Clock::set_fixed(at("2026-03-02T10:00:00"));
    for (int n = 0; n < 4; ++n)
        QVERIFY(!AuthController::log_in(u"asha"_s, u"wrong one"_s).user);
    // Other names are not held up by asha's failures.
    for (int n = 0; n < 6; ++n)
        QVERIFY(!AuthController::log_in(u"nobody"_s, u"wrong one"_s).user);
    QVERIFY(AuthController::log_in(u"ravi"_s, kPassword).user);
    QVERIFY(AuthController::log_in(u"asha"_s, kPassword).user);
    // After a success, four failures more are still free.
    for (int n = 0; n < 4; ++n)
        QCOMPARE(AuthController::log_in(u"asha"_s, u"wrong one"_s).wait_seconds, 0);
    QVERIFY(AuthController::log_in(u"asha"_s, kPassword).user);
    QCOMPARE(AuthController::log_in(u"nobody"_s, u"wrong one"_s).status,
             LoginOutcome::Status::Waiting);
}

void TestOperators::first_log_in_must_change_the_password_data()
{
    QTest::addColumn<QString>("configured");
    QTest::newRow("built-in first password") << QString();
    QTest::newRow("first password set for the installation") << u"maple-2026"_s;
}

void TestOperators::first_log_in_must_change_the_password()
{
    QFETCH(QString, configured);
    if (configured.isEmpty())
        qunsetenv("TILLORA_ADMIN_PASSWORD");
    else
        qputenv("TILLORA_ADMIN_PASSWORD", configured.toUtf8());
    const QString first = config::INITIAL_ADMIN_PASSWORD();
    QVERIFY(prepare_store());

    const LoginOutcome in = AuthController::log_in(u"admin"_s, first);
    QVERIFY(in.user);
    QVERIFY(in.must_change_password);
    // The first password cannot be chosen again.
    QVERIFY(!operators::change_own_password(in.user->id, first, first).ok);
    const OpResult changed =
        operators::change_own_password(in.user->id, first, u"a new long password"_s);
    QVERIFY2(changed.ok, qPrintable(changed.message));
    const LoginOutcome again = AuthController::log_in(u"admin"_s, u"a new long password"_s);
    QVERIFY(again.user);
    QVERIFY(!again.must_change_password);
    QVERIFY(!AuthController::log_in(u"admin"_s, first).user);

    // An older store's administrator with the first password (no mark) must change it too.
    get_db_session([&](Session& s) {
        s.exec("UPDATE users SET password_hash = ?, must_change_password = NULL "
               "WHERE username = 'admin'",
               password_hash::make(first));
    });
    QVERIFY(AuthController::log_in(u"admin"_s, first).must_change_password);
    qunsetenv("TILLORA_ADMIN_PASSWORD");
}

void TestOperators::own_password_rules_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("message");
    QTest::newRow("changed") << kPassword << "another secret"
                             << "Password changed successfully.";
    QTest::newRow("seven characters") << kPassword << "1234567"
                                      << "A password needs at least 8 characters.";
    QTest::newRow("only spaces") << kPassword << "          "
                                 << "A password cannot be only spaces.";
    QTest::newRow("the same again")
        << kPassword << kPassword << "Choose a password other than the current one.";
    QTest::newRow("wrong current one") << "not it at all"
                                       << "another secret"
                                       << "Incorrect current password.";
    QTest::newRow("the installation's first password")
        << kPassword << config::INITIAL_ADMIN_PASSWORD()
        << "Choose a password other than the one Tillora was installed with.";
}

void TestOperators::own_password_rules()
{
    QFETCH(QString, current);
    QFETCH(QString, next);
    QFETCH(QString, message);
    const qint64 id = add_operator(u"asha"_s, u"cashier"_s);
    const OpResult result = operators::change_own_password(id, current, next);
    QCOMPARE(result.message, message);
    // Changed: only the new one logs in. Refused: the old one still does.
    QVERIFY(AuthController::log_in(u"asha"_s, result.ok ? next : kPassword).user);
    if (result.ok)
        QVERIFY(!AuthController::log_in(u"asha"_s, kPassword).user);
}

void TestOperators::operator_form_rules_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("full_name");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("message");
    QTest::newRow("added") << "ravi"
                           << "Ravi Kumar"
                           << "cashier"
                           << "long enough"
                           << "1234"
                           << "Operator added.";
    QTest::newRow("six-digit PIN") << "ravi"
                                   << "Ravi Kumar"
                                   << "manager"
                                   << "long enough"
                                   << "123456"
                                   << "Operator added.";
    QTest::newRow("no name") << ""
                             << "Ravi Kumar"
                             << "cashier"
                             << "long enough"
                             << "1234"
                             << "Enter a user name.";
    QTest::newRow("name with a space around") << " ravi"
                                              << "Ravi Kumar"
                                              << "cashier"
                                              << "long enough"
                                              << "1234"
                                              << "A user name cannot begin or end with a space.";
    QTest::newRow("name taken") << "asha"
                                << "Asha Two"
                                << "cashier"
                                << "long enough"
                                << "1234"
                                << "The user name \"asha\" is taken.";
    QTest::newRow("name taken in another case") << "ASHA"
                                                << "Asha Two"
                                                << "cashier"
                                                << "long enough"
                                                << "1234"
                                                << "The user name \"ASHA\" is taken.";
    QTest::newRow("no full name") << "ravi"
                                  << "  "
                                  << "cashier"
                                  << "long enough"
                                  << "1234"
                                  << "Enter the operator's full name.";
    QTest::newRow("unknown role") << "ravi"
                                  << "Ravi Kumar"
                                  << "owner"
                                  << "long enough"
                                  << "1234"
                                  << "Choose a role.";
    QTest::newRow("short password") << "ravi"
                                    << "Ravi Kumar"
                                    << "cashier"
                                    << "short"
                                    << "1234"
                                    << "A password needs at least 8 characters.";
    QTest::newRow("three-digit PIN") << "ravi"
                                     << "Ravi Kumar"
                                     << "cashier"
                                     << "long enough"
                                     << "123"
                                     << "A PIN is 4 to 6 digits.";
    QTest::newRow("seven-digit PIN") << "ravi"
                                     << "Ravi Kumar"
                                     << "cashier"
                                     << "long enough"
                                     << "1234567"
                                     << "A PIN is 4 to 6 digits.";
    QTest::newRow("letters in the PIN") << "ravi"
                                        << "Ravi Kumar"
                                        << "cashier"
                                        << "long enough"
                                        << "12a4"
                                        << "A PIN is 4 to 6 digits.";
    QTest::newRow("other digits in the PIN")
        << "ravi"
        << "Ravi Kumar"
        << "cashier"
        << "long enough" << QStringLiteral("\u0661\u0662\u0663\u0664") << "A PIN is 4 to 6 digits.";
}

void TestOperators::operator_form_rules()
{
    QFETCH(QString, username);
    QFETCH(QString, full_name);
    QFETCH(QString, role);
    QFETCH(QString, password);
    QFETCH(QString, pin);
    QFETCH(QString, message);
    const qint64 admin = add_operator(u"owner"_s, u"admin"_s);
    add_operator(u"asha"_s, u"cashier"_s);
    const operators::SaveResult saved =
        operators::save(admin, {std::nullopt, username, full_name, role, password, pin});
    QCOMPARE(saved.message, message);
    const auto listed = operators::list(admin);
    QCOMPARE(listed.size(), size_t(saved.ok ? 3 : 2));
    if (saved.ok) {
        const LoginOutcome in = AuthController::log_in(username, password);
        QVERIFY(in.user);
        QCOMPARE(in.user->id, saved.id);
        QCOMPARE(in.user->role, role);
        QVERIFY(AuthController::unlock_with_pin(username, pin).user);
        QCOMPARE(last_audit().action, audit::action::kUnlock);
    }
}

void TestOperators::last_administrator_stays_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("another_admin");
    QTest::addColumn<bool>("ok");
    for (const QString& change : {u"deactivate"_s, u"demote"_s, u"remove"_s}) {
        QTest::addRow("%s the last one", qPrintable(change)) << change << false << false;
        QTest::addRow("%s one of two", qPrintable(change)) << change << true << true;
    }
}

void TestOperators::last_administrator_stays()
{
    QFETCH(QString, change);
    QFETCH(bool, another_admin);
    QFETCH(bool, ok);
    const qint64 owner = add_operator(u"owner"_s, u"admin"_s);
    // The one who acts is not the one changed: a manager given the users right.
    const qint64 manager = add_operator(u"meena"_s, u"manager"_s);
    QVERIFY(rights::set_allowed(owner, u"manager"_s, Right::Users, true).ok);
    if (another_admin)
        add_operator(u"partner"_s, u"admin"_s);
    // An inactive administrator does not count.
    add_operator(u"retired"_s, u"admin"_s, false);

    OpResult result;
    if (change == QLatin1String("deactivate")) {
        result = operators::set_active(manager, owner, false);
    } else if (change == QLatin1String("demote")) {
        const auto saved = operators::save(
            manager, {owner, u"owner"_s, u"Owner"_s, u"cashier"_s, QString(), QString()});
        result = {saved.ok, saved.message};
    } else {
        result = operators::remove(manager, owner);
    }
    QCOMPARE(result.ok, ok);
    if (!ok)
        QVERIFY2(result.message.contains(u"last active administrator"_s),
                 qPrintable(result.message));
    QCOMPARE(rights::allowed(owner, Right::Users), !ok ? true : false);
}

void TestOperators::operator_with_sales_is_only_deactivated()
{
    const qint64 admin = add_operator(u"owner"_s, u"admin"_s);
    const qint64 seller = add_operator(u"asha"_s, u"cashier"_s);
    const qint64 idle = add_operator(u"ravi"_s, u"cashier"_s);
    get_db_session([&](Session& s) {
        s.exec("INSERT INTO sales (invoice_number, user_id, total_amount, discount_amount, "
               "tax_amount, net_amount, payment_method, payment_status, status, created_at) "
               "VALUES ('INV-1', ?, 10, 0, 0, 10, 'Cash', 'Paid', 'Completed', "
               "'2026-01-01 10:00:00.000000')",
               seller);
    });
    const OpResult refused = operators::remove(admin, seller);
    QVERIFY(!refused.ok);
    QVERIFY(refused.message.contains(u"deactivate the account instead"_s));
    QVERIFY(operators::set_active(admin, seller, false).ok);
    QVERIFY(operators::remove(admin, idle).ok);
    QCOMPARE(operators::list(admin).size(), size_t(2));
    QVERIFY(!operators::remove(admin, admin).ok);
}

void TestOperators::deactivated_operator_cannot_log_in()
{
    const qint64 admin = add_operator(u"owner"_s, u"admin"_s);
    const qint64 asha = add_operator(u"asha"_s, u"manager"_s);
    QVERIFY(AuthController::log_in(u"asha"_s, kPassword).user);
    QVERIFY(rights::allowed(asha, Right::ZClose));
    QVERIFY(operators::set_active(admin, asha, false).ok);
    QVERIFY(!AuthController::log_in(u"asha"_s, kPassword).user);
    QVERIFY(!AuthController::unlock_with_pin(u"asha"_s, kPin).user);
    // Rights go with the account at once, even for a window still open.
    QVERIFY(!rights::allowed(asha, Right::ZClose));
    QVERIFY(operators::set_active(admin, asha, true).ok);
    QVERIFY(AuthController::log_in(u"asha"_s, kPassword).user);
}

void TestOperators::only_the_users_right_manages_operators_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("administrator") << "admin" << true;
    QTest::newRow("manager") << "manager" << false;
    QTest::newRow("cashier") << "cashier" << false;
}

void TestOperators::only_the_users_right_manages_operators()
{
    QFETCH(QString, role);
    QFETCH(bool, allowed);
    add_operator(u"owner"_s, u"admin"_s);
    const qint64 acting = add_operator(u"acting"_s, role);
    const qint64 other = add_operator(u"other"_s, u"cashier"_s);
    QCOMPARE(operators::list(acting).empty(), !allowed);
    const auto added = operators::save(
        acting, {std::nullopt, u"newbie"_s, u"New One"_s, u"admin"_s, u"long enough"_s, u"1111"_s});
    QCOMPARE(added.ok, allowed);
    if (!allowed)
        QCOMPARE(added.message, u"Your role may not manage users."_s);
    QCOMPARE(operators::set_active(acting, other, false).ok, allowed);
    QCOMPARE(rights::set_allowed(acting, u"cashier"_s, Right::Import, true).ok, allowed);
    QCOMPARE(AuthController::log_in(u"newbie"_s, u"long enough"_s).user.has_value(), allowed);
}

void TestOperators::override_needs_a_manager_with_the_right_data()
{
    QTest::addColumn<QString>("approver");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<bool>("approved");
    QTest::addColumn<QString>("audited");
    QTest::newRow("manager") << "meena" << kPin << true << QString();
    QTest::newRow("administrator") << "owner" << kPin << true << QString();
    QTest::newRow("manager, wrong PIN") << "meena"
                                        << "0000" << false << audit::action::kOverrideFailed;
    QTest::newRow("another cashier") << "ravi" << kPin << false << audit::action::kOverrideFailed;
    QTest::newRow("the cashier themself")
        << "asha" << kPin << false << audit::action::kOverrideFailed;
    QTest::newRow("inactive manager") << "gone" << kPin << false << audit::action::kOverrideFailed;
}

void TestOperators::override_needs_a_manager_with_the_right()
{
    QFETCH(QString, approver);
    QFETCH(QString, pin);
    QFETCH(bool, approved);
    QFETCH(QString, audited);
    add_operator(u"owner"_s, u"admin"_s);
    add_operator(u"meena"_s, u"manager"_s);
    add_operator(u"ravi"_s, u"cashier"_s);
    add_operator(u"gone"_s, u"manager"_s, false);
    const qint64 asha = add_operator(u"asha"_s, u"cashier"_s);
    QVERIFY(!rights::allowed(asha, Right::EmptyCart));
    const QStringList before = audit_actions();
    const LoginOutcome outcome = AuthController::approve(asha, approver, pin, Right::EmptyCart);
    QCOMPARE(outcome.user.has_value(), approved);
    if (approved) {
        QCOMPARE(outcome.user->username, approver);
        QCOMPARE(audit_actions(), before);
    } else {
        QVERIFY(!outcome.message.isEmpty());
        QCOMPARE(audit_actions(), before + QStringList{audited});
    }
    // The approval was for once: the cashier still lacks the right.
    QVERIFY(!rights::allowed(asha, Right::EmptyCart));
}

void TestOperators::audit_log_records_operator_actions()
{
    const qint64 admin = add_operator(u"owner"_s, u"admin"_s);
    QVERIFY(AuthController::log_in(u"owner"_s, kPassword).user);
    QVERIFY(!AuthController::log_in(u"owner"_s, u"not the one"_s).user);
    QCOMPARE(last_audit().user_name, u"owner"_s);
    QVERIFY(!AuthController::log_in(u"ghost"_s, u"not the one"_s).user);
    QCOMPARE(last_audit().user_name, u"ghost"_s);
    const auto added = operators::save(admin, {std::nullopt, u"ravi"_s, u"Ravi Kumar"_s,
                                               u"cashier"_s, u"long enough"_s, u"1234"_s});
    QVERIFY(added.ok);
    QCOMPARE(last_audit().after, u"ravi (Ravi Kumar), Cashier, active"_s);
    QVERIFY(operators::save(admin,
                            {added.id, u"ravi"_s, u"Ravi K"_s, u"manager"_s, QString(), QString()})
                .ok);
    QCOMPARE(last_audit().before, u"ravi (Ravi Kumar), Cashier, active"_s);
    QCOMPARE(last_audit().after, u"ravi (Ravi K), Manager, active"_s);
    QVERIFY(operators::set_active(admin, added.id, false).ok);
    QVERIFY(operators::set_active(admin, added.id, true).ok);
    QVERIFY(operators::change_own_pin(added.id, u"long enough"_s, u"98765"_s).ok);
    QVERIFY(operators::change_own_password(added.id, u"long enough"_s, u"longer still"_s).ok);
    QVERIFY(rights::set_discount_limit(admin, u"cashier"_s, {10.0, 100.0}).ok);
    QCOMPARE(last_audit().before, u"5.00%, no limit"_s);
    QCOMPARE(last_audit().after, u"10.00%, 100.00"_s);
    QVERIFY(AuthController::unlock_with_pin(u"ravi"_s, u"98765"_s).user);
    QVERIFY(!AuthController::unlock_with_pin(u"ravi"_s, u"1234"_s).user);
    QVERIFY(operators::remove(admin, added.id).ok);
    // A removed operator's entries keep the name.
    QCOMPARE(last_audit().record, QStringLiteral("User %1 (ravi)").arg(added.id));
    QCOMPARE(audit_actions(),
             (QStringList{audit::action::kLogIn, audit::action::kLogInFailed,
                          audit::action::kLogInFailed, audit::action::kUserAdded,
                          audit::action::kUserChanged, audit::action::kUserDeactivated,
                          audit::action::kUserActivated, audit::action::kPinChanged,
                          audit::action::kPasswordChanged, audit::action::kRightsChanged,
                          audit::action::kUnlock, audit::action::kUnlockFailed,
                          audit::action::kUserRemoved}));
    // No secret reaches the log or the audit log.
    for (const QString& line : m_store->log_lines()) {
        for (const QString& secret : {kPassword, u"long enough"_s, u"98765"_s, u"not the one"_s})
            QVERIFY2(!line.contains(secret), qPrintable(line));
    }
    const QStringList stored_values = get_db_read_session([](Session& s) {
        QStringList all;
        auto rows = s.query("SELECT IFNULL(record, '') || IFNULL(before_value, '') || "
                            "IFNULL(after_value, '') FROM audit_log");
        while (rows.executeStep())
            all << column::text(rows.getColumn(0));
        return all;
    });
    for (const QString& value : stored_values) {
        for (const QString& secret : {kPassword, u"long enough"_s, u"98765"_s, u"1234"_s})
            QVERIFY2(!value.contains(secret), qPrintable(value));
    }
}

QTEST_GUILESS_MAIN(TestOperators)
#include "test_operators.moc"

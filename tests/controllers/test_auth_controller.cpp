#include "controllers/auth_controller.h"
#include "database/connection.h"
#include "platform/password_hash.h"
#include "test_store.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

// Known answers from an independent PBKDF2-HMAC-SHA-256 (100000 rounds).
const QString kCedarHash =
    QStringLiteral("00112233445566778899aabbccddeeff:"
                   "b72bdcc521c5170c2c46a171f33ddf7b829c6dbefa365f78014bae6333f06fab");
const QString kUnicodeHash =
    QStringLiteral("ffeeddccbbaa99887766554433221100:"
                   "a7dbdba4dcf2d8d6b8b71bf4ebcfc6e2be7f3122ac1c362db7436a9405acaa27");

qint64 add_user(const QString& name, const QString& hash, const char* is_active_sql)
{
    const std::string sql =
        std::string("INSERT INTO users (username, password_hash, role, full_name, "
                    "is_active) VALUES (?, ?, 'cashier', 'Dana Till', ") +
        is_active_sql + ")";
    return get_db_session([&](Session& s) { return s.insert(sql.c_str(), name, hash); });
}

QString stored_hash(qint64 id)
{
    return get_db_session([&](Session& s) {
        auto row = s.query("SELECT password_hash FROM users WHERE id = ?", id);
        return row.executeStep() ? column::text(row.getColumn(0)) : QString();
    });
}

} // namespace

class TestAuthController : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void hash_has_the_stored_form();
    void verify_matches_known_answers_data();
    void verify_matches_known_answers();
    void malformed_hash_fails_and_is_logged_data();
    void malformed_hash_fails_and_is_logged();
    void login_rules_data();
    void login_rules();
    void login_returns_the_operator_record();
    void login_reports_a_database_error();
    void change_password_data();
    void change_password();
    void create_user_rules();

private:
    std::unique_ptr<TestStore> m_store;
};

void TestAuthController::init()
{
    m_store = std::make_unique<TestStore>();
    init_db();
    m_store->mark_log();
}

void TestAuthController::cleanup()
{
    m_store.reset();
}

void TestAuthController::hash_has_the_stored_form()
{
    const QString first = AuthController::hash_password(QStringLiteral("cedar947"));
    const QString second = AuthController::hash_password(QStringLiteral("cedar947"));
    const QRegularExpression form(QStringLiteral("^[0-9a-f]{32}:[0-9a-f]{64}$"));
    QCOMPARE(first.size(), 97);
    QVERIFY(form.match(first).hasMatch());
    QVERIFY(form.match(second).hasMatch());
    QVERIFY(first != second); // a fresh salt every time
    QVERIFY(AuthController::verify_password(first, QStringLiteral("cedar947")));
    QVERIFY(AuthController::verify_password(second, QStringLiteral("cedar947")));
    QVERIFY(AuthController::verify_password(AuthController::hash_password(QString()), QString()));
}

void TestAuthController::verify_matches_known_answers_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("matches");
    QTest::newRow("right password") << kCedarHash << "cedar947" << true;
    QTest::newRow("upper-case hex is still hex") << kCedarHash.toUpper() << "cedar947" << true;
    QTest::newRow("wrong password") << kCedarHash << "cedar948" << false;
    QTest::newRow("case matters") << kCedarHash << "CEDAR947" << false;
    QTest::newRow("UTF-8 bytes are hashed")
        << kUnicodeHash << QStringLiteral("caf\u00e9\u20b9") << true;
    QTest::newRow("truncated key") << kCedarHash.left(91) << "cedar947" << false;
}

void TestAuthController::verify_matches_known_answers()
{
    QFETCH(QString, stored);
    QFETCH(QString, password);
    QFETCH(bool, matches);
    QCOMPARE(AuthController::verify_password(stored, password), matches);
    QVERIFY(m_store->log_messages().isEmpty());
}

void TestAuthController::malformed_hash_fails_and_is_logged_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("no colon") << QString(kCedarHash).remove(QLatin1Char(':'));
    QTest::newRow("two colons") << kCedarHash + QStringLiteral(":00");
    QTest::newRow("non-hex salt") << QStringLiteral("zz") + kCedarHash.mid(2);
    QTest::newRow("non-hex key") << kCedarHash.left(40) + QStringLiteral("g") + kCedarHash.mid(41);
    QTest::newRow("odd length") << kCedarHash.left(96);
    QTest::newRow("plain text password") << "cedar947";
}

void TestAuthController::malformed_hash_fails_and_is_logged()
{
    QFETCH(QString, stored);
    QVERIFY(!AuthController::verify_password(stored, QStringLiteral("cedar947")));
    const QStringList messages = m_store->log_messages();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().startsWith(QStringLiteral("Error verifying password: ")),
             qPrintable(messages.first()));
}

void TestAuthController::login_rules_data()
{
    QTest::addColumn<QString>("stored_name");
    QTest::addColumn<QString>("is_active");
    QTest::addColumn<QString>("hash");
    QTest::addColumn<QString>("typed_name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("log");

    const QString ok = QStringLiteral("User '%1' logged in successfully.");
    const QString failed = QStringLiteral("Failed login attempt for user '%1'.");
    QTest::newRow("active account") << "admin"
                                    << "1" << kCedarHash << "admin"
                                    << "cedar947" << QStringList{ok.arg(QStringLiteral("admin"))};
    QTest::newRow("name case matters")
        << "admin"
        << "1" << kCedarHash << "Admin"
        << "cedar947" << QStringList{failed.arg(QStringLiteral("Admin"))};
    QTest::newRow("wrong password") << "admin"
                                    << "1" << kCedarHash << "admin"
                                    << "cedar" << QStringList{failed.arg(QStringLiteral("admin"))};
    QTest::newRow("unknown name") << "admin"
                                  << "1" << kCedarHash << "nobody"
                                  << "cedar947"
                                  << QStringList{failed.arg(QStringLiteral("nobody"))};
    QTest::newRow("inactive account")
        << "admin"
        << "0" << kCedarHash << "admin"
        << "cedar947" << QStringList{failed.arg(QStringLiteral("admin"))};
    QTest::newRow("no active flag counts as inactive")
        << "admin"
        << "NULL" << kCedarHash << "admin"
        << "cedar947" << QStringList{failed.arg(QStringLiteral("admin"))};
    QTest::newRow("broken stored hash")
        << "admin"
        << "1"
        << "not-a-hash"
        << "admin"
        << "cedar947"
        << QStringList{
               QStringLiteral("Error verifying password: stored hash is not of the form salt:key"),
               failed.arg(QStringLiteral("admin"))};
    QTest::newRow("name is logged as typed")
        << "admin"
        << "1" << kCedarHash << "x' OR '1'='1"
        << "cedar947" << QStringList{failed.arg(QStringLiteral("x' OR '1'='1"))};
}

void TestAuthController::login_rules()
{
    QFETCH(QString, stored_name);
    QFETCH(QString, is_active);
    QFETCH(QString, hash);
    QFETCH(QString, typed_name);
    QFETCH(QString, password);
    QFETCH(QStringList, log);
    add_user(stored_name, hash, is_active.toLatin1().constData());
    m_store->mark_log();
    const quint64 derived_before = password_hash::derivations();
    const auto record = AuthController::login(typed_name, password);
    QCOMPARE(record.has_value(), log.last().contains(QStringLiteral("successfully")));
    // An unknown or inactive name costs one key derivation, like a wrong
    // password, so the time taken does not tell which names exist.
    QCOMPARE(password_hash::derivations() - derived_before,
             quint64(hash == QLatin1String("not-a-hash") ? 0 : 1));
    QCOMPARE(m_store->log_messages(), log);
    const QString level = record ? QStringLiteral("[INFO]") : QStringLiteral("[WARNING]");
    QVERIFY(m_store->log_lines().last().contains(level));
}

void TestAuthController::login_returns_the_operator_record()
{
    add_user(QStringLiteral("first"), kCedarHash, "1");
    const qint64 id = add_user(QStringLiteral("dana"), kCedarHash, "1");
    const auto record = AuthController::login(QStringLiteral("dana"), QStringLiteral("cedar947"));
    QVERIFY(record);
    QCOMPARE(record->id, id);
    QCOMPARE(record->username, QStringLiteral("dana"));
    QCOMPARE(record->role, QStringLiteral("cashier"));
    QCOMPARE(record->full_name, QStringLiteral("Dana Till"));
}

void TestAuthController::login_reports_a_database_error()
{
    Database::connection().exec("DROP TABLE users");
    m_store->mark_log();
    QVERIFY(!AuthController::login(QStringLiteral("admin"), QStringLiteral("cedar947")));
    const QStringList messages = m_store->log_messages();
    QCOMPARE(messages.size(), 2);
    QVERIFY(messages[0].startsWith(
        QStringLiteral("Database session transaction failed: no such table")));
    QVERIFY(messages[1].startsWith(QStringLiteral("Login database error: no such table: users")));
}

void TestAuthController::change_password_data()
{
    QTest::addColumn<QString>("is_active");
    QTest::addColumn<bool>("known_user");
    QTest::addColumn<QString>("old_password");
    QTest::addColumn<QString>("new_password");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");
    QTest::newRow("changed") << "1" << true << "cedar947"
                             << "birch12" << true << "Password changed successfully.";
    QTest::newRow("inactive account may change")
        << "0" << true << "cedar947"
        << "birch12" << true << "Password changed successfully.";
    QTest::newRow("empty new password is allowed")
        << "1" << true << "cedar947"
        << "" << true << "Password changed successfully.";
    QTest::newRow("wrong current password") << "1" << true << "cedar"
                                            << "birch12" << false << "Incorrect current password.";
    QTest::newRow("no such user") << "1" << false << "cedar947"
                                  << "birch12" << false << "User not found.";
}

void TestAuthController::change_password()
{
    QFETCH(QString, is_active);
    QFETCH(bool, known_user);
    QFETCH(QString, old_password);
    QFETCH(QString, new_password);
    QFETCH(bool, ok);
    QFETCH(QString, message);
    const qint64 id =
        add_user(QStringLiteral("dana"), kCedarHash, is_active.toLatin1().constData());
    const qint64 target = known_user ? id : id + 100;
    m_store->mark_log();

    const OpResult result = AuthController::change_password(target, old_password, new_password);
    QCOMPARE(result.ok, ok);
    QCOMPARE(result.message, message);
    if (ok) {
        QVERIFY(AuthController::verify_password(stored_hash(id), new_password));
        QVERIFY(!AuthController::verify_password(stored_hash(id), old_password));
        QCOMPARE(
            m_store->log_messages(),
            QStringList{QStringLiteral("Password updated successfully for user ID %1.").arg(id)});
    } else {
        QCOMPARE(stored_hash(id), kCedarHash);
    }
}

void TestAuthController::create_user_rules()
{
    const OpResult created =
        AuthController::create_user(QStringLiteral("dana"), QStringLiteral("pw1"),
                                    QStringLiteral("supervisor"), QStringLiteral("Dana Till"));
    QVERIFY(created.ok);
    QCOMPARE(created.message, QStringLiteral("User created successfully."));
    QVERIFY(m_store->log_messages().isEmpty());
    const auto record = AuthController::login(QStringLiteral("dana"), QStringLiteral("pw1"));
    QVERIFY(record);
    QCOMPARE(record->role, QStringLiteral("supervisor"));

    add_user(QStringLiteral("sleeper"), kCedarHash, "0");
    for (const QString& taken : {QStringLiteral("dana"), QStringLiteral("sleeper")}) {
        const OpResult again = AuthController::create_user(
            taken, QStringLiteral("x"), QStringLiteral("cashier"), QStringLiteral("X"));
        QVERIFY(!again.ok);
        QCOMPARE(again.message, QStringLiteral("Username already exists."));
    }
    // A different case is a different name.
    QVERIFY(AuthController::create_user(QStringLiteral("Dana"), QStringLiteral("x"),
                                        QStringLiteral("cashier"), QStringLiteral("X"))
                .ok);
}

QTEST_GUILESS_MAIN(TestAuthController)
#include "test_auth_controller.moc"

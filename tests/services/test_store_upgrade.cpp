#include "config.h"
#include "database/connection.h"
#include "database/seed.h"
#include "database/store_version.h"
#include "services/backup_service.h"
#include "services/store_upgrade.h"
#include "test_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <memory>
#include <string>

using namespace Qt::StringLiterals;

namespace {

// The version and store name a file holds, read straight from it.
struct FileState
{
    int version = -1;
    QString store_name;
};

FileState state_of(const QString& file)
{
    SQLite::Database db(QFile::encodeName(file).toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement name(db, "SELECT value FROM settings WHERE \"key\" = 'store_name'");
    return {store_version::stored(db),
            name.executeStep() ? QString::fromUtf8(name.getColumn(0).getText()) : QString()};
}

// The store as a program of `version` would have left it, named `name`.
void make_store_of_version(int version, const QString& name)
{
    TestStore::set_setting("store_name", name);
    Database::connection().exec("PRAGMA user_version = " + std::to_string(version));
    Database::close();
}

} // namespace

class TestStoreUpgrade : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void only_an_older_store_is_backed_up_data();
    void only_an_older_store_is_backed_up();
    void new_store_is_neither_created_nor_backed_up();
    void newer_store_is_refused_unchanged();
    void older_store_that_cannot_be_backed_up_is_left_unchanged();

private:
    std::unique_ptr<TestStore> m_store;
};

void TestStoreUpgrade::init()
{
    m_store = std::make_unique<TestStore>();
}

void TestStoreUpgrade::cleanup()
{
    m_store.reset();
}

void TestStoreUpgrade::only_an_older_store_is_backed_up_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("backed_up");
    QTest::newRow("store from before the version was recorded") << "older" << true;
    QTest::newRow("store of this version") << "current" << false;
    QTest::newRow("empty store file") << "empty" << false;
}

void TestStoreUpgrade::only_an_older_store_is_backed_up()
{
    QFETCH(QString, kind);
    QFETCH(bool, backed_up);
    if (kind == QLatin1String("empty")) {
        QFile empty(m_store->db_path());
        QVERIFY(empty.open(QIODevice::WriteOnly));
    } else {
        m_store->seed();
        make_store_of_version(kind == QLatin1String("older") ? 0 : store_version::kCurrent,
                              u"Corner Shop"_s);
    }
    m_store->mark_log();

    QCOMPARE(store_upgrade::check_and_back_up(), std::nullopt);
    const QStringList backups = BackupService::list_backups();
    QCOMPARE(backups.size(), backed_up ? 1 : 0);
    QVERIFY(prepare_store());
    Database::close();
    QCOMPARE(state_of(m_store->db_path()).version, store_version::kCurrent);
    if (!backed_up)
        return;

    // The backup is the store as the older version left it, named like any
    // backup, and it was written before the store was migrated.
    QVERIFY(QFileInfo(backups.first()).fileName().startsWith(u"backup_"_s));
    QCOMPARE(QFileInfo(backups.first()).absolutePath(),
             QDir(config::paths().BACKUP_DIR).absolutePath());
    const FileState backup = state_of(backups.first());
    QCOMPARE(backup.version, 0);
    QCOMPARE(backup.store_name, u"Corner Shop"_s);
    QCOMPARE(state_of(m_store->db_path()).store_name, u"Corner Shop"_s);
    const QStringList log = m_store->log_messages();
    const int announced = log.indexOf(
        u"The store was written by an older version of Tillora (store version 0); backing it "
        u"up before bringing it to version %1..."_s.arg(store_version::kCurrent));
    QVERIFY2(announced >= 0, qPrintable(log.join(u'\n')));
    QCOMPARE(log.indexOf(u"Database backup created: "_s + backups.first()), announced + 1);

    // Once migrated, the next start takes no further backup.
    QCOMPARE(store_upgrade::check_and_back_up(), std::nullopt);
    QCOMPARE(BackupService::list_backups(), backups);
}

void TestStoreUpgrade::new_store_is_neither_created_nor_backed_up()
{
    QCOMPARE(store_upgrade::check_and_back_up(), std::nullopt);
    // Left to the preparation, which says in the log that it creates one.
    QVERIFY(!QFileInfo::exists(m_store->db_path()));
    QVERIFY(BackupService::list_backups().isEmpty());
}

void TestStoreUpgrade::newer_store_is_refused_unchanged()
{
    m_store->seed();
    const int newer = store_version::kCurrent + 1;
    make_store_of_version(newer, u"Newer Shop"_s);

    const auto refusal = store_upgrade::check_and_back_up();
    QVERIFY(refusal.has_value());
    QVERIFY2(refusal->contains(u"written by a newer version of Tillora (store version %1; this "
                               u"version works with stores up to version %2)"_s.arg(newer)
                                   .arg(store_version::kCurrent)),
             qPrintable(*refusal));
    QVERIFY(BackupService::list_backups().isEmpty());

    // Start-up's preparation refuses it too, should anything call it anyway.
    QVERIFY(!prepare_store());
    Database::close();
    const FileState after = state_of(m_store->db_path());
    QCOMPARE(after.version, newer);
    QCOMPARE(after.store_name, u"Newer Shop"_s);
}

void TestStoreUpgrade::older_store_that_cannot_be_backed_up_is_left_unchanged()
{
    m_store->seed();
    make_store_of_version(0, u"Corner Shop"_s);
    // A file where the backups folder should be: no backup can be written there.
    const QString backups = config::paths().BACKUP_DIR;
    QVERIFY(QDir(backups).removeRecursively());
    QFile blocker(backups);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    m_store->mark_log();

    const auto refusal = store_upgrade::check_and_back_up();
    QVERIFY(refusal.has_value());
    QVERIFY2(refusal->contains(u"could not back up the shop's store"_s) &&
                 refusal->contains(QDir::toNativeSeparators(config::paths().DATA_DIR)),
             qPrintable(*refusal));
    const QStringList log = m_store->log_messages();
    QVERIFY2(std::any_of(log.begin(), log.end(),
                         [](const QString& l) {
                             return l.startsWith(u"Error creating database backup: "_s);
                         }),
             qPrintable(log.join(u'\n')));
    Database::close();
    QCOMPARE(state_of(m_store->db_path()).version, 0);
}

QTEST_GUILESS_MAIN(TestStoreUpgrade)
#include "test_store_upgrade.moc"

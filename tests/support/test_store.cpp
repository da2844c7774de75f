#include "test_store.h"

#include "clock.h"
#include "config.h"
#include "database/connection.h"
#include "database/seed.h"

#include <QFile>
#include <QtTest>

TestStore::TestStore()
{
    if (!m_dir.isValid())
        qFatal("cannot create a temporary data folder");
    qputenv("TILLORA_DATA_DIR", QFile::encodeName(m_dir.path()));
    Database::close();
    // Workers' threads outlive a test: their connections open the new folder too.
    Database::reopen_all();
    QString error;
    if (!config::initialize(QString(), &error))
        qFatal("configuration failed: %s", qPrintable(error));
}

TestStore::~TestStore()
{
    Database::close();
    Clock::set_fixed(std::nullopt);
}

QString TestStore::db_path() const
{
    return config::paths().DB_PATH;
}

void TestStore::seed()
{
    if (!prepare_store())
        qFatal("store preparation failed");
}

void TestStore::mark_log()
{
    m_log_mark = QFileInfo(config::paths().LOG_FILE).size();
}

QStringList TestStore::log_lines() const
{
    QFile file(config::paths().LOG_FILE);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    file.seek(m_log_mark);
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    lines.removeAll(QString());
    return lines;
}

QStringList TestStore::log_messages() const
{
    QStringList messages;
    const QString marker = QStringLiteral("POSApp: ");
    for (const QString& line : log_lines()) {
        const int at = line.indexOf(marker);
        messages << (at < 0 ? line : line.mid(at + marker.size()));
    }
    return messages;
}

void TestStore::set_setting(const char* key, const QString& value)
{
    get_db_session([&](Session& s) {
        s.exec("INSERT OR REPLACE INTO settings (\"key\", value) VALUES (?, ?)", key, value);
    });
}

#pragma once

#include <QStringList>
#include <QTemporaryDir>

// A fresh data folder for one test: TILLORA_DATA_DIR points at a new
// temporary folder, configuration and logger are set up on it, and the
// store connection is reopened there. Nothing is shared between tests.
class TestStore final
{
public:
    TestStore();
    ~TestStore();
    TestStore(const TestStore&) = delete;
    TestStore& operator=(const TestStore&) = delete;

    QString dir() const { return m_dir.path(); }
    QString db_path() const;

    // Runs the first-run store preparation (creates and seeds shop.db).
    void seed();

    // The log's messages (text after "POSApp: ") written since mark_log().
    void mark_log();
    QStringList log_messages() const;
    // Whole log lines since mark_log().
    QStringList log_lines() const;

    // Stores a setting as the settings screen would, replacing any old value.
    static void set_setting(const char* key, const QString& value);

private:
    QTemporaryDir m_dir;
    qint64 m_log_mark = 0;
};

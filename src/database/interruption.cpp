/*
 * Lets a statement on this thread's connection be stopped from elsewhere: while a StopWhenSet
 * lives, SQLite polls the shared flag and aborts the statement once it is set, and is_interruption
 * recognises that abort so a session rolls back without logging it as a failure.
 */
#include "database/interruption.h"

#include "database/connection.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

namespace {

// SQLite asks every so many virtual-machine steps; a non-zero answer stops
// the statement.
int stop_requested(void* stop)
{
    return static_cast<const std::atomic_bool*>(stop)->load(std::memory_order_relaxed) ? 1 : 0;
}

constexpr int kStepsBetweenAsks = 10000;

} // namespace

// m_stop keeps the flag alive for as long as the handler holds its raw pointer.
StopWhenSet::StopWhenSet(std::shared_ptr<const std::atomic_bool> stop) : m_stop(std::move(stop))
{
    sqlite3_progress_handler(Database::connection().getHandle(), kStepsBetweenAsks, &stop_requested,
                             const_cast<void*>(static_cast<const void*>(m_stop.get())));
}

StopWhenSet::~StopWhenSet()
{
    sqlite3_progress_handler(Database::connection().getHandle(), 0, nullptr, nullptr);
}

bool is_interruption(const std::exception& e)
{
    const auto* sqlite = dynamic_cast<const SQLite::Exception*>(&e);
    return sqlite && sqlite->getErrorCode() == SQLITE_INTERRUPT;
}

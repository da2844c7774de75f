#include "controllers/till_sessions.h"

#include "database/session.h"
#include "timestamps.h"

namespace till_sessions {

qint64 open_session_id(Session& s, qint64 user_id)
{
    if (const auto open = s.scalar_int("SELECT id FROM till_sessions WHERE closed_at IS NULL"))
        return *open;
    auto last = s.query("SELECT IFNULL(left_in_drawer, 0) FROM till_sessions "
                        "WHERE closed_at IS NOT NULL ORDER BY id DESC LIMIT 1");
    const double float_left = last.executeStep() ? last.getColumn(0).getDouble() : 0.0;
    return s.insert("INSERT INTO till_sessions (opened_at, opened_by, opening_float) "
                    "VALUES (?, ?, ?)",
                    timestamps::now_stored(), user_id, float_left);
}

} // namespace till_sessions

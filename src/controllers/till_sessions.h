#pragma once

#include <QtGlobal>

class Session;

// The till's sessions: from an opening float to a close. Every sale, dues
// payment and cash movement is recorded in the session open at the time.
namespace till_sessions {

// The open session, opened now by `user_id` when none is: its float is what
// the last close left in the drawer. Inside the caller's write transaction,
// so a record and the session it names are written together.
qint64 open_session_id(Session& session, qint64 user_id);

} // namespace till_sessions

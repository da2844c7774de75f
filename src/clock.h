#pragma once

#include <QDateTime>

#include <optional>

// The one reading of "now". Tests can fix it to a moment of their choosing so
// that date-dependent behaviour is checked without waiting for midnight.
namespace Clock {

// Current UTC time.
QDateTime now_utc();

// Current local time.
QDateTime now_local();

// Microseconds since the epoch, for stored timestamps.
qint64 now_utc_micros();

// Fix "now" to the given moment (in any time zone); nullopt goes back to the real clock.
void set_fixed(std::optional<QDateTime> moment);

} // namespace Clock

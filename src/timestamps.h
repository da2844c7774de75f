#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <string>
#include <string_view>

// Stored timestamps are UTC text "YYYY-MM-DD HH:MM:SS.ffffff", which sorts in
// time order. These are the only functions that write or read that form.
namespace timestamps {

// The stored form of a UTC moment given in microseconds since the epoch.
QString to_stored(qint64 utc_micros);

// The stored form of a moment (converted to UTC first).
QString to_stored(const QDateTime& moment);

// The stored form of "now" from the Clock.
QString now_stored();

// A stored value back as a UTC QDateTime; also accepts text without the
// fraction or with a 'T' between date and time. nullopt when unreadable.
std::optional<QDateTime> from_stored(const QString& text);

// A stored UTC value shown to a person: converted to local time and written
// with the Qt pattern given. Text that is not a stored timestamp comes back as it is.
QString to_local_text(const QString& stored, const QString& format);

// to_local_text(stored, "yyyy-MM-dd HH:mm") for many stored values one after
// another, as an export writes them: the text of a stored minute is worked
// out once and reused for the minute's other values, when the local offset
// holds through the whole minute (it always does but at a change of the
// clocks). The same text as to_local_text for every value.
class LocalMinutes
{
public:
    // The text as UTF-8, valid until the next call.
    std::string_view operator()(std::string_view stored);

private:
    std::string m_minute; // the stored minute ("YYYY-MM-DD HH:MM") m_text is for
    QByteArray m_text;
};

} // namespace timestamps

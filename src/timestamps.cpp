/*
 * Converts UTC moments to the stored text form and back, and shows stored values in local time.
 * to_stored splits microseconds into whole seconds and a six-digit fraction, and from_stored
 * parses with a regular expression, keeping milliseconds only. to_local_text builds on
 * from_stored. LocalMinutes caches the local text of one stored minute, and a strict character
 * check decides which values may be served from that cache.
 */
#include "timestamps.h"

#include "clock.h"

#include <QRegularExpression>

namespace timestamps {

QString to_stored(qint64 utc_micros)
{
    // Division truncates toward zero, so a negative fraction borrows a second: -1 microsecond
    // gives second -1 and fraction 999999, that is 1969-12-31 23:59:59.999999.
    qint64 seconds = utc_micros / 1000000;
    qint64 micros = utc_micros % 1000000;
    if (micros < 0) {
        micros += 1000000;
        seconds -= 1;
    }
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char('.') +
           QStringLiteral("%1").arg(micros, 6, 10, QLatin1Char('0'));
}

QString to_stored(const QDateTime& moment)
{
    // QDateTime holds milliseconds, so the last three digits of the fraction come out 000.
    return to_stored(moment.toMSecsSinceEpoch() * 1000);
}

QString now_stored()
{
    return to_stored(Clock::now_utc_micros());
}

std::optional<QDateTime> from_stored(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})[ T](\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,6}))?$)"));
    const auto m = form.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    QString fraction = m.captured(7);
    // The fraction is padded to six digits and cut to three: ".5" gives 500 ms and ".123456" gives
    // 123, so microseconds are dropped.
    const int msecs =
        fraction.isEmpty() ? 0 : fraction.leftJustified(6, QLatin1Char('0')).left(3).toInt();
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), msecs);
    // An impossible day such as 02-30, or an hour of 24, makes the date or time invalid and gives
    // nullopt.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

QString to_local_text(const QString& stored, const QString& format)
{
    const auto moment = from_stored(stored);
    if (!moment)
        return stored;
    return moment->toLocalTime().toString(format);
}

namespace {

bool digits_at(std::string_view text, size_t from, size_t count)
{
    for (size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    return true;
}

// Exactly the stored form (no blanks around it, the fraction optional), a
// valid second: what from_stored reads of it is its digits.
bool plain_stored(std::string_view text)
{
    // 19 characters without a fraction, or 21 to 26 with a dot and 1 to 6 digits: the lengths the
    // regular expression accepts untrimmed.
    if (text.size() != 19 && (text.size() < 21 || text.size() > 26))
        return false;
    // Seconds are capped at 59 by their first digit; an impossible date still passes here and is
    // caught by from_stored in the caller.
    return digits_at(text, 0, 4) && text[4] == '-' && digits_at(text, 5, 2) && text[7] == '-' &&
           digits_at(text, 8, 2) && (text[10] == ' ' || text[10] == 'T') &&
           digits_at(text, 11, 2) && text[13] == ':' && digits_at(text, 14, 2) && text[16] == ':' &&
           digits_at(text, 17, 2) && text[17] <= '5' &&
           (text.size() == 19 || (text[19] == '.' && digits_at(text, 20, text.size() - 20)));
}

} // namespace

std::string_view LocalMinutes::operator()(std::string_view stored)
{
    constexpr size_t kMinute = 16;
    const bool plain = plain_stored(stored);
    // The first 16 characters are the minute; a hit returns the cached bytes without parsing or
    // converting.
    if (plain && !m_minute.empty() && stored.substr(0, kMinute) == m_minute)
        return {m_text.constData(), static_cast<size_t>(m_text.size())};
    const QString text = QString::fromUtf8(stored.data(), static_cast<qsizetype>(stored.size()));
    m_text = to_local_text(text, QStringLiteral("yyyy-MM-dd HH:mm")).toUtf8();
    // Cleared before anything else, so text that cannot be cached never stays paired with an older
    // minute.
    m_minute.clear();
    if (plain) {
        if (const auto moment = from_stored(text)) {
            const QTime at = moment->time();
            // The minute's start is the moment less its seconds and milliseconds. The minute is
            // cached only when the local offset is a whole number of minutes and the same at the
            // start and at 59.999 seconds.
            const QDateTime start = moment->addMSecs(-(at.second() * 1000 + at.msec()));
            const int offset = start.toLocalTime().offsetFromUtc();
            if (offset % 60 == 0 && start.addMSecs(59999).toLocalTime().offsetFromUtc() == offset)
                m_minute.assign(stored.substr(0, kMinute));
        }
    }
    return {m_text.constData(), static_cast<size_t>(m_text.size())};
}

} // namespace timestamps

#include "timestamps.h"

#include "clock.h"

#include <QRegularExpression>

namespace timestamps {

QString to_stored(qint64 utc_micros)
{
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
    const int msecs =
        fraction.isEmpty() ? 0 : fraction.leftJustified(6, QLatin1Char('0')).left(3).toInt();
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), msecs);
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

} // namespace timestamps

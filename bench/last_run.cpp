#include "last_run.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

LastRun read_last_run(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    const QJsonObject root = doc.object();
    if (!root.value(QStringLiteral("rows")).isArray())
        return {};
    LastRun last;
    last.path = path;
    last.store = root.value(QStringLiteral("store")).toString();
    last.peak_rss_kb = root.value(QStringLiteral("peak_rss_kb")).toDouble();
    for (const QJsonValue& row : root.value(QStringLiteral("rows")).toArray()) {
        const QJsonObject o = row.toObject();
        const QJsonValue median = o.value(QStringLiteral("median_ms"));
        if (median.isDouble())
            last.median_ms.insert(o.value(QStringLiteral("name")).toString(), median.toDouble());
    }
    return last;
}

Change compare_with_last(double now_ms, double last_ms)
{
    constexpr double kRatio = 1.2;
    constexpr double kMinimumMs = 0.5;
    if (last_ms <= 0.0 || now_ms <= 0.0)
        return Change::None;
    if (now_ms > last_ms * kRatio && now_ms - last_ms > kMinimumMs)
        return Change::Slower;
    if (last_ms > now_ms * kRatio && last_ms - now_ms > kMinimumMs)
        return Change::Faster;
    return Change::None;
}

QString change_text(double now_ms, double last_ms)
{
    if (last_ms <= 0.0)
        return {};
    const double percent = (now_ms - last_ms) / last_ms * 100.0;
    QString text = QStringLiteral("%1%2 %").arg(percent >= 0 ? QStringLiteral("+") : QString(),
                                                QString::number(percent, 'f', 0));
    if (compare_with_last(now_ms, last_ms) == Change::Slower)
        text += QStringLiteral(" slower");
    return text;
}

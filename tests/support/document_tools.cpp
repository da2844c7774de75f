#include "document_tools.h"

#include <QProcess>
#include <QRegularExpression>

namespace document_tools {

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000))
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

int page_count(const QString& pdf)
{
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(run(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QSizeF page_size(const QString& pdf, int page)
{
    const QString out = run(QStringLiteral("pdfinfo"),
                            {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page), pdf});
    const auto m = QRegularExpression(QStringLiteral("Page\\s+%1 size:\\s+([\\d.]+) x ([\\d.]+) pts").arg(page)).match(out);
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

QStringList fonts(const QString& pdf)
{
    QStringList list;
    bool table = false;
    for (const QString& line : run(QStringLiteral("pdffonts"), {pdf}).split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("----"))) {
            table = true;
            continue;
        }
        const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (table && f.size() >= 6)
            list << f.first() + QLatin1Char(' ') + f.at(f.size() - 5);
    }
    list.sort();
    return list;
}

QString text(const QString& pdf, int page)
{
    QStringList args{QStringLiteral("-layout")};
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    return run(QStringLiteral("pdftotext"), args << pdf << QStringLiteral("-"));
}

QStringList decode(const QString& png)
{
    QStringList found = run(QStringLiteral("zbarimg"), {QStringLiteral("--nodbus"), QStringLiteral("-q"), png})
                            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return found;
}

} // namespace document_tools

#include "document_tools.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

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
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                       .match(run(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QSizeF page_size(const QString& pdf, int page)
{
    const QString out =
        run(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QString::number(page),
                                        QStringLiteral("-l"), QString::number(page), pdf});
    const auto m = QRegularExpression(
                       QStringLiteral("Page\\s+%1 size:\\s+([\\d.]+) x ([\\d.]+) pts").arg(page))
                       .match(out);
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
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l")
             << QString::number(page);
    return run(QStringLiteral("pdftotext"), args << pdf << QStringLiteral("-"));
}

std::vector<Word> words(const QString& pdf)
{
    std::vector<Word> list;
    const QString html =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                       "yMax=\"([\\d.]+)\">([^<]*)</word>"));
    int page = 0;
    for (const QString& line : html.split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("<page ")))
            ++page;
        const auto m = word.match(line);
        if (!m.hasMatch())
            continue;
        const double x0 = m.captured(1).toDouble(), y0 = m.captured(2).toDouble();
        const double x1 = m.captured(3).toDouble(), y1 = m.captured(4).toDouble();
        QString text = m.captured(5);
        text.replace(QLatin1String("&amp;"), QLatin1String("&"))
            .replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&quot;"), QLatin1String("\""));
        list.push_back({text, QRectF(QPointF(x0, y0), QPointF(x1, y1)), page});
    }
    return list;
}

QStringList decode(const QString& png)
{
    QStringList found =
        run(QStringLiteral("zbarimg"), {QStringLiteral("--nodbus"), QStringLiteral("-q"), png})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return found;
}

QStringList decode_page(const QString& pdf, int dpi, int page)
{
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("page"));
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-gray"),
         QStringLiteral("-png"), QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
         QString::number(page), QStringLiteral("-singlefile"), pdf, prefix});
    return decode(prefix + QStringLiteral(".png"));
}

} // namespace document_tools

#pragma once

#include <QByteArray>
#include <QImage>
#include <QStringList>

// Reads a stream of ESC/POS bytes back as a printer would: the commands in
// order ("init", "status 4", "kick 0 50 100", "raster 72x256", "feed 4",
// "cut 66") and the raster bands stacked into one picture (black = printed).
// Anything it does not know ends the reading with `error` set.
struct EscposReading
{
    QStringList commands;
    QImage picture;
    QString error;
};

inline EscposReading read_escpos(const QByteArray& bytes)
{
    EscposReading r;
    std::vector<QImage> bands;
    int width = -1;
    qsizetype at = 0;
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes.at(i)); };
    const auto need = [&](qsizetype n) { return at + n <= bytes.size(); };
    while (at < bytes.size()) {
        const unsigned char c = byte(at);
        if (c == 0x1b && need(2) && byte(at + 1) == '@') {
            r.commands << QStringLiteral("init");
            at += 2;
        } else if (c == 0x10 && need(3) && byte(at + 1) == 0x04) {
            r.commands << QStringLiteral("status %1").arg(byte(at + 2));
            at += 3;
        } else if (c == 0x1b && need(5) && byte(at + 1) == 'p') {
            r.commands << QStringLiteral("kick %1 %2 %3")
                              .arg(byte(at + 2))
                              .arg(byte(at + 3))
                              .arg(byte(at + 4));
            at += 5;
        } else if (c == 0x1b && need(3) && byte(at + 1) == 'd') {
            r.commands << QStringLiteral("feed %1").arg(byte(at + 2));
            at += 3;
        } else if (c == 0x1d && need(4) && byte(at + 1) == 'V' && byte(at + 2) >= 65) {
            r.commands << QStringLiteral("cut %1").arg(byte(at + 2));
            at += 4;
        } else if (c == 0x1d && need(8) && byte(at + 1) == 'v' && byte(at + 2) == '0') {
            const int row_bytes = byte(at + 4) | (byte(at + 5) << 8);
            const int rows = byte(at + 6) | (byte(at + 7) << 8);
            at += 8;
            if (!need(qsizetype(row_bytes) * rows) || row_bytes == 0 || rows == 0) {
                r.error = QStringLiteral("a raster band runs past the end");
                return r;
            }
            if (width >= 0 && width != row_bytes * 8) {
                r.error = QStringLiteral("raster bands of different widths");
                return r;
            }
            width = row_bytes * 8;
            QImage band(width, rows, QImage::Format_Grayscale8);
            for (int y = 0; y < rows; ++y) {
                uchar* line = band.scanLine(y);
                for (int x = 0; x < width; ++x) {
                    const unsigned char bits = byte(at + qsizetype(y) * row_bytes + x / 8);
                    line[x] = (bits & (0x80 >> (x % 8))) ? 0 : 255;
                }
            }
            at += qsizetype(row_bytes) * rows;
            r.commands << QStringLiteral("raster %1x%2").arg(row_bytes).arg(rows);
            bands.push_back(band);
        } else {
            r.error =
                QStringLiteral("unknown byte 0x%1 at %2").arg(c, 2, 16, QLatin1Char('0')).arg(at);
            return r;
        }
    }
    int height = 0;
    for (const QImage& b : bands)
        height += b.height();
    if (height > 0) {
        r.picture = QImage(width, height, QImage::Format_Grayscale8);
        int y = 0;
        for (const QImage& b : bands) {
            for (int row = 0; row < b.height(); ++row)
                std::copy_n(b.constScanLine(row), width, r.picture.scanLine(y + row));
            y += b.height();
        }
    }
    return r;
}

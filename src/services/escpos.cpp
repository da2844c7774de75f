#include "services/escpos.h"

#include <algorithm>

namespace {

constexpr char ESC = 0x1b;
constexpr char GS = 0x1d;
constexpr char DLE = 0x10;
constexpr char EOT = 0x04;

void append_u16(QByteArray& out, int value)
{
    out.append(static_cast<char>(value & 0xff));
    out.append(static_cast<char>((value >> 8) & 0xff));
}

bool blank_row(const QImage& grey, int y)
{
    const uchar* line = grey.constScanLine(y);
    return std::all_of(line, line + grey.width(),
                       [](uchar v) { return v >= escpos::kInkThreshold; });
}

} // namespace

QByteArray escpos::initialise()
{
    return QByteArray{"\x1b\x40", 2};
}

QByteArray escpos::raster(const QImage& picture, int dots, int band_rows)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const int width = std::min(grey.width(), dots);
    const int row_bytes = (width + 7) / 8;
    QByteArray out;
    if (width <= 0 || grey.height() <= 0)
        return out;
    band_rows = std::max(1, band_rows);
    out.reserve(grey.height() * row_bytes + (grey.height() / band_rows + 1) * 8);
    for (int top = 0; top < grey.height(); top += band_rows) {
        const int rows = std::min(band_rows, grey.height() - top);
        out.append(GS);
        out.append('v');
        out.append('0');
        out.append('\0'); // normal density
        append_u16(out, row_bytes);
        append_u16(out, rows);
        for (int y = top; y < top + rows; ++y) {
            const uchar* line = grey.constScanLine(y);
            for (int byte = 0; byte < row_bytes; ++byte) {
                unsigned char bits = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    const int x = byte * 8 + bit;
                    if (x < width && line[x] < escpos::kInkThreshold)
                        bits |= static_cast<unsigned char>(0x80 >> bit);
                }
                out.append(static_cast<char>(bits));
            }
        }
    }
    return out;
}

QByteArray escpos::feed_and_cut(int feed_lines)
{
    QByteArray out;
    out.append(ESC);
    out.append('d');
    out.append(static_cast<char>(std::clamp(feed_lines, 0, 255)));
    out.append(GS);
    out.append('V');
    out.append(static_cast<char>(66));
    out.append('\0');
    return out;
}

QByteArray escpos::drawer_kick(int pin, int pulse_ms)
{
    // t1 and t2 count 2 ms steps: the pulse, then as long again at rest.
    const int steps = std::clamp(pulse_ms / 2, 1, 255);
    QByteArray out;
    out.append(ESC);
    out.append('p');
    out.append(pin == 5 ? '\1' : '\0');
    out.append(static_cast<char>(steps));
    out.append(static_cast<char>(std::min(255, steps * 2)));
    return out;
}

QByteArray escpos::paper_status_query()
{
    QByteArray out;
    out.append(DLE);
    out.append(EOT);
    out.append('\4');
    return out;
}

bool escpos::paper_out(char status)
{
    const auto s = static_cast<unsigned char>(status);
    // A status byte has bits 1 and 4 set and bits 0 and 7 clear; bits 5 and
    // 6 are the paper-end sensor.
    if ((s & 0x93) != 0x12)
        return false;
    return (s & 0x60) == 0x60;
}

QImage escpos::trimmed(const QImage& picture, int margin_rows)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    int last = grey.height() - 1;
    while (last >= 0 && blank_row(grey, last))
        --last;
    const int height = std::min(grey.height(), last + 1 + std::max(0, margin_rows));
    return height > 0 ? grey.copy(0, 0, grey.width(), height) : QImage();
}

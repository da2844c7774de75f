#include "services/escpos.h"

#include <algorithm>
#include <vector>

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

// The picture in a form whose rows are read directly: grey bytes, or the
// 32-bit pixels poppler draws (converting those would cost more than the
// rest of the work).
QImage readable(const QImage& picture)
{
    switch (picture.format()) {
    case QImage::Format_Grayscale8:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return picture;
    default:
        return picture.convertToFormat(QImage::Format_Grayscale8);
    }
}

// The row's first `width` pixels as the printer's bits, eight a byte, the
// leftmost in the high bit; a pixel prints when darker than the threshold.
// True when any prints.
bool row_bits(const QImage& picture, int y, int width, unsigned char* bits)
{
    const int row_bytes = (width + 7) / 8;
    std::fill(bits, bits + row_bytes, 0);
    bool any = false;
    const bool grey = picture.format() == QImage::Format_Grayscale8;
    const uchar* grey_line = picture.constScanLine(y);
    // Opaque pixels on white paper: premultiplied or not, the same values.
    const auto* rgb_line = reinterpret_cast<const QRgb*>(grey_line);
    for (int x = 0; x < width; ++x) {
        bool ink = false;
        if (grey)
            ink = grey_line[x] < escpos::kInkThreshold;
        else if (rgb_line[x] != 0xffffffffu)
            ink = qGray(rgb_line[x]) < escpos::kInkThreshold;
        if (ink) {
            bits[x >> 3] |= static_cast<unsigned char>(0x80u >> (x & 7));
            any = true;
        }
    }
    return any;
}

} // namespace

QByteArray escpos::initialise()
{
    return QByteArray{"\x1b\x40", 2};
}

QByteArray escpos::raster(const QImage& picture, int dots, int band_rows, int row_limit)
{
    const QImage grey = readable(picture);
    const int width = std::min(grey.width(), dots);
    const int row_bytes = (width + 7) / 8;
    const int height = row_limit < 0 ? grey.height() : std::min(row_limit, grey.height());
    QByteArray out;
    if (width <= 0 || height <= 0)
        return out;
    band_rows = std::max(1, band_rows);
    std::vector<unsigned char> bits(static_cast<size_t>(row_bytes));
    out.reserve(height * row_bytes + (height / band_rows + 1) * 8);
    for (int top = 0; top < height; top += band_rows) {
        const int rows = std::min(band_rows, height - top);
        out.append(GS);
        out.append('v');
        out.append('0');
        out.append('\0'); // normal density
        append_u16(out, row_bytes);
        append_u16(out, rows);
        for (int y = top; y < top + rows; ++y) {
            row_bits(grey, y, width, bits.data());
            out.append(reinterpret_cast<const char*>(bits.data()), row_bytes);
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

int escpos::printed_rows(const QImage& picture, int margin_rows)
{
    const QImage readable_picture = readable(picture);
    std::vector<unsigned char> bits(static_cast<size_t>(readable_picture.width() + 7) / 8);
    int last = readable_picture.height() - 1;
    while (last >= 0 && !row_bits(readable_picture, last, readable_picture.width(), bits.data()))
        --last;
    return std::min(readable_picture.height(), last + 1 + std::max(0, margin_rows));
}

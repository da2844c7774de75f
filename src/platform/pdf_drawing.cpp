// Recorded pages drawn as pictures with QPainter: what poppler would draw
// from the PDF, without writing, reading and interpreting the file again.
// The glyphs are the PDF's own (the shaped runs HarfBuzz gave it, or the
// standard fonts' characters at their standard widths), drawn from the same
// font files two-tone and unhinted, as poppler draws them for a roll printer.
#include "platform/pdf_drawing.h"

#include <QColor>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <tuple>
#include <utility>

namespace pdf::detail {

namespace {

// The font files' bytes, read once for the process. Font engines are not
// shared between threads, so each picture makes its own from these.
QByteArray font_data(const QString& file)
{
    static QMutex mutex;
    static QHash<QString, QByteArray> files;
    const QMutexLocker lock(&mutex);
    const auto found = files.constFind(file);
    if (found != files.constEnd())
        return *found;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(("cannot read the font " + QFile::encodeName(file)).toStdString());
    const QByteArray data = f.readAll();
    files.insert(file, data);
    return data;
}

// One picture's fonts, by file and pixel size.
class Fonts
{
public:
    const QRawFont& at(const QString& file, double pixel_size)
    {
        const auto key = std::make_pair(file, pixel_size);
        const auto found = m_sized.find(key);
        if (found != m_sized.end())
            return found->second;
        QRawFont raw;
        const auto base = m_files.find(file);
        if (base == m_files.end()) {
            raw = QRawFont(font_data(file), pixel_size, QFont::PreferNoHinting);
            if (!raw.isValid())
                throw std::runtime_error(
                    ("cannot draw with the font " + QFile::encodeName(file)).toStdString());
            m_files.emplace(file, raw);
        } else {
            raw = base->second;
            raw.setPixelSize(pixel_size);
        }
        return m_sized.emplace(key, raw).first->second;
    }

private:
    std::map<QString, QRawFont> m_files;
    std::map<std::pair<QString, double>, QRawFont> m_sized;
};

// A glyph's dots: its outline filled without smoothing (a dot is inked when
// its centre is inside, as a two-tone rasteriser does), and where its
// origin lies within the mask.
struct GlyphMask
{
    QImage mask; // Grayscale8, 0 where inked
    QPoint offset;
};

class GlyphMasks
{
public:
    const GlyphMask& at(const QRawFont& raw, const QString& file, quint32 glyph, double slant)
    {
        const Key key{file, raw.pixelSize(), glyph, slant};
        const auto found = m_masks.find(key);
        if (found != m_masks.end())
            return found->second;
        QPainterPath outline = raw.pathForGlyph(glyph);
        if (slant != 0.0)
            outline = QTransform(1, 0, -slant, 1, 0, 0).map(outline);
        const QRect box = outline.boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1);
        GlyphMask m;
        m.offset = box.topLeft();
        if (!outline.isEmpty()) {
            m.mask = QImage(box.size(), QImage::Format_Grayscale8);
            m.mask.fill(255u);
            QPainter p(&m.mask);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.translate(-box.topLeft());
            p.fillPath(outline, Qt::black);
        }
        return m_masks.emplace(key, std::move(m)).first->second;
    }

private:
    using Key = std::tuple<QString, double, quint32, double>;
    std::map<Key, GlyphMask> m_masks;
};

// The mask's inked dots in the grey, its origin at (x, y).
void stamp(QImage& image, const GlyphMask& m, int x, int y, uchar grey)
{
    if (m.mask.isNull())
        return;
    const int left = x + m.offset.x();
    const int top = y + m.offset.y();
    const int x0 = std::max(0, -left), x1 = std::min(m.mask.width(), image.width() - left);
    const int y0 = std::max(0, -top), y1 = std::min(m.mask.height(), image.height() - top);
    for (int row = y0; row < y1; ++row) {
        const uchar* from = m.mask.constScanLine(row);
        uchar* to = image.scanLine(top + row) + left;
        for (int col = x0; col < x1; ++col) {
            if (from[col] == 0)
                to[col] = std::min(to[col], grey);
        }
    }
}

QColor qcolor(const Color& c)
{
    return QColor::fromRgbF(static_cast<float>(c.r), static_cast<float>(c.g),
                            static_cast<float>(c.b));
}

} // namespace

bool drawable()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

QImage paint(const DrawnPage& page, int width_px)
{
    if (width_px <= 0 || page.width <= 0 || page.height <= 0)
        throw std::runtime_error("a picture needs a width");
    if (!drawable())
        throw std::runtime_error("pictures of pages need a GUI application for their fonts");
    const double s = width_px / page.width;
    const int height = static_cast<int>(std::ceil(page.height * s));
    QImage image(width_px, height, QImage::Format_Grayscale8);
    if (image.isNull())
        throw std::runtime_error("no memory for the picture");
    // White by its byte: filling with a colour goes through a painter here.
    image.fill(255u);
    QPainter painter(&image);
    // Two-tone, as the printer prints: no smoothing of edges, glyphs or pictures.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const auto px = [s](double x) { return x * s; };
    const auto py = [s, &page](double y) { return (page.height - y) * s; };
    Fonts fonts;
    GlyphMasks masks;
    for (const DrawnOp& op : page.ops) {
        if (const auto* t = std::get_if<DrawnText>(&op)) {
            // Each glyph from the whole dot its origin falls in, as two-tone
            // renderers set them.
            const uchar grey = static_cast<uchar>(qGray(qcolor(t->color).rgb()));
            const QPointF origin(px(t->x), py(t->baseline));
            for (const GlyphRun& run : t->runs) {
                const QRawFont& raw = fonts.at(run.font_file, run.size * s);
                const QList<quint32> ids =
                    run.glyphs.empty() ? raw.glyphIndexesForString(run.chars)
                                       : QList<quint32>(run.glyphs.begin(), run.glyphs.end());
                if (static_cast<size_t>(ids.size()) != run.positions.size())
                    throw std::runtime_error("the font has no glyph for a character");
                for (qsizetype g = 0; g < ids.size(); ++g) {
                    const QPointF at = origin + run.positions[static_cast<size_t>(g)] * s;
                    stamp(image, masks.at(raw, run.font_file, ids[g], run.slant),
                          static_cast<int>(std::floor(at.x())),
                          static_cast<int>(std::floor(at.y())), grey);
                }
            }
        } else if (const auto* f = std::get_if<DrawnFill>(&op)) {
            painter.fillRect(QRectF(px(f->x), py(f->y + f->height), f->width * s, f->height * s),
                             qcolor(f->color));
        } else if (const auto* k = std::get_if<DrawnStroke>(&op)) {
            // A line thinner than a pixel is drawn one pixel wide, never left out.
            const double w = k->line.width * s;
            QPen pen(qcolor(k->line.color), w < 1.0 ? 0.0 : w);
            pen.setCapStyle(Qt::FlatCap);
            painter.setPen(pen);
            painter.drawLine(QPointF(px(k->x0), py(k->y0)), QPointF(px(k->x1), py(k->y1)));
        } else if (const auto* i = std::get_if<DrawnImage>(&op)) {
            // Whole pixels, so a code sized for the printer keeps every bar
            // the same number of dots wide.
            const QRect target(static_cast<int>(std::lround(px(i->x))),
                               static_cast<int>(std::lround(py(i->top))),
                               static_cast<int>(std::lround(i->width * s)),
                               static_cast<int>(std::lround(i->height * s)));
            painter.drawImage(target, i->image);
        }
    }
    return image;
}

} // namespace pdf::detail

namespace pdf {

int Drawing::page_count() const
{
    return m_pages ? static_cast<int>(m_pages->size()) : 0;
}

bool Drawing::drawable() const
{
    return page_count() > 0 && detail::drawable();
}

namespace {

const detail::DrawnPage& page_of(const std::vector<detail::DrawnPage>* pages, int page)
{
    if (!pages || page < 0 || static_cast<size_t>(page) >= pages->size())
        throw std::out_of_range("the drawing has no such page");
    return (*pages)[static_cast<size_t>(page)];
}

} // namespace

double Drawing::page_width(int page) const
{
    return page_of(m_pages.get(), page).width;
}

double Drawing::page_height(int page) const
{
    return page_of(m_pages.get(), page).height;
}

QImage Drawing::picture(int page, int width_px) const
{
    return detail::paint(page_of(m_pages.get(), page), width_px);
}

} // namespace pdf

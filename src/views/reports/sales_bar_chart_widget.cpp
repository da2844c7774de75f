/*
 * Draws a bar chart of sales amounts, one bar per entry, over a dashed five-line grid with money
 * labels on the left axis. layout works out every line, box and label from the widget size and
 * data alone, and paintEvent only draws what it returns. paintEvent measures axis labels with the
 * same font it paints them in, so the widened margin fits the drawn text. set_data stores the
 * entries and schedules a repaint; nothing is cached, so each paint lays the chart out afresh.
 */
#include "views/reports/sales_bar_chart_widget.h"

#include "number_format.h"
#include "views/common/colours.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Pixel margins around the plot; the left one grows by however much the widest axis label
// overflows kLabelWidth, and kGap separates neighbouring bars.
constexpr int kLeft = 60;
constexpr int kRight = 20;
constexpr int kTop = 30;
constexpr int kBottom = 30;
constexpr int kGap = 15;
constexpr int kLabelWidth = 45;

// Rounds toward zero: 32.857 becomes 32 and -3.4 becomes -3, which layout then clamps to 0 for bar
// heights.
int truncated(double value)
{
    return static_cast<int>(std::trunc(value));
}

} // namespace

SalesBarChartWidget::Geometry
SalesBarChartWidget::layout(int w, int h, const std::vector<ChartEntry>& data,
                            const QString& currency,
                            const std::function<int(const QString&)>& text_width)
{
    Geometry g;
    // For a 400×240 widget this is 240 - 60 = 180, putting the grid rows at y = 30, 75, 120, 165
    // and 210.
    g.plot_height = h - (kTop + kBottom);
    const int ch = g.plot_height;
    g.empty = data.empty();

    double m = 0.0;
    for (const ChartEntry& e : data)
        m = std::max(m, e.amount);
    // Nothing sold (or only refunds): a scale of 100 keeps the axis readable.
    if (m <= 0.0)
        m = 100.0;
    QStringList axis;
    int extra = 0; // how much wider than its box the widest label is
    if (!g.empty) {
        g.scale = m;
        // Labels run from the scale down to 0 in quarters; with a top of 1000 they read 1000, 750,
        // 500, 250 and 0 after the currency. extra starts at 0, so narrow labels never shrink the
        // margin.
        for (int i = 0; i <= 4; ++i) {
            axis << currency + number_format::fixed(m * (4 - i) / 4.0, 0);
            if (text_width)
                extra = std::max(extra, text_width(axis.back()) - kLabelWidth);
        }
    }
    const int left = kLeft + extra;
    g.plot_width = w - (left + kRight);

    std::vector<int> ys;
    for (int i = 0; i <= 4; ++i) {
        const int y = kTop + truncated(ch * i / 4.0);
        ys.push_back(y);
        g.grid.emplace_back(left, y, w - kRight, y);
    }
    // An empty chart keeps scale at 0 and gets no labels or bars, only the grid.
    if (g.empty)
        return g;
    for (int i = 0; i <= 4; ++i)
        g.axis_labels.emplace_back(
            QRect(10, ys[static_cast<size_t>(i)] + 5, kLabelWidth + extra, 20), axis[i]);

    const int n = static_cast<int>(data.size());
    // Seven bars in a 320-wide plot share 320 - 6 × 15 = 230 pixels, each truncated to 32 wide and
    // placed at x = left + k × 47.
    const int bw = truncated((g.plot_width - kGap * (n - 1)) / static_cast<double>(n));
    for (int k = 0; k < n; ++k) {
        const ChartEntry& e = data[static_cast<size_t>(k)];
        // An amount equal to the scale fills all 180 pixels from y = 30; a negative amount is
        // clamped to a zero-height bar and gets no value label.
        const int bh = std::max(0, truncated(ch * e.amount / m));
        const int x = left + k * (bw + kGap);
        const int t = kTop + ch - bh;
        Bar bar;
        bar.rect = QRect(x, t, bw, bh);
        bar.value_rect = QRect(x, t - 18, bw, 15);
        if (e.amount > 0)
            bar.value_label = currency + number_format::fixed(e.amount, 0);
        bar.day_rect = QRect(x, kTop + ch + 8, bw, 20);
        bar.day = e.day;
        g.bars.push_back(bar);
    }
    return g;
}

SalesBarChartWidget::SalesBarChartWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("salesChart"));
    setMinimumHeight(240);
}

void SalesBarChartWidget::set_data(const std::vector<ChartEntry>& data)
{
    m_data = data;
    update();
}

void SalesBarChartWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont axis_font(QStringLiteral("Segoe UI"), 9);
    const QFontMetrics metrics(axis_font);
    const Geometry g = layout(width(), height(), m_data, m_currency,
                              [&](const QString& text) { return metrics.horizontalAdvance(text); });

    // The grid is painted before the empty check, so an empty chart still shows its lines behind
    // the centred message.
    painter.setPen(QPen(colours::color(colours::kChartGrid), 1, Qt::DashLine));
    for (const QLine& line : g.grid)
        painter.drawLine(line);

    const QColor muted = colours::color(colours::kMuted);
    if (g.empty) {
        painter.setPen(muted);
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("No transactions recorded yet"));
        return;
    }

    painter.setFont(axis_font);
    painter.setPen(muted);
    for (const auto& [box, text] : g.axis_labels)
        painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, text);

    for (const Bar& bar : g.bars) {
        // A zero-height bar is not filled, but its day name is still drawn below the baseline.
        if (bar.rect.height() > 0) {
            QLinearGradient fill(bar.rect.x(), bar.rect.top(), bar.rect.x(),
                                 bar.rect.top() + bar.rect.height());
            fill.setColorAt(0, colours::color(colours::kChartBarTop));
            fill.setColorAt(1, colours::color(colours::kChartBarBottom));
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRoundedRect(
                QRectF(bar.rect.x(), bar.rect.y(), bar.rect.width(), bar.rect.height()), 4, 4);
        }
        if (!bar.value_label.isEmpty()) {
            painter.setPen(colours::color(colours::kWhite));
            painter.drawText(bar.value_rect, Qt::AlignCenter, bar.value_label);
        }
        painter.setPen(muted);
        painter.drawText(bar.day_rect, Qt::AlignCenter, bar.day);
    }
}

#pragma once

#include "controllers/report_records.h"

#include <QLine>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

// The dashboard's painted bar chart of the last seven days' sales.
class SalesBarChartWidget final : public QWidget
{
    Q_OBJECT

public:
    // Where everything goes for a widget of a given size; paintEvent draws
    // exactly this, and tests check it without reading pixels.
    struct Bar
    {
        QRect rect;          // the bar (zero height when the day sold nothing)
        QRect value_rect;    // its value label, above the bar
        QString value_label; // empty when the amount is not above 0
        QRect day_rect;
        QString day;
    };
    struct Geometry
    {
        int plot_width = 0;  // w - 80
        int plot_height = 0; // h - 60
        std::vector<QLine> grid;
        bool empty = true; // no data: only the grid and the empty-data text
        double scale = 0.0;
        std::vector<std::pair<QRect, QString>> axis_labels; // top (the scale) to bottom (0)
        std::vector<Bar> bars;
    };
    // `text_width` measures an axis label; labels wider than their 45 px
    // box widen the left margin so that no figure is cut (none: never).
    static Geometry layout(int width, int height, const std::vector<ChartEntry>& data,
                           const QString& currency,
                           const std::function<int(const QString&)>& text_width = {});

    explicit SalesBarChartWidget(QWidget* parent = nullptr);

    void set_data(const std::vector<ChartEntry>& data);
    void set_currency(const QString& symbol) { m_currency = symbol; }
    const std::vector<ChartEntry>& data() const { return m_data; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<ChartEntry> m_data;
    QString m_currency = QStringLiteral("$");
};

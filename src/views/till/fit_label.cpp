#include "views/till/fit_label.h"

#include <QPainter>
#include <QStyle>

#include <algorithm>

QFont FitLabel::fitted_font() const
{
    QFont f = font();
    const int room = contentsRect().width();
    const int needed = QFontMetrics(f).horizontalAdvance(text());
    if (needed <= room || room <= 0)
        return f;
    // Scaled down in proportion, then a pixel at a time for what rounding left over.
    qreal size = f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(f).pixelSize();
    size = std::max(6.0, size * room / needed);
    f.setPixelSize(static_cast<int>(size));
    while (f.pixelSize() > 6 && QFontMetrics(f).horizontalAdvance(text()) > room)
        f.setPixelSize(f.pixelSize() - 1);
    return f;
}

QSize FitLabel::minimumSizeHint() const
{
    // The layout may give it less than its whole text needs: it shrinks instead.
    return {0, QLabel::minimumSizeHint().height()};
}

void FitLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(fitted_font());
    style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(),
                          isEnabled(), text(), foregroundRole());
}

#pragma once

#include <QLabel>

// A one-line label that shows its whole text in the width it is given:
// when the text is wider than the label, the font shrinks until it fits,
// so no digit of an amount is ever cut off.
class FitLabel final : public QLabel
{
    Q_OBJECT

public:
    using QLabel::QLabel;

    // The font the text is drawn with at the label's present width.
    QFont fitted_font() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

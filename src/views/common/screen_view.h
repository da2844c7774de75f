#pragma once

#include <QWidget>

// A screen of the main window's stack. The main window calls refresh_view
// every time the screen is shown, so the screen re-reads its data then.
class ScreenView : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
    virtual void refresh_view() {}
};

// The till's screen: Esc on it empties the current sale.
class SaleScreen
{
public:
    virtual ~SaleScreen() = default;
    virtual void clear_current_sale() = 0;
};

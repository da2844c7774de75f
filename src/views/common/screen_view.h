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

// The till's screen, as the main window sees it.
class SaleScreen
{
public:
    virtual ~SaleScreen() = default;
    virtual void clear_current_sale() = 0;
    // Esc on the till: closes what pops up and clears the typed search, and
    // never empties the cart.
    virtual void escape_pressed() {}
    // Whether a cart is being built (it is lost at exit).
    virtual bool has_open_cart() const { return false; }
};

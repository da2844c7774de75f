#pragma once

#include "controllers/auth_controller.h"

#include <QMainWindow>

#include <functional>
#include <vector>

class QButtonGroup;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;
class ScreenView;

// The program's one window: a sidebar of eight screens, a top bar with the
// screen's title and a clock, and the stack that shows one screen at a time.
class MainWindow final : public QMainWindow
{
    Q_OBJECT

public:
    // Builds the screen at a stack index; tests pass their own.
    using ScreenFactory = std::function<ScreenView*(int index, MainWindow* window)>;

    struct ScreenEntry
    {
        const char* key;   // header title
        const char* label; // sidebar text
        Qt::Key key_binding;
    };
    static const std::vector<ScreenEntry>& screens();

    explicit MainWindow(const OperatorRecord& user, ScreenFactory factory = {},
                        QWidget* parent = nullptr);

    const OperatorRecord& user() const { return m_user; }

    // Shows the window at its initial size, or maximized where the screen's
    // free area (`available`) cannot hold that size with a window frame
    // around it (a 1280 x 800 or 1366 x 768 display), so that no part of it
    // runs off the screen.
    void show_fitted(const QSize& available);
    static bool needs_maximizing(const QSize& available);

public slots:
    void navigate_to_stack(int index);
    void update_time();
    void apply_theme();
    void handle_logout();

signals:
    void logout_requested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Watches the program's dialogs close (see the constructor).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* build_sidebar();
    QWidget* build_top_bar();

    OperatorRecord m_user;
    QButtonGroup* m_group = nullptr;
    std::vector<QPushButton*> m_buttons;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_clock = nullptr;
    QTimer* m_timer = nullptr;
};

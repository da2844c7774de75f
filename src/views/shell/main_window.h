#pragma once

#include "controllers/auth_controller.h"
#include "controllers/rights.h"

#include <QMainWindow>

#include <functional>
#include <vector>

class LockScreen;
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

    // The right that opens the screen at a stack index.
    static Right screen_right(int index);
    // Whether the operator may open the screen at a stack index.
    bool may_open(int index) const;

    // The till locks (Ctrl+L): nothing of the shop shows until an operator unlocks
    // it with their PIN. The cart and the held carts stay as they are.
    void lock();
    bool is_locked() const;
    // The operator who unlocked the till takes over: the screens show what
    // they may open, and the till sells as them.
    void switch_operator(const OperatorRecord& user);

    // Shows the window at its initial size, or maximized where the screen's
    // free area (`available`) cannot hold that size with a window frame
    // around it (a 1280 x 800 or 1366 x 768 display), so that no part of it
    // runs off the screen.
    void show_fitted(const QSize& available);
    static bool needs_maximizing(const QSize& available);

public slots:
    void navigate_to_stack(int index);
    // Reads again the settings the window itself uses (the idle lock).
    void reread_settings();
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
    void apply_rights();
    void restart_idle_timer();

    OperatorRecord m_user;
    ScreenFactory m_factory;
    std::vector<bool> m_built;
    QStackedWidget* m_shell = nullptr;
    LockScreen* m_lock = nullptr;
    QLabel* m_operator = nullptr;
    QPushButton* m_users_button = nullptr;
    QPushButton* m_audit_button = nullptr;
    QTimer* m_idle = nullptr;
    int m_idle_minutes = 0;
    QWidget* m_content = nullptr;
    QButtonGroup* m_group = nullptr;
    std::vector<QPushButton*> m_buttons;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_clock = nullptr;
    QTimer* m_timer = nullptr;
};

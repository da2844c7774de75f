#include "views/shell/main_window.h"

#include "clock.h"
#include "controllers/audit.h"
#include "controllers/sales_controller.h"
#include "database/connection.h"
#include "database/settings_store.h"
#include "platform/dialogs.h"
#include "views/common/screen_view.h"
#include "views/customers/customer_view.h"
#include "views/labels/multiple_barcode_view.h"
#include "views/products/product_view.h"
#include "views/reports/dashboard_view.h"
#include "views/reports/report_view.h"
#include "views/settings/settings_view.h"
#include "views/shell/change_password_dialog.h"
#include "views/shell/lock_screen.h"
#include "views/shell/theme.h"
#include "views/stock/inventory_view.h"
#include "views/till/pos_view.h"
#include "views/users/audit_dialog.h"
#include "views/users/users_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QSize kInitialSize(1280, 800);

// A screen is built when it is first opened, and one the operator may not
// open never is: until then its place in the stack holds this, which shows
// nothing of the shop.
class ClosedScreen final : public QWidget
{
public:
    using QWidget::QWidget;
};

// The idle lock's minutes (setting idle_lock_minutes); none or 0: off.
int idle_lock_minutes()
{
    const auto settings = read_settings();
    if (!settings)
        return 0;
    const auto found = settings->find(QStringLiteral("idle_lock_minutes"));
    if (found == settings->end())
        return 0;
    bool ok = false;
    const int minutes = found->second.trimmed().toInt(&ok);
    return ok && minutes > 0 && minutes <= 24 * 60 ? minutes : 0;
}

void record_lock(qint64 user_id, const QString& what)
{
    try {
        get_db_session([&](Session& s) {
            audit::record(s, user_id, {what, QString(), std::nullopt, std::nullopt, std::nullopt});
        });
    } catch (const std::exception& e) {
        logger::error(
            QStringLiteral("Error recording the lock: %1").arg(QString::fromUtf8(e.what())));
    }
}

ScreenView* default_screen(int index, MainWindow* window)
{
    // In the order of MainWindow::screens().
    switch (index) {
    case 0:
        return new DashboardView(window);
    case 1:
        return new PosView(window->user(), window);
    case 2:
        return new ProductView(window, window->user().id);
    case 3:
        return new CustomerView(window, window->user().id);
    case 4:
        return new InventoryView(window, window->user().id);
    case 5:
        return new MultipleBarcodeView(window);
    case 6:
        return new ReportView(window, window->user());
    default: {
        auto* settings = new SettingsView(window, window->user().id);
        // A new idle time takes effect at once.
        QObject::connect(settings, &SettingsView::settings_saved, window,
                         &MainWindow::reread_settings);
        return settings;
    }
    }
}

} // namespace

const std::vector<MainWindow::ScreenEntry>& MainWindow::screens()
{
    static const std::vector<ScreenEntry> list = {
        {"Dashboard", "Dashboard (F1)", Qt::Key_F1}, {"POS", "POS Screen (F2)", Qt::Key_F2},
        {"Products", "Products (F3)", Qt::Key_F3},   {"Customers", "Customers (F4)", Qt::Key_F4},
        {"Inventory", "Inventory (F5)", Qt::Key_F5}, {"Barcodes", "Barcodes (F10)", Qt::Key_F10},
        {"Reports", "Reports (F6)", Qt::Key_F6},     {"Settings", "Settings (F7)", Qt::Key_F7},
    };
    return list;
}

bool MainWindow::needs_maximizing(const QSize& available)
{
    // Room for a title bar and borders of the usual window managers.
    const QSize frame(16, 48);
    return available.width() < kInitialSize.width() + frame.width() ||
           available.height() < kInitialSize.height() + frame.height();
}

void MainWindow::show_fitted(const QSize& available)
{
    if (needs_maximizing(available))
        showMaximized();
    else
        show();
}

Right MainWindow::screen_right(int index)
{
    // In the order of screens(). The dashboard shows the shop's takings.
    static const Right by_index[] = {Right::Reports,   Right::Till,      Right::Products,
                                     Right::Customers, Right::Inventory, Right::Barcodes,
                                     Right::Reports,   Right::Settings};
    return by_index[index];
}

bool MainWindow::may_open(int index) const
{
    if (index < 0 || index >= static_cast<int>(screens().size()))
        return false;
    // The settings screen also holds backup and restore: an operator with
    // either right opens it, and sees the settings without changing them.
    if (screen_right(index) == Right::Settings)
        return rights::allowed(m_user.id, Right::Settings) ||
               rights::allowed(m_user.id, Right::Backup) ||
               rights::allowed(m_user.id, Right::Restore);
    return rights::allowed(m_user.id, screen_right(index));
}

void MainWindow::reread_settings()
{
    m_idle_minutes = idle_lock_minutes();
    restart_idle_timer();
}

MainWindow::MainWindow(const OperatorRecord& user, ScreenFactory factory, QWidget* parent)
    : QMainWindow(parent), m_user(user), m_factory(factory ? std::move(factory) : default_screen)
{
    setWindowTitle(QStringLiteral("Tillora"));
    resize(kInitialSize);
    setMinimumSize(1024, 720);

    // The shell shows either the shop or the lock screen, never both: what
    // is hidden takes no keys, so no shortcut of a screen works while locked.
    m_shell = new QStackedWidget(this);
    m_shell->setObjectName(QStringLiteral("shellStack"));
    auto* central = new QWidget(m_shell);
    central->setObjectName(QStringLiteral("centralWidget"));
    central->setProperty("role", QStringLiteral("backdrop"));
    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(build_sidebar());

    auto* right = new QFrame(central);
    right->setObjectName(QStringLiteral("contentFrame"));
    right->setProperty("role", QStringLiteral("backdrop"));
    auto* right_layout = new QVBoxLayout(right);
    right_layout->setContentsMargins(0, 0, 0, 0);
    right_layout->setSpacing(0);
    right_layout->addWidget(build_top_bar());
    m_stack = new QStackedWidget(right);
    m_stack->setObjectName(QStringLiteral("screenStack"));
    m_stack->setProperty("role", QStringLiteral("backdrop"));
    right_layout->addWidget(m_stack);
    layout->addWidget(right, 1);
    m_shell->addWidget(central);
    m_content = central;
    m_lock = new LockScreen(m_shell);
    m_shell->addWidget(m_lock);
    setCentralWidget(m_shell);
    connect(m_lock, &LockScreen::unlocked, this, &MainWindow::switch_operator);

    // Built as they are opened: a screen nobody opens reads nothing and holds
    // nothing, and the window comes up without waiting for eight screens.
    for (int index = 0; index < static_cast<int>(screens().size()); ++index) {
        m_stack->addWidget(new ClosedScreen(m_stack));
        m_built.push_back(false);
    }

    connect(m_group, &QButtonGroup::idClicked, this, &MainWindow::navigate_to_stack);
    apply_rights();

    apply_theme();

    // Some window managers leave no window active when a dialog closes; the
    // scanner's keys would then reach nothing. Every dialog of this window
    // that closes gives the activation back. Keys and clicks also keep the
    // idle lock away.
    qApp->installEventFilter(this);

    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &MainWindow::update_time);
    m_timer->start();
    update_time();

    m_idle = new QTimer(this);
    m_idle->setObjectName(QStringLiteral("idleLockTimer"));
    m_idle->setSingleShot(true);
    m_idle_minutes = idle_lock_minutes();
    connect(m_idle, &QTimer::timeout, this, [this] {
        // A dialog open at the moment (a payment, say) is left to finish.
        if (QApplication::activeModalWidget())
            restart_idle_timer();
        else
            lock();
    });
    restart_idle_timer();
}

void MainWindow::apply_rights()
{
    int first = -1;
    for (int index = 0; index < static_cast<int>(m_buttons.size()); ++index) {
        const bool open = may_open(index);
        m_buttons[index]->setVisible(open);
        if (open && first < 0)
            first = index;
    }
    const QString role = rights::role_label(m_user.role);
    m_operator->setText(QStringLiteral("%1: %2").arg(
        role, m_user.full_name.isEmpty() ? m_user.username : m_user.full_name));
    const bool manages = rights::allowed(m_user.id, Right::Users);
    if (m_users_button)
        m_users_button->setVisible(manages);
    if (m_audit_button)
        m_audit_button->setVisible(manages);
    // The screen shown stays when it still may be; otherwise the first that may.
    const int shown = m_stack->currentIndex();
    const int next = shown >= 0 && may_open(shown) ? shown : first;
    if (next >= 0) {
        m_buttons[next]->setChecked(true);
        navigate_to_stack(next);
    } else {
        m_stack->setCurrentIndex(0);
        m_title->setText(QString());
    }
}

void MainWindow::restart_idle_timer()
{
    if (m_idle_minutes <= 0 || is_locked()) {
        m_idle->stop();
        return;
    }
    m_idle->start(m_idle_minutes * 60 * 1000);
}

bool MainWindow::is_locked() const
{
    return m_shell->currentWidget() == m_lock;
}

void MainWindow::lock()
{
    if (is_locked())
        return;
    record_lock(m_user.id, audit::action::kLock);
    m_shell->setCurrentWidget(m_lock);
    m_lock->reset();
    m_idle->stop();
}

void MainWindow::switch_operator(const OperatorRecord& user)
{
    const bool same = user.id == m_user.id;
    m_user = user;
    m_shell->setCurrentWidget(m_content);
    if (!same) {
        // Screens built for the previous operator are built again for this
        // one when opened; the till keeps its cart and only changes who sells.
        const int shown = m_stack->currentIndex();
        for (int index = 0; index < m_stack->count(); ++index) {
            QWidget* old = m_stack->widget(index);
            if (auto* till = qobject_cast<PosView*>(old)) {
                till->set_operator(user);
                continue;
            }
            if (!m_built[static_cast<size_t>(index)])
                continue;
            m_stack->insertWidget(index, new ClosedScreen(m_stack));
            m_stack->removeWidget(old);
            old->deleteLater();
            m_built[static_cast<size_t>(index)] = false;
        }
        // Taking out the shown screen shows its neighbour: the place stays.
        m_stack->setCurrentIndex(shown);
    }
    apply_rights();
    m_idle_minutes = idle_lock_minutes();
    restart_idle_timer();
}

QWidget* MainWindow::build_sidebar()
{
    auto* sidebar = new QFrame(this);
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setProperty("role", QStringLiteral("sidebar"));
    sidebar->setFixedWidth(240);
    auto* layout = new QVBoxLayout(sidebar);
    layout->setContentsMargins(15, 20, 15, 20);
    layout->setSpacing(8);

    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    for (int index = 0; index < static_cast<int>(screens().size()); ++index) {
        auto* button = new QPushButton(QString::fromLatin1(screens()[index].label), sidebar);
        button->setObjectName(QStringLiteral("sidebarButton"));
        button->setProperty("role", QStringLiteral("nav"));
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::NoFocus);
        m_group->addButton(button, index);
        m_buttons.push_back(button);
        layout->addWidget(button);
    }
    layout->addStretch(1);

    // Who is at the till, their own password and PIN, and the lock.
    m_operator = new QLabel(sidebar);
    m_operator->setObjectName(QStringLiteral("operatorLabel"));
    m_operator->setTextFormat(Qt::PlainText);
    m_operator->setWordWrap(true);
    m_operator->setProperty("role", QStringLiteral("dialog-hint"));
    layout->addWidget(m_operator);
    auto* own = new QHBoxLayout();
    own->setSpacing(8);
    const auto side_button = [&](const QString& text, const QString& name) {
        auto* button = new QPushButton(text, sidebar);
        button->setObjectName(name);
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::PointingHandCursor);
        own->addWidget(button);
        return button;
    };
    auto* password = side_button(QStringLiteral("Password"), QStringLiteral("ownPasswordButton"));
    connect(password, &QPushButton::clicked, this, [this] {
        ChangePasswordDialog dialog(m_user.id, ChangePasswordDialog::Reason::Chosen, this);
        dialog.exec();
    });
    auto* pin = side_button(QStringLiteral("PIN"), QStringLiteral("ownPinButton"));
    connect(pin, &QPushButton::clicked, this, [this] {
        ChangePinDialog dialog(m_user.id, this);
        dialog.exec();
    });
    layout->addLayout(own);
    auto* lock_button = new QPushButton(QStringLiteral("Lock (Ctrl+L)"), sidebar);
    lock_button->setObjectName(QStringLiteral("lockButton"));
    lock_button->setFocusPolicy(Qt::NoFocus);
    lock_button->setCursor(Qt::PointingHandCursor);
    connect(lock_button, &QPushButton::clicked, this, &MainWindow::lock);
    // From any screen, whatever has the focus.
    auto* lock_key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
    connect(lock_key, &QShortcut::activated, this, &MainWindow::lock);
    layout->addWidget(lock_button);
    layout->addSpacing(8);

    auto* exit_button = new QPushButton(QStringLiteral("Exit (Esc)"), sidebar);
    exit_button->setObjectName(QStringLiteral("sidebarButton"));
    exit_button->setProperty("role", QStringLiteral("exit"));
    exit_button->setCursor(Qt::PointingHandCursor);
    exit_button->setFocusPolicy(Qt::NoFocus);
    connect(exit_button, &QPushButton::clicked, this, &MainWindow::handle_logout);
    layout->addWidget(exit_button);
    return sidebar;
}

QWidget* MainWindow::build_top_bar()
{
    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("topBar"));
    bar->setFixedHeight(50);
    bar->setProperty("role", QStringLiteral("top-bar"));
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(20, 0, 20, 0);

    m_title = new QLabel(QStringLiteral("Dashboard"), bar);
    m_title->setObjectName(QStringLiteral("headerTitle"));
    m_title->setProperty("role", QStringLiteral("screen-title"));
    layout->addWidget(m_title);
    layout->addStretch(1);

    const auto bar_button = [&](const QString& text, const QString& name) {
        auto* button = new QPushButton(text, bar);
        button->setObjectName(name);
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::PointingHandCursor);
        layout->addWidget(button);
        return button;
    };
    m_users_button = bar_button(QStringLiteral("Users"), QStringLiteral("usersButton"));
    connect(m_users_button, &QPushButton::clicked, this, [this] {
        if (!rights::allowed(m_user.id, Right::Users)) {
            dialogs::information(this, QStringLiteral("Not Allowed"),
                                 rights::refusal(Right::Users));
            return;
        }
        UsersDialog dialog(m_user.id, this);
        dialog.exec();
        // The operator's own role may have changed.
        apply_rights();
    });
    m_audit_button = bar_button(QStringLiteral("Audit Log"), QStringLiteral("auditButton"));
    connect(m_audit_button, &QPushButton::clicked, this, [this] {
        if (!rights::allowed(m_user.id, Right::Users)) {
            dialogs::information(this, QStringLiteral("Not Allowed"),
                                 rights::refusal(Right::Users));
            return;
        }
        AuditDialog dialog(m_user.id, this);
        dialog.exec();
    });
    layout->addSpacing(12);

    m_clock = new QLabel(bar);
    m_clock->setObjectName(QStringLiteral("clockLabel"));
    m_clock->setProperty("role", QStringLiteral("clock"));
    layout->addWidget(m_clock);
    return bar;
}

void MainWindow::navigate_to_stack(int index)
{
    if (index < 0 || index >= m_stack->count())
        return;
    if (!may_open(index)) {
        // The key does nothing but say why.
        dialogs::information(this, QStringLiteral("Not Allowed"),
                             rights::refusal(screen_right(index)));
        const int shown = m_stack->currentIndex();
        if (shown >= 0 && shown < static_cast<int>(m_buttons.size()))
            m_buttons[shown]->setChecked(true);
        return;
    }
    if (!m_built[static_cast<size_t>(index)]) {
        // Opened for the first time (or the first time for this operator).
        QWidget* closed = m_stack->widget(index);
        m_stack->insertWidget(index, m_factory(index, this));
        m_stack->removeWidget(closed);
        closed->deleteLater();
        m_built[static_cast<size_t>(index)] = true;
    }
    m_stack->setCurrentIndex(index);
    m_title->setText(QString::fromLatin1(screens().at(index).key));
    if (auto* screen = qobject_cast<ScreenView*>(m_stack->widget(index)))
        screen->refresh_view();
}

void MainWindow::update_time()
{
    // English day and month names whatever the PC's language.
    m_clock->setText(
        QLocale(QLocale::English, QLocale::UnitedStates)
            .toString(Clock::now_local(), QStringLiteral("ddd, dd MMM yyyy - hh:mm:ss AP")));
}

void MainWindow::apply_theme()
{
    // Set on the window, the sheet also styles every screen and their dialogs.
    theme::apply_stylesheet(this);
}

void MainWindow::handle_logout()
{
    QString text = QStringLiteral("Are you sure you want to close the retail terminal?");
    // Carts are money on the counter: say what becomes of them.
    int open = 0;
    for (int index = 0; index < m_stack->count(); ++index) {
        if (const auto* sale = dynamic_cast<const SaleScreen*>(m_stack->widget(index)))
            open += sale->has_open_cart() ? 1 : 0;
    }
    const int held = static_cast<int>(SalesController::list_held_sales().size());
    if (open > 0) {
        text += QStringLiteral("\n\n%1 open at the till; its lines are lost at exit.")
                    .arg(open == 1 ? QStringLiteral("1 cart is")
                                   : QStringLiteral("%1 carts are").arg(open));
    }
    if (held > 0) {
        text += QStringLiteral("\n\n%1 on hold; held carts are kept for the next start.")
                    .arg(held == 1 ? QStringLiteral("1 cart is")
                                   : QStringLiteral("%1 carts are").arg(held));
    }
    if (dialogs::question(this, QStringLiteral("Exit Application"), text)) {
        emit logout_requested();
        close();
    }
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    if (is_locked()) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // On the till Esc closes popups and clears the typed search (a cart
        // is emptied only on purpose); elsewhere it asks to exit.
        if (m_stack->currentIndex() == 1) {
            if (auto* sale = dynamic_cast<SaleScreen*>(m_stack->currentWidget()))
                sale->escape_pressed();
        } else {
            handle_logout();
        }
        return;
    }
    for (size_t index = 0; index < screens().size(); ++index) {
        if (event->key() == screens()[index].key_binding) {
            if (may_open(static_cast<int>(index)))
                m_buttons[index]->click();
            else
                navigate_to_stack(static_cast<int>(index));
            return;
        }
    }
    QMainWindow::keyPressEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress) &&
        m_idle && m_idle->isActive())
        restart_idle_timer();
    if (event->type() == QEvent::Hide) {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (dialog && dialog->parentWidget() && dialog->parentWidget()->window() == this) {
            QTimer::singleShot(0, this, [this] {
                if (!QApplication::activeModalWidget() && !QApplication::activePopupWidget() &&
                    isVisible() && !isActiveWindow())
                    activateWindow();
            });
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

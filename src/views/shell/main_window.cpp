#include "views/shell/main_window.h"

#include "clock.h"
#include "controllers/sales_controller.h"
#include "platform/dialogs.h"
#include "views/common/screen_view.h"
#include "views/customers/customer_view.h"
#include "views/labels/multiple_barcode_view.h"
#include "views/products/product_view.h"
#include "views/reports/dashboard_view.h"
#include "views/reports/report_view.h"
#include "views/settings/settings_view.h"
#include "views/shell/theme.h"
#include "views/stock/inventory_view.h"
#include "views/till/pos_view.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QSize kInitialSize(1280, 800);

ScreenView* default_screen(int index, MainWindow* window)
{
    // In the order of MainWindow::screens().
    switch (index) {
    case 0:
        return new DashboardView(window);
    case 1:
        return new PosView(window->user(), window);
    case 2:
        return new ProductView(window);
    case 3:
        return new CustomerView(window, window->user().id);
    case 4:
        return new InventoryView(window);
    case 5:
        return new MultipleBarcodeView(window);
    case 6:
        return new ReportView(window, window->user());
    default:
        return new SettingsView(window);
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

MainWindow::MainWindow(const OperatorRecord& user, ScreenFactory factory, QWidget* parent)
    : QMainWindow(parent), m_user(user)
{
    if (!factory)
        factory = default_screen;

    setWindowTitle(QStringLiteral("Tillora"));
    resize(kInitialSize);
    setMinimumSize(1024, 720);

    auto* central = new QWidget(this);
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
    setCentralWidget(central);

    for (int index = 0; index < static_cast<int>(screens().size()); ++index)
        m_stack->addWidget(factory(index, this));

    connect(m_group, &QButtonGroup::idClicked, this, &MainWindow::navigate_to_stack);
    m_buttons.front()->setChecked(true);
    navigate_to_stack(0);

    apply_theme();

    // Some window managers leave no window active when a dialog closes; the
    // scanner's keys would then reach nothing. Every dialog of this window
    // that closes gives the activation back.
    qApp->installEventFilter(this);

    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &MainWindow::update_time);
    m_timer->start();
    update_time();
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
            m_buttons[index]->click();
            return;
        }
    }
    QMainWindow::keyPressEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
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

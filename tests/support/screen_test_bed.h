#pragma once

#include "desktop_recorder.h"
#include "dialog_recorder.h"
#include "test_store.h"
#include "views/shell/main_window.h"

#include <QApplication>
#include <QStackedWidget>
#include <QTimer>
#include <QtTest>

#include <ctime>
#include <memory>

// Puts the process in that local time zone, before the bed is built: screens
// show local times, and a zone far from UTC makes a mix-up with the stored
// UTC times visible.
inline void use_local_zone(const char* zone)
{
    qputenv("TZ", zone);
    tzset();
}

// What a screen test stands on: a seeded store of its own, and stand-ins for
// the person answering dialogs and for the desktop.
struct ScreenTestBed
{
    ScreenTestBed() { store.seed(); }

    TestStore store;
    DialogRecorder dialogs;
    DesktopRecorder desktop;
};

// Builds the screen on its own into `view`, at that size, and waits until it
// is on screen. Reset `view` before the bed: the screen may still read the store.
template <typename Screen>
[[nodiscard]] bool show_screen(std::unique_ptr<Screen>& view, int width, int height)
{
    view = std::make_unique<Screen>(nullptr);
    view->resize(width, height);
    view->show();
    return QTest::qWaitForWindowExposed(view.get());
}

// The same for a screen that is built for an operator.
template <typename Screen>
[[nodiscard]] bool show_screen(std::unique_ptr<Screen>& view, int width, int height,
                               qint64 operator_id)
{
    view = std::make_unique<Screen>(nullptr, operator_id);
    view->resize(width, height);
    view->show();
    return QTest::qWaitForWindowExposed(view.get());
}

// The main window as the administrator sees it after logging in, shown.
inline std::unique_ptr<MainWindow> admin_window()
{
    OperatorRecord admin{1, QStringLiteral("admin"), QStringLiteral("admin"),
                         QStringLiteral("System Administrator")};
    auto window = std::make_unique<MainWindow>(admin);
    window->show();
    return window;
}

// Opens the main window into `window` and goes to a screen by its key, as the
// operator would: the screen, or nullptr when the key did not bring it up.
template <typename View> View* open_screen(std::unique_ptr<MainWindow>& window, Qt::Key key)
{
    window = admin_window();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    QTest::keyClick(window.get(), key);
    auto* view = window->findChild<View*>();
    const auto* stack = window->findChild<QStackedWidget*>(QStringLiteral("screenStack"));
    return view && stack && stack->currentWidget() == view ? view : nullptr;
}

// Acts on the modal dialog of that type once the event loop shows it (looked
// for every few milliseconds for a while); a dialog that never comes leaves
// `missing` set.
template <typename Dialog, typename Act>
void when_shown(Act act, bool* missing = nullptr, int tries_allowed = 1000)
{
    if (missing)
        *missing = true;
    auto* timer = new QTimer(qApp);
    timer->setObjectName(QStringLiteral("whenShownTimer"));
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, tries_allowed, act, missing] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            if (++*tries > tries_allowed)
                timer->deleteLater();
            return;
        }
        timer->stop();
        timer->deleteLater();
        if (missing)
            *missing = false;
        act(*dialog);
        // A failed check inside `act` must not leave the test waiting on the dialog.
        if (QTest::currentTestFailed() && dialog->isVisible())
            dialog->reject();
    });
    timer->start(10);
}

// Stops every wait of when_shown still running: a test whose dialog never came
// must not leave one that acts, with its finished test's variables, on the
// next test's dialog.
inline void cancel_when_shown()
{
    for (QTimer* timer :
         qApp->findChildren<QTimer*>(QStringLiteral("whenShownTimer"), Qt::FindDirectChildrenOnly))
        delete timer;
}

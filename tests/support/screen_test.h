#pragma once

#include "dialog_recorder.h"
#include "test_store.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

// The frame of a screen's GUI tests: each test case gets a fresh seeded
// store and a recorder that answers its message boxes; the screen is built
// and shown on demand, and goes first when the case ends (it may still read
// the store).
namespace screen_test {

inline void begin(std::unique_ptr<TestStore>& store, std::unique_ptr<DialogRecorder>& dialogs)
{
    store = std::make_unique<TestStore>();
    store->seed();
    dialogs = std::make_unique<DialogRecorder>();
}

template <typename Screen>
void end(std::unique_ptr<Screen>& view, std::unique_ptr<DialogRecorder>& dialogs,
         std::unique_ptr<TestStore>& store)
{
    view.reset();
    dialogs.reset();
    store.reset();
}

// Builds the screen at that size and waits until it is on screen.
template <typename Screen>
[[nodiscard]] bool show(std::unique_ptr<Screen>& view, int width, int height)
{
    view = std::make_unique<Screen>(nullptr);
    view->resize(width, height);
    view->show();
    return QTest::qWaitForWindowExposed(view.get());
}

// Acts on the modal dialog of that type once its event loop runs.
template <typename Dialog> void when_shown(std::function<void(Dialog&)> act)
{
    QTimer::singleShot(0, [act] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            qWarning("expected dialog not shown");
            if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                other->reject();
            return;
        }
        act(*dialog);
        // A failed check inside `act` must not leave the test waiting on the dialog.
        if (dialog->isVisible())
            dialog->reject();
    });
}

} // namespace screen_test

#pragma once

#include "views/main_window.h"

#include <memory>

// The main window as the administrator sees it after logging in, shown.
inline std::unique_ptr<MainWindow> admin_window()
{
    OperatorRecord admin{1, QStringLiteral("admin"), QStringLiteral("admin"), QStringLiteral("System Administrator")};
    auto window = std::make_unique<MainWindow>(admin);
    window->show();
    return window;
}

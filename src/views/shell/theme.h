#pragma once

#include <QString>

class QWidget;

#include <optional>

namespace theme {

// The application stylesheet, dark.qss from the assets folder. nullopt when
// there is none (no report) or it cannot be read (logged).
std::optional<QString> load_stylesheet();

// Gives `window` the application stylesheet, which reaches everything inside
// it. Each window outside the main window's tree takes it itself: the splash,
// the log-in, a completer's popup. Without a stylesheet the window keeps the
// plain application style.
void apply_stylesheet(QWidget* window);

} // namespace theme

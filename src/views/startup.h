#pragma once

#include "controllers/auth_controller.h"

#include <optional>

class QApplication;

// The GUI half of start-up: application settings, splash, log-in.
namespace startup {

// Fusion style, the window icon, icons in menus, and on Windows the taskbar id.
void configure_application(QApplication& app);

// Shows the splash and waits in a local event loop until it has finished.
void run_splash();

// For timing start-up: shows the splash, and once it is on screen prints
// "splash shown" and returns 0 without going further.
int show_splash_and_stop();

// The log-in prompt, asked until a log-in succeeds; nullopt when cancelled.
std::optional<OperatorRecord> run_login();

} // namespace startup

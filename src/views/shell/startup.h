#pragma once

#include "controllers/auth_controller.h"

#include <QString>

#include <optional>

class QApplication;
class QLockFile;

// The GUI half of start-up: application settings, splash, log-in.
class QWidget;

namespace startup {

// Holds the lock file in the data folder for this process, so that one store
// has one till window. When another Tillora holds it, returns the message that
// says so, naming the folder.
std::optional<QString> lock_data_folder(QLockFile& lock);

// Why sales could not be saved in the configured store (a read-only file or
// folder), or nullopt when it can be written. Checked before the store is
// prepared and again once it is open.
std::optional<QString> store_write_problem();

// Tells the person at the counter why the program cannot start: a critical
// message box (a QApplication is made for it when none exists yet), standard
// error and the log. Returns the exit status, 1.
int report_start_failure(int& argc, char** argv, const QString& text);

// Fusion style, the window icon, icons in menus, and on Windows the taskbar id.
void configure_application(QApplication& app);

// Shows the splash and waits in a local event loop until it has finished.
void run_splash();

// For timing start-up: shows the splash, and once it is on screen prints
// "splash shown" and returns 0 without going further.
int show_splash_and_stop();

// The log-in prompt, asked until a log-in succeeds; nullopt when cancelled.
std::optional<OperatorRecord> run_login();

// What the operator who just logged in must read before work: for the owner,
// once, that the stored GSTIN was found invalid (see gst_profile).
void show_login_notices(QWidget* window, const OperatorRecord& user);

} // namespace startup

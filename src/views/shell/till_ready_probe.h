#pragma once

#include <QtGlobal>

class MainWindow;

// For timing the way from process start to a till that takes the first
// scan: with TILLORA_REPORT_TILL_READY set, start-up reads an operator's name
// and password from standard input (two lines; never shown or logged), types
// them into the log-in window as a keyboard would, opens the till, and once
// the till can take a scan prints "till ready" and ends the program. Before
// that it prints "splash ms N": how long the splash (a timed card, whatever
// the work) was on screen.
namespace till_ready_probe {

bool wanted();

// Prints the splash's time on screen.
void report_splash(qint64 ms);

// Types the log-in read from standard input into the log-in window once it
// is shown, and presses Enter.
void type_login_when_shown();

// Opens the till in `window` and waits until it is ready for a scan: the till
// screen shown, its barcode field holding the keyboard, every event handled
// (a scan then goes straight to its lookup, which needs only the barcode's
// own index). Prints "till ready"; returns the exit status.
int open_till_and_report(MainWindow& window);

} // namespace till_ready_probe

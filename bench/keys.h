#pragma once

#include <QString>
#include <Qt>

class QWidget;

// Key presses delivered straight to a widget, as a keyboard or a barcode
// scanner in keyboard mode would send them.
void send_key(QWidget* target, Qt::Key key, const QString& text = QString());
// Each character of `text` as one key press.
void type_text(QWidget* target, const QString& text);

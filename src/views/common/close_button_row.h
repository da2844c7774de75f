#pragma once

class QBoxLayout;
class QDialog;
class QPushButton;

// The foot of a dialog that only shows things: a "Close" button at the
// right, which accepts the dialog. Added to the end of `layout`.
QPushButton* add_close_button_row(QDialog* dialog, QBoxLayout* layout);

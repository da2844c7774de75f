#pragma once

#include <QString>

class QComboBox;
class QWidget;

// A GST state chosen by typing: an editable combo box of "29 - Karnataka"
// entries whose suggestions match any part of the code or the name.
QComboBox* make_state_combo(QWidget* parent, const QString& code = QString());
// The state code the combo names: the entry shown, or a code or a name typed
// in full; empty text when it names none.
QString chosen_state_code(const QComboBox* combo);

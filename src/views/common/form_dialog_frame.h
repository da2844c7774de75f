#pragma once

#include "op_result.h"

class QDialog;
class QFormLayout;
class QPushButton;
class QString;
class QVBoxLayout;

// The layout the small record dialogs share: a column with 20 px margins and
// 12 px spacing that holds the dialog's form, room below it, and a row of
// "Cancel" (which rejects the dialog) and the dialog's save button.
class FormDialogFrame final
{
public:
    FormDialogFrame(QDialog* dialog, int form_spacing);

    QFormLayout* form() const { return m_form; }

    // Adds the form, the room and the button row; gives the save button,
    // which Enter in a field presses.
    QPushButton* finish(const QString& save_text);

private:
    QDialog* m_dialog;
    QVBoxLayout* m_layout;
    QFormLayout* m_form;
};

// Shows how a dialog's save went: a failure in an error box "Error", the
// dialog staying open (false); a success in an information box titled
// `success_title`, the dialog then accepted (true).
bool report_save(QDialog* dialog, const OpResult& result, const QString& success_title);

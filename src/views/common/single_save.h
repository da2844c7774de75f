#pragma once

#include <QPointer>
#include <QPushButton>

// Runs a dialog's save one at a time: its button is disabled while the save
// runs, and a press that arrives meanwhile (a double click, a held-down Enter)
// or after the save that ended the dialog is ignored, so nothing is recorded twice.
class SingleSave final
{
public:
    explicit SingleSave(QPushButton* button) : m_button(button) {}

    // `save` returns true when it stored and the dialog is done.
    template <typename Save> void run(Save&& save)
    {
        if (m_busy || m_done || !m_button)
            return;
        m_busy = true;
        const bool had_focus = m_button->hasFocus();
        m_button->setEnabled(false);
        const bool done = save();
        m_busy = false;
        m_done = done;
        if (!done && m_button) {
            m_button->setEnabled(true);
            // Disabling moved the focus on; Enter goes on meaning "save", not "cancel".
            if (had_focus)
                m_button->setFocus();
        }
    }

    bool busy() const { return m_busy; }

private:
    QPointer<QPushButton> m_button;
    bool m_busy = false;
    bool m_done = false;
};

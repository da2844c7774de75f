#include "views/till/key_burst.h"

#include <QKeyEvent>

KeyBurst::Step KeyBurst::feed(const QKeyEvent& event)
{
    const qint64 now = m_clock.elapsed();
    const bool fast = m_last >= 0 && now - m_last < kFastGapMs;
    if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) {
        const bool scan =
            m_last >= 0 && now - m_last < kEnterGapMs && m_run.size() >= kMinCharacters;
        m_last = -1;
        if (!scan)
            m_run.clear();
        return scan ? Step::ScanEnded : Step::Enter;
    }
    // A scanner presses Shift for every capital of a code ("INV-0001"), as a
    // keyboard does: a modifier alone neither ends nor starts a run.
    switch (event.key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_CapsLock:
        return Step::Other;
    default:
        break;
    }
    const QString text = event.text();
    const bool writes = !text.isEmpty() && text.at(0).isPrint() &&
                        !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (!writes) {
        m_last = -1;
        m_run.clear();
        return Step::Other;
    }
    m_last = now;
    if (fast) {
        m_run += text;
        return Step::RunGrew;
    }
    m_run = text;
    return Step::RunStarted;
}

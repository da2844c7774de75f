#pragma once

#include <QElapsedTimer>
#include <QString>

class QKeyEvent;

// Tells a barcode scanner from a person by the pace of the keys: a scanner
// types a whole code faster than anyone can, then Enter.
class KeyBurst
{
public:
    // Keys closer together than this come from a machine.
    static constexpr qint64 kFastGapMs = 30;
    // A code has at least this many characters; a person's quick pair of
    // keys is not a scan.
    static constexpr int kMinCharacters = 4;
    // A scanner's Enter follows its code closely, though some send it a
    // moment later than the characters.
    static constexpr qint64 kEnterGapMs = 250;

    enum class Step {
        Other,      // a key that is neither text nor Enter
        RunStarted, // text after a pause: what was there before it still stands
        RunGrew,    // text close on the heels of the last
        ScanEnded,  // Enter ending a scan: code() holds what was scanned
        Enter,      // Enter from a person
    };

    KeyBurst() { m_clock.start(); }

    Step feed(const QKeyEvent& event);
    QString code() const { return m_run; }

private:
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    QString m_run;
};

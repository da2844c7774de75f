#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QTimer;

// The start-up card: counts from 0 to 100 % in 25 ms ticks with fixed status
// texts, then emits finished once and closes itself.
class SplashView final : public QWidget
{
    Q_OBJECT

public:
    explicit SplashView(QWidget* parent = nullptr);

    int count() const { return m_count; }
    // While held, the count stops at 99 %: start-up work the program still
    // waits for. Released, it goes on to 100 % and finishes.
    void set_held(bool held) { m_held = held; }

public slots:
    // One timer tick.
    void advance();

signals:
    void finished();

private:
    int m_count = 0;
    bool m_held = false;
    QTimer* m_timer = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_percent = nullptr;
};

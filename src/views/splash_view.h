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

public slots:
    // One timer tick.
    void advance();

signals:
    void finished();

private:
    int m_count = 0;
    QTimer* m_timer = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_percent = nullptr;
};

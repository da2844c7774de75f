#include "views/shell/splash_view.h"

#include "views/common/colours.h"
#include "views/shell/theme.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The product name drawn with its letters filled by a horizontal gradient.
class GradientTitle final : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const QRect box = contentsRect();
        const int width = fontMetrics().horizontalAdvance(text());
        const int left = box.left() + (box.width() - width) / 2;
        QLinearGradient fill(left, 0, left + width, 0);
        fill.setColorAt(0, colours::color(colours::kSplashTitleFrom));
        fill.setColorAt(1, colours::color(colours::kSplashTitleTo));
        painter.setPen(QPen(QBrush(fill), 1));
        painter.drawText(box, Qt::AlignCenter, text());
    }
};

const char* status_at(int count)
{
    switch (count) {
    case 10:
        return "Loading local database file (shop.db)...";
    case 30:
        return "Verifying database schema models...";
    case 50:
        return "Applying theme stylesheets (dark mode)...";
    case 70:
        return "Connecting authentication modules...";
    case 90:
        return "Launching offline terminal interface...";
    default:
        return nullptr;
    }
}

} // namespace

SplashView::SplashView(QWidget* parent) : QWidget(parent)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(600, 360);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 10);

    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("SplashContainer"));
    card->setProperty("role", QStringLiteral("splash-card"));
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(25);
    shadow->setOffset(0, 0);
    shadow->setColor(colours::color(colours::kSplashShadow));
    card->setGraphicsEffect(shadow);
    outer->addWidget(card);

    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(40, 50, 40, 50);
    layout->setSpacing(15);

    auto* title = new GradientTitle(QStringLiteral("Tillora"), card);
    title->setObjectName(QStringLiteral("splashTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setProperty("role", QStringLiteral("splash-title"));
    layout->addWidget(title);

    auto* subtitle = new QLabel(QStringLiteral("Modern Offline Point of Sale"), card);
    subtitle->setObjectName(QStringLiteral("splashSubtitle"));
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setProperty("role", QStringLiteral("splash-subtitle"));
    layout->addWidget(subtitle);

    m_progress = new QProgressBar(card);
    m_progress->setObjectName(QStringLiteral("splashProgress"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(8);
    m_progress->setProperty("role", QStringLiteral("splash-progress"));
    layout->addWidget(m_progress);

    auto* row = new QHBoxLayout();
    m_status = new QLabel(QStringLiteral("Initializing systems..."), card);
    m_status->setObjectName(QStringLiteral("splashStatus"));
    m_status->setProperty("role", QStringLiteral("splash-status"));
    m_percent = new QLabel(QStringLiteral("0%"), card);
    m_percent->setObjectName(QStringLiteral("splashPercent"));
    m_percent->setProperty("role", QStringLiteral("splash-percent"));
    row->addWidget(m_status);
    row->addStretch(1);
    row->addWidget(m_percent);
    layout->addLayout(row);

    // Shown before the main window, so it takes the stylesheet itself.
    theme::apply_stylesheet(this);

    m_timer = new QTimer(this);
    m_timer->setInterval(25);
    connect(m_timer, &QTimer::timeout, this, &SplashView::advance);
    m_timer->start();
}

void SplashView::advance()
{
    if (m_count >= 100 || (m_held && m_count >= 99))
        return;
    ++m_count;
    m_progress->setValue(m_count);
    // The bar repaints itself at once, past the card's drop shadow, which
    // then keeps drawing its old picture of the card; an update makes the
    // shadow take a fresh one, so the bar shows the count the text shows.
    m_progress->update();
    m_percent->setText(QStringLiteral("%1%").arg(m_count));
    if (const char* status = status_at(m_count))
        m_status->setText(QString::fromLatin1(status));
    if (m_count == 100) {
        m_timer->stop();
        emit finished();
        close();
    }
}

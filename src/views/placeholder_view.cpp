#include "placeholder_view.h"

#include <QLabel>
#include <QVBoxLayout>

PlaceholderView::PlaceholderView(const QString& name, QWidget* parent) : ScreenView(parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(name, this);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: #4b5563; font-size: 22px; font-weight: 600;"));
    layout->addWidget(label);
}

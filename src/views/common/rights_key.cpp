#include "views/common/rights_key.h"

#include <QLabel>

QLabel* make_rights_key(const QString& text, QWidget* parent)
{
    auto* key = new QLabel(text, parent);
    key->setObjectName(QStringLiteral("rightsKey"));
    key->setProperty("role", QStringLiteral("dialog-hint"));
    key->setTextFormat(Qt::PlainText);
    key->setWordWrap(true);
    return key;
}

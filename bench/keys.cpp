#include "keys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

void send_key(QWidget* target, Qt::Key key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &release);
}

void type_text(QWidget* target, const QString& text)
{
    for (const QChar c : text) {
        const ushort u = c.toUpper().unicode();
        const bool plain = (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == ' ';
        send_key(target, plain ? Qt::Key(u) : Qt::Key_unknown, QString(c));
    }
}

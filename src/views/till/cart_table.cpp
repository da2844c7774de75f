#include "views/till/cart_table.h"

#include <QApplication>
#include <QKeyEvent>

TypingForwarder::TypingForwarder(QWidget* target, QObject* parent)
    : QObject(parent), m_target(target)
{
}

bool TypingForwarder::writes_text(const QKeyEvent& event)
{
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = event.text();
    return !text.isEmpty() && text.at(0).isPrint();
}

bool TypingForwarder::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || watched == m_target)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (!writes_text(*key))
        return false;
    // The field takes the keyboard from here on, so the rest of a scan,
    // its Enter included, goes there directly.
    m_target->setFocus(Qt::OtherFocusReason);
    QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                   key->count());
    QApplication::sendEvent(m_target, &copy);
    return true;
}

CartTable::CartTable(int rows, int columns, QWidget* parent) : QTableWidget(rows, columns, parent)
{
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
}

bool CartTable::commit_open_editor()
{
    if (state() != QAbstractItemView::EditingState)
        return false;
    QWidget* editor = indexWidget(currentIndex());
    if (!editor)
        return false;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

void CartTable::bring_into_view(QTableWidgetItem* item)
{
    // The scroll range follows new rows only at the next layout; without
    // this the last rows could not be reached yet.
    updateGeometries();
    scrollToItem(item);
}

void CartTable::keyboardSearch(const QString&) {}

void CartTable::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && state() != QAbstractItemView::EditingState &&
        event->modifiers() == Qt::NoModifier) {
        QTableWidgetItem* current = currentItem();
        if (current && (current->flags() & Qt::ItemIsEditable)) {
            editItem(current);
            return;
        }
    }
    QTableWidget::keyPressEvent(event);
}

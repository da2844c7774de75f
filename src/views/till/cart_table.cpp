#include "views/till/cart_table.h"

#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>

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
    if (event->key() == Qt::Key_Delete && state() != QAbstractItemView::EditingState &&
        event->modifiers() == Qt::NoModifier && currentItem()) {
        emit delete_pressed();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

void CartTable::focusInEvent(QFocusEvent* event)
{
    QTableWidget::focusInEvent(event);
    // Arriving by the keyboard, the cashier sees at once which cell the
    // arrows, Enter and Delete act on.
    if (rowCount() == 0)
        return;
    if (!currentIndex().isValid()) {
        int column = 0;
        while (column < columnCount() - 1 && isColumnHidden(column))
            ++column;
        setCurrentCell(0, column);
    }
    if (!selectionModel()->isSelected(currentIndex()))
        selectionModel()->select(currentIndex(), QItemSelectionModel::ClearAndSelect);
}

#pragma once

#include <QTableWidget>

class QKeyEvent;

// The till's cart table. A cell is edited only on purpose (double-click, F2,
// or Enter on the cell); the table never searches by typed letters.
class CartTable final : public QTableWidget
{
    Q_OBJECT

public:
    CartTable(int rows, int columns, QWidget* parent);

    // Writes an open cell editor's text to its cell and closes the editor, so
    // that the change is made before anything reads the cart. False when no
    // editor was open.
    bool commit_open_editor();

    // Scrolls the row into sight now, also right after rows were added.
    void bring_into_view(QTableWidgetItem* item);

    void keyboardSearch(const QString& search) override;

signals:
    // Delete on a line (not while a cell is edited): the line is to go.
    void delete_pressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
};

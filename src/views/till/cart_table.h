#pragma once

#include <QTableWidget>

class QKeyEvent;

// Sends what is typed in a list or table to a text field: a barcode scanner
// types into whatever has the keyboard, and a scan must reach the search
// field, not edit or search the list.
class TypingForwarder final : public QObject
{
public:
    TypingForwarder(QWidget* target, QObject* parent);

    // Whether the key writes text (and so belongs in the field).
    static bool writes_text(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_target;
};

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

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

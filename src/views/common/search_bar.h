#pragma once

class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QString;
class QWidget;

// The row atop a list screen: a search field 280 px wide on the left, room,
// and the screen's main button (object name "primaryButton") on the right.
struct SearchBar
{
    QHBoxLayout* row = nullptr;
    QLineEdit* search = nullptr;
    QPushButton* action = nullptr;
};

SearchBar make_search_bar(QWidget* parent, const QString& search_name, const QString& placeholder,
                          const QString& action_text);

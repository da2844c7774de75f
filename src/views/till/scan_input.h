#pragma once

#include "views/till/product_suggestions.h"

#include <QObject>

#include <optional>

class QAbstractItemView;
class QCompleter;
class QKeyEvent;
class QLineEdit;
class QStringListModel;
class SuggestionFigures;

// The till's scanner input: the search field a barcode scanner types into,
// the product suggestions shown under it, and the focus that keeps the
// scanner's keys going there. A scan or a chosen suggestion is reported with
// `entered`; the screen takes the text with take_entry().
class ScanInput final : public QObject
{
    Q_OBJECT

public:
    // The field is made in `field_parent`, where the screen lays it out.
    ScanInput(QWidget* screen, QWidget* field_parent);

    QLineEdit* field() const { return m_field; }
    QAbstractItemView* suggestion_popup() const;

    // Brings the suggestions up to date with the store and closes them.
    void refresh_suggestions();
    // The product whose suggestion text is exactly `text`, if any.
    std::optional<qint64> find_exact(const QString& text) const;
    // The product a typed SKU, name or single suggestion names, if any.
    std::optional<qint64> find_typed(const QString& text) const
    {
        return m_suggestions.find_typed(text);
    }
    // Closes the suggestions; true when they were open.
    bool close_popup();

    // What was entered, trimmed; the field is emptied and the suggestions closed.
    QString take_entry();
    void clear();
    void focus();
    // The keyboard back to the field, also when a closed dialog left no
    // window active.
    void back_to_search();
    // Text typed while `widget` has the keyboard goes to the field.
    void take_typing_from(QWidget* widget);
    // The currency symbol the suggestions show prices with.
    void set_currency(const QString& symbol);

signals:
    void entered();

private:
    void return_pressed();
    void show_suggestions(const QString& typed);
    void show_completer_popup();

    QWidget* m_screen;
    ProductSuggestions m_suggestions;
    QLineEdit* m_field = nullptr;
    QStringListModel* m_suggestion_model = nullptr;
    QCompleter* m_completer = nullptr;
    SuggestionFigures* m_figures = nullptr;
};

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

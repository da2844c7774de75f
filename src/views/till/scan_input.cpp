#include "views/till/scan_input.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QStringListModel>

ScanInput::ScanInput(QWidget* screen, QWidget* field_parent) : QObject(screen), m_screen(screen)
{
    m_field = new QLineEdit(field_parent);
    m_field->setObjectName(QStringLiteral("searchInput"));
    m_field->setPlaceholderText(QStringLiteral("Search Barcode / Name / SKU [F8]..."));
    m_field->setFixedHeight(42);
    m_suggestion_model = new QStringListModel(screen);
    m_completer = new QCompleter(m_suggestion_model, screen);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setFilterMode(Qt::MatchContains);
    // The model holds only the matches, so the completer shows all of it.
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setMaxVisibleItems(12);
    m_completer->popup()->setObjectName(QStringLiteral("completerPopup"));
    // Thousands of matches: rows of one height are laid out without measuring each.
    if (auto* list = qobject_cast<QListView*>(m_completer->popup()))
        list->setUniformItemSizes(true);
    m_completer->setWidget(m_field);
    connect(m_field, &QLineEdit::textEdited, this, &ScanInput::show_suggestions);
    // Choosing a suggestion fills the field and looks it up in the same keystroke;
    // queued, so that the key that chose it has been handled first.
    connect(
        m_completer, qOverload<const QString&>(&QCompleter::activated), this,
        [this](const QString& text) {
            m_field->setText(text);
            emit entered();
        },
        Qt::QueuedConnection);
    connect(m_field, &QLineEdit::returnPressed, this, &ScanInput::return_pressed);
}

QAbstractItemView* ScanInput::suggestion_popup() const
{
    return m_completer->popup();
}

void ScanInput::return_pressed()
{
    // Enter on a highlighted suggestion reaches the field first; the completer
    // then reports the choice, and that report does the lookup, once.
    QAbstractItemView* popup = m_completer->popup();
    if (popup->isVisible() && popup->currentIndex().isValid())
        return;
    emit entered();
}

QString ScanInput::take_entry()
{
    m_completer->popup()->hide();
    const QString text = m_field->text().trimmed();
    m_field->clear();
    return text;
}

void ScanInput::clear()
{
    m_field->clear();
}

void ScanInput::focus()
{
    m_field->setFocus();
}

void ScanInput::back_to_search()
{
    // Some window managers leave no window active when a dialog opened from
    // a dialog closes; the scanner's keys would then reach nothing.
    if (!QApplication::activeModalWidget() && m_screen->isVisible() &&
        !m_screen->window()->isActiveWindow())
        m_screen->window()->activateWindow();
    m_field->setFocus(Qt::OtherFocusReason);
}

void ScanInput::take_typing_from(QWidget* widget)
{
    widget->installEventFilter(new TypingForwarder(m_field, widget));
}

void ScanInput::refresh_suggestions()
{
    // Only the search index is brought up to date (built the first time):
    // the product a line is made of is read from the store when it is added.
    m_suggestions.refresh();
    m_suggestion_model->setStringList({});
    m_completer->popup()->hide();
}

std::optional<qint64> ScanInput::find_exact(const QString& text) const
{
    return m_suggestions.find_exact(text);
}

void ScanInput::show_suggestions(const QString& typed)
{
    const QStringList matches =
        m_suggestions.matching(typed.trimmed().isEmpty() ? QString() : typed);
    m_suggestion_model->setStringList(matches);
    if (matches.isEmpty())
        m_completer->popup()->hide();
    else
        show_completer_popup();
}

void ScanInput::show_completer_popup()
{
    m_completer->complete();
    // Nothing highlighted: Enter after a scan looks up what was typed, and
    // only Down (or the mouse) chooses a suggestion.
    m_completer->popup()->setCurrentIndex(QModelIndex());
}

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

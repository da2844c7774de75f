#include "views/till/scan_input.h"

#include "controllers/product_controller.h"
#include "number_format.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QStringListModel>
#include <QStyledItemDelegate>

// Shows each suggestion with its price and stock, read for the rows on
// screen only (a search may bring up thousands), so the cashier sees what a
// product costs and whether there is any before choosing it. The suggestion
// text itself, which names the product, stays as it is.
class SuggestionFigures final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QString currency = QStringLiteral("$");
    void forget() { m_figures.clear(); }

    QString displayText(const QVariant& value, const QLocale& locale) const override
    {
        QString text = QStyledItemDelegate::displayText(value, locale);
        const qsizetype hash = text.lastIndexOf(QStringLiteral(" | #"));
        if (hash < 0)
            return text;
        bool ok = false;
        const qint64 id = text.mid(hash + 4).toLongLong(&ok);
        if (!ok)
            return text;
        auto found = m_figures.find(id);
        if (found == m_figures.end()) {
            QString figures;
            if (const auto product = ProductController::get_product(id)) {
                figures = QStringLiteral("%1%2 | Stock: %3")
                              .arg(currency, number_format::fixed(product->selling_price, 2),
                                   number_format::fixed(product->stock_qty, 1));
            }
            found = m_figures.insert(id, figures);
        }
        return found->isEmpty() ? text : text + QStringLiteral(" | ") + *found;
    }

private:
    mutable QHash<qint64, QString> m_figures;
};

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
    m_figures = new SuggestionFigures(m_completer->popup());
    m_completer->popup()->setItemDelegate(m_figures);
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
    QString text = m_field->text().trimmed();
    m_field->clear();
    return text;
}

bool ScanInput::close_popup()
{
    if (!m_completer->popup()->isVisible())
        return false;
    m_completer->popup()->hide();
    return true;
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

void ScanInput::set_currency(const QString& symbol)
{
    m_figures->currency = symbol;
    m_figures->forget();
}

void ScanInput::refresh_suggestions()
{
    m_figures->forget();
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
    // Prices and stock as they are now, for what this keystroke brings up.
    m_figures->forget();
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

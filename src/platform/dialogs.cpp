#include "platform/dialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace dialogs {
namespace {

Handler* g_handler = nullptr;

std::optional<Answer> handled(QWidget* parent, Kind kind, const QString& title, const QString& text,
                              const QString& suggestion = QString())
{
    if (!g_handler)
        return std::nullopt;
    return g_handler->handle(parent, Request{kind, title, text, suggestion, {}});
}

// Messages carry names, codes and settings from the store, which may look like
// HTML; shown as plain text they can never become a link, a picture or a
// giant font.
QMessageBox::StandardButton show_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                     const QString& text, QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton default_button)
{
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(default_button);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

// Watches the keys that reach a box: characters arriving faster than a
// person types, then Enter, are a barcode scanner's. They close the box and
// are kept, instead of pressing its button or vanishing.
class ScanCatcher final : public QObject
{
public:
    explicit ScanCatcher(QDialog* box) : m_box(box)
    {
        m_clock.start();
        qApp->installEventFilter(this);
    }
    ~ScanCatcher() override { qApp->removeEventFilter(this); }
    ScanCatcher(const ScanCatcher&) = delete;
    ScanCatcher& operator=(const ScanCatcher&) = delete;

    std::optional<QString> caught;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window() != m_box)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const qint64 now = m_clock.elapsed();
        const bool quick = m_last >= 0 && now - m_last <= kScanKeyGapMs;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (m_typed.isEmpty() || !quick) {
                m_typed.clear();
                return false; // a person's Enter: the box's own button
            }
            caught = m_typed;
            m_typed.clear();
            m_box->done(QMessageBox::Ok);
            return true;
        }
        const QString text = key->text();
        if ((key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) ||
            text.isEmpty() || !text.at(0).isPrint())
            return false;
        if (!quick)
            m_typed.clear();
        m_typed += text;
        m_last = now;
        return true;
    }

private:
    QDialog* m_box;
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    QString m_typed;
};

// Types a code and Enter into whatever has the keyboard: a dialog open now,
// or else the focused widget of `window`.
void type_into_focus(const QPointer<QWidget>& window, const QString& code)
{
    QWidget* target = nullptr;
    if (QApplication::activeModalWidget())
        target = QApplication::focusWidget();
    if (!target && window)
        target = window->focusWidget();
    if (!target)
        target = QApplication::focusWidget();
    if (!target)
        return;
    QPointer<QWidget> alive = target;
    auto send = [&](int key, const QString& text) {
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            if (!alive)
                return;
            QKeyEvent event(type, key, Qt::NoModifier, text);
            QApplication::sendEvent(alive, &event);
        }
    };
    for (const QChar ch : code) {
        const QChar upper = ch.toUpper();
        int key = Qt::Key_unknown;
        if (ch.isDigit())
            key = Qt::Key_0 + ch.digitValue();
        else if (upper >= QLatin1Char('A') && upper <= QLatin1Char('Z'))
            key = Qt::Key_A + (upper.unicode() - 'A');
        else if (ch.unicode() < 0x7f)
            key = ch.unicode(); // Qt's keys for ASCII punctuation are their codes
        send(key, QString(ch));
    }
    send(Qt::Key_Return, QStringLiteral("\r"));
}

// Waits until the event loop the action ran in is the one running again:
// boxes the action shows after this one (a receipt that could not be
// printed) run loops of their own inside it.
void type_when_action_done(const QPointer<QWidget>& window, const QString& code, int action_level,
                           int delay_ms)
{
    QTimer::singleShot(delay_ms, qApp, [window, code, action_level] {
        if (QThread::currentThread()->loopLevel() > action_level)
            type_when_action_done(window, code, action_level, kScanKeyGapMs);
        else
            type_into_focus(window, code);
    });
}

// A scan a box took is typed again once the action that showed the box has
// finished (so that, after a sale, it lands in the next sale's cart), into
// whatever then has the keyboard: a dialog opened meanwhile, or else the
// focused widget of the window the box belonged to.
void type_again(QWidget* parent, const QString& code)
{
    type_when_action_done(parent ? parent->window() : nullptr, code,
                          QThread::currentThread()->loopLevel(), 0);
}

// The most lines a message box shows in its body.
constexpr int kShownLines = 12;

// A message box with one OK button that hands a scan on instead of losing it.
void message(QWidget* parent, Kind kind, QMessageBox::Icon icon, const QString& title,
             const QString& text)
{
    std::optional<QString> scanned;
    if (const auto answer = handled(parent, kind, title, text)) {
        scanned = answer->scanned;
    } else {
        QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
        box.setTextFormat(Qt::PlainText);
        box.setDefaultButton(QMessageBox::Ok);
        // A long message (an import's refused rows) would grow the box past
        // the screen, its button out of reach: its first lines show, the
        // whole text scrolls under "Show Details...".
        const QStringList lines = text.split(QLatin1Char('\n'));
        if (lines.size() > kShownLines) {
            box.setText(lines.mid(0, kShownLines).join(QLatin1Char('\n')) +
                        QStringLiteral("\n..."));
            box.setDetailedText(text);
        }
        ScanCatcher catcher(&box);
        box.exec();
        scanned = catcher.caught;
    }
    if (scanned && !scanned->isEmpty())
        type_again(parent, *scanned);
}

std::optional<QString> non_empty(const QString& chosen)
{
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}

} // namespace

void set_handler(Handler* handler)
{
    g_handler = handler;
}

void information(QWidget* parent, const QString& title, const QString& text)
{
    message(parent, Kind::Information, QMessageBox::Information, title, text);
}

void warning(QWidget* parent, const QString& title, const QString& text)
{
    message(parent, Kind::Warning, QMessageBox::Warning, title, text);
}

void critical(QWidget* parent, const QString& title, const QString& text)
{
    message(parent, Kind::Critical, QMessageBox::Critical, title, text);
}

bool question(QWidget* parent, const QString& title, const QString& text)
{
    if (const auto answer = handled(parent, Kind::Question, title, text))
        return answer->yes;
    return show_box(parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                    QMessageBox::No) == QMessageBox::Yes;
}

bool warning_question(QWidget* parent, const QString& title, const QString& text)
{
    if (const auto answer = handled(parent, Kind::Question, title, text))
        return answer->yes;
    return QMessageBox::warning(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::No) == QMessageBox::Yes;
}

int choice(QWidget* parent, const QString& title, const QString& text, const QStringList& answers)
{
    const int last = static_cast<int>(answers.size()) - 1;
    if (const auto answer =
            handled(parent, Kind::Choice, title, text, answers.join(QLatin1Char('\n')))) {
        const int index = answer->text ? static_cast<int>(answers.indexOf(*answer->text)) : -1;
        return index >= 0 ? index : last;
    }
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    std::vector<QPushButton*> buttons;
    for (int i = 0; i <= last; ++i) {
        buttons.push_back(box.addButton(answers.at(i), i == last ? QMessageBox::RejectRole
                                                                 : QMessageBox::AcceptRole));
    }
    if (!buttons.empty()) {
        box.setDefaultButton(buttons.front());
        box.setEscapeButton(buttons.back());
    }
    box.exec();
    for (int i = 0; i <= last; ++i) {
        if (box.clickedButton() == buttons[static_cast<size_t>(i)])
            return i;
    }
    return last;
}

std::optional<QString> get_text(QWidget* parent, const QString& title, const QString& label,
                                const QString& text, QLineEdit::EchoMode mode)
{
    if (const auto answer = handled(parent, Kind::TextInput, title, label, text))
        return answer->text;
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setTextEchoMode(mode);
    dialog.setTextValue(text);
    for (QLabel* shown : dialog.findChildren<QLabel*>())
        shown->setTextFormat(Qt::PlainText);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

std::optional<TextAndChoice> get_text_and_choice(QWidget* parent, const QString& title,
                                                 const QString& label, const QString& choice_label,
                                                 const QStringList& options, int chosen)
{
    const int preselected =
        options.isEmpty() ? -1 : std::clamp(chosen, 0, static_cast<int>(options.size()) - 1);
    if (g_handler) {
        const Answer answer =
            g_handler->handle(parent, Request{Kind::TextInput, title, label, QString(), options});
        if (!answer.text)
            return std::nullopt;
        const int picked = answer.option ? static_cast<int>(options.indexOf(*answer.option)) : -1;
        return TextAndChoice{*answer.text, picked >= 0 ? picked : preselected};
    }
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* prompt = new QLabel(label, &dialog);
    prompt->setTextFormat(Qt::PlainText);
    auto* field = new QLineEdit(&dialog);
    field->setObjectName(QStringLiteral("textInput"));
    field->setMinimumWidth(280);
    prompt->setBuddy(field);
    layout->addWidget(prompt);
    layout->addWidget(field);
    auto* caption = new QLabel(choice_label, &dialog);
    caption->setTextFormat(Qt::PlainText);
    layout->addWidget(caption);
    auto* row = new QHBoxLayout();
    auto* group = new QButtonGroup(&dialog);
    QString taken;
    for (int i = 0; i < options.size(); ++i) {
        // Each option gets the first letter no other has taken as its Alt key.
        QString text = options.at(i);
        for (int c = 0; c < text.size(); ++c) {
            const QChar letter = text.at(c).toLower();
            if (letter.isLetterOrNumber() && !taken.contains(letter)) {
                taken += letter;
                text.insert(c, QLatin1Char('&'));
                break;
            }
        }
        auto* button = new QRadioButton(text, &dialog);
        button->setObjectName(QStringLiteral("option%1").arg(i));
        button->setChecked(i == preselected);
        // Taken at the press: Alt+key clicks a moment later, and an Enter
        // right after it must see the choice. The text keeps the keyboard.
        QObject::connect(button, &QRadioButton::pressed, field, [button, field] {
            button->setChecked(true);
            field->setFocus();
        });
        group->addButton(button, i);
        row->addWidget(button);
    }
    row->addStretch(1);
    layout->addLayout(row);
    layout->addSpacing(8);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    field->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return TextAndChoice{field->text(), group->checkedId() >= 0 ? group->checkedId() : 0};
}

std::optional<QString> get_open_file_name(QWidget* parent, const QString& caption,
                                          const QString& dir, const QString& filter)
{
    if (const auto answer = handled(parent, Kind::OpenFile, caption, filter, dir))
        return answer->text;
    return non_empty(QFileDialog::getOpenFileName(parent, caption, dir, filter));
}

std::optional<QString> get_save_file_name(QWidget* parent, const QString& caption,
                                          const QString& dir, const QString& filter)
{
    if (const auto answer = handled(parent, Kind::SaveFile, caption, filter, dir))
        return answer->text;
    return non_empty(QFileDialog::getSaveFileName(parent, caption, dir, filter));
}

std::optional<QString> get_existing_directory(QWidget* parent, const QString& caption,
                                              const QString& dir)
{
    if (const auto answer = handled(parent, Kind::Folder, caption, QString(), dir))
        return answer->text;
    return non_empty(QFileDialog::getExistingDirectory(parent, caption, dir));
}

bool print_setup(QWidget* parent, const QString& title, QPrinter& printer)
{
    if (const auto answer = handled(parent, Kind::Print, title, QString())) {
        if (answer->yes && answer->text) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(*answer->text);
        }
        return answer->yes;
    }
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(title);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace dialogs

#include "platform/dialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>

namespace dialogs {
namespace {

Handler* g_handler = nullptr;

std::optional<Answer> handled(QWidget* parent, Kind kind, const QString& title, const QString& text,
                              const QString& suggestion = QString())
{
    if (!g_handler)
        return std::nullopt;
    return g_handler->handle(parent, Request{kind, title, text, suggestion});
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
    if (!handled(parent, Kind::Information, title, text))
        show_box(parent, QMessageBox::Information, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void warning(QWidget* parent, const QString& title, const QString& text)
{
    if (!handled(parent, Kind::Warning, title, text))
        show_box(parent, QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void critical(QWidget* parent, const QString& title, const QString& text)
{
    if (!handled(parent, Kind::Critical, title, text))
        show_box(parent, QMessageBox::Critical, title, text, QMessageBox::Ok, QMessageBox::Ok);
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

} // namespace dialogs

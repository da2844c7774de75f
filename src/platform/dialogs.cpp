#include "dialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace dialogs {
namespace {

Handler* g_handler = nullptr;

std::optional<Answer> handled(QWidget* parent, Kind kind, const QString& title,
                              const QString& text, const QString& suggestion = QString())
{
    if (!g_handler)
        return std::nullopt;
    return g_handler->handle(parent, Request{kind, title, text, suggestion});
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
        QMessageBox::information(parent, title, text);
}

void warning(QWidget* parent, const QString& title, const QString& text)
{
    if (!handled(parent, Kind::Warning, title, text))
        QMessageBox::warning(parent, title, text);
}

void critical(QWidget* parent, const QString& title, const QString& text)
{
    if (!handled(parent, Kind::Critical, title, text))
        QMessageBox::critical(parent, title, text);
}

bool question(QWidget* parent, const QString& title, const QString& text)
{
    if (const auto answer = handled(parent, Kind::Question, title, text))
        return answer->yes;
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

bool warning_question(QWidget* parent, const QString& title, const QString& text)
{
    if (const auto answer = handled(parent, Kind::Question, title, text))
        return answer->yes;
    return QMessageBox::warning(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

std::optional<QString> get_text(QWidget* parent, const QString& title, const QString& label,
                                const QString& text, QLineEdit::EchoMode mode)
{
    if (const auto answer = handled(parent, Kind::TextInput, title, label, text))
        return answer->text;
    bool ok = false;
    const QString value = QInputDialog::getText(parent, title, label, mode, text, &ok);
    if (!ok)
        return std::nullopt;
    return value;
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

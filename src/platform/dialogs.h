#pragma once

#include <QLineEdit>
#include <QString>

#include <optional>

class QWidget;

// Every message box, input dialog and file dialog of the program goes through
// here, so that a test can answer them instead of a person (set_handler).
namespace dialogs {

enum class Kind { Information, Warning, Critical, Question, TextInput, OpenFile, SaveFile };

// One request to the person at the counter.
struct Request
{
    Kind kind;
    QString title;
    QString text;       // message, input label or file filter
    QString suggestion; // default text, or the starting folder/file of a file dialog
};

// The answer: for a question, yes; for input and files, the text (nullopt = cancelled).
struct Answer
{
    bool yes = false;
    std::optional<QString> text;
};

class Handler
{
public:
    virtual ~Handler() = default;
    virtual Answer handle(QWidget* parent, const Request& request) = 0;
};

// Routes all dialogs to the handler; nullptr goes back to the real dialogs.
void set_handler(Handler* handler);

void information(QWidget* parent, const QString& title, const QString& text);
void warning(QWidget* parent, const QString& title, const QString& text);
void critical(QWidget* parent, const QString& title, const QString& text);

// A Yes/No question; No is the default button. True when Yes was chosen.
bool question(QWidget* parent, const QString& title, const QString& text);

// A Yes/No question about something that cannot be undone: a warning box
// with No as the default button. A test handler sees it as a Question.
bool warning_question(QWidget* parent, const QString& title, const QString& text);

// A one-line text input; nullopt when cancelled.
std::optional<QString> get_text(QWidget* parent, const QString& title, const QString& label,
                                const QString& text = QString(),
                                QLineEdit::EchoMode mode = QLineEdit::Normal);

// File pickers; nullopt when cancelled.
std::optional<QString> get_open_file_name(QWidget* parent, const QString& caption,
                                          const QString& dir, const QString& filter);
std::optional<QString> get_save_file_name(QWidget* parent, const QString& caption,
                                          const QString& dir, const QString& filter);

} // namespace dialogs

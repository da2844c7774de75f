#pragma once

#include <QLineEdit>
#include <QString>
#include <QStringList>

#include <optional>

class QPrinter;
class QWidget;

// Every message box, input dialog and file dialog of the program goes through
// here, so that a test can answer them instead of a person (set_handler).
namespace dialogs {

enum class Kind {
    Information,
    Warning,
    Critical,
    Question,
    Choice,
    TextInput,
    OpenFile,
    SaveFile,
    Folder,
    Print
};

// One request to the person at the counter.
struct Request
{
    Kind kind;
    QString title;
    QString text;        // message, input label or file filter
    QString suggestion;  // default text, or the starting folder/file of a file dialog
    QStringList options; // the choice offered beside a text input (get_text_and_choice)
};

// The answer: for a question, yes; for input and files, the text (nullopt = cancelled).
// For a message, `scanned` is a code a barcode scanner typed while the box
// showed: the box closed, and the code is typed again, once the action that
// showed the box has finished, into whatever then has the keyboard. The real
// box and a test's handler both give it this way, so a scan is never lost to
// a box.
struct Answer
{
    bool yes = false;
    std::optional<QString> text;
    std::optional<QString> scanned;
    // For a text input with a choice: the option picked; none keeps the preselected one.
    std::optional<QString> option;
};

class Handler
{
public:
    virtual ~Handler() = default;
    virtual Answer handle(QWidget* parent, const Request& request) = 0;
};

// Routes all dialogs to the handler; nullptr goes back to the real dialogs.
void set_handler(Handler* handler);

// Messages with one OK button. Keys arriving faster than a person types and
// ending in Enter are a scan: it closes the box and is typed again (see Answer).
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

// A one-line text input with a choice of options beside it, `chosen`
// preselected: Enter accepts the text with the choice as it stands, and each
// option has its Alt key. A test handler sees a TextInput listing the
// options; nullopt when cancelled.
struct TextAndChoice
{
    QString text;
    int chosen = 0;
};
std::optional<TextAndChoice> get_text_and_choice(QWidget* parent, const QString& title,
                                                 const QString& label, const QString& choice_label,
                                                 const QStringList& options, int chosen);

// A question with three answers; the first is the default (Enter), the last
// is what Esc or closing the box chooses. The index of the answer chosen; a
// test handler answers with `text` (one of the answers), else the last.
int choice(QWidget* parent, const QString& title, const QString& text, const QStringList& answers);

// How far apart, at most, the keys of one scan arrive (milliseconds).
constexpr int kScanKeyGapMs = 50;

// File pickers; nullopt when cancelled.
std::optional<QString> get_open_file_name(QWidget* parent, const QString& caption,
                                          const QString& dir, const QString& filter);
std::optional<QString> get_save_file_name(QWidget* parent, const QString& caption,
                                          const QString& dir, const QString& filter);
// A folder picker; nullopt when cancelled.
std::optional<QString> get_existing_directory(QWidget* parent, const QString& caption,
                                              const QString& dir);

// The system print dialog (printer, copies, pages) for `printer`; true when
// the person chose to print. A test handler answers yes with `text` set to
// have the pages written to that PDF file instead of a printer.
bool print_setup(QWidget* parent, const QString& title, QPrinter& printer);

} // namespace dialogs

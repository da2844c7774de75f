#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The options every Tillora program answers without starting: --help and
// --version print and exit before the data folder or the store is touched.
namespace command_line {

struct Program
{
    QString name;        // as typed: "tillora"
    QString description; // one paragraph for --help
    // The GUI program passes Qt's own options (-platform, -style ...) on to
    // Qt; a command-line tool refuses what it does not know.
    bool accepts_other_arguments = false;
};

const Program& tillora();
const Program& tillora_seed();

// The version the programs report: the project's version.
QString version();

// What the program prints instead of starting, and the status it then exits
// with; nothing when it should start. `arguments` includes the program name.
struct Reply
{
    QString text;
    int exit_status = 0;
};
std::optional<Reply> reply_to(const QStringList& arguments, const Program& program);

// arguments as QStringList, decoded as the system decodes file names.
QStringList from_argv(int argc, char** argv);

} // namespace command_line

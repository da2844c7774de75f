#include "controllers/workbook_sheet.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace workbook {
namespace {

#ifdef Q_OS_WIN
std::filesystem::path fs_path(const QString& path)
{
    return std::filesystem::path(path.toStdU16String());
}
#else
std::filesystem::path fs_path(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}
#endif

} // namespace

void check(lxw_error error)
{
    if (error != LXW_NO_ERROR)
        throw std::runtime_error(lxw_strerror(error));
}

// Characters as a person counts them (a letter outside the BMP is one).
int char_count(const QString& text)
{
    int count = 0;
    for (const QChar c : text) {
        if (!c.isLowSurrogate())
            ++count;
    }
    return count;
}

void write_workbook(const QString& filepath, const std::function<void(lxw_workbook*)>& fill)
{
    const QFileInfo target(filepath);
    const QString partial = target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                            QStringLiteral(".partial-%1").arg(QCoreApplication::applicationPid());
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(QFile::encodeName(partial).constData(), &options);
    if (!book)
        throw std::runtime_error("cannot start the workbook");
    try {
        fill(book);
    } catch (...) {
        workbook_close(book);
        QFile::remove(partial);
        throw;
    }
    const lxw_error closed = workbook_close(book);
    if (closed != LXW_NO_ERROR) {
        QFile::remove(partial);
        throw std::runtime_error(lxw_strerror(closed));
    }
    std::error_code error;
    std::filesystem::rename(fs_path(partial), fs_path(filepath), error);
    if (error) {
        QFile::remove(partial);
        throw std::runtime_error(error.message());
    }
}

} // namespace workbook

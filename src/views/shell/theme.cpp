/*
 * Reads dark.qss from the configured assets folder and hands it to a window. load_stylesheet
 * returns nullopt without a word when the file is absent, and logs when it exists but will not
 * open; in both cases apply_stylesheet leaves the window untouched.
 */
#include "views/shell/theme.h"

#include "config.h"

#include <QDir>
#include <QFile>
#include <QWidget>

namespace theme {

std::optional<QString> load_stylesheet()
{
    const QString qss_path = QDir(config::paths().ASSETS_DIR).filePath(QStringLiteral("dark.qss"));
    if (!QFile::exists(qss_path))
        return std::nullopt;
    QFile file(qss_path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        logger::error(
            QStringLiteral("Failed to read stylesheet %1: %2").arg(qss_path, file.errorString()));
        return std::nullopt;
    }
    // Decoded as UTF-8 whatever the system locale is.
    return QString::fromUtf8(file.readAll());
}

void apply_stylesheet(QWidget* window)
{
    if (const auto sheet = load_stylesheet())
        window->setStyleSheet(*sheet);
}

} // namespace theme

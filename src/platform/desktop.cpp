#include "platform/desktop.h"

#include <QDesktopServices>
#include <QUrl>

namespace desktop {
namespace {
Opener g_opener;
}

bool open_file(const QString& path)
{
    if (g_opener)
        return g_opener(path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void set_opener(Opener opener)
{
    g_opener = std::move(opener);
}

} // namespace desktop

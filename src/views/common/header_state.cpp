#include "views/common/header_state.h"

#include "config.h"

#include <QDir>
#include <QHeaderView>
#include <QSettings>

namespace {

QSettings view_state()
{
    return QSettings(QDir(config::paths().DATA_DIR).filePath(QStringLiteral("view_state.ini")),
                     QSettings::IniFormat);
}

} // namespace

namespace header_state {

bool restore(QHeaderView* header, const QString& key)
{
    QSettings settings = view_state();
    settings.beginGroup(key);
    // A header kept by a version with other columns would put widths on the
    // wrong ones.
    if (settings.value(QStringLiteral("columns")).toInt() != header->count())
        return false;
    return header->restoreState(settings.value(QStringLiteral("state")).toByteArray());
}

void save(const QHeaderView* header, const QString& key)
{
    QSettings settings = view_state();
    settings.beginGroup(key);
    settings.setValue(QStringLiteral("columns"), header->count());
    settings.setValue(QStringLiteral("state"), header->saveState());
    settings.sync();
    // Losing the widths is no reason to stop anyone's work.
    if (settings.status() != QSettings::NoError)
        logger::warning(QStringLiteral("Column widths not saved to ") + settings.fileName());
}

} // namespace header_state

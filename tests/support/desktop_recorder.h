#pragma once

#include "platform/desktop.h"

#include <QStringList>

// Stands in for the desktop: records every file handed over to be opened and
// answers as told (true: a viewer took it).
class DesktopRecorder final
{
public:
    DesktopRecorder()
    {
        desktop::set_opener([this](const QString& path) {
            opened << path;
            return accepts;
        });
    }
    ~DesktopRecorder() { desktop::set_opener({}); }
    DesktopRecorder(const DesktopRecorder&) = delete;
    DesktopRecorder& operator=(const DesktopRecorder&) = delete;

    QStringList opened;
    bool accepts = true;
};

// Tillora: start-up in a fixed order — configuration, the store, then the GUI.
#include "config.h"
#include "database/seed.h"

#include <QFileInfo>

#include <cstdio>

int main(int argc, char* argv[])
{
    QString error;
    const QString executable = argc > 0 ? QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteFilePath()
                                        : QString();
    if (!config::initialize(executable, &error)) {
        std::fprintf(stderr, "Tillora cannot start: %s\n", qPrintable(error));
        return 1;
    }
    if (!prepare_store())
        return 1;
    return 0;
}

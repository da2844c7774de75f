#pragma once

#include <QString>

#include <functional>

// Hands a finished file to the desktop's default application for its type
// (a PDF viewer for receipts, an image viewer for barcodes). Tests replace the
// opener so that nothing is launched.
namespace desktop {

using Opener = std::function<bool(const QString& path)>;

// True when the desktop accepted the file.
bool open_file(const QString& path);

// Replaces the opener; an empty function restores the desktop's own.
void set_opener(Opener opener);

} // namespace desktop

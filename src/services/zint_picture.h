#pragma once

#include <QByteArray>
#include <QString>

// What zint draws and how.
struct ZintOptions
{
    int symbology = 0;
    float scale = 1.0f;  // one module is 2 x scale pixels
    float height = 0.0f; // in modules; 0 keeps the symbology's own
    int whitespace_width = 0;
    int whitespace_height = 0;
    int dots_per_meter = 10000;
    bool show_text = false;
    bool unicode = false; // the data is UTF-8 text rather than bytes
};

// Encodes the data and writes a black-on-white PNG at path (through a
// temporary file, so a failure never leaves a picture behind). Throws with
// zint's own message when the data cannot be encoded.
void save_zint_picture(const QByteArray& data, const ZintOptions& options, const QString& path);

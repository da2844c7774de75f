#pragma once

#include <QByteArray>
#include <QImage>

// The ESC/POS commands a roll printer is driven with. Pictures go as raster
// bit images (GS v 0), so whatever the PDF shows prints exactly as shown,
// whatever the printer's own fonts can hold.
namespace escpos {

// Grey levels below this print as a dot: a quarter grey already prints, so
// the documents' light grey rules and the soft edges of small text stay.
constexpr int kInkThreshold = 192;

// ESC @: clears what an earlier job left set.
QByteArray initialise();

// The picture's first `row_limit` rows (all when negative) as GS v 0 commands,
// `band_rows` rows each (printers hold a limited image in their buffer).
// Dark pixels print; a picture wider than `dots` is cut at the right.
QByteArray raster(const QImage& picture, int dots, int band_rows = 256, int row_limit = -1);

// Feeds the printed part past the cutter, then a partial cut (GS V 66).
QByteArray feed_and_cut(int feed_lines = 4);

// ESC p: a pulse on the drawer pin (2 or 5) of `pulse_ms` milliseconds.
QByteArray drawer_kick(int pin, int pulse_ms);

// DLE EOT 4: asks for the roll paper sensor; the printer answers one byte.
QByteArray paper_status_query();
// Whether that answer says the paper has run out. Bytes that are not a
// status answer say nothing.
bool paper_out(char status);

// How many rows of the picture to print: down to its last printed row and
// `margin_rows` more, the blank paper below left off.
int printed_rows(const QImage& picture, int margin_rows);

} // namespace escpos

#pragma once

#include "platform/pdf_layout.h"

#include <QString>

#include <optional>

// A document's own number as a Code 128 barcode printed on it, so that a
// scanner at the till finds the sale (or credit note) it came from. The bars
// are drawn as filled boxes rather than a picture: a picture is smoothed when
// drawn at another size, and the smoothed edges of thin bars print as ink on
// a roll printer, which joins them.
namespace document_barcode {

// One module on an A4 page: 0.254 mm, a whole number of dots at 300 and
// 600 dpi.
constexpr double kA4ModulePoints = 0.72;

// The bars of `number`, `module_points` a module, quiet zones included,
// narrowed to `room` points when they would be wider. Nothing for an empty
// number or one Code 128 cannot carry (logged): the document prints without
// them.
std::optional<pdf::Block> bars(const QString& number, double module_points, double room);

// The same on a roll `page_width` points wide that its printer prints `dots`
// dots across: two dots a module, so that every bar is whole dots, or one
// when two would not fit.
std::optional<pdf::Block> roll_bars(const QString& number, double page_width, int dots,
                                    double room);

} // namespace document_barcode

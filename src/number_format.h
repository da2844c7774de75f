#pragma once

#include <QString>

// Numbers as text, the same way everywhere.
namespace number_format {

// The shortest text that reads back as the same double, always with a decimal
// part: 2 -> "2.0", 12.5 -> "12.5", -3 -> "-3.0".
QString shortest(double value);

} // namespace number_format

#pragma once

#include <QString>

// Numbers as text, the same way everywhere.
namespace number_format {

// The shortest text that reads back as the same double, always with a decimal
// part: 2 -> "2.0", 12.5 -> "12.5", -3 -> "-3.0".
QString shortest(double value);

// Fixed point with `decimals` digits, correctly rounded from the double, exact
// halves to the even neighbour: 2.675 -> "2.67" (its double lies below), 0.125 -> "0.12".
QString fixed(double value, int decimals);

// Money as it is shown and recorded: the double nearest to fixed(value, 2).
double cents(double value);

} // namespace number_format

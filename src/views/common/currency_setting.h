#pragma once

#include <QString>

// The currency symbol the settings hold; "$" when none is stored or the
// settings cannot be read.
QString currency_symbol_setting();

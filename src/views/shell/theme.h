#pragma once

#include <QString>

#include <optional>

namespace theme {

// The application stylesheet, dark.qss from the assets folder. nullopt when
// there is none (no report) or it cannot be read (logged).
std::optional<QString> load_stylesheet();

} // namespace theme

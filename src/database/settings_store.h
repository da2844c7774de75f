#pragma once

#include <QString>

#include <map>
#include <optional>

// The store's settings rows, key to value.
using SettingsMap = std::map<QString, QString>;

// Every settings row, read in a scope of its own; nullopt when the read failed
// (the failure is logged).
std::optional<SettingsMap> read_settings();

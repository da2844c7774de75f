#pragma once

// Raised by every Database::reopen_all(): what was read from the store under
// another value may come from content since replaced (a restore).
namespace Database {
unsigned store_generation();
} // namespace Database

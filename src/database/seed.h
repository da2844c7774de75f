#pragma once

// Creates missing tables, then adds whatever of the first-run content the
// store lacks: the administrator, default settings and a sample catalogue.
// Everything it adds is kept only if all of it succeeds. Throws on failure.
void seed_database();

// Start-up's store preparation: a missing shop.db is created and seeded, an
// existing one is brought up to date. Returns false (after logging the
// CRITICAL line) when the program cannot go on.
bool prepare_store();

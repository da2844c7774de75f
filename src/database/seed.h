#pragma once

// Creates missing tables, then adds whatever of the first-run content the
// store lacks: the administrator, default settings and a sample catalogue.
// Schema and rows are one transaction, kept only if all of it succeeds.
// Throws on failure.
void seed_database();

// Start-up's store preparation, in one transaction: brings the schema up to
// date and adds what a store lacks of its first-run content (an administrator
// when there is no account, missing default settings, and the sample
// catalogue only in a store that never had products). So a first start cut
// short at any point ends, on the next start, with a store one can log in to.
// Returns false (after logging the CRITICAL line) when the program cannot go on.
bool prepare_store();

#pragma once

#include "database/session.h"

#include <QString>

// Repeated failed log-ins under one name (passwords and till PINs alike):
// after kFreeFailures, each further try waits, 30 s doubling up to 15 min.
// Kept in the store, so restarting the program does not reset the wait.
namespace login_throttle {

constexpr int kFreeFailures = 5;
constexpr int kFirstWaitSeconds = 30;
constexpr int kLongestWaitSeconds = 15 * 60;

// How long the next try must wait after `failures` failures in a row.
int wait_after(int failures);

// Seconds left before `name` may be tried again; 0 when it may now.
int seconds_left(Session& s, const QString& name);

void record_failure(Session& s, const QString& name);

// A success forgets the failures.
void reset(Session& s, const QString& name);

// "30 seconds", "2 minutes 5 seconds": the wait in words.
QString wait_text(int seconds);

} // namespace login_throttle

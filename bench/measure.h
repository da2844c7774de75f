#pragma once

#include <QString>

#include <functional>
#include <vector>

// Times of one operation, in milliseconds.
struct Timing
{
    double median = 0.0;
    double p10 = 0.0;
    double p90 = 0.0;
    // The calling thread's CPU time of a run (median), which a loaded
    // machine does not inflate as it does the wall time.
    double cpu_median = 0.0;
};

// Runs fn `warmup` times untimed, then `runs` times timed; `setup`, when
// given, runs untimed before every run. `reported`, when given, gives each
// run's figure (a part of it that the program times itself) in place of the
// whole run's time.
Timing measure(const std::function<void()>& fn, int runs, int warmup = 3,
               const std::function<void()>& setup = {},
               const std::function<double()>& reported = {});

// One line of the report: an operation and, where there is one, the bare
// SQLite statement(s) that return the same rows on the same connection.
struct BenchRow
{
    QString name;
    std::function<void()> operation;
    std::function<void()> bare; // may be empty
    int runs = 30;
    double budget_ms = 0.0;      // 0: no budget of its own
    std::function<void()> setup; // untimed, before every run
    int bare_runs = 0;           // 0: as many as `runs`
    int warmup = 3;
    std::function<double()> reported = {}; // see measure()
};

struct BenchResult
{
    QString name;
    Timing operation;
    bool has_bare = false;
    Timing bare;
    double budget_ms = 0.0;
};

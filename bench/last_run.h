#pragma once

#include <QHash>
#include <QString>

// The figures of an earlier run (the file --json wrote), so a run shows
// beside each row what it took last time and whether it got slower.
struct LastRun
{
    QString path;
    QString store;                    // the store key the figures were taken on
    QHash<QString, double> median_ms; // by row name
    double peak_rss_kb = 0.0;

    bool loaded() const { return !path.isEmpty(); }
};

// Empty (not loaded) when the file is missing or not a bench report.
LastRun read_last_run(const QString& path);

enum class Change { None, Slower, Faster };

// Timings swing by a few percent run to run and by a fraction of a
// millisecond on the smallest rows: only a change beyond both counts.
Change compare_with_last(double now_ms, double last_ms);

// "+31 % slower", "-12 %", "" when there is no figure to compare with.
QString change_text(double now_ms, double last_ms);

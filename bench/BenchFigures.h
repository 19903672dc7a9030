#pragma once

#include <QString>

#include <optional>
#include <string>

// One figure of the run's summary: a value, the baseline it is compared with (measured in the
// same run), and the goal it is held to.
struct Figure {
    std::string name;
    double value = 0;
    std::string unit;
    std::string baselineName;
    double baseline = 0;  // 0: no baseline
    std::string goal;
    std::optional<bool> met;
};

void AddFigure(const Figure& figure);
// Prints every figure added so far as a table.
void PrintFigures();

// Wall and CPU time of `wc -l path` (the best of a few runs, the file being in the page cache).
struct Timing {
    double wallMs = 0;
    double cpuMs = 0;
};
Timing WcLines(const QString& path);
// Wall time of reading path whole into a small reused buffer (the best of a few runs).
double PlainReadMs(const QString& path);

// VmRSS of this process, in megabytes.
double ResidentMb();
// CPU time of this process, all threads, in milliseconds.
double ProcessCpuMs();
double NowMs();
// Waits until memory handed back on helper threads is gone, so a resident figure counts only
// what is alive.
void SettleMemory();
// File size in bytes.
qint64 FileSize(const QString& path);

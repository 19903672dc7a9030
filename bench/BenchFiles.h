#pragma once

#include <QString>

// The files the benchmarks read, made once per run in a scratch folder.
struct BenchFiles {
    QString utf8Small;   // 10 MB of UTF-8 log lines
    QString utf8Medium;  // 100 MB
    QString utf8Large;   // 1 GB
    QString sjisMedium;  // 100 MB of the same lines in Shift_JIS
    QString singleLine;  // one 20 MB line
};

// The paths of the files in folder.
BenchFiles BenchFilesIn(const QString& folder);

// Writes every file into folder: log lines of 100 bytes (ending in LF), about one in three with
// Japanese words. Returns false with a message on stderr when writing fails.
bool GenerateBenchFiles(const QString& folder);

// The benchmarks' files, set by main before the benchmarks run.
const BenchFiles& Files();
void SetFiles(const BenchFiles& files);

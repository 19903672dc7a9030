/*
 * Entry point for the benchmarks, with two modes chosen on the command line. One generates the
 * input files into a folder. The other runs every registered benchmark on those files and prints
 * the collected figures. Its own options are removed before the remaining arguments go to
 * QApplication and the benchmark library.
 */
#include "BenchFigures.h"
#include "BenchFiles.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <vector>

void RegisterLoadBenchmarks();
void RegisterMarksBenchmarks();
void RegisterViewBenchmarks();
void RegisterHighlightBenchmarks();
void RegisterFindBenchmarks();
bool GenerateFindFile(const QString& folder);

// kelmora_bench --generate DIR   writes the benchmark files into DIR
// kelmora_bench --files DIR [benchmark options]   runs the benchmarks on them and prints the figures
int main(int argc, char** argv) {
    // A platform set by the caller is kept, and offscreen is used otherwise, so views can be
    // created without a display. It has to be set before QApplication is constructed.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    std::vector<char*> rest;
    QString folder;
    bool generate = false;
    for (int i = 0; i < argc; ++i) {
        // The last --files or --generate wins. A flag with no folder after it passes through with
        // the rest, as does argv[0].
        if ((std::strcmp(argv[i], "--files") == 0 || std::strcmp(argv[i], "--generate") == 0) && i + 1 < argc) {
            generate = std::strcmp(argv[i], "--generate") == 0;
            folder = QString::fromLocal8Bit(argv[++i]);
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (folder.isEmpty()) {
        std::fprintf(stderr, "usage: %s --generate DIR | --files DIR [benchmark options]\n", argv[0]);
        return 2;
    }
    // Generating creates no QApplication and runs no benchmark.
    if (generate) return GenerateBenchFiles(folder) && GenerateFindFile(folder) ? 0 : 1;

    int count = int(rest.size());
    // count is shared: QApplication and then benchmark::Initialize may each take out the arguments
    // they know, so the library sees only what Qt left.
    QApplication app(count, rest.data());
    SetFiles(BenchFilesIn(folder));
    RegisterLoadBenchmarks();
    RegisterMarksBenchmarks();
    RegisterViewBenchmarks();
    RegisterHighlightBenchmarks();
    RegisterFindBenchmarks();
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Printed after Shutdown, so the summary table follows the library's own report.
    PrintFigures();
    return 0;
}

/*
 * Measures the line filter on a generated 1.2 GB log in which one line in five holds ERROR. The
 * document is read once per process and shared by four benchmarks. They cover a complete search on
 * all cores into FilteredLines, the same search through LiveSearch and an event loop, a rescan of
 * the tail after a small append, and random access to rows. Each benchmark reports medians or
 * single figures through AddFigure, and some check a goal in place. GenerateFilterFile must have
 * written the file first; without it, each benchmark skips with an error.
 */
#include "BenchFigures.h"
#include "BenchFiles.h"
#include "DocumentReader.h"
#include "FilteredLines.h"
#include "LineSearch.h"
#include "LiveSearch.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// 11.76 million lines of 102 bytes (1.2 GB), one in five an ERROR: 2.35 million matching lines.
constexpr qint64 kFilterLines = 11760000;
constexpr int kLineBytes = 102;

QString FilterFile() {
    // The file sits beside the large UTF-8 file, so Files() must already be set.
    return QFileInfo(Files().utf8Large).absolutePath() + "/filter-1200M.log";
}

const std::shared_ptr<TextDocument>& FilterDocument() {
    // Read on first use and kept for the process. The first call comes before any timed loop, so
    // loading is never measured. Each benchmark skips when the pointer is null.
    static std::shared_ptr<TextDocument> document = ReadDocumentFile(FilterFile(), nullptr).document;
    return document;
}

// Takes the vector by value so sorting leaves the caller's samples untouched. For an even count it
// takes the upper middle: {3,1,4,2} sorts to {1,2,3,4} and gives 3. An empty vector gives 0.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The peak resident memory since the last reset, in megabytes; the reset makes the current
// resident size the peak (Linux's clear_refs).
void ResetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// VmHWM is in kilobytes and is divided by 1024 to give megabytes; the result is 0 if the line is
// absent.
double PeakResidentMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

const FindQuery kError{QStringLiteral("ERROR"), false, false};

// The whole filter, as the live search runs it on its thread: every core searches, the rows are
// kept as they arrive; until the last one. Also the time to the first rows.
void FilterComplete(benchmark::State& state) {
    const auto& document = FilterDocument();
    if (!document) {
        state.SkipWithError("no filter file");
        return;
    }
    // wc -l on the same file is the wall and CPU baseline, measured once before the iterations.
    const Timing wc = WcLines(FilterFile());
    const DocumentSnapshot snapshot(document);
    const LineMatcher matcher(kError);
    std::vector<double> walls, cpus, firsts, peaks;
    qint64 rows = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        // A fresh FilteredLines each iteration keeps rows from an earlier run out of the count.
        FilteredLines lines;
        lines.Reset(std::make_shared<DocumentLines>(document));
        // Settling first means the peak counts only what this iteration grows by, not memory the
        // previous one freed late.
        SettleMemory();
        const double before = ResidentMb();
        ResetPeakMemory();
        const double cpu = ProcessCpuMs();
        const double start = NowMs();
        double first = 0;
        SearchLines(snapshot, matcher, 0, {}, {}, [&](LineBatch& batch) {
            if (first == 0 && !batch.lines.empty()) first = NowMs() - start;
            for (const FoundLine& line : batch.lines) lines.Append(LineNumber(line.line), CharOffset(line.units));
            return true;
        });
        // Compact falls inside the timed span, and MemoryBytes is read after it.
        lines.Compact();
        walls.push_back(NowMs() - start);
        cpus.push_back(ProcessCpuMs() - cpu);
        firsts.push_back(first);
        // The peak minus the resident size just before: the extra memory that the search and its
        // rows needed.
        peaks.push_back(PeakResidentMb() - before);
        // Taken from the last iteration; every run searches the same unchanged document.
        rows = lines.LineCount().get();
        bytes = lines.MemoryBytes();
        state.SetIterationTime(walls.back() / 1000);
    }
    state.counters["rows"] = double(rows);
    SettleMemory();
    // Goals are judged on medians; with three iterations, that is the middle run.
    AddFigure({"filter ERROR, 1.2 GB, 11.76 M lines, complete", Median(walls), "ms", "wc -l", wc.wallMs,
               "< 295 ms (0.5 x klogg's best)", Median(walls) < 295});
    AddFigure({"filter ERROR, 1.2 GB, CPU", Median(cpus), "ms", "wc -l (CPU)", wc.cpuMs, "< 3400 ms (klogg)",
               Median(cpus) < 3400});
    AddFigure({"filter ERROR, 1.2 GB, time to the first rows", Median(firsts), "ms", "", 0, "", std::nullopt});
    AddFigure(
        {"filter ERROR, 1.2 GB, peak memory above the loaded document", Median(peaks), "MB", "", 0, "", std::nullopt});
    // Bytes per row; for example, 2352000 rows held in 11.76 MB would give 5 B/row.
    AddFigure({"filter ERROR, rows held (" + std::to_string(rows) + " rows)", double(bytes) / double(rows), "B/row", "",
               0, "", std::nullopt});
    // Read after SettleMemory, so memory freed after the search no longer counts.
    AddFigure({"process resident with the document and its rows", ResidentMb(), "MB", "", 0,
               "< 82 MB (0.5 x klogg's 164)", ResidentMb() < 82});
}

// The same through the live search and the event loop, as the window gets it.
void FilterLive(benchmark::State& state) {
    const auto& document = FilterDocument();
    if (!document) {
        state.SkipWithError("no filter file");
        return;
    }
    std::vector<double> walls, firsts;
    for (auto _ : state) {
        LiveSearch live;
        QEventLoop loop;
        double first = 0;
        // Failure also ends the loop, so exec returns even when the search fails.
        QObject::connect(&live, &LiveSearch::Completed, &loop, &QEventLoop::quit);
        QObject::connect(&live, &LiveSearch::Failed, &loop, &QEventLoop::quit);
        const double start = NowMs();
        // LinesFound may fire many times; only the first sets first.
        QObject::connect(&live, &LiveSearch::LinesFound, &loop, [&] {
            if (first == 0) first = NowMs() - start;
        });
        live.Search(document, {kError, false, true});
        loop.exec();
        walls.push_back(NowMs() - start);
        firsts.push_back(first);
        state.SetIterationTime(walls.back() / 1000);
    }
    AddFigure({"live filter ERROR, 1.2 GB, complete (event loop)", Median(walls), "ms", "", 0, "", std::nullopt});
    AddFigure({"live filter ERROR, 1.2 GB, first rows shown", Median(firsts), "ms", "", 0, "", std::nullopt});
}

// What an append of 1 KB costs the filter: the old last line and the lines after it searched, the
// grown row dropped and the new ones kept.
void FilterAppend(benchmark::State& state) {
    const auto& document = FilterDocument();
    if (!document) {
        state.SkipWithError("no filter file");
        return;
    }
    const DocumentSnapshot snapshot(document);
    const LineMatcher matcher(kError);
    FilteredLines lines;
    lines.Reset(std::make_shared<DocumentLines>(document));
    // 1024 / 102 is 10, so the rescan starts 11 lines from the end; with a LineCount of 11760000,
    // from is 11759989. The document never changes, so each iteration repeats the same work.
    const qint64 from = snapshot.LineCount() - 1 - 1024 / kLineBytes;
    std::vector<double> cpus;
    for (auto _ : state) {
        const double cpu = ProcessCpuMs();
        const double start = NowMs();
        // Dropping first keeps the rows found again from those lines from being held twice.
        lines.DropFrom(LineNumber(from));
        SearchLines(snapshot, matcher, from, {}, {}, [&](LineBatch& batch) {
            for (const FoundLine& line : batch.lines) lines.Append(LineNumber(line.line), CharOffset(line.units));
            return true;
        });
        cpus.push_back(ProcessCpuMs() - cpu);
        state.SetIterationTime((NowMs() - start) / 1000);
    }
    // cpus are in milliseconds. The figure is scaled to microseconds, while the goal compares the
    // median with 5 ms, which is the same 5000 us.
    AddFigure({"filter after a 1 KB append to 1.2 GB (CPU)", Median(cpus) * 1000, "us", "", 0, "< 5000 us",
               Median(cpus) < 5});
}

// Random access to the k-th row and appends, over 2.35 M rows of 11.76 M lines.
void RowAccess(benchmark::State& state) {
    const auto& document = FilterDocument();
    if (!document) {
        state.SkipWithError("no filter file");
        return;
    }
    FilteredLines lines;
    lines.Reset(std::make_shared<DocumentLines>(document));
    double appendNs = 0;
    double randomNs = 0;
    for (auto _ : state) {
        // Each iteration starts from empty rows, so the append count is the same every time.
        lines.Reset(std::make_shared<DocumentLines>(document));
        std::mt19937_64 random(1);
        double start = NowMs();
        // Every fifth line with an offset of 101 gives 2352000 rows, as many as the ERROR lines in
        // the filter file.
        for (qint64 line = 0; line < kFilterLines; line += 5) lines.Append(LineNumber(line), CharOffset(101));
        // Appends are timed before Compact, so the per-row figure leaves compacting out.
        appendNs = (NowMs() - start) * 1e6 / double(lines.LineCount().get());
        lines.Compact();
        const qint64 rows = lines.LineCount().get();
        qint64 sum = 0;
        start = NowMs();
        // A fixed seed picks the same million rows on every run. Summing the lookups keeps them
        // from being optimised away.
        for (int k = 0; k < 1000000; ++k) sum += lines.FileLine(LineNumber(qint64(random() % quint64(rows)))).get();
        // Milliseconds times 1e6 gives nanoseconds for the million lookups, and dividing by 1e6
        // gives the cost of one lookup.
        randomNs = (NowMs() - start) * 1e6 / 1e6;
        benchmark::DoNotOptimize(sum);
        // The manual time is fixed at 1 ms; this benchmark's figures go through AddFigure instead.
        state.SetIterationTime(1e-3);
    }
    AddFigure({"row append (2.35 M rows)", appendNs, "ns", "", 0, "", std::nullopt});
    AddFigure({"random k-th row (2.35 M rows)", randomNs, "ns", "", 0, "", std::nullopt});
    // Memory per row after Compact, held to under 8 bytes.
    AddFigure({"rows held, one line in five", double(lines.MemoryBytes()) / double(lines.LineCount().get()), "B/row",
               "", 0, "< 8", double(lines.MemoryBytes()) / double(lines.LineCount().get()) < 8});
}

}  // namespace

bool GenerateFilterFile(const QString& folder) {
    QFile file(folder + "/filter-1200M.log");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // 50 lines, ten of them errors, written again and again.
    static const char* const levels[] = {"INFO ", "DEBUG", "WARN ", "INFO ", "ERROR"};
    QByteArray block;
    for (int n = 0; n < 50; ++n) {
        // The formatted line is well under 101 characters; spaces pad it to 101, so with the LF
        // each line is exactly 102 bytes.
        QByteArray line = QString::asprintf("2024-03-14 10:%02d:%02d.%03d [worker-%d] %s request id=%07d took %d ms",
                                            n % 60, (n * 7) % 60, n * 13 % 1000, n % 8, levels[n % 5], n * 7919, n % 97)
                              .toLatin1();
        line.append(QByteArray(kLineBytes - 1 - line.size(), ' '));
        block += line + '\n';
    }
    // 11760000 / 50 = 235200 copies of the 5100-byte block give 1199520000 bytes and 11.76 million
    // lines. A short write stops generation with false.
    for (qint64 k = 0; k < kFilterLines / 50; ++k)
        if (file.write(block) != block.size()) return false;
    return true;
}

void RegisterFilterBenchmarks() {
    // Every filter benchmark uses manual time in milliseconds and a fixed iteration count: three
    // for the whole-file runs, 200 for the cheap append, and one for row access.
    auto timed = [](benchmark::internal::Benchmark* b, int iterations) {
        b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(iterations);
    };
    timed(benchmark::RegisterBenchmark("Filter/error-1.2GB", FilterComplete), 3);
    timed(benchmark::RegisterBenchmark("Filter/live-error-1.2GB", FilterLive), 3);
    timed(benchmark::RegisterBenchmark("Filter/append-1KB-to-1.2GB", FilterAppend), 200);
    timed(benchmark::RegisterBenchmark("Filter/rows", RowAccess), 1);
}

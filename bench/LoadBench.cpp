/*
 * Times how long log files take to load and reload. Each benchmark reads the file with
 * ReadDocumentFile or LoadDocumentFileNow, shows it in the shared bench view and paints, then
 * reports the result through AddFigure beside a wc -l timing of the same file. First loads clear
 * the view before each timed read-index-paint. The reload benchmarks load a document once and then
 * change the file on disk between iterations, by an append, a one-byte flip or a new timestamp,
 * and check the LoadKind the reload reports. All of them use manual time, so only the span from
 * the read to the paint counts.
 */
#include "BenchFigures.h"
#include "BenchFiles.h"
#include "BenchView.h"
#include "DocumentReader.h"

#include <benchmark/benchmark.h>

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

// Takes the middle of a sorted copy; for an even count it is the upper middle value, e.g. {4, 1,
// 3, 2} sorts to {1, 2, 3, 4} and gives index 2, which is 3; no values gives 0.
double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A first load: read, index and show the file, the old document dropped beforehand.
void FirstLoad(benchmark::State& state, QString path, std::string label, std::string timeGoal) {
    TextView& view = BenchView();
    const double sizeMb = FileSize(path) / 1e6;
    const Timing wc = WcLines(path);
    std::vector<double> times;
    double resident = 0;
    for (auto _ : state) {
        // The clear and SettleMemory run before the start time is taken, so freeing the last
        // iteration's document falls outside the timed span.
        view.Clear();
        SettleMemory();
        const double start = NowMs();
        DocumentRead read = ReadDocumentFile(path, nullptr);
        view.SetDocument(read.document);
        PaintNow();
        const double elapsed = NowMs() - start;
        state.SetIterationTime(elapsed / 1000);
        times.push_back(elapsed);
        // The time is pushed before this check, so a failed load still counts in the median.
        if (read.kind != LoadKind::Replaced) state.SkipWithError("load failed");
        // Overwritten each iteration: the figure holds the resident size after the last load.
        resident = ResidentMb();
    }
    const double shown = Median(times);
    state.counters["x_wc_l"] = shown / wc.wallMs;
    state.counters["best_ms"] = *std::min_element(times.begin(), times.end());
    state.counters["worst_ms"] = *std::max_element(times.begin(), times.end());
    state.counters["rss_MB"] = resident;
    // The pass or fail value exists only when a time goal is given: 1500 ms for files over 500 MB,
    // else 250 ms, e.g. 100 MB must show within 250 ms.
    AddFigure({"first load " + label + " (shown)", shown, "ms", "wc -l", wc.wallMs, timeGoal,
               timeGoal.empty() ? std::nullopt : std::optional<bool>(shown <= (sizeMb > 500 ? 1500 : 250))});
    // For a 100 MB file the limit is 1.3 × 100 + 60 = 190 MB.
    const double residentGoal = 1.3 * sizeMb + 60;
    AddFigure({"resident after load " + label, resident, "MB", "file size", sizeMb,
               "< 1.3 x size + 60 MB = " + std::to_string(int(residentGoal)) + " MB", resident < residentGoal});
    view.Clear();
}

// A private copy of the 100 MB file that the reload benchmarks change.
QString ReloadCopy() {
    const QString copy = Files().utf8Medium + ".reload";
    // QFile::copy will not overwrite an existing file, so a copy left from an earlier run is
    // removed first.
    QFile::remove(copy);
    QFile::copy(Files().utf8Medium, copy);
    ::sync();  // no write-back of the copy while the figures run
    return copy;
}

void ReloadAfterAppend(benchmark::State& state) {
    TextView& view = BenchView();
    const QString path = ReloadCopy();
    const Timing wc = WcLines(path);
    auto document = ReadDocumentFile(path, nullptr).document;
    view.SetDocument(document);
    PaintNow();
    // Repeats the line until it reaches at least 1024 bytes, cuts it to 1023 and ends it with a
    // newline, so each append is exactly 1024 bytes and ends a line.
    QByteArray kilobyte;
    while (kilobyte.size() < 1024) kilobyte += "2024-03-14 10:00:00.000 [worker-1] INFO  appended 追記 line\n";
    kilobyte.truncate(1023);
    kilobyte.append('\n');
    std::vector<double> cpu;
    std::vector<double> wall;
    // O_APPEND makes every write land at the current end of the file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    for (auto _ : state) {
        // The append happens before the start time is taken, so only the reload, the show and the
        // paint are timed.
        if (::write(fd, kilobyte.constData(), size_t(kilobyte.size())) != kilobyte.size()) state.SkipWithError("write");
        const double startCpu = ProcessCpuMs();
        const double start = NowMs();
        DocumentRead read = LoadDocumentFileNow(path, document);
        view.ShowDocument(read.document);
        PaintNow();
        const double elapsed = NowMs() - start;
        cpu.push_back(ProcessCpuMs() - startCpu);
        wall.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000);
        if (read.kind != LoadKind::Appended) state.SkipWithError("not appended");
    }
    ::close(fd);
    const double medianCpu = Median(cpu);
    state.counters["cpu_ms"] = medianCpu;
    // CPU is set beside wc -l's CPU time, not its wall time, so time spent waiting does not sway
    // the ratio.
    state.counters["x_wc_l_cpu"] = medianCpu / wc.cpuMs;
    AddFigure({"reload after 1 KB append to 100 MB (CPU)", medianCpu, "ms", "wc -l (CPU)", wc.cpuMs, "< 2 x wc -l CPU",
               medianCpu < 2 * wc.cpuMs});
    AddFigure({"reload after 1 KB append to 100 MB (wall)", Median(wall), "ms", "wc -l", wc.wallMs, "", std::nullopt});
    view.Clear();
    QFile::remove(path);
}

void ReloadAfterMiddleChange(benchmark::State& state) {
    TextView& view = BenchView();
    const QString path = ReloadCopy();
    const Timing wc = WcLines(path);
    auto document = ReadDocumentFile(path, nullptr).document;
    view.SetDocument(document);
    // An ASCII byte near the middle (the padding before a line's end), so the file stays UTF-8.
    QFile file(path);
    file.open(QIODevice::ReadWrite);
    // Reads up to 200 bytes from the middle to find the next line end; the byte just before it is
    // the one that is flipped.
    const qint64 middle = file.size() / 2;
    file.seek(middle);
    const qint64 lineEnd = middle + file.read(200).indexOf('\n');
    const int fd = file.handle();
    std::vector<double> times;
    char flip = '.';
    for (auto _ : state) {
        // pwrite leaves the file position alone; the byte alternates between '.' and ' ', so each
        // iteration writes a different byte than the one before it.
        if (::pwrite(fd, &flip, 1, lineEnd - 1) != 1) state.SkipWithError("write");
        flip = flip == '.' ? ' ' : '.';
        const double start = NowMs();
        // Reloads against the document the view shows, so each iteration compares with the result
        // of the previous one.
        DocumentRead read = LoadDocumentFileNow(path, view.Document());
        view.ShowDocument(read.document);
        PaintNow();
        const double elapsed = NowMs() - start;
        times.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000);
        // A changed byte inside the file has to give a full replacement, not an append or an
        // unchanged result.
        if (read.kind != LoadKind::Replaced) state.SkipWithError("not replaced");
    }
    AddFigure({"reload after a 1-byte change mid 100 MB", Median(times), "ms", "wc -l", wc.wallMs, "", std::nullopt});
    view.Clear();
    QFile::remove(path);
}

void ReloadUnchanged(benchmark::State& state) {
    TextView& view = BenchView();
    const QString path = Files().utf8Medium;
    const Timing wc = WcLines(path);
    auto document = ReadDocumentFile(path, nullptr).document;
    view.SetDocument(document);
    std::vector<double> times;
    for (auto _ : state) {
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, 0);
        const double start = NowMs();
        DocumentRead read = LoadDocumentFileNow(path, document);
        view.ShowDocument(read.document);
        PaintNow();
        const double elapsed = NowMs() - start;
        times.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000);
        // The reload must see through the new time and report the content as unchanged.
        if (read.kind != LoadKind::Unchanged) state.SkipWithError("not unchanged");
    }
    const double median = Median(times);
    AddFigure({"reload of unchanged 100 MB, new time", median, "ms", "wc -l", wc.wallMs, "< 50 ms", median < 50});
    view.Clear();
}

void PlainRead(benchmark::State& state, QString path, std::string label) {
    double best = 0;
    // Overwritten each run, so the figure holds the last run's time; with the single iteration
    // registered, that is its only one.
    for (auto _ : state) {
        best = PlainReadMs(path);
        state.SetIterationTime(best / 1000);
    }
    const Timing wc = WcLines(path);
    AddFigure({"plain read " + label + " (reference)", best, "ms", "wc -l", wc.wallMs, "", std::nullopt});
}

}  // namespace

// Registers each benchmark with manual time in milliseconds and a fixed iteration count, fewer for
// the larger files.
void RegisterLoadBenchmarks() {
    const BenchFiles& f = Files();
    auto timed = [](benchmark::internal::Benchmark* b, int iterations) {
        b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(iterations);
    };
    timed(benchmark::RegisterBenchmark("PlainRead/100MB", PlainRead, f.utf8Medium, std::string("100 MB")), 1);
    timed(benchmark::RegisterBenchmark("FirstLoad/utf8-10MB", FirstLoad, f.utf8Small, std::string("10 MB UTF-8"),
                                       std::string("")),
          10);
    timed(benchmark::RegisterBenchmark("FirstLoad/utf8-100MB", FirstLoad, f.utf8Medium, std::string("100 MB UTF-8"),
                                       std::string("<= glogg (0.25 s)")),
          6);
    timed(benchmark::RegisterBenchmark("FirstLoad/sjis-100MB", FirstLoad, f.sjisMedium, std::string("100 MB Shift_JIS"),
                                       std::string("")),
          4);
    timed(benchmark::RegisterBenchmark("FirstLoad/utf8-1GB", FirstLoad, f.utf8Large, std::string("1 GB UTF-8"),
                                       std::string("< 1.5 s")),
          3);
    timed(benchmark::RegisterBenchmark("Reload/append-1KB-to-100MB", ReloadAfterAppend), 40);
    timed(benchmark::RegisterBenchmark("Reload/change-middle-of-100MB", ReloadAfterMiddleChange), 5);
    timed(benchmark::RegisterBenchmark("Reload/unchanged-100MB", ReloadUnchanged), 20);
}

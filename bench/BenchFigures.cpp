/*
 * Collects the run's summary figures and measures the reference points they are compared with.
 * Benchmarks call AddFigure as they finish, and main calls PrintFigures once after every benchmark
 * has run, so the table lists figures in the order they were added. WcLines and PlainReadMs keep
 * the best of five runs. ResidentMb, ProcessCpuMs and SettleMemory read this process's memory and
 * CPU time from Linux's /proc and clocks.
 */
#include "BenchFigures.h"

#include <QFile>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

// Handed to posix_spawnp so that wc runs with this process's environment variables.
extern char** environ;

namespace {

// A function-local static exists before any benchmark adds to it, whatever order static objects
// are built in. It is never cleared, so figures pile up for the whole process.
std::vector<Figure>& AllFigures() {
    static std::vector<Figure> figures;
    return figures;
}

// A rusage time is seconds plus microseconds; for example, 1 s and 250000 us gives 1250.0 ms.
double Ms(const timeval& t) {
    return t.tv_sec * 1000.0 + t.tv_usec / 1000.0;
}

}  // namespace

void AddFigure(const Figure& figure) {
    AllFigures().push_back(figure);
}

void PrintFigures() {
    // The header and the rows share one format, so the columns line up; a value wider than its
    // column pushes the rest of that row to the right.
    std::printf("\n%-52s %12s  %-26s %12s %8s  %-34s %s\n", "figure", "value", "baseline", "baseline", "ratio", "goal",
                "");
    for (const Figure& f : AllFigures()) {
        char value[32];
        std::snprintf(value, sizeof value, "%.1f %s", f.value, f.unit.c_str());
        char baseline[32] = "";
        char ratio[16] = "";
        // A baseline of 0 marks a figure without one, so its baseline and ratio columns stay blank
        // and the ratio never divides by zero. For example, 150 ms against 300 ms prints 0.50.
        if (f.baseline > 0) {
            std::snprintf(baseline, sizeof baseline, "%.1f %s", f.baseline, f.unit.c_str());
            std::snprintf(ratio, sizeof ratio, "%.2f", f.value / f.baseline);
        }
        // An empty met means no goal was judged, so the verdict column stays blank.
        const char* verdict = !f.met ? "" : *f.met ? "met" : "MISSED";
        std::printf("%-52s %12s  %-26s %12s %8s  %-34s %s\n", f.name.c_str(), value, f.baselineName.c_str(), baseline,
                    ratio, f.goal.c_str(), verdict);
    }
    std::fflush(stdout);
}

Timing WcLines(const QString& path) {
    Timing best{1e300, 1e300};
    const QByteArray file = QFile::encodeName(path);
    // The smallest wall time and the smallest CPU time are kept separately, so the two may come
    // from different runs.
    for (int run = 0; run < 5; ++run) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // wc's count line goes to /dev/null, so it does not mix into the benchmark output.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        char wc[] = "wc";
        char lines[] = "-l";
        // argv needs mutable char pointers, hence the local arrays. file lives outside the loop,
        // so its pointer stays valid for every spawn.
        char* argv[] = {wc, lines, const_cast<char*>(file.constData()), nullptr};
        const double start = NowMs();
        pid_t pid = 0;
        // If wc cannot be started, the result is an all-zero Timing rather than the best so far.
        if (posix_spawnp(&pid, "wc", &actions, nullptr, argv, environ) != 0) return {};
        int status = 0;
        rusage usage{};
        // wait4 both reaps the child and fills its rusage; CPU time is user plus system.
        wait4(pid, &status, 0, &usage);
        const double wall = NowMs() - start;
        posix_spawn_file_actions_destroy(&actions);
        best.wallMs = std::min(best.wallMs, wall);
        best.cpuMs = std::min(best.cpuMs, Ms(usage.ru_utime) + Ms(usage.ru_stime));
    }
    return best;
}

double PlainReadMs(const QString& path) {
    double best = 1e300;
    // One 1 MiB buffer is reused for every read, so the timing counts reading and not allocation.
    std::vector<char> buffer(1 << 20);
    for (int run = 0; run < 5; ++run) {
        const double start = NowMs();
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        while (::read(fd, buffer.data(), buffer.size()) > 0) {}
        ::close(fd);
        best = std::min(best, NowMs() - start);
    }
    return best;
}

double ResidentMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The line reads in kilobytes, as in "VmRSS:   204800 kB". stod skips the spaces and stops
        // at " kB", and dividing by 1024 gives 200 MB. The result is 0 if the line is absent.
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

double NowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void SettleMemory() {
    double last = ResidentMb();
    // Polls every 10 ms until two readings differ by under 1 MB, and gives up silently after 300
    // polls, about 3 s.
    for (int i = 0; i < 300; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const double now = ResidentMb();
        if (std::abs(now - last) < 1) return;
        last = now;
    }
}

qint64 FileSize(const QString& path) {
    struct stat st {};
    // A file that cannot be stat'ed reports 0 bytes.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_size : 0;
}

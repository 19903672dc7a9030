#include "BenchFigures.h"

#include "AnsiEscapes.h"
#include "TextCodec.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <limits>
#include <vector>

namespace {

constexpr int Lines = 20000;

// CPU time of the calling thread, in ms: the machine is shared, and a wall clock counts the other
// programs' turns too.
double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Lines of 200 characters as docker compose writes them with colour forced on: a coloured service
// name, a coloured level, a bold word and a 256-colour and a 24-bit stretch (ten sequences a
// line); or the same text without the sequences.
QByteArray LogLine(int i, bool coloured) {
    const auto esc = [coloured](const char* sequence) {
        return coloured ? QByteArray("\x1B[") + sequence : QByteArray();
    };
    QByteArray line = esc("36m") + "web-" + QByteArray::number(i % 3) + "  | " + esc("0m") +
                      "2026-12-17 12:00:" + QByteArray::number(10 + i % 50) + " " + esc("32m") + "INFO" + esc("0m") +
                      " " + esc("1m") + "request" + esc("22m") + " GET /api/items/" + QByteArray::number(i) + " " +
                      esc("38;5;208m") + "status=200" + esc("39m") + " " + esc("38;2;120;120;120m") + "took 12 ms" +
                      esc("0m") + " ";
    while (StripAnsi(QString::fromUtf8(line)).size() < 200) line += "lorem ipsum dolor sit amet ";
    return line;
}

// The parser's cost per line, with and without sequences in it, beside decoding the same line
// from its bytes (what every line costs before it is painted).
void AnsiParse(benchmark::State& state) {
    std::vector<QByteArray> plainBytes;
    std::vector<QString> plain;
    std::vector<QString> coloured;
    for (int i = 0; i < Lines; ++i) {
        plainBytes.push_back(LogLine(i, false));
        plain.push_back(QString::fromUtf8(plainBytes.back()));
        coloured.push_back(QString::fromUtf8(LogLine(i, true)));
    }
    // The best of the iterations: the others were interrupted more.
    double decodeNs = std::numeric_limits<double>::max();
    double plainNs = decodeNs;
    double colouredNs = decodeNs;
    for (auto _ : state) {
        double start = ThreadCpuMs();
        for (const QByteArray& bytes : plainBytes)
            benchmark::DoNotOptimize(DecodeText(DocumentEncoding::Utf8, bytes.constData(), bytes.size(), false));
        decodeNs = std::min(decodeNs, (ThreadCpuMs() - start) * 1e6 / Lines);
        start = ThreadCpuMs();
        for (const QString& line : plain) benchmark::DoNotOptimize(ParseAnsiLine(line));
        plainNs = std::min(plainNs, (ThreadCpuMs() - start) * 1e6 / Lines);
        start = ThreadCpuMs();
        for (const QString& line : coloured) benchmark::DoNotOptimize(ParseAnsiLine(line));
        colouredNs = std::min(colouredNs, (ThreadCpuMs() - start) * 1e6 / Lines);
        state.SetIterationTime((plainNs + colouredNs) * Lines / 1e9);
    }
    AddFigure({"decode a 200-character line", decodeNs, "ns", "", 0, "", std::nullopt});
    AddFigure(
        {"escape parse, line without ESC", plainNs, "ns", "decode", decodeNs, "<= 0.5x", plainNs <= 0.5 * decodeNs});
    AddFigure({"escape parse, line with 10 sequences", colouredNs, "ns", "decode", decodeNs, "<= 5x",
               colouredNs <= 5 * decodeNs});
}

}  // namespace

BENCHMARK(AnsiParse)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

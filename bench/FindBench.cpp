#include "BenchFigures.h"
#include "BenchFiles.h"
#include "DocumentReader.h"
#include "DocumentSearch.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr qint64 kFindFileBytes = qint64(1200) * 1000 * 1000;
// Each needle is written twice near the end: the first search runs through nearly the whole file,
// the next one only from the first match to the second.
const char* const kAsciiNeedle = "ZQXJ-needle-4711";
const char* const kJapaneseNeedle = "監視終了の合図";

QString FindFile() {
    return QFileInfo(Files().utf8Large).absolutePath() + "/find-1200M.log";
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The document of the find file, loaded once for all the find figures.
const std::shared_ptr<TextDocument>& FindDocument() {
    static std::shared_ptr<TextDocument> document = ReadDocumentFile(FindFile(), nullptr).document;
    return document;
}

// The first match from the top, then the next one from the end of the first, with the default
// options (no match case).
void FirstAndNext(benchmark::State& state, std::string needle, std::string label) {
    const auto& document = FindDocument();
    if (!document) {
        state.SkipWithError("no find file");
        return;
    }
    const DocumentSnapshot snapshot(document);
    const LineMatcher matcher(FindQuery{QString::fromStdString(needle), false, false});
    const Timing wc = WcLines(FindFile());
    std::vector<double> firsts;
    std::vector<double> nexts;
    for (auto _ : state) {
        double start = NowMs();
        const FindResult first = FindMatch(snapshot, matcher, 0, true);
        firsts.push_back(NowMs() - start);
        if (!first.match) {
            state.SkipWithError("needle not found");
            return;
        }
        start = NowMs();
        const FindResult next = FindMatch(snapshot, matcher, first.match->offset + first.match->length, true);
        nexts.push_back(NowMs() - start);
        if (!next.match || next.wrapped) state.SkipWithError("second match not found");
        state.SetIterationTime((firsts.back() + nexts.back()) / 1000);
    }
    const double first = Median(firsts);
    AddFigure({"first match, " + label + " needle near the end of 1.2 GB", first, "ms", "wc -l", wc.wallMs,
               "< 3 x wc -l", first < 3 * wc.wallMs});
    AddFigure(
        {"next match, " + label + " needle", Median(nexts), "ms", "wc -l", wc.wallMs, "< 50 ms", Median(nexts) < 50});
}

// The count as the find bar runs it (UTF-8 matched on its bytes), or with every chunk decoded to
// UTF-16 first, as other encodings are: the saving of matching bytes.
void CountRegex(benchmark::State& state, bool decoded) {
    const auto& document = FindDocument();
    if (!document) {
        state.SkipWithError("no find file");
        return;
    }
    const DocumentSnapshot snapshot(document);
    const LineMatcher matcher(FindQuery{QStringLiteral("id=\\d{6}7"), false, true});
    const Timing wc = WcLines(FindFile());
    SearchControl control;
    control.decodedOnly = decoded;
    std::vector<double> times;
    qint64 found = 0;
    for (auto _ : state) {
        const double start = NowMs();
        const MatchCount count = CountMatches(snapshot, matcher, 0, control);
        times.push_back(NowMs() - start);
        found = count.closed + count.open;
        state.SetIterationTime(times.back() / 1000);
    }
    state.counters["matches"] = double(found);
    const double median = Median(times);
    if (decoded) {
        AddFigure(
            {"count of id=\\d{6}7 over 1.2 GB, decoded to UTF-16", median, "ms", "wc -l", wc.wallMs, "", std::nullopt});
        return;
    }
    AddFigure(
        {"count of id=\\d{6}7 over 1.2 GB", median, "ms", "wc -l", wc.wallMs, "< 15 x wc -l", median < 15 * wc.wallMs});
}

}  // namespace

bool GenerateFilterFile(const QString& folder);
void RegisterFilterBenchmarks();

bool GenerateFindFile(const QString& folder) {
    // The filter's figures read a file of their own, written with this one.
    if (!GenerateFilterFile(folder)) return false;
    QFile file(folder + "/find-1200M.log");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    std::mt19937 random(1200);
    static const char* const words[] = {"request", "response", "took", "ms", "cache", "hit", "接続", "完了", "処理"};
    // 10,000 lines of 100 bytes, about one in ten with an id ending in 7, written again and again.
    QByteArray block;
    for (int n = 0; n < 10000; ++n) {
        QByteArray line = QString::asprintf("2024-03-14 %02d:%02d:%02d.%03d INFO id=%07u ", n / 3600 % 24, n / 60 % 60,
                                            n % 60, n % 1000, unsigned(random() % 10000000))
                              .toLatin1();
        for (;;) {
            const QByteArray word = QByteArray(words[random() % 9]) + ' ';
            if (line.size() + word.size() > 99) break;
            line += word;
        }
        line.append(QByteArray(99 - line.size(), ' '));
        block += line + '\n';
    }
    auto marker = [](const char* needle) {
        QByteArray line = QByteArray("2024-03-14 23:59:59.999 INFO ") + needle;
        return line + QByteArray(99 - line.size(), ' ') + '\n';
    };
    const qint64 blocks = kFindFileBytes / block.size();
    for (qint64 k = 0; k < blocks; ++k) {
        // The needles in the last few megabytes.
        if (k == blocks - 6 || k == blocks - 3) {
            const QByteArray marks = marker(kAsciiNeedle) + marker(kJapaneseNeedle);
            if (file.write(marks) != marks.size()) return false;
        }
        if (file.write(block) != block.size()) return false;
    }
    return true;
}

void RegisterFindBenchmarks() {
    auto timed = [](benchmark::internal::Benchmark* b, int iterations) {
        b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(iterations);
    };
    timed(
        benchmark::RegisterBenchmark("Find/ascii-1.2GB", FirstAndNext, std::string(kAsciiNeedle), std::string("ASCII")),
        3);
    timed(benchmark::RegisterBenchmark("Find/japanese-1.2GB", FirstAndNext, std::string(kJapaneseNeedle),
                                       std::string("Japanese")),
          3);
    timed(benchmark::RegisterBenchmark("Find/count-regex-1.2GB", CountRegex, false), 3);
    timed(benchmark::RegisterBenchmark("Find/count-regex-decoded-1.2GB", CountRegex, true), 1);
    RegisterFilterBenchmarks();
}

// Encoding figures: how long detection takes on a large EUC-JP file (it must not grow with the
// file), a first load of EUC-JP against the same text in UTF-8, and one of UTF-8 with stray bytes
// against the same text clean.
#include "DocumentBuilder.h"
#include "DocumentReader.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QStringEncoder>

#include <fcntl.h>

#include <chrono>
#include <random>

namespace {

constexpr qint64 kMegabyte = 1000 * 1000;

QString Scratch(const char* name) {
    return QStringLiteral("/tmp/kelmora-bench-") + QLatin1String(name);
}

// Log lines, one in three with Japanese words, in UTF-8 or in EUC-JP; written once per run.
QString LogFile(const char* name, qint64 size, const char* encoding) {
    const QString path = Scratch(name);
    if (QFile(path).size() >= size) return path;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return path;
    static const char16_t* const words[] = {u"request", u"user=alice", u"took",       u"処理を開始しました",
                                            u"接続",    u"完了",       u"エラーなし", u"監視"};
    std::mt19937 random(2005);
    QStringEncoder encoder(encoding);
    QByteArray block;
    for (int n = 0; n < 20000; ++n) {
        QString line = QStringLiteral("2024-03-14 09:%1:%2 INFO ")
                           .arg(n / 60 % 60, 2, 10, QChar('0'))
                           .arg(n % 60, 2, 10, QChar('0'));
        const bool japanese = random() % 3 == 0;
        for (int w = 0; w < 8; ++w) line += QString::fromUtf16(words[random() % (japanese ? 8 : 3)]) + u' ';
        block += encoder.encode(line + u'\n');
    }
    for (qint64 written = 0; written < size; written += block.size()) file.write(block);
    return path;
}

// From the first bytes to the encoding decided: the strict UTF-8 scan until it fails, then the
// detector on its sample.
void DetectEucJp(benchmark::State& state, qint64 size) {
    const QString path = LogFile(size > 500 * kMegabyte ? "euc-1200M.log" : "euc-100M.log", size, "EUC-JP");
    for (auto _ : state) {
        auto source =
            std::make_shared<FileSource>(OwnedDescriptor(::open(QFile::encodeName(path).constData(), O_RDONLY)));
        DocumentBuilder builder(qint64(1) << 30, source);
        const DocumentBuilder::Status status = builder.FeedFrom(*source, 0, QFile(path).size());
        const DocumentEncoding encoding =
            status == DocumentBuilder::Status::NotUtf8 ? builder.DetectedEncoding() : DocumentEncoding::Utf8;
        if (encoding != DocumentEncoding::EucJp) state.SkipWithError("not detected as EUC-JP");
        benchmark::DoNotOptimize(encoding);
    }
}

double LoadMs(const QString& path) {
    const auto start = std::chrono::steady_clock::now();
    const DocumentRead read = ReadDocumentFile(path, nullptr);
    benchmark::DoNotOptimize(read.document);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A first load of 100 MB of EUC-JP, and of the same lines in UTF-8 (which takes more bytes).
void LoadEucJpAgainstUtf8(benchmark::State& state) {
    const QString euc = LogFile("euc-100M.log", 100 * kMegabyte, "EUC-JP");
    const QString utf8 = LogFile("utf8-of-euc.log", QFile(euc).size() * 5 / 4, "UTF-8");
    double eucMs = 0;
    double utf8Ms = 0;
    for (auto _ : state) {
        utf8Ms += LoadMs(utf8);
        const double ms = LoadMs(euc);
        eucMs += ms;
        state.SetIterationTime(ms / 1000);
    }
    state.counters["x_utf8"] = eucMs / utf8Ms;
    state.counters["utf8_ms"] = utf8Ms / double(state.iterations());
}

// A copy of path with count characters cut short, evenly from 1% of the way to 99% of it (one
// cut: at 99%, where the strict UTF-8 scan fails last): the third byte of a three-byte character
// made an "x", as a writer that cuts a line inside a character leaves it.
QString WithStrayBytes(const QString& path, int count) {
    const QString copy = path + QStringLiteral(".stray%1").arg(count);
    if (QFile(copy).size() == QFile(path).size()) return copy;
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) return copy;
    QByteArray bytes = in.readAll();
    for (int k = 0; k < count; ++k) {
        qsizetype at = qsizetype(double(bytes.size()) * (count == 1 ? 0.99 : 0.01 + 0.98 * k / (count - 1)));
        while (at + 2 < bytes.size() && (static_cast<unsigned char>(bytes[at]) & 0xF0) != 0xE0) ++at;
        if (at + 2 < bytes.size()) bytes[at + 2] = 'x';
    }
    QFile out(copy);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) out.write(bytes);
    return copy;
}

// A first load of 100 MB of UTF-8 with count characters cut short, against the same file clean;
// and the decision alone (the window that failed read again, and three samples of 64 KiB).
void LoadUtf8WithStrayBytes(benchmark::State& state, int count) {
    const QString clean = LogFile("utf8-clean-100M.log", 100 * kMegabyte, "UTF-8");
    const QString stray = WithStrayBytes(clean, count);
    double cleanMs = 0;
    double strayMs = 0;
    double detectMs = 0;
    for (auto _ : state) {
        cleanMs += LoadMs(clean);
        const auto start = std::chrono::steady_clock::now();
        const DocumentRead read = ReadDocumentFile(stray, nullptr);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (!read.document || read.document->Encoding() != DocumentEncoding::Utf8Bom)
            state.SkipWithError("not read as UTF-8 with stray bytes");
        strayMs += ms;
        state.SetIterationTime(ms / 1000);

        auto source =
            std::make_shared<FileSource>(OwnedDescriptor(::open(QFile::encodeName(stray).constData(), O_RDONLY)));
        DocumentBuilder builder(qint64(1) << 30, source);
        if (builder.FeedFrom(*source, 0, QFile(stray).size()) != DocumentBuilder::Status::NotUtf8)
            state.SkipWithError("valid UTF-8");
        const auto decided = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(builder.DetectedEncoding());
        detectMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - decided).count();
    }
    const double n = double(state.iterations());
    state.counters["x_clean"] = strayMs / cleanMs;
    state.counters["clean_ms"] = cleanMs / n;
    state.counters["detect_ms"] = detectMs / n;
}

BENCHMARK_CAPTURE(DetectEucJp, 100MB, 100 * kMegabyte)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(DetectEucJp, 1200MB, 1200 * kMegabyte)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(LoadEucJpAgainstUtf8)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(LoadUtf8WithStrayBytes, 1, 1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(LoadUtf8WithStrayBytes, 1000, 1000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

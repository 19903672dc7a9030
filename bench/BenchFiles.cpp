/*
 * Writes the benchmark input files and holds the set of paths that the benchmarks read. Each log
 * file repeats one block of 10000 lines of 100 bytes until it reaches the requested size. A fixed
 * seed makes every generation produce the same bytes. main must call SetFiles before any benchmark
 * reads Files().
 */
#include "BenchFiles.h"

#include <QFile>
#include <QStringEncoder>

#include <cstdio>
#include <random>

namespace {

// Holds empty paths until SetFiles runs.
BenchFiles files;

// Sizes are decimal, so the 100 MB file is 100000000 bytes.
constexpr qint64 kMegabyte = 1000 * 1000;

// One log line of exactly 100 bytes in the given encoding (the padding goes before the LF).
QByteArray LogLine(std::mt19937& random, qint64 number, QStringEncoder* encoder) {
    static const char16_t* const words[] = {
        u"request", u"response", u"user=alice", u"id=4711", u"took", u"ms", u"処理を開始しました",
        u"接続",    u"完了",     u"エラーなし", u"cache",   u"hit"};
    static const char* const levels[] = {"INFO ", "DEBUG", "WARN ", "INFO "};
    auto encode = [&](const QString& text) { return encoder ? QByteArray(encoder->encode(text)) : text.toUtf8(); };
    // The header comes from the line number: 3725 gives 01:02:05.725, worker-5 and DEBUG. Being
    // ASCII, it is the same bytes in both encodings.
    QByteArray bytes = QString::asprintf("2024-03-14 %02lld:%02lld:%02lld.%03lld [worker-%lld] %s ", number / 3600 % 24,
                                         number / 60 % 60, number % 60, number % 1000, number % 8, levels[number % 4])
                           .toLatin1();
    // About one line in three draws from all twelve words; the others draw only from the first
    // six, which are ASCII.
    const bool japanese = random() % 3 == 0;
    for (;;) {
        const QByteArray word = encode(QString::fromUtf16(words[random() % (japanese ? 12 : 6)]) + u' ');
        // Words are added while the line fits in 99 bytes, which leaves room for the LF. The first
        // word that would overrun ends the line, and spaces pad it to exactly 99.
        if (bytes.size() + word.size() > 99) break;
        bytes += word;
    }
    bytes.append(QByteArray(99 - bytes.size(), ' '));
    bytes.append('\n');
    return bytes;
}

bool WriteLogFile(const QString& path, qint64 size, bool shiftJis) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    std::mt19937 random(2005);
    QStringEncoder encoder("Shift_JIS");
    QByteArray block;
    for (qint64 n = 0; n < 10000; ++n) block += LogLine(random, n, shiftJis ? &encoder : nullptr);
    // The last copy of the block is cut to fit, so the file is exactly size bytes and may end in
    // the middle of a line.
    for (qint64 written = 0; written < size;) {
        const qint64 count = std::min<qint64>(block.size(), size - written);
        if (file.write(block.constData(), count) != count) return false;
        written += count;
    }
    return true;
}

bool WriteSingleLine(const QString& path, qint64 size) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    QByteArray line;
    // Reserving the full size up front avoids regrowing a 20 MB array word by word.
    line.reserve(size);
    // A fixed seed gives the same line on every run; one word in seven is a three-byte character
    // followed by a space.
    std::mt19937 random(20);
    while (line.size() < size) line += (random() % 7 == 0 ? "語 " : "word ");
    // End on a whole word, so the file stays valid UTF-8.
    line.truncate(line.lastIndexOf(' ', size - 1) + 1);
    // Returns false on a failed or short write.
    return file.write(line) == line.size();
}

}  // namespace

// Builds the paths only; nothing on disk is checked.
BenchFiles BenchFilesIn(const QString& folder) {
    return {folder + "/utf8-10M.log", folder + "/utf8-100M.log", folder + "/utf8-1G.log", folder + "/sjis-100M.log",
            folder + "/line-20M.txt"};
}

bool GenerateBenchFiles(const QString& folder) {
    const BenchFiles f = BenchFilesIn(folder);
    // && stops at the first failure, so no later file is written once one fails.
    const bool ok = WriteLogFile(f.utf8Small, 10 * kMegabyte, false) &&
                    WriteLogFile(f.utf8Medium, 100 * kMegabyte, false) &&
                    WriteLogFile(f.utf8Large, 1000 * kMegabyte, false) &&
                    WriteLogFile(f.sjisMedium, 100 * kMegabyte, true) && WriteSingleLine(f.singleLine, 20 * kMegabyte);
    if (!ok) std::fprintf(stderr, "cannot write the benchmark files in %s\n", qPrintable(folder));
    return ok;
}

const BenchFiles& Files() {
    return files;
}

void SetFiles(const BenchFiles& f) {
    files = f;
}

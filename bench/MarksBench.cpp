/*
 * Measures how change marks and bookmarks follow reloads of large logs, keeping the reload's time
 * apart from the time the marks take after it. Each benchmark builds its own file: a 1.2 GB
 * concatenation, a rewritten copy of the 100 MB file, or a generated 12-million-line log. It loads
 * the file with LoadDocumentFileNow and changes it on disk each iteration. It then reloads against
 * the earlier document and passes the result to ChangeMarks or Bookmarks. The timed span covers
 * the reload plus the marks, and each file is removed at the end.
 */
#include "BenchFigures.h"
#include "BenchFiles.h"
#include "Bookmarks.h"
#include "ChangeMarks.h"
#include "DocumentReader.h"
#include "RewriteMap.h"
#include "TextDocument.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Same upper-middle median as elsewhere; no values gives 0.
double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A 1.2 GB log: the 1 GB file followed by the 100 MB one twice.
QString LargeCopy() {
    const QString copy = Files().utf8Large + ".marks";
    QFile::remove(copy);
    QFile out(copy);
    out.open(QIODevice::WriteOnly);
    // Copies 8 MiB (8,388,608 bytes) at a time, so no part is held in memory whole.
    for (const QString& part : {Files().utf8Large, Files().utf8Medium, Files().utf8Medium}) {
        QFile in(part);
        in.open(QIODevice::ReadOnly);
        while (!in.atEnd()) out.write(in.read(qint64(8) << 20));
    }
    out.close();
    ::sync();
    return copy;
}

// The marks after each 1 KB append: the step that follows the reload, whatever the file's size.
void MarksAfterAppend(benchmark::State& state) {
    const QString path = LargeCopy();
    const Timing wc = WcLines(path);
    // The first load has no earlier document; if it fails, its error text becomes the skip
    // message.
    DocumentRead first = LoadDocumentFileNow(path, nullptr);
    if (!first.document) {
        const std::string message = first.error.toStdString();
        state.SkipWithError(message.c_str());
        return;
    }
    std::shared_ptr<TextDocument> document = first.document;
    ChangeMarks marks;
    // The marks start from the first load; every later reload reports to them through Loaded.
    marks.Reset(*document);
    QByteArray kilobyte;
    while (kilobyte.size() < 1024) kilobyte += "2024-03-14 10:00:00.000 [worker-1] INFO  appended 追記 line\n";
    kilobyte.truncate(1023);
    kilobyte.append('\n');
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    std::vector<double> marking;
    std::vector<double> reload;
    for (auto _ : state) {
        // Each write appends exactly 1024 bytes at the file's end, and it happens before the start
        // time is taken.
        if (::write(fd, kilobyte.constData(), size_t(kilobyte.size())) != kilobyte.size()) state.SkipWithError("write");
        const double start = NowMs();
        DocumentRead read = LoadDocumentFileNow(path, document);
        // Three timestamps split each iteration into the reload and the marks step, while the
        // iteration time covers both.
        const double loaded = NowMs();
        marks.Loaded(read.kind, nullptr, *document);
        const double marked = NowMs();
        reload.push_back(loaded - start);
        marking.push_back(marked - loaded);
        state.SetIterationTime((marked - start) / 1000);
        // Anything but Appended stops the loop; the message carries the kind's number, how many
        // appends came first and the load error.
        if (read.kind != LoadKind::Appended) {
            const std::string message = "not appended: kind " + std::to_string(int(read.kind)) + " after " +
                                        std::to_string(reload.size()) + " appends " + read.error.toStdString();
            state.SkipWithError(message.c_str());
            break;
        }
    }
    ::close(fd);
    const double median = Median(marking);
    state.counters["marks_ms"] = median;
    // The marks must take under 1 ms per append, however large the file has grown.
    AddFigure({"marks after 1 KB append to 1.2 GB", median, "ms", "wc -l", wc.wallMs, "no cost growing with the file",
               median < 1});
    AddFigure({"reload after 1 KB append to 1.2 GB (marks apart)", Median(reload), "ms", "wc -l", wc.wallMs, "",
               std::nullopt});
    document.reset();
    QFile::remove(path);
}

// Ten lines in the middle of 100 MB rewritten (longer than they were, so every later byte moves),
// the whole file written anew: the reload, then the marks.
void MarksAfterRewrite(benchmark::State& state) {
    const QString path = Files().utf8Medium + ".marks";
    QFile::remove(path);
    // The copy is only the starting file; every iteration rewrites it whole from the bytes read
    // here.
    QFile::copy(Files().utf8Medium, path);
    QFile original(Files().utf8Medium);
    original.open(QIODevice::ReadOnly);
    const QByteArray bytes = original.readAll();
    const Timing wc = WcLines(path);
    std::vector<double> reload;
    std::vector<double> marking;
    int round = 0;
    const auto write = [&](const QByteArray& text) {
        QFile out(path);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        out.write(text);
    };
    for (auto _ : state) {
        // From the original each time, so every rewrite moves the later bytes by the same amount.
        write(bytes);
        // Loaded and reset before the timing starts, so the marks begin each iteration from the
        // unchanged file.
        std::shared_ptr<TextDocument> before = LoadDocumentFileNow(path, nullptr).document;
        ChangeMarks marks;
        marks.Reset(*before);
        QByteArray rewritten = bytes;
        // Starts at the first line after the middle: the first newline at or after size / 2, plus
        // one.
        qint64 at = rewritten.indexOf('\n', rewritten.size() / 2) + 1;
        for (int line = 0; line < 10; ++line) {
            const qint64 end = rewritten.indexOf('\n', at);
            // Inserted before each newline, so the line grows by 14 bytes (" rewritten " plus a
            // three-digit number, 100 to 199); the ten lines shift every later byte by 140.
            rewritten.insert(end, " rewritten " + QByteArray::number(100 + ++round % 100));
            // Searching from the same start again finds the line's moved newline, so this steps to
            // the start of the next line.
            at = rewritten.indexOf('\n', at) + 1;
        }
        write(rewritten);
        const double start = NowMs();
        DocumentRead read = LoadDocumentFileNow(path, before);
        const double loaded = NowMs();
        // Gets the earlier document too, so the marks can compare the two.
        marks.Loaded(read.kind, before.get(), *read.document);
        const double marked = NowMs();
        reload.push_back(loaded - start);
        marking.push_back(marked - loaded);
        state.SetIterationTime((marked - start) / 1000);
        // Exactly the ten rewritten lines must be marked after a full replacement.
        if (read.kind != LoadKind::Replaced || marks.MarkedLines() != 10) state.SkipWithError("not 10 lines marked");
    }
    const double load = Median(reload);
    const double mark = Median(marking);
    // Reload plus marks over reload alone, e.g. 200 ms and 50 ms give 1.25.
    state.counters["x_reload"] = (load + mark) / load;
    AddFigure({"rewrite of 100 MB, 10 lines changed: reload", load, "ms", "wc -l", wc.wallMs, "", std::nullopt});
    AddFigure({"rewrite of 100 MB, 10 lines changed: reload + marks", load + mark, "ms", "its reload", load,
               "< 1.5 x its reload", load + mark < 1.5 * load});
    QFile::remove(path);
}

// Heap bytes in use, as the allocator counts them.
double HeapBytes() {
    // glibc's count of bytes in allocated heap chunks.
    return double(mallinfo2().uordblks);
}

// A thousand bookmarks on a log of 12 million lines: the heap they take (per mark, nothing per
// line), and what a rewrite of one line costs them beside its reload (the compare the change
// marks make anyway, then each mark's move).
void BookmarksOnTwelveMillionLines(benchmark::State& state) {
    const QString path = QFileInfo(Files().utf8Small).absolutePath() + "/bookmarks-12M.log";
    constexpr qint64 kLines = 12'000'000;
    {
        QFile out(path);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QByteArray chunk;
        // Each line is 13 bytes ("log ", eight zero-padded digits, a newline), about 156 MB in
        // all; a chunk is written out once it passes 4 MiB.
        for (qint64 line = 0; line < kLines; ++line) {
            chunk += "log " + QByteArray::number(line).rightJustified(8, '0') + '\n';
            if (chunk.size() > (4 << 20)) {
                out.write(chunk);
                chunk.clear();
            }
        }
        out.write(chunk);
    }
    std::shared_ptr<TextDocument> before = LoadDocumentFileNow(path, nullptr).document;
    if (!before || before->TextLineCount() != kLines) {
        state.SkipWithError("not loaded");
        return;
    }
    std::vector<double> perMark;
    std::vector<double> reload;
    std::vector<double> follow;
    for (auto _ : state) {
        const double heapBefore = HeapBytes();
        auto marks = std::make_unique<Bookmarks>();
        for (qint64 k = 0; k < 1000; ++k) marks->Toggle(k * (kLines / 1000) + 7);
        // The heap growth includes the Bookmarks object itself, spread over the thousand marks.
        perMark.push_back((HeapBytes() - heapBefore) / 1000);
        // One line in the middle rewritten in place, its length kept, in a block that holds no
        // mark: past the stored hashes every line of a touched 64 KiB block counts as changed.
        {
            QFile out(path);
            out.open(QIODevice::ReadWrite);
            out.seek(before->LineByteStart(kLines / 2 + 6000));
            out.write("LOG");
        }
        const double start = NowMs();
        DocumentRead read = LoadDocumentFileNow(path, before);
        const double loaded = NowMs();
        // The compare of the two documents gives what Rewritten uses to move each mark.
        marks->Rewritten(CompareRewrite(*before, *read.document));
        const double followed = NowMs();
        reload.push_back(loaded - start);
        follow.push_back(followed - loaded);
        state.SetIterationTime((followed - start) / 1000);
        // All 1000 marks must still be there after following the rewrite.
        if (read.kind != LoadKind::Replaced || marks->Lines().size() != 1000) state.SkipWithError("marks lost");
        // After the iteration time is set, the line is put back and reloaded, so the next
        // iteration starts from the original bytes.
        before = read.document;
        {
            QFile out(path);
            out.open(QIODevice::ReadWrite);
            out.seek(before->LineByteStart(kLines / 2 + 6000));
            out.write("log");
        }
        before = LoadDocumentFileNow(path, before).document;
    }
    // Passes below 64 bytes per mark.
    AddFigure({"bookmarks on 12M lines: heap per mark", Median(perMark), "bytes", "", 0, "per mark only",
               Median(perMark) < 64});
    AddFigure({"rewrite of 1 line of 12M: reload", Median(reload), "ms", "", 0, "", std::nullopt});
    AddFigure({"rewrite of 1 line of 12M: compare + 1000 bookmarks follow", Median(follow), "ms", "its reload",
               Median(reload), "", std::nullopt});
    // The document is dropped before its file is removed.
    before.reset();
    QFile::remove(path);
}

}  // namespace

// Registers the marks benchmarks with manual time in milliseconds and fixed iteration counts.
void RegisterMarksBenchmarks() {
    auto timed = [](benchmark::internal::Benchmark* b, int iterations) {
        b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(iterations);
    };
    timed(benchmark::RegisterBenchmark("Marks/append-1KB-to-1.2GB", MarksAfterAppend), 20);
    timed(benchmark::RegisterBenchmark("Marks/rewrite-10-lines-of-100MB", MarksAfterRewrite), 5);
    timed(benchmark::RegisterBenchmark("Marks/bookmarks-on-12M-lines", BookmarksOnTwelveMillionLines), 5);
}

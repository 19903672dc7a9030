#include "BenchFigures.h"
#include "BenchFiles.h"
#include "BenchView.h"
#include "DocumentLoader.h"
#include "DocumentReader.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

TextView& BenchView() {
    static TextView* view = [] {
        auto* v = new TextView;
        v->resize(800, 600);
        v->show();
        v->setFocus();
        // Let the offscreen window be exposed, so repaint() really paints.
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        return v;
    }();
    return *view;
}

void PaintNow() {
    BenchView().viewport()->repaint();
}

namespace {

// The longest time the GUI thread goes without running a 10 ms timer while the loader reads,
// indexes and hands over 1 GB, up to the first paint of the new text.
void GuiBlockDuringLoad(benchmark::State& state) {
    TextView& view = BenchView();
    const QString path = Files().utf8Large;
    double worstGap = 0;
    double shown = 0;
    for (auto _ : state) {
        view.Clear();
        SettleMemory();
        DocumentLoader loader;
        QEventLoop loop;
        QTimer timer;
        double lastTick = NowMs();
        double gap = 0;
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            const double now = NowMs();
            gap = std::max(gap, now - lastTick);
            lastTick = now;
        });
        QObject::connect(&loader, &DocumentLoader::Finished, &loop, [&](const DocumentLoadResult& result) {
            view.ShowDocument(result.document);
            PaintNow();
            loop.quit();
        });
        const double start = NowMs();
        timer.start();
        loader.Load(path, nullptr);
        loop.exec();
        const double end = NowMs();
        gap = std::max(gap, end - lastTick);
        shown = end - start;
        worstGap = std::max(worstGap, gap);
        state.SetIterationTime(shown / 1000);
    }
    state.counters["gui_gap_ms"] = worstGap;
    AddFigure({"longest GUI-thread block, 1 GB load", worstGap, "ms", "", 0, "< 100 ms", worstGap < 100});
    AddFigure({"1 GB through the loader (shown)", shown, "ms", "", 0, "< 1.5 s", shown < 1500});
    view.Clear();
}

void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&BenchView(), &press);
}

// A file that is one line of 20 MB: open it, then the slowest of the usual moves through it.
void SingleHugeLine(benchmark::State& state, TextView::ScrollBars mode, std::string label) {
    TextView& view = BenchView();
    view.SetScrollBars(mode);
    double open = 0;
    double worstMove = 0;
    for (auto _ : state) {
        view.Clear();
        const double start = NowMs();
        DocumentRead read = ReadDocumentFile(Files().singleLine, nullptr);
        view.SetDocument(read.document);
        PaintNow();
        open = NowMs() - start;
        state.SetIterationTime(open / 1000);
        const auto timed = [&](auto move) {
            const double from = NowMs();
            move();
            PaintNow();
            worstMove = std::max(worstMove, NowMs() - from);
        };
        timed([] { Press(Qt::Key_End, Qt::ControlModifier); });
        timed([] { Press(Qt::Key_PageUp); });
        timed([&] { view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2); });
        timed([&] { view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum() / 2); });
        timed([] { Press(Qt::Key_Down); });
        timed([&] { view.resize(640, 480); });
        timed([&] { view.resize(800, 600); });
        timed([] { Press(Qt::Key_Home, Qt::ControlModifier); });
    }
    AddFigure({"open a single 20 MB line, " + label, open, "ms", "", 0, "< 1 s", open < 1000});
    AddFigure({"slowest scroll/resize in it, " + label, worstMove, "ms", "", 0, "< 100 ms", worstMove < 100});
    view.Clear();
    view.SetScrollBars(TextView::ScrollBars::Both);
}

// Log lines of 200 characters; with controls, every fourth names an upload whose name holds a
// right-to-left override and an isolate, as a spoofed name in a log does.
std::shared_ptr<TextDocument> LinesOf200Chars(bool controls) {
    QByteArray bytes;
    for (int i = 0; i < 40000; ++i) {
        QByteArray line = "2026-12-16 12:00:" + QByteArray::number(10 + i % 50) + ".123 [INFO] worker-" +
                          QByteArray::number(i % 7) + " upload ";
        line += controls && i % 4 == 0 ? "invoice\xE2\x80\xAEtxt.exe \xE2\x81\xA7x\xE2\x81\xA9 " : "invoice_txt.exe x ";
        while (line.size() < 200) line += "lorem ipsum dolor sit amet ";
        line.truncate(200);
        bytes += line + '\n';
    }
    return TextDocument::FromBytes(bytes);
}

// The mean time of a full-screen paint of lines never painted before, in ms.
double FreshScreenPaintMs(const std::shared_ptr<TextDocument>& document) {
    TextView& view = BenchView();
    view.SetDocument(document);
    PaintNow();
    constexpr int screens = 60;
    double total = 0;
    QScrollBar* bar = view.verticalScrollBar();
    for (int screen = 1; screen <= screens; ++screen) {
        bar->setValue(screen * std::max(1, bar->pageStep()));
        const double start = NowMs();
        PaintNow();
        total += NowMs() - start;
    }
    return total / screens;
}

// A screen of lines that hold bidirectional controls costs about what one of plain lines does:
// the controls are drawn as marks, which need no shaping.
void DirectionControlPaint(benchmark::State& state) {
    const auto plain = LinesOf200Chars(false);
    const auto controls = LinesOf200Chars(true);
    double plainMs = 1e9;
    double controlsMs = 1e9;
    for (auto _ : state) {
        // The best of the runs, each document in turn, so a noisy moment hits both alike.
        plainMs = std::min(plainMs, FreshScreenPaintMs(plain));
        controlsMs = std::min(controlsMs, FreshScreenPaintMs(controls));
        state.SetIterationTime(controlsMs / 1000);
    }
    AddFigure({"screen paint, plain lines", plainMs, "ms", "", 0, "", std::nullopt});
    AddFigure({"screen paint, a quarter with direction controls", controlsMs, "ms", "plain lines", plainMs, "<= 1.5x",
               controlsMs <= 1.5 * plainMs});
    BenchView().Clear();
}

// Log lines of 200 shown characters with the colours a logger writes: a faint time, a coloured
// level and a bold worker name, the sequences hidden.
std::shared_ptr<TextDocument> ColouredLinesOf200Chars() {
    static const char* const kLevels[] = {"\x1B[32mINFO\x1B[0m", "\x1B[33mWARN\x1B[0m", "\x1B[1;31mERROR\x1B[0m",
                                          "\x1B[36mDEBUG\x1B[0m"};
    QByteArray bytes;
    for (int i = 0; i < 40000; ++i) {
        QByteArray line = "\x1B[2m2026-12-16 12:00:" + QByteArray::number(10 + i % 50) + ".123\x1B[0m [" +
                          kLevels[i % 4] + "] \x1B[1mworker-" + QByteArray::number(i % 7) + "\x1B[22m upload ";
        qsizetype shown = 200 + (line.size() - StripAnsi(QString::fromLatin1(line)).size());
        while (line.size() < shown) line += "lorem ipsum \x1B[38;5;208mdolor\x1B[39m sit amet ";
        shown = 200 + (line.size() - StripAnsi(QString::fromLatin1(line)).size());
        line.truncate(shown);
        bytes += line + "\x1B[0m\n";
    }
    return TextDocument::FromBytes(bytes, DocumentLimit(), std::nullopt, true);
}

// A screen of coloured lines beside one of plain lines: the sequences are parsed out of each
// piece as it is laid out, and their colours are format ranges of its layout.
void ColouredLinePaint(benchmark::State& state) {
    const auto plain = LinesOf200Chars(false);
    const auto coloured = ColouredLinesOf200Chars();
    double plainMs = 1e9;
    double colouredMs = 1e9;
    for (auto _ : state) {
        plainMs = std::min(plainMs, FreshScreenPaintMs(plain));
        colouredMs = std::min(colouredMs, FreshScreenPaintMs(coloured));
        state.SetIterationTime(colouredMs / 1000);
    }
    AddFigure({"screen paint, plain lines", plainMs, "ms", "", 0, "", std::nullopt});
    AddFigure({"screen paint, lines with colour sequences", colouredMs, "ms", "plain lines", plainMs, "<= 1.5x",
               colouredMs <= 1.5 * plainMs});
    BenchView().Clear();
}

// The mean time of a paint of the screen already shown (its layouts kept), in ms.
double RepaintMs() {
    constexpr int paints = 200;
    PaintNow();
    const double start = NowMs();
    for (int i = 0; i < paints; ++i) PaintNow();
    return (NowMs() - start) / paints;
}

// The line-number gutter's share of a paint: screens of log lines with and without it, fresh
// (laid out for the paint) and painted again (the layouts kept, where the gutter weighs most).
void GutterPaint(benchmark::State& state) {
    const auto lines = LinesOf200Chars(false);
    TextView& view = BenchView();
    double freshOff = 1e9, freshOn = 1e9, againOff = 1e9, againOn = 1e9;
    for (auto _ : state) {
        // The best of the runs, each way in turn, so a noisy moment hits both alike.
        for (bool on : {false, true}) {
            view.SetLineNumbers(on);
            const double fresh = FreshScreenPaintMs(lines);
            const double again = RepaintMs();
            (on ? freshOn : freshOff) = std::min(on ? freshOn : freshOff, fresh);
            (on ? againOn : againOff) = std::min(on ? againOn : againOff, again);
        }
        state.SetIterationTime(freshOn / 1000);
    }
    view.SetLineNumbers(false);
    AddFigure({"screen paint, fresh lines, no gutter", freshOff, "ms", "", 0, "", std::nullopt});
    AddFigure({"screen paint, fresh lines, line numbers", freshOn, "ms", "no gutter", freshOff, "< 1.1x",
               freshOn < 1.1 * freshOff});
    AddFigure({"screen repaint, no gutter", againOff, "ms", "", 0, "", std::nullopt});
    AddFigure(
        {"screen repaint, line numbers", againOn, "ms", "no gutter", againOff, "< 1.1x", againOn < 1.1 * againOff});
    view.Clear();
}

// Jumps about the 1.2 GB find file (find, F8, Ctrl+G land with context): each from the key to
// the paint that shows it, to lines spread over the file, wrapped and not.
void JumpFar(benchmark::State& state, TextView::ScrollBars mode, std::string label) {
    static std::shared_ptr<TextDocument> document =
        ReadDocumentFile(QFileInfo(Files().utf8Large).absolutePath() + "/find-1200M.log", nullptr).document;
    TextView& view = BenchView();
    view.SetScrollBars(mode);
    view.SetDocument(document);
    PaintNow();
    double worst = 0;
    double total = 0;
    int jumps = 0;
    for (auto _ : state) {
        const qint64 lines = document->LineCount();
        for (int k = 1; k <= 40; ++k) {
            // Far and near in turn: every other jump goes a few lines on from the one before.
            const qint64 line = k % 2 ? (lines - 1) * ((k * 7919) % 40) / 40 : std::min(lines - 1, qint64(k) * 3);
            const double start = NowMs();
            view.JumpTo(document->LineCharStart(line));
            PaintNow();
            const double took = NowMs() - start;
            worst = std::max(worst, took);
            total += took;
            ++jumps;
        }
        state.SetIterationTime(total / 1000);
    }
    AddFigure({"jump with context, 1.2 GB, " + label + " (worst)", worst, "ms", "", 0, "< 50 ms", worst < 50});
    AddFigure(
        {"jump with context, 1.2 GB, " + label + " (mean)", total / std::max(1, jumps), "ms", "", 0, "", std::nullopt});
    view.Clear();
    view.SetScrollBars(TextView::ScrollBars::Both);
}

// A sparse file of gigabytes is one line of NULs with text at its end, as `truncate -s 40G`
// then an append makes: End, Ctrl+End and the bar's middle in it, each timed from the key to
// the paint that shows it. The file takes no disk and is removed at once.
void SparseLineEnd(benchmark::State& state, TextView::ScrollBars mode, std::string label) {
    const qint64 size = state.range(0) << 30;
    TextView& view = BenchView();
    view.SetScrollBars(mode);
    const QByteArray path = (QFileInfo(Files().singleLine).absolutePath() + "/sparse-line.txt").toLocal8Bit();
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const char tail[] = "end of the line\n";
    const bool made = fd >= 0 && ::ftruncate(fd, size) == 0 && ::pwrite(fd, tail, sizeof tail - 1, size) > 0;
    if (fd >= 0) ::close(fd);
    if (!made) {
        ::unlink(path.constData());
        state.SkipWithError("cannot make the sparse file");
        return;
    }
    double load = 0;
    double end = 0;
    double worst = 0;
    for (auto _ : state) {
        view.Clear();
        const double start = NowMs();
        DocumentRead read = ReadDocumentFile(QString::fromLocal8Bit(path), nullptr);
        view.SetDocument(read.document);
        PaintNow();
        load = NowMs() - start;
        state.SetIterationTime(load / 1000);
        const auto timed = [&](auto move) {
            const double from = NowMs();
            move();
            PaintNow();
            return NowMs() - from;
        };
        if (mode == TextView::ScrollBars::Vertical) {
            // Wrapped, End ends the row: the line's last row is the one above the next line.
            worst = std::max(worst, timed([] { Press(Qt::Key_End, Qt::ControlModifier); }));
            worst = std::max(worst, timed([] { Press(Qt::Key_Up); }));
        }
        end = timed([] { Press(Qt::Key_End); });
        worst = std::max(worst, end);
        worst = std::max(worst, timed([] { Press(Qt::Key_Home); }));
        worst = std::max(worst, timed([] { Press(Qt::Key_End, Qt::ControlModifier); }));
        worst = std::max(worst, timed([] { Press(Qt::Key_Up); }));
        worst = std::max(worst, timed([] { Press(Qt::Key_Left); }));
        worst = std::max(worst, timed([&] {
                             QScrollBar* bar = view.horizontalScrollBar();
                             bar->setValue(bar->maximum() / 2);
                         }));
        worst = std::max(worst, timed([] { Press(Qt::Key_PageDown); }));
    }
    ::unlink(path.constData());
    const std::string name = std::to_string(state.range(0)) + " GB line, " + label;
    AddFigure({"load of a sparse " + name, load, "ms", "", 0, "", std::nullopt});
    AddFigure({"End in a sparse " + name, end, "ms", "", 0, "< 100 ms", end < 100});
    AddFigure({"slowest key or scroll in it, " + name, worst, "ms", "", 0, "< 100 ms", worst < 100});
    view.Clear();
    view.SetScrollBars(TextView::ScrollBars::Both);
}

}  // namespace

void RegisterViewBenchmarks() {
    auto timed = [](benchmark::internal::Benchmark* b, int iterations) {
        b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(iterations);
    };
    timed(benchmark::RegisterBenchmark("Loader/gui-block-1GB", GuiBlockDuringLoad), 2);
    timed(benchmark::RegisterBenchmark("View/single-20MB-line-nowrap", SingleHugeLine, TextView::ScrollBars::Both,
                                       std::string("no wrap")),
          3);
    timed(benchmark::RegisterBenchmark("View/single-20MB-line-wrap", SingleHugeLine, TextView::ScrollBars::Vertical,
                                       std::string("wrapped")),
          3);
    timed(benchmark::RegisterBenchmark("View/screen-paint-direction-controls", DirectionControlPaint), 3);
    timed(benchmark::RegisterBenchmark("View/screen-paint-colour-sequences", ColouredLinePaint), 3);
    timed(benchmark::RegisterBenchmark("View/screen-paint-gutter", GutterPaint), 3);
    timed(benchmark::RegisterBenchmark("View/jump-1200MB-nowrap", JumpFar, TextView::ScrollBars::Both,
                                       std::string("no wrap")),
          1);
    timed(benchmark::RegisterBenchmark("View/jump-1200MB-wrap", JumpFar, TextView::ScrollBars::Vertical,
                                       std::string("wrapped")),
          1);
    for (const auto& [mode, label] : {std::pair{TextView::ScrollBars::Both, std::string("no wrap")},
                                      std::pair{TextView::ScrollBars::Vertical, std::string("wrapped")}}) {
        timed(benchmark::RegisterBenchmark(("View/sparse-line-end-" + label).c_str(), SparseLineEnd, mode, label)
                  ->Arg(8)
                  ->Arg(40),
              1);
    }
}

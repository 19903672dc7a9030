// Measures Ctrl+A then Ctrl+C on a file, as the view makes the copy: how long the GUI thread is
// held by one call, the longest gap between two turns of its event loop while the copy runs, how
// long until the clipboard holds the text, what handing the text to another program costs, and
// the process's peak memory. "old" copies as the view did before copies were built off the GUI
// thread (the selection's text as a QString, set as the clipboard's text), for a figure to
// compare with; run each mode in a process of its own, since the peak is the process's.
//
// "idle" only runs the heartbeat for as long as a copy took, for the machine's own gaps.
//
//   kelmora_copy_probe FILE [new|old|idle SECONDS]

#include "DocumentReader.h"
#include "TextView.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace {

long PeakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

long RssMb() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong() / 1024;
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: kelmora_copy_probe FILE [new|old]\n");
        return 2;
    }
    const bool old = argc > 2 && QByteArray(argv[2]) == "old";
    const bool idle = argc > 3 && QByteArray(argv[2]) == "idle";
    QElapsedTimer clock;
    clock.start();
    const DocumentRead read = LoadDocumentFileNow(QString::fromLocal8Bit(argv[1]), nullptr);
    if (!read.document) {
        std::fprintf(stderr, "cannot load: %s\n", qPrintable(read.error));
        return 1;
    }
    std::printf("loaded %lld bytes, %lld lines in %lld ms; RSS %ld MB\n",
                static_cast<long long>(read.document->ByteSize()), static_cast<long long>(read.document->LineCount()),
                static_cast<long long>(clock.elapsed()), RssMb());

    TextView view;
    view.resize(800, 600);
    view.show();
    view.SetDocument(read.document);
    QCoreApplication::processEvents();
    const long rssBefore = RssMb();

    // The GUI thread's turns: a timer that fires as often as it can.
    qint64 longestGap = 0;
    int longGaps = 0;
    QElapsedTimer gap;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 since = gap.restart();
        if (since > longestGap && qEnvironmentVariableIsSet("KELMORA_PROBE_WHEN"))
            std::printf("gap %lld ms ending at %lld ms\n", static_cast<long long>(since),
                        static_cast<long long>(clock.elapsed()));
        longestGap = std::max(longestGap, since);
        // Longer than a frame at 60 Hz.
        if (since > 16) ++longGaps;
    });

    qint64 longestCall = 0;
    const auto timed = [&](auto&& call) {
        QElapsedTimer one;
        one.start();
        call();
        longestCall = std::max(longestCall, one.elapsed());
    };

    gap.start();
    heartbeat.start();
    clock.restart();
    timed([&] { view.SelectAll(); });
    bool done = false;
    bool madeAtOnce = false;
    QObject::connect(&view, &TextView::CopyEnded, [&](CopyOutcome outcome) {
        done = true;
        if (outcome != CopyOutcome::Done) std::printf("copy ended without its text (%d)\n", int(outcome));
    });
    if (idle) {
        QTimer::singleShot(QByteArray(argv[3]).toInt() * 1000, [&] { done = true; });
    } else if (old) {
        timed([&] { QGuiApplication::clipboard()->setText(view.SelectedText()); });
        done = true;
    } else {
        timed([&] { view.CopySelection(); });
        madeAtOnce = !view.IsCopying();
    }
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 untilCopied = clock.elapsed();
    // Another program asks for the text: the bytes it would be handed.
    qint64 handed = 0;
    clock.restart();
    timed([&] {
        if (const QMimeData* data = QGuiApplication::clipboard()->mimeData()) handed = data->data("text/plain").size();
    });
    const qint64 handOver = clock.elapsed();
    heartbeat.stop();
    // A copy made at once, again: what the first paid for once (fresh pages of memory) against
    // what each later one costs. (A large one made again would hold two texts for a while.)
    if (madeAtOnce) {
        for (int i = 0; i < 3; ++i) {
            QElapsedTimer again;
            again.start();
            view.CopySelection();
            const bool off = view.IsCopying();
            std::printf("again: %lld ms%s\n", static_cast<long long>(again.elapsed()),
                        off ? " (off the GUI thread)" : "");
            while (view.IsCopying()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }

    std::printf("%s: clipboard holds %lld bytes after %lld ms; handed over in %lld ms\n",
                idle  ? "idle"
                : old ? "old"
                      : "new",
                static_cast<long long>(handed), static_cast<long long>(untilCopied), static_cast<long long>(handOver));
    std::printf("longest call on the GUI thread %lld ms, longest gap between its turns %lld ms, %d gaps over 16 ms\n",
                static_cast<long long>(longestCall), static_cast<long long>(longestGap), longGaps);
    std::printf("RSS before the copy %ld MB, after %ld MB, peak %ld MB\n", rssBefore, RssMb(), PeakRssMb());
    return 0;
}

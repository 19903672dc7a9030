#include "LoopProbe.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>

namespace {

// A category of its own: its timer wakes the loop 200 times a second, which the other timing
// figures (a load's CPU, its time to idle) must not pay for.
Q_LOGGING_CATEGORY(lcLoopTiming, "kelmora.loop", QtWarningMsg)

// Turns asked for this often: a gap much longer than it is time the loop spent elsewhere.
constexpr int kProbeMs = 5;
constexpr qint64 kReportMs = 1000;

class LoopProbe : public QObject {
public:
    explicit LoopProbe(QObject* owner) : QObject(owner) {
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, [this] { Turn(); });
        timer_.start(kProbeMs);
        sinceTurn_.start();
        sinceReport_.start();
    }

private:
    void Turn() {
        longest_ = std::max(longest_, sinceTurn_.restart());
        if (sinceReport_.elapsed() < kReportMs) return;
        qCDebug(lcLoopTiming, "event loop: longest gap %lld ms in the last %lld ms, at %lld ms since the epoch",
                static_cast<long long>(longest_), static_cast<long long>(sinceReport_.restart()),
                static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
        longest_ = 0;
    }

    QTimer timer_;
    QElapsedTimer sinceTurn_;
    QElapsedTimer sinceReport_;
    qint64 longest_ = 0;
};

}  // namespace

void StartLoopProbe(QObject* owner) {
    if (lcLoopTiming().isDebugEnabled()) new LoopProbe(owner);
}

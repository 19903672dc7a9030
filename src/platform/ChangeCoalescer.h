#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

// The time a coalescer measures gaps by, and the one-shot timer that ends them: the steady clock
// and a QTimer (SteadyGapClock), or a clock a test moves by hand, so that what happens within a
// gap, and that nothing does, is decided by the test and not by how busy the machine is.
class GapClock {
public:
    virtual ~GapClock() = default;
    // Milliseconds since a fixed point of this clock; never decreases.
    virtual qint64 NowMs() const = 0;
    // Calls the function given to SetEnded once, ms (0 or more) from now, instead of any call
    // started before and not yet made.
    virtual void Start(int ms) = 0;
    // Cancels the call started; nothing when none is.
    virtual void Stop() = 0;
    // True from Start until its call is made or stopped.
    virtual bool Running() const = 0;
    // What an ended wait calls; set once by the clock's owner.
    void SetEnded(std::function<void()> ended) { ended_ = std::move(ended); }

protected:
    void End() const {
        if (ended_) ended_();
    }

private:
    std::function<void()> ended_;
};

// The steady clock and a precise single-shot QTimer.
class SteadyGapClock : public GapClock {
public:
    SteadyGapClock();
    qint64 NowMs() const override { return steady_.elapsed(); }
    void Start(int ms) override { timer_.start(ms); }
    void Stop() override { timer_.stop(); }
    bool Running() const override { return timer_.isActive(); }

private:
    QElapsedTimer steady_;
    QTimer timer_;
};

// Turns a storm of change notifications into checks: the first notification after a quiet spell
// is passed on at once, later ones within the gap wait for its end, and a notification is never
// dropped, so the last change is always checked.
//
// While a check waits, or a gap after a check that ended one runs, nothing the source reports
// can bring a check sooner, so the source may stop listening (Listening() is false): at the end
// of each such gap the coalescer asks it, through its collect function, whether changes came in
// meanwhile, and checks them. A gap that ends with nothing new emits Listen. A source that keeps
// a queue (inotify does, and merges repeats) thus wakes the program once a gap in a storm instead
// of once a write.
//
// A storm that outlasts a few gaps is a writer that does not pause, whose every check brings a
// whole screen of new text: its checks come a longer gap apart (stormGapMs), which halves what
// the storm costs, and no one could read the screens left out. A burst of a few writes, and the
// first change after a quiet spell, are checked as soon as ever.
class ChangeCoalescer : public QObject {
    Q_OBJECT

public:
    // Whether changes were reported since the last call; it may drain the source's queue.
    using Collect = std::function<bool()>;

    // Checks in a storm that has run for this many gaps are stormGapMs apart.
    static constexpr int kGapsBeforeStorm = 4;

    // gapMs is the shortest time between two checks; stormGapMs (not shorter) that within a
    // storm that has run for kGapsBeforeStorm gaps. Gaps are measured by clock (a
    // SteadyGapClock when null), which the coalescer owns.
    explicit ChangeCoalescer(int gapMs, int stormGapMs, QObject* parent = nullptr,
                             std::unique_ptr<GapClock> clock = nullptr);

    // The source's queue, asked at the end of each gap during which it did not listen.
    void SetCollect(Collect collect) { collect_ = std::move(collect); }
    // A change was reported: Check is emitted now, or once the gap since the last check has passed.
    void Notify();
    // Forgets a waiting notification (the watch was stopped); the source may listen again.
    void Cancel();
    // True while a notification waits for the end of the gap.
    bool Pending() const { return pending_; }
    // False while a gap runs at whose end the source's queue is collected.
    bool Listening() const { return !clock_->Running(); }

signals:
    void Check();
    // A gap ended with no change: the source should listen again.
    void Listen();

private:
    void GapEnded();
    void Fire();

    int gapMs_;
    int stormGapMs_;
    // Gaps in a row that ended with a change to check.
    int busyGaps_ = 0;
    std::unique_ptr<GapClock> clock_;
    // When the last check was made, by clock_.
    std::optional<qint64> lastCheck_;
    bool pending_ = false;
    Collect collect_;
};

#pragma once

#include <QObject>
#include <QTimer>

// The poll's timer. Its interval of record is an unsigned 32-bit count of milliseconds, as the
// settings file keeps it; the running timer gets it clamped to what QTimer can hold, and 0 stops
// the ticks while the timer stays enabled.
class PollTimer : public QObject {
    Q_OBJECT

public:
    explicit PollTimer(QObject* parent = nullptr);

    quint32 Interval() const { return interval_; }
    // A changed value restarts the count; the same value leaves the running count alone.
    void SetInterval(quint32 milliseconds);

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);

    // True while ticks are being delivered (enabled with a non-zero interval).
    bool Ticking() const { return timer_.isActive(); }

signals:
    void Tick();

private:
    void Apply();

    QTimer timer_;
    quint32 interval_ = 500;
    bool enabled_ = false;
};

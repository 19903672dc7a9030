#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// Turns a storm of change notifications into checks: the first notification after a quiet spell
// is passed on at once, later ones within the gap wait for its end, and a notification is never
// dropped, so the last change is always checked.
class ChangeCoalescer : public QObject {
    Q_OBJECT

public:
    // gapMs is the shortest time between two checks.
    explicit ChangeCoalescer(int gapMs, QObject* parent = nullptr);

    // A change was reported: Check is emitted now, or once the gap since the last check has passed.
    void Notify();
    // Forgets a waiting notification (the watch was stopped).
    void Cancel();
    // True while a notification waits for the end of the gap.
    bool Pending() const { return timer_.isActive(); }

signals:
    void Check();

private:
    void Fire();

    int gapMs_;
    QTimer timer_;
    QElapsedTimer sinceCheck_;
};

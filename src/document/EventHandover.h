#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <atomic>

// Hands what a worker thread made over to the thread that receives its posted events, in a way
// ThreadSanitizer can follow. The event queue already orders the two sides, but under a lock of
// Qt's own that an uninstrumented Qt keeps from the sanitizer, so it took a result posted in a
// busy queue (one a wake-up of the loop had not come between) for a race. The atomic adds the
// same order where the sanitizer sees it, for the price of one atomic increment a post.
class EventHandover {
public:
    // On the worker, once event holds all it carries: posts it to receiver, which owns it.
    void Post(QObject* receiver, QEvent* event) {
        posted_.fetch_add(1, std::memory_order_release);
        QCoreApplication::postEvent(receiver, event);
    }
    // On the receiving thread, before any posted event is read (its type included): one atomic
    // load.
    void Received() const { (void)posted_.load(std::memory_order_acquire); }

private:
    std::atomic<unsigned long long> posted_{0};
};

#pragma once

#include <condition_variable>
#include <mutex>

// A file system that stalls: a read made through Pass waits until the test opens the gate.
// Closed and opened from the test's thread, passed from the loader's.
class ReadGate {
public:
    void Close() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = false;
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        wake_.notify_all();
    }
    void Pass() {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool open_ = true;
};

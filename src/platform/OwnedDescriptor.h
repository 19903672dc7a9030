#pragma once

#include <cerrno>
#include <utility>

// Runs call again while it fails with EINTR: a signal that arrives during a system call (the
// termination handler's, a debugger's) must not look like the call's own failure. Returns the
// last result; errno is the call's own when it is negative.
template <typename Call>
auto RetryOnInterrupt(Call call) {
    for (;;) {
        const auto result = call();
        if (!(result < 0 && errno == EINTR)) return result;
    }
}

// A file descriptor closed when it goes out of scope, so that no early return leaks one.
class OwnedDescriptor {
public:
    OwnedDescriptor() = default;
    // Takes fd; a negative fd holds nothing.
    explicit OwnedDescriptor(int fd) : fd_(fd) {}
    ~OwnedDescriptor() { Reset(); }
    OwnedDescriptor(OwnedDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    OwnedDescriptor& operator=(OwnedDescriptor&& other) noexcept {
        if (this != &other) {
            Reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    OwnedDescriptor(const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;

    int Get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    // Closes the descriptor now. Returns false when close reports an error (a write that did not
    // reach the disk, for instance); the descriptor is gone either way.
    bool Close();

private:
    void Reset();
    int fd_ = -1;
};

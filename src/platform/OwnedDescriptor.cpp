#include "OwnedDescriptor.h"

#include <unistd.h>

bool OwnedDescriptor::Close() {
    if (fd_ < 0) return true;
    // Never retried: after an interrupted close the descriptor is already released on Linux, and
    // a second close could hit one another thread has just opened.
    return ::close(std::exchange(fd_, -1)) == 0;
}

void OwnedDescriptor::Reset() {
    Close();
}

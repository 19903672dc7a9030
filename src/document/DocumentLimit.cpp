#include "DocumentLimit.h"

#include <unistd.h>

#include <fstream>
#include <string>

namespace {

qint64 PhysicalMemory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return qint64(4) << 30;
    return qint64(pages) * pageSize;
}

// The cgroup v2 memory limit of this process, or 0 when there is none.
qint64 ControlGroupLimit() {
    std::ifstream file("/sys/fs/cgroup/memory.max");
    std::string value;
    if (!(file >> value) || value == "max") return 0;
    try {
        return qint64(std::stoll(value));
    } catch (...) {
        return 0;
    }
}

}  // namespace

qint64 DocumentLimit() {
    static const qint64 limit = [] {
        qint64 memory = PhysicalMemory();
        const qint64 group = ControlGroupLimit();
        if (group > 0 && group < memory) memory = group;
        return memory / 2;
    }();
    return limit;
}

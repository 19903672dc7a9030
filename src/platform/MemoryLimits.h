#pragma once

#include <QtGlobal>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The limits on the memory this process may use that the system sets besides the machine's
// size: its control group's memory limit (cgroup v2 or v1) and its address-space limit
// (RLIMIT_AS, as `ulimit -v` and `prlimit --as` set it). The texts of /proc and /sys are parsed by
// pure functions, and read through one seam, so tests give the texts of any machine.

// The text of a file, or nullopt when it cannot be read.
using ReadSystemFile = std::function<std::optional<std::string>(const std::string& path)>;

// Reads a small file of /proc or /sys whole; nullopt when it cannot be opened.
std::optional<std::string> ReadSmallFile(const std::string& path);

// A memory limit as a control group's file writes it, in bytes; 0 for none. cgroup v2 writes
// "max" for none, v1 the largest page-aligned 64-bit number (9223372036854771712): any value
// from 2^62 up is no limit a machine could have. 0 also for a text that is no number.
qint64 ParseMemoryLimit(std::string_view text);

// Where the memory controller keeps this process's group.
struct MemoryGroupFolder {
    std::string folder;  // the group's folder, e.g. /sys/fs/cgroup/memory/user.slice
    std::string mount;   // the hierarchy's mount point, the folder or one above it
    bool v1 = false;     // memory.limit_in_bytes (v1) rather than memory.max (v2)
};

// The folder of this process's memory group, from the texts of /proc/self/cgroup and
// /proc/self/mountinfo: the line of procCgroup whose controllers name "memory" (v1, also in a
// hybrid setup) and a "cgroup" mount whose options name it, else the "0::" line (v2) and the
// "cgroup2" mount. The group's path is taken from below the mount's root (a container's mount
// shows only its own part of the tree); a group outside the mount's root is the mount itself.
// nullopt when there is no such line or mount. O(size of the texts).
std::optional<MemoryGroupFolder> FindMemoryGroup(std::string_view procCgroup, std::string_view mountinfo);

// The lowest memory limit set on this process's group or on any group above it up to the
// hierarchy's mount (a parent's limit binds its children too), in bytes; 0 when none is set or
// none can be read. read gives the files' texts (ReadSmallFile for the real ones).
qint64 ControlGroupMemoryLimit(const ReadSystemFile& read);

// This process's soft address-space limit (RLIMIT_AS) in bytes; 0 when it has none.
qint64 AddressSpaceLimit();

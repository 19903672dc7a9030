/*
 * Finds the memory limits the system places on this process. From the texts of /proc/self/cgroup
 * and /proc/self/mountinfo it locates the memory control group's folder, looking for v1 first and
 * then v2. It then reads the limit file of that folder and of each folder above it up to the mount
 * point, and keeps the lowest limit found. The address-space limit comes from getrlimit. Every
 * failure gives 0, meaning no limit.
 */
#include "MemoryLimits.h"

#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

// No machine has this much memory: a limit at or past it means none.
constexpr qint64 kNoLimitFrom = qint64(1) << 62;

// Always yields at least one part: empty text gives one empty part, and a trailing separator gives
// a trailing empty part.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

// Items must match a comma-separated entry exactly, so "memory" does not match "memory_extra".
bool Lists(std::string_view list, std::string_view item) {
    for (const std::string_view part : Split(list, ',')) {
        if (part == item) return true;
    }
    return false;
}

// mountinfo writes a blank, a tab, a newline and a backslash in a path as \040, \011, \012, \134.
std::string Unescape(std::string_view path) {
    const auto octal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    out.reserve(path.size());
    for (size_t i = 0; i < path.size(); ++i) {
        // Only a backslash followed by three octal digits is decoded: "\040" gives 0*64 + 4*8 + 0
        // = 32, a blank. Any other backslash is copied as it is.
        if (path[i] == '\\' && i + 3 < path.size() && octal(path[i + 1]) && octal(path[i + 2]) && octal(path[i + 3])) {
            out += char((path[i + 1] - '0') * 64 + (path[i + 2] - '0') * 8 + (path[i + 3] - '0'));
            i += 3;
        } else {
            out += path[i];
        }
    }
    return out;
}

struct Mount {
    std::string root;
    std::string point;
};

// The mount of a hierarchy in mountinfo: of type "cgroup" whose super options name controller,
// or of type "cgroup2" for an empty controller.
std::optional<Mount> FindMount(std::string_view mountinfo, std::string_view controller) {
    for (const std::string_view line : Split(mountinfo, '\n')) {
        // ID parent major:minor root point options [optional fields...] - type source super-options
        std::vector<std::string_view> fields;
        for (const std::string_view field : Split(line, ' ')) {
            if (!field.empty()) fields.push_back(field);
        }
        // The first six fields are fixed, so the search for the "-" that ends the optional fields
        // starts at index 6.
        size_t dash = 6;
        while (dash < fields.size() && fields[dash] != "-") ++dash;
        // A line with no "-", or with nothing after it, has no type and is skipped.
        if (dash + 1 >= fields.size()) continue;
        const std::string_view type = fields[dash + 1];
        // After the dash come the type, the source and then the super options; a line that lacks
        // the options matches only when no controller is asked for.
        const std::string_view options = dash + 3 < fields.size() ? fields[dash + 3] : std::string_view();
        const bool match = controller.empty() ? type == "cgroup2" : type == "cgroup" && Lists(options, controller);
        // Field 3 is the root within the hierarchy and field 4 is the mount point.
        if (match) return Mount{Unescape(fields[3]), Unescape(fields[4])};
    }
    return std::nullopt;
}

// The group's path in procCgroup ("id:controllers:path" lines): the line whose controllers name
// controller, or the "0::" line for an empty controller.
std::optional<std::string_view> FindGroup(std::string_view procCgroup, std::string_view controller) {
    for (const std::string_view line : Split(procCgroup, '\n')) {
        const size_t first = line.find(':');
        if (first == std::string_view::npos) continue;
        const size_t second = line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        const std::string_view id = line.substr(0, first);
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const std::string_view path = line.substr(second + 1);
        // For v2 the line must be "0::path" with an empty controller list.
        if (controller.empty() ? id == "0" && controllers.empty() : Lists(controllers, controller)) return path;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> ReadSmallFile(const std::string& path) {
    // The "e" mode flag of glibc opens the file close-on-exec.
    std::FILE* file = std::fopen(path.c_str(), "re");
    if (file == nullptr) return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;) {
        const size_t got = std::fread(buffer, 1, sizeof buffer, file);
        text.append(buffer, got);
        // A short read means end of file or an error; ferror below tells the two apart.
        if (got < sizeof buffer) break;
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return std::nullopt;
    return text;
}

qint64 ParseMemoryLimit(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    unsigned long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "max", an empty text, or a number followed by other characters gives 0.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return 0;
    // The v1 value 9223372036854771712 lies above 2^62, so it counts as no limit.
    if (value >= quint64(kNoLimitFrom)) return 0;
    return qint64(value);
}

std::optional<MemoryGroupFolder> FindMemoryGroup(std::string_view procCgroup, std::string_view mountinfo) {
    // v1 is tried first, so a hybrid setup uses its v1 memory controller.
    for (const bool v1 : {true, false}) {
        const std::string_view controller = v1 ? "memory" : "";
        const std::optional<std::string_view> group = FindGroup(procCgroup, controller);
        if (!group) continue;
        const std::optional<Mount> mount = FindMount(mountinfo, controller);
        if (!mount) continue;
        std::string folder = mount->point;
        std::string_view below = *group;
        // The mount shows the tree from its root on; a group outside it is the mount's own.
        if (mount->root != "/") {
            // For root "/docker/abc", group "/docker/abc/sub" gives "/sub", while "/docker/abcd"
            // fails the boundary check and falls back to the mount point itself.
            if (below.substr(0, mount->root.size()) == mount->root &&
                (below.size() == mount->root.size() || below[mount->root.size()] == '/'))
                below.remove_prefix(mount->root.size());
            else
                below = {};
        }
        if (!below.empty() && below != "/") {
            // This drops one slash, so a mount point of "/" joined with "/x" does not give "//x".
            if (folder.back() == '/' && below.front() == '/') below.remove_prefix(1);
            folder += below;
        }
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        return MemoryGroupFolder{folder, mount->point, v1};
    }
    return std::nullopt;
}

qint64 ControlGroupMemoryLimit(const ReadSystemFile& read) {
    const std::optional<std::string> procCgroup = read("/proc/self/cgroup");
    const std::optional<std::string> mountinfo = read("/proc/self/mountinfo");
    if (!procCgroup || !mountinfo) return 0;
    const std::optional<MemoryGroupFolder> group = FindMemoryGroup(*procCgroup, *mountinfo);
    if (!group) return 0;
    const char* name = group->v1 ? "/memory.limit_in_bytes" : "/memory.max";
    qint64 lowest = 0;
    std::string folder = group->folder;
    // For folder "/sys/fs/cgroup/a/b" under mount "/sys/fs/cgroup", the files of b, of a and of
    // the mount itself are read, and the loop stops after the mount.
    for (;;) {
        if (const std::optional<std::string> text = read(folder + name)) {
            const qint64 limit = ParseMemoryLimit(*text);
            // A file that cannot be read, or a limit of 0 (none), leaves the lowest limit found so
            // far unchanged.
            if (limit > 0 && (lowest == 0 || limit < lowest)) lowest = limit;
        }
        const size_t slash = folder.rfind('/');
        if (folder.size() <= group->mount.size() || slash == std::string::npos) break;
        folder.resize(std::max(slash, group->mount.size()));
    }
    return lowest;
}

qint64 AddressSpaceLimit() {
    rlimit limit{};
    // An unlimited soft limit, or a failed getrlimit, gives 0.
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
    // A value that would not fit a qint64 is treated as no limit.
    if (limit.rlim_cur >= rlim_t(std::numeric_limits<qint64>::max())) return 0;
    return qint64(limit.rlim_cur);
}

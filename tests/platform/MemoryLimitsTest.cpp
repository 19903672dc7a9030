/*
 * Checks how the memory limit of the process's control group is found. ParseMemoryLimit turns one
 * limit file's text into bytes, with zero for no limit. FindMemoryGroup pairs lines of
 * /proc/self/cgroup with /proc/self/mountinfo to get the group's folder, its mount and whether it
 * is version 1. ControlGroupMemoryLimit does both through a ReadSystemFile callback, here served
 * from a map, so the tests need no real control group. ReadSmallFile is checked on a real
 * temporary file.
 */
#include "MemoryLimits.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <fstream>
#include <map>
#include <string>

namespace {

struct LimitTextCase {
    const char* name;
    const char* text;
    // Expected bytes; 0 stands for no limit.
    qint64 limit;
};

class ParseMemoryLimitTest : public ::testing::TestWithParam<LimitTextCase> {};

// The text max, the values the row names call unlimited, and text that is not a non-negative whole
// number within 64 bits all give 0; a missing newline is still read.
TEST_P(ParseMemoryLimitTest, NoneIsZero) {
    EXPECT_EQ(ParseMemoryLimit(GetParam().text), GetParam().limit);
}

// The lambda turns each row's name into its test name, so names must be valid gtest identifiers.
INSTANTIATE_TEST_SUITE_P(Table, ParseMemoryLimitTest,
                         ::testing::Values(LimitTextCase{"V2Number", "4294967296\n", qint64(4) << 30},
                                           LimitTextCase{"V2Max", "max\n", 0},
                                           LimitTextCase{"V1Unlimited", "9223372036854771712\n", 0},
                                           LimitTextCase{"V1UnlimitedOn64KiBPages", "9223372036854710272\n", 0},
                                           LimitTextCase{"V1Number", "536870912\n", qint64(512) << 20},
                                           LimitTextCase{"NoNewline", "1048576", qint64(1) << 20},
                                           LimitTextCase{"Empty", "", 0}, LimitTextCase{"Garbage", "12ab\n", 0},
                                           LimitTextCase{"Negative", "-1\n", 0},
                                           LimitTextCase{"PastSixtyFourBits", "99999999999999999999\n", 0}),
                         [](const auto& row) { return std::string(row.param.name); });

// /proc/self/cgroup and /proc/self/mountinfo of the setups met in the field.
constexpr const char* kHybridCgroup =
    "9:name=systemd:/\n8:pids:/\n4:memory:/process_api/job\n3:cpuset:/\n1:cpu,cpuacct:/\n0::/\n";
// A version 1 memory mount at /sys/fs/cgroup/memory with root /, next to other controllers and a
// cgroup2 mount. The memory line of kHybridCgroup names the group /process_api/job, so the folder
// is the mount point plus that path.
constexpr const char* kHybridMounts =
    "31 22 0:28 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "32 31 0:29 / /sys/fs/cgroup/cpu,cpuacct rw,relatime - cgroup cgroup rw,cpu,cpuacct\n"
    "35 31 0:32 / /sys/fs/cgroup/memory rw,relatime shared:9 - cgroup cgroup rw,memory\n"
    "41 31 0:38 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
constexpr const char* kV2Cgroup = "0::/user.slice/user-1000.slice/session-2.scope\n";
// There is only a cgroup2 mount and a single 0:: line, so the group path is joined to
// /sys/fs/cgroup.
constexpr const char* kV2Mounts =
    "22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
    "30 22 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 cgroup2 rw,nsdelegate\n";
// A container without its own cgroup namespace: the mount shows only the container's part.
constexpr const char* kV1ContainerCgroup = "12:memory:/docker/abc\n11:cpu:/docker/abc\n";
// The mount's root field is the group path itself, so the group lies at the mount point and no
// path is appended.
constexpr const char* kV1ContainerMounts =
    "700 690 0:60 /docker/abc /sys/fs/cgroup/memory ro,nosuid - cgroup cgroup rw,memory\n";
// A container with its namespace: the group is the mount's root.
constexpr const char* kV2NamespaceCgroup = "0::/\n";
constexpr const char* kV2NamespaceMounts = "800 790 0:70 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n";

struct GroupCase {
    const char* name;
    const char* cgroup;
    const char* mounts;
    bool found;
    MemoryGroupFolder group;
};

class FindMemoryGroupTest : public ::testing::TestWithParam<GroupCase> {};

// The expected group is compared only when found agrees; otherwise ASSERT_EQ stops the case before
// group is dereferenced.
TEST_P(FindMemoryGroupTest, FolderOfTheMemoryController) {
    const GroupCase& c = GetParam();
    const std::optional<MemoryGroupFolder> group = FindMemoryGroup(c.cgroup, c.mounts);
    ASSERT_EQ(group.has_value(), c.found);
    if (!group) return;
    EXPECT_EQ(group->folder, c.group.folder);
    EXPECT_EQ(group->mount, c.group.mount);
    EXPECT_EQ(group->v1, c.group.v1);
}

// These rows go beyond the setups above. A group outside the mount's root falls back to the mount
// point, and the octal \040 in a mount point is read as a space. A memory line with no version 1
// memory mount gives way to the 0:: line and the cgroup2 mount. Lines cut short, an empty input or
// no cgroup mount give nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, FindMemoryGroupTest,
    ::testing::Values(
        GroupCase{"Hybrid",
                  kHybridCgroup,
                  kHybridMounts,
                  true,
                  {"/sys/fs/cgroup/memory/process_api/job", "/sys/fs/cgroup/memory", true}},
        GroupCase{"V2",
                  kV2Cgroup,
                  kV2Mounts,
                  true,
                  {"/sys/fs/cgroup/user.slice/user-1000.slice/session-2.scope", "/sys/fs/cgroup", false}},
        GroupCase{"V1ContainerSeesItsOwnPart",
                  kV1ContainerCgroup,
                  kV1ContainerMounts,
                  true,
                  {"/sys/fs/cgroup/memory", "/sys/fs/cgroup/memory", true}},
        GroupCase{
            "V2Namespace", kV2NamespaceCgroup, kV2NamespaceMounts, true, {"/sys/fs/cgroup", "/sys/fs/cgroup", false}},
        GroupCase{"GroupOutsideTheMountsRoot",
                  "4:memory:/elsewhere\n",
                  kV1ContainerMounts,
                  true,
                  {"/sys/fs/cgroup/memory", "/sys/fs/cgroup/memory", true}},
        GroupCase{"EscapedMountPoint",
                  "0::/a b\n",
                  "30 22 0:26 / /mnt/cg\\040roups rw - cgroup2 none rw\n",
                  true,
                  {"/mnt/cg roups/a b", "/mnt/cg roups", false}},
        GroupCase{"MemoryLineWithoutItsMountFallsBackToV2",
                  "5:memory:/x\n0::/y\n",
                  kV2Mounts,
                  true,
                  {"/sys/fs/cgroup/y", "/sys/fs/cgroup", false}},
        GroupCase{"NoCgroupMount", kV2Cgroup, "22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n", false, {}},
        GroupCase{"Empty", "", "", false, {}},
        GroupCase{"TruncatedLines", "4:memory\n0:\n", "35 31 0:32 / /sys/fs/cgroup/memory\n", false, {}}),
    [](const auto& row) { return std::string(row.param.name); });

struct LimitCase {
    const char* name;
    std::map<std::string, std::string> files;
    qint64 limit;
};

class ControlGroupMemoryLimitTest : public ::testing::TestWithParam<LimitCase> {};

// The limit is read in the group's folder and in each parent up to the mount, and the lowest real
// limit wins; files that are missing or say no limit do not count.
TEST_P(ControlGroupMemoryLimitTest, LowestOnTheWayUp) {
    const auto& files = GetParam().files;
    // Only paths in the row's map can be read; any other path reads as absent, as an unreadable
    // file would.
    const ReadSystemFile read = [&](const std::string& path) -> std::optional<std::string> {
        const auto it = files.find(path);
        if (it == files.end()) return std::nullopt;
        return it->second;
    };
    EXPECT_EQ(ControlGroupMemoryLimit(read), GetParam().limit);
}

// Limit file paths follow from the hybrid and version 2 setups: the group folder or a parent, plus
// memory.limit_in_bytes for version 1 or memory.max for version 2.
const std::string kV1Unlimited = "9223372036854771712\n";
const std::string kV1Group = "/sys/fs/cgroup/memory/process_api/job/memory.limit_in_bytes";
const std::string kV1Parent = "/sys/fs/cgroup/memory/process_api/memory.limit_in_bytes";
const std::string kV1Root = "/sys/fs/cgroup/memory/memory.limit_in_bytes";
const std::string kV2Group = "/sys/fs/cgroup/user.slice/user-1000.slice/session-2.scope/memory.max";
const std::string kV2Slice = "/sys/fs/cgroup/user.slice/memory.max";

// In V1ParentBinds, 8 GiB on the group and 1 GiB on its parent give 1 GiB. In V2SliceBinds, max on
// the session scope, no file for user-1000.slice and 1 GiB on user.slice also give 1 GiB. When
// nothing is readable the result is 0.
INSTANTIATE_TEST_SUITE_P(
    Table, ControlGroupMemoryLimitTest,
    ::testing::Values(
        LimitCase{"V1Limited",
                  {{"/proc/self/cgroup", kHybridCgroup},
                   {"/proc/self/mountinfo", kHybridMounts},
                   {kV1Group, "2147483648\n"},
                   {kV1Parent, kV1Unlimited},
                   {kV1Root, kV1Unlimited}},
                  qint64(2) << 30},
        LimitCase{"V1Unlimited",
                  {{"/proc/self/cgroup", kHybridCgroup},
                   {"/proc/self/mountinfo", kHybridMounts},
                   {kV1Group, kV1Unlimited},
                   {kV1Parent, kV1Unlimited},
                   {kV1Root, kV1Unlimited}},
                  0},
        LimitCase{"V1ParentBinds",
                  {{"/proc/self/cgroup", kHybridCgroup},
                   {"/proc/self/mountinfo", kHybridMounts},
                   {kV1Group, "8589934592\n"},
                   {kV1Parent, "1073741824\n"},
                   {kV1Root, kV1Unlimited}},
                  qint64(1) << 30},
        LimitCase{"V2Limited",
                  {{"/proc/self/cgroup", kV2Cgroup}, {"/proc/self/mountinfo", kV2Mounts}, {kV2Group, "3221225472\n"}},
                  qint64(3) << 30},
        LimitCase{"V2SliceBinds",
                  {{"/proc/self/cgroup", kV2Cgroup},
                   {"/proc/self/mountinfo", kV2Mounts},
                   {kV2Group, "max\n"},
                   {kV2Slice, "1073741824\n"}},
                  qint64(1) << 30},
        LimitCase{
            "V2Max", {{"/proc/self/cgroup", kV2Cgroup}, {"/proc/self/mountinfo", kV2Mounts}, {kV2Group, "max\n"}}, 0},
        LimitCase{"V2Namespace",
                  {{"/proc/self/cgroup", kV2NamespaceCgroup},
                   {"/proc/self/mountinfo", kV2NamespaceMounts},
                   {"/sys/fs/cgroup/memory.max", "536870912\n"}},
                  qint64(512) << 20},
        LimitCase{"NoLimitFiles", {{"/proc/self/cgroup", kV2Cgroup}, {"/proc/self/mountinfo", kV2Mounts}}, 0},
        LimitCase{"NoProc", {}, 0}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ReadSmallFile, ReadsWholeOrSaysItCannot) {
    QTemporaryDir dir;
    // encodeName gives the path in the local 8-bit encoding the file system takes.
    const std::string path = QFile::encodeName(dir.filePath("memory.max")).toStdString();
    {
        std::ofstream file(path);
        file << "max\n";
    }
    EXPECT_EQ(ReadSmallFile(path), std::optional<std::string>("max\n"));
    EXPECT_FALSE(ReadSmallFile(path + ".none").has_value());
}

}  // namespace

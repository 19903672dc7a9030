#include "DocumentLimit.h"
#include "TextDocument.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace {

constexpr qint64 GiB = qint64(1) << 30;

struct LimitCase {
    const char* name;
    MemoryBounds bounds;
    qint64 limit;  // 0: the largest whose documents fit in the address space
};

class DocumentLimitForTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(DocumentLimitForTest, HalfTheMemoryWithinTheAddressSpace) {
    const LimitCase& c = GetParam();
    const qint64 limit = DocumentLimitFor(c.bounds);
    if (c.limit > 0) {
        EXPECT_EQ(limit, c.limit);
        return;
    }
    // The documents alive at once fit beside the rest of the program, and a larger limit would not.
    const qint64 rest = std::min(kAddressSpaceForTheRest, c.bounds.addressSpace / 2);
    EXPECT_LE(kDocumentsAtOnce * TextDocument::ReservedBytes(limit), c.bounds.addressSpace - rest);
    EXPECT_GT(kDocumentsAtOnce * TextDocument::ReservedBytes(limit + 1), c.bounds.addressSpace - rest);
    EXPECT_LT(limit, c.bounds.physical / 2);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DocumentLimitForTest,
    ::testing::Values(LimitCase{"Machine", {24 * GiB, 0, 0}, 12 * GiB},
                      LimitCase{"ControlGroupLower", {24 * GiB, 8 * GiB, 0}, 4 * GiB},
                      LimitCase{"ControlGroupHigher", {8 * GiB, 64 * GiB, 0}, 4 * GiB},
                      LimitCase{"NoPhysicalFigure", {0, 0, 0}, 2 * GiB},
                      LimitCase{"AddressSpaceRoomy", {24 * GiB, 0, 128 * GiB}, 12 * GiB},
                      LimitCase{"AddressSpace2GiB", {24 * GiB, 0, 2 * GiB}, 0},
                      LimitCase{"AddressSpace4GiB", {24 * GiB, 0, 4 * GiB}, 0},
                      LimitCase{"AddressSpace16GiB", {24 * GiB, 0, 16 * GiB}, 0},
                      LimitCase{"AddressSpace48GiBWithAGroup", {24 * GiB, 8 * GiB, 48 * GiB}, 4 * GiB},
                      LimitCase{"AddressSpaceTiny", {24 * GiB, 0, qint64(1) << 20}, kSmallestDocumentLimit}),
    [](const auto& row) { return std::string(row.param.name); });

// Under `prlimit --as` of 2 GiB a log of some hundred MB still opens: its index is a few MB.
TEST(DocumentLimitFor, TwoGiBOfAddressSpaceStillTakeALargeLog) {
    EXPECT_GT(DocumentLimitFor({24 * GiB, 0, 2 * GiB}), qint64(100) << 20);
}

qint64 AddressSpaceInUse() {
    std::ifstream statm("/proc/self/statm");
    qint64 pages = 0;
    statm >> pages;
    return pages * ::getpagesize();
}

// ReservedBytes says what a document reserves, so the limit's arithmetic holds for a real one.
TEST(DocumentLimitFor, ReservedBytesIsWhatADocumentReserves) {
    const qint64 limit = GiB;
    const qint64 before = AddressSpaceInUse();
    const auto document = TextDocument::FromBytes("x\n", limit);
    const qint64 reserved = AddressSpaceInUse() - before;
    EXPECT_GE(reserved, TextDocument::ReservedBytes(limit) - (qint64(1) << 20));
    EXPECT_LE(reserved, TextDocument::ReservedBytes(limit) + (qint64(64) << 20));
}

}  // namespace

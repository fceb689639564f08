/*
 * Checks the block allocator's rules through its public calls: a 4 MiB size limit, error codes
 * when the manager is not started, freeing that clears the caller's variable, zero-filled growth,
 * locked handles, and counted start-up and shut-down. A fixture starts the manager before each
 * test and stops it after, while the tests needing no manager, or their own start-up sequence, run
 * as plain tests. Failing calls are also checked to leave the caller's out variable as it was.
 */
#include "vesk/common/memory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr const char* kSrc = "tests/common/memory";

class MemoryTest : public ::testing::Test {
  protected:
    // MEM_Init returns 0 on success; each fixture test runs with a started manager.
    void SetUp() override { ASSERT_EQ(MEM_Init(), 0); }
    void TearDown() override { MEM_Shutdown(); }
};

// 4194304 is 4 × 1024 × 1024; the largest size accepted, while 4194305 returns 0xF204.
TEST_F(MemoryTest, SizeLimitIsExactlyFourMiB) {
    void* p = nullptr;
    ASSERT_EQ(MEM_Alloc(&p, 4194304, 0, false, 0, kSrc, __LINE__), 0);
    EXPECT_EQ(MEM_PtrSize(p), 4194304);
    MEM_Free(&p, 0, kSrc, __LINE__);

    // A non-null preset lets the test see that the refused call left the variable alone.
    void* q = reinterpret_cast<void*>(0x1234);
    EXPECT_EQ(MEM_Alloc(&q, 4194305, 0, false, 0, kSrc, __LINE__), 0xF204);
    EXPECT_EQ(q, reinterpret_cast<void*>(0x1234)) << "out must stay untouched on failure";
}

// No MEM_Init here: alloc, and free of a non-null pointer, return 0xF202, yet freeing a null
// variable still returns 0.
TEST(MemoryNotStarted, AllocAndFreeReportNotStarted) {
    void* p = nullptr;
    EXPECT_EQ(MEM_Alloc(&p, 16, 0, false, 0, kSrc, __LINE__), 0xF202);
    int dummy = 0;
    void* held = &dummy;
    EXPECT_EQ(MEM_Free(&held, 0, kSrc, __LINE__), 0xF202);
    void* none = nullptr;
    EXPECT_EQ(MEM_Free(&none, 0, kSrc, __LINE__), 0) << "a null variable is always success";
}

TEST_F(MemoryTest, FreeClearsTheVariableAndNullIsSuccess) {
    char* p = nullptr;
    ASSERT_EQ(MEM_Alloc(&p, 10, 0, false, 0, kSrc, __LINE__), 0);
    EXPECT_EQ(MEM_Free(&p, 0, kSrc, __LINE__), 0);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(MEM_Free(&p, 0, kSrc, __LINE__), 0);
}

// The true argument asks for zeroed bytes; growing from 8 to 20 keeps bytes 0..7 as 0xAB and
// zeroes 8..19, and 5000000 is above the 4 MiB limit.
TEST_F(MemoryTest, ClearAndReallocKeepOldBytesAndZeroTheRest) {
    uint8_t* p = nullptr;
    ASSERT_EQ(MEM_Alloc(&p, 8, 0, true, 0, kSrc, __LINE__), 0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(p[i], 0);
    std::memset(p, 0xAB, 8);
    ASSERT_EQ(MEM_Realloc(&p, 20, 0, true, 0, kSrc, __LINE__), 0);
    EXPECT_EQ(MEM_PtrSize(p), 20);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(p[i], 0xAB);
    for (int i = 8; i < 20; ++i) EXPECT_EQ(p[i], 0);
    uint8_t* before = p;
    EXPECT_EQ(MEM_Realloc(&p, 5000000, 0, true, 0, kSrc, __LINE__), 0xF204);
    EXPECT_EQ(p, before) << "a failed realloc keeps the old block";
    MEM_Free(&p, 0, kSrc, __LINE__);
}

// With memHandle the call returns a handle distinct from the data; locking yields 16-byte aligned
// data whose size reads back as 33.
TEST_F(MemoryTest, HandleAndPointerRoundTrip) {
    // Names of every rounding class, and none, must find their header again.
    const char* names[] = {nullptr, "abc", "abcd", "../vesk/plat_src/file/dbase", "x"};
    for (const char* name : names) {
        void* h = nullptr;
        ASSERT_EQ(MEM_Alloc(&h, 33, 0, true, memHandle, name, 7), 0);
        uint8_t* data = static_cast<uint8_t*>(MEM_HandleLock(h));
        ASSERT_NE(data, nullptr);
        EXPECT_NE(static_cast<void*>(data), h);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 16, 0u);
        EXPECT_EQ(MEM_PtrSize(data), 33);
        MEM_HandleUnlock(h);
        EXPECT_EQ(MEM_Free(&h, memHandle, kSrc, __LINE__), 0);
        EXPECT_EQ(h, nullptr);
    }
    EXPECT_EQ(MEM_HandleLock(nullptr), nullptr);
}

// Init runs twice, so the first shutdown only counts down; the second makes keyMemory's globals
// miss with 0xF403, the same code as an unknown key.
TEST(MemoryLifecycle, LastShutdownFreesLeakedBlocks) {
    ASSERT_EQ(MEM_Init(), 0);
    ASSERT_EQ(MEM_Init(), 0);
    void* leaked = nullptr;
    ASSERT_EQ(MEM_Alloc(&leaked, 100, 0, false, 0, kSrc, __LINE__), 0);
    // Reusing the variable leaves the first block with no owner, yet both stay counted live.
    ASSERT_EQ(MEM_Alloc(&leaked, 200, 0, false, 0, kSrc, __LINE__), 0);
    EXPECT_EQ(MEM_LiveBlocks(), 2);
    MEM_Shutdown();
    void* g = nullptr;
    EXPECT_EQ(MEM_GlobalsGet(&g, keyMemory), 0) << "first shutdown only counts down";
    EXPECT_EQ(MEM_LiveBlocks(), 2);
    MEM_Shutdown();
    EXPECT_EQ(MEM_GlobalsGet(&g, keyMemory), 0xF403);
    // LeakSanitizer checks at exit that the two blocks were really released.
}

// Freeing the middle block first drops the count from 3 to 2, and a fresh alloc after all are gone
// counts 1.
TEST_F(MemoryTest, FreeInTheMiddleKeepsTheListIntact) {
    void* a = nullptr;
    void* b = nullptr;
    void* c = nullptr;
    ASSERT_EQ(MEM_Alloc(&a, 1, 0, false, 0, kSrc, __LINE__), 0);
    ASSERT_EQ(MEM_Alloc(&b, 1, 0, false, 0, kSrc, __LINE__), 0);
    ASSERT_EQ(MEM_Alloc(&c, 1, 0, false, 0, kSrc, __LINE__), 0);
    MEM_Free(&b, 0, kSrc, __LINE__);
    EXPECT_EQ(MEM_LiveBlocks(), 2);
    MEM_Free(&c, 0, kSrc, __LINE__);
    MEM_Free(&a, 0, kSrc, __LINE__);
    EXPECT_EQ(MEM_LiveBlocks(), 0);
    ASSERT_EQ(MEM_Alloc(&a, 1, 0, false, 0, kSrc, __LINE__), 0);
    EXPECT_EQ(MEM_LiveBlocks(), 1);
    MEM_Free(&a, 0, kSrc, __LINE__);
}

// 0x80 read as signed is -128, so -128 - 1 gives -129; with length 1 only the equal 'a' bytes are
// compared.
TEST(MemoryCompare, SignedByteDifferenceAtFirstMismatch) {
    EXPECT_EQ(MEM_Compare("ab", "ac", 2), -1);
    EXPECT_EQ(MEM_Compare("ab", "ac", 1), 0);
    const char hi[] = {static_cast<char>(0x80)};
    const char lo[] = {0x01};
    EXPECT_EQ(MEM_Compare(hi, lo, 1), -128 - 1) << "bytes compare as signed 8-bit values";
}

// "abcdef": copying "abcd" one place right gives "aabcdf", then copying "bcd" two places left
// gives "bcdcdf", so overlap is handled in both directions.
TEST(MemoryMove, OverlappingRanges) {
    char buf[] = "abcdef";
    MEM_Move(buf + 1, buf, 4);
    EXPECT_STREQ(buf, "aabcdf");
    MEM_Move(buf, buf + 2, 3);
    EXPECT_STREQ(buf, "bcdcdf");
}

// GlobalsNew returns a zeroed block under key 0x7701; a miss and a second delete both return
// 0xF403.
TEST(Globals, NewGetDeleteAndMisses) {
    struct Payload {
        int32_t value;
    };
    Payload* p = nullptr;
    ASSERT_EQ(MEM_GlobalsNew(&p, 0x7701), 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->value, 0);
    p->value = 42;
    Payload* q = reinterpret_cast<Payload*>(0x1);
    EXPECT_EQ(MEM_GlobalsGet(&q, 0x7702), 0xF403);
    EXPECT_EQ(q, reinterpret_cast<Payload*>(0x1)) << "a miss leaves the out variable";
    ASSERT_EQ(MEM_GlobalsGet(&q, 0x7701), 0);
    EXPECT_EQ(q->value, 42);
    EXPECT_EQ(MEM_GlobalsDelete(0x7701), 0);
    EXPECT_EQ(MEM_GlobalsDelete(0x7701), 0xF403);
}

} // namespace

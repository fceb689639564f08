/*
 * Checks the name list, whose entries are each one allocated block holding a fixed-size user block
 * followed by the name and its terminator. Setting at the index equal to the count appends, at a
 * lower index replaces, and with a null name removes and closes the gap. Capacity grows in steps
 * of five, and a refused or failed set leaves names and live block count as they were. The fixture
 * records the allocator's live blocks before each test and checks after NL_Free that the count is
 * back.
 */
#include "vesk/vesk_src/utils/namelist.h"

#include "vesk/common/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class NameListTest : public ::testing::Test {
  protected:
    // The baseline is taken after MEM_Init so TearDown compares only what the test itself
    // allocated.
    void SetUp() override {
        ASSERT_EQ(MEM_Init(), 0);
        baseline_ = MEM_LiveBlocks();
    }
    // Also runs when no list was made: NL_Free of a null list returns 0.
    void TearDown() override {
        EXPECT_EQ(NL_Free(&list_), 0);
        EXPECT_EQ(list_, nullptr);
        EXPECT_EQ(MEM_LiveBlocks(), baseline_) << "every entry, the array and the list are freed";
        MEM_Shutdown();
    }

    // Index NL_Count appends, so names land in the order given.
    void fill(std::initializer_list<const char*> names) {
        for (const char* name : names) ASSERT_EQ(NL_Set(list_, NL_Count(list_), name, nullptr), 0);
    }
    // Passing null for the block asks NL_Get for the name alone.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (int16_t i = 0; i < NL_Count(list_); ++i) {
            const char* name = nullptr;
            EXPECT_EQ(NL_Get(list_, i, &name, nullptr), 0);
            out.emplace_back(name);
        }
        return out;
    }

    NameList* list_ = nullptr;
    int32_t baseline_ = 0;
};

// The user block size is 8, so "abc" needs 8 + 3 + 1 = 12 bytes and the name starts 8 bytes in.
TEST_F(NameListTest, EntryHoldsUserBlockThenName) {
    ASSERT_EQ(NL_New(&list_, 8), 0);
    const uint8_t user[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(NL_Set(list_, 0, "abc", user), 0);
    const char* name = nullptr;
    void* block = nullptr;
    ASSERT_EQ(NL_Get(list_, 0, &name, &block), 0);
    EXPECT_EQ(MEM_PtrSize(block), 12) << "8 + 3 + 1";
    EXPECT_EQ(name, static_cast<char*>(block) + 8);
    EXPECT_STREQ(name, "abc");
    EXPECT_EQ(std::memcmp(block, user, sizeof user), 0);

    // Without a user block the first 8 bytes are zeroed.
    ASSERT_EQ(NL_Set(list_, 1, "d", nullptr), 0);
    ASSERT_EQ(NL_Get(list_, 1, nullptr, &block), 0);
    const uint8_t zeros[8] = {};
    EXPECT_EQ(std::memcmp(block, zeros, sizeof zeros), 0) << "no user block given: zeros";
}

// Capacity starts at 5 even for a user block of 0, grows to 10 on the sixth entry and 15 on the
// eleventh.
TEST_F(NameListTest, IndexRulesAndGrowthByFive) {
    ASSERT_EQ(NL_New(&list_, 0), 0);
    EXPECT_EQ(list_->capacity, 5);
    fill({"a", "b", "c", "d", "e"});
    EXPECT_EQ(list_->capacity, 5);

    struct Case {
        int16_t index;
        const char* name;
    };
    // Refused: an index above the count, any negative index, and removal at or past the count;
    // each returns 0xF401.
    const Case refused[] = {{6, "x"}, {-1, "x"}, {5, nullptr}, {-1, nullptr}, {100, nullptr}};
    for (const Case& c : refused) {
        EXPECT_EQ(NL_Set(list_, c.index, c.name, nullptr), 0xF401) << c.index;
    }
    EXPECT_EQ(NL_Get(list_, 5, nullptr, nullptr), 0xF401);
    EXPECT_EQ(NL_Get(list_, -1, nullptr, nullptr), 0xF401);
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c", "d", "e"})) << "nothing changed";

    ASSERT_EQ(NL_Set(list_, 5, "f", nullptr), 0);
    EXPECT_EQ(list_->capacity, 10);
    fill({"g", "h", "i", "j", "k"});
    EXPECT_EQ(list_->capacity, 15);
    EXPECT_EQ(NL_Count(list_), 11);
    EXPECT_EQ(names().back(), "k");
}

// Removing index 0 moves the later names down; removal on the empty list is refused.
TEST_F(NameListTest, RemovingClosesTheGap) {
    ASSERT_EQ(NL_New(&list_, 4), 0);
    fill({"zero", "one", "two"});
    ASSERT_EQ(NL_Set(list_, 0, nullptr, nullptr), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"one", "two"}));
    ASSERT_EQ(NL_Set(list_, 1, nullptr, nullptr), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"one"}));
    ASSERT_EQ(NL_Set(list_, 0, nullptr, nullptr), 0);
    EXPECT_EQ(NL_Count(list_), 0);
    EXPECT_EQ(NL_Set(list_, 0, nullptr, nullptr), 0xF401);
}

// name + 1 and block point into the entry being replaced, so the copy gets "irst" and keeps 0xBB.
TEST_F(NameListTest, ReplaceMayReuseTheOldEntrysOwnText) {
    ASSERT_EQ(NL_New(&list_, 2), 0);
    const uint8_t user[2] = {0xAA, 0xBB};
    ASSERT_EQ(NL_Set(list_, 0, "first", user), 0);
    fill({"second"});
    const char* name = nullptr;
    void* block = nullptr;
    ASSERT_EQ(NL_Get(list_, 0, &name, &block), 0);
    // The new entry is built before the old one is freed.
    ASSERT_EQ(NL_Set(list_, 0, name + 1, block), 0);
    ASSERT_EQ(NL_Get(list_, 0, &name, &block), 0);
    EXPECT_STREQ(name, "irst");
    EXPECT_EQ(static_cast<uint8_t*>(block)[1], 0xBB);
    EXPECT_EQ(NL_Count(list_), 2);
}

TEST_F(NameListTest, FailedSetLeavesTheListAsItWas) {
    // The entry would be one byte above the allocator's limit.
    ASSERT_EQ(NL_New(&list_, kMemMaxBlock - 2), 0);
    ASSERT_EQ(NL_Set(list_, 0, "a", nullptr), 0);
    int32_t live = MEM_LiveBlocks();
    // Both the replacement and the append fail with 0xF204 and leave no block behind.
    EXPECT_EQ(NL_Set(list_, 0, "ab", nullptr), 0xF204);
    EXPECT_EQ(NL_Set(list_, 1, "ab", nullptr), 0xF204);
    EXPECT_EQ(names(), std::vector<std::string>{"a"});
    EXPECT_EQ(MEM_LiveBlocks(), live);
}

// A negative size and one above kMemMaxBlock are refused before the out variable is written.
TEST_F(NameListTest, CreationRefusesImpossibleBlockSizes) {
    NameList* other = reinterpret_cast<NameList*>(0x1);
    EXPECT_EQ(NL_New(&other, -1), 0xF204);
    EXPECT_EQ(NL_New(&other, kMemMaxBlock + 1), 0xF204);
    EXPECT_EQ(other, reinterpret_cast<NameList*>(0x1)) << "out untouched on failure";
}

// No MEM_Init: NL_New returns 0xF202 and leaves the list null, while a null list counts 0 and
// refuses a set with 0xF401.
TEST(NameListNoMemory, OperationsNeedTheMemoryManager) {
    NameList* list = nullptr;
    EXPECT_EQ(NL_New(&list, 0), 0xF202);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(NL_Free(&list), 0);
    EXPECT_EQ(NL_Count(nullptr), 0);
    EXPECT_EQ(NL_Set(nullptr, 0, "x", nullptr), 0xF401);
}

} // namespace

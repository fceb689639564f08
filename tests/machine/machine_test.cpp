/*
 * Checks feature answers with and without a window-size source, which display modes are accepted,
 * the program path and its truncation, and a sort of fixed-size elements.
 */
#include "vesk/plat_src/machine/machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// State read by window_size; tests change it between calls to see SYS_GetFeature follow.
int32_t windowWidth = 0;
int32_t windowHeight = 0;
bool windowExists = false;

// Always fills both sizes; the return value says whether they count.
bool window_size(int32_t* w, int32_t* h) {
    *w = windowWidth;
    *h = windowHeight;
    return windowExists;
}

TEST(Features, AnswersWithoutAWindowUseTheDefaults) {
    struct Case {
        uint32_t selector;
        uint32_t value;
    } cases[] = {
        {1, 24},       {2, 0},        {3, 1},     {256, 320}, {257, 480}, {258, 256},
        {259, 0x8000}, {264, 0x8000}, {260, 1},   {261, 0},   {262, 1},   {263, 1},
        {265, 1},      {266, 0},      {267, 512}, {268, 0},   {269, 42},  {9999, 0},
    };
    // Clears any source a previous test may have left installed.
    SYS_SetWindowSizeSource(nullptr);
    for (const Case& c : cases)
        EXPECT_EQ(SYS_GetFeature(c.selector), c.value) << c.selector;
}

TEST(Features, WindowSizeComesFromTheInstalledSource) {
    SYS_SetWindowSizeSource(window_size);
    windowExists = true;
    windowWidth = 640;
    windowHeight = 400;
    EXPECT_EQ(SYS_GetFeature(256), 640u);
    EXPECT_EQ(SYS_GetFeature(257), 400u);
    EXPECT_EQ(SYS_GetFeature(3), 1u);
    // With equal sides, selector 3 changes from 1 to 0.
    windowHeight = 640;
    EXPECT_EQ(SYS_GetFeature(3), 0u);
    windowExists = false;
    // A source reporting no window brings back the default width.
    EXPECT_EQ(SYS_GetFeature(256), 320u);
    SYS_SetWindowSizeSource(nullptr);
}

TEST(DisplayMode, OnlySizesOneAndTwoAreAccepted) {
    EXPECT_EQ(SYS_SetDisplayMode(1), 0);
    EXPECT_EQ(SYS_SetDisplayMode(2), 0);
    EXPECT_EQ(SYS_SetDisplayMode(0), errSysDisplayMode);
    EXPECT_EQ(SYS_SetDisplayMode(3), errSysDisplayMode);
}

TEST(ProgramPath, IsTheRunningProgramFileAndIsCutToTheBuffer) {
    // readlink does not terminate, so the zeroed buffer and size minus one keep a terminator.
    char own[PATH_MAX] = {};
    ASSERT_GT(readlink("/proc/self/exe", own, sizeof own - 1), 0);
    char buf[PATH_MAX];
    ASSERT_EQ(SYS_ProgramPath(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, own);
    char small[5];
    // Five bytes hold four characters plus the terminator.
    ASSERT_EQ(SYS_ProgramPath(small, sizeof small), 0);
    EXPECT_EQ(std::string(small), std::string(own).substr(0, 4));
}

struct Item {
    int16_t key;
    char tag;
};

// Counts calls through user. Promoted int16 keys cannot overflow the difference: at most 65535
// apart.
int32_t by_key(const void* a, const void* b, void* user) {
    ++*static_cast<int*>(user);
    return static_cast<const Item*>(a)->key - static_cast<const Item*>(b)->key;
}

TEST(SortArray, SortsElementsOfAnySizeInPlace) {
    std::vector<std::vector<int16_t>> inputs = {
        {},
        {5},
        {2, 1},
        {1, 2, 3},
        {3, 3, 1, 2, 3},
        {9, 8, 7, 6, 5, 4, 3, 2, 1, 0},
        {-4, 100, 0, -4, 7},
    };
    for (const auto& keys : inputs) {
        std::vector<Item> items;
        for (size_t i = 0; i < keys.size(); ++i)
            items.push_back({keys[i], static_cast<char>('a' + i)});
        int calls = 0;
        SYS_SortArray(items.data(), static_cast<int32_t>(items.size()), sizeof(Item), by_key,
                      &calls);
        std::vector<int16_t> sorted = keys;
        std::sort(sorted.begin(), sorted.end());
        std::vector<int16_t> got;
        for (const Item& it : items) {
            got.push_back(it.key);
            // The key stored at the tag's original index must match, proving key and tag moved
            // together.
            EXPECT_EQ(keys[static_cast<size_t>(it.tag - 'a')], it.key); // whole elements moved
        }
        EXPECT_EQ(got, sorted);
        if (keys.size() > 1) {
            EXPECT_GT(calls, 0);
        }
    }
}

} // namespace

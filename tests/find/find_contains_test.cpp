// The text comparison of the search: A-Z and a-z alike, every other byte
// only itself, the whole text inside one string.
#include "source/safe/safe_find.h"

#include <gtest/gtest.h>

#include <string>

namespace {

bool contains(const std::string& haystack, const std::string& needle) {
    return SAFE_FindContains(reinterpret_cast<const uint8_t*>(haystack.data()),
                             int32_t(haystack.size()),
                             reinterpret_cast<const uint8_t*>(needle.data()),
                             int32_t(needle.size()));
}

TEST(FindContains, FoldsOnlyTheLettersAToZ) {
    struct Case {
        const char* haystack;
        const char* needle;
        bool found;
    };
    const Case cases[] = {
        {"GiroKonto", "konto", true},
        {"girokonto", "KONTO", true},
        {"Konto", "konto", true},          // at the very start
        {"Girokont", "konto", false},      // one character short at the end
        {"Konto", "kontoo", false},        // needle longer than the text
        {"kkonto", "konto", true},         // a false start just before it
        {"Zz", "zZ", true},                // the ends of the alphabet
        {"\xC4rger", "\xE4rger", false},   // Ä and ä stay apart
        {"[x]", "{x}", false},             // [ ] and { } differ by the case bit only
        {"@", "`", false},
        {"^_", "~\x7F", false},
        {"\xD6l", "\xD6L", true},          // a non-letter matches itself
        {"", "a", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(contains(c.haystack, c.needle), c.found) << c.haystack << " / " << c.needle;
}

TEST(FindContains, SeesBytesAfterANulAndNeverReadsPastTheLength) {
    EXPECT_TRUE(contains(std::string("a\0konto", 7), "konto"));
    // The text ends before the last character of a match that the buffer
    // behind it would complete.
    const std::string buffer = "Kont" "o";
    EXPECT_FALSE(SAFE_FindContains(reinterpret_cast<const uint8_t*>(buffer.data()), 4,
                                   reinterpret_cast<const uint8_t*>("konto"), 5));
}

} // namespace

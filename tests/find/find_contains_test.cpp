// The text comparison of the search: A-Z and a-z alike, every other byte
// only itself, never past the given length.
#include "source/safe/safe_find.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int32_t find(const std::string& haystack, const std::string& needle) {
    return SAFE_FindText(reinterpret_cast<const uint8_t*>(haystack.data()),
                         int32_t(haystack.size()),
                         reinterpret_cast<const uint8_t*>(needle.data()), int32_t(needle.size()));
}

TEST(FindText, FoldsOnlyTheLettersAToZ) {
    struct Case {
        const char* haystack;
        const char* needle;
        int32_t at;
    };
    const Case cases[] = {
        {"GiroKonto", "konto", 4},
        {"girokonto", "KONTO", 4},
        {"Konto", "konto", 0},          // at the very start
        {"Girokont", "konto", -1},      // one character short at the end
        {"Konto", "kontoo", -1},        // needle longer than the text
        {"kkonto", "konto", 1},         // a false start just before it
        {"Zz", "zZ", 0},                // the ends of the alphabet
        {"\xC4rger", "\xE4rger", -1},   // Ä and ä stay apart
        {"[x]", "{x}", -1},             // [ ] and { } differ by the case bit only
        {"@", "`", -1},
        {"^_", "~\x7F", -1},
        {"\xD6l", "\xD6L", 0},          // a non-letter matches itself
        {"", "a", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(find(c.haystack, c.needle), c.at) << c.haystack << " / " << c.needle;
}

TEST(FindText, SeesBytesAfterANulAndNeverReadsPastTheLength) {
    EXPECT_EQ(find(std::string("a\0konto", 7), "konto"), 2);
    // The text ends before the last character of a match that the buffer
    // behind it would complete.
    const std::string buffer = "Kont" "o";
    EXPECT_EQ(SAFE_FindText(reinterpret_cast<const uint8_t*>(buffer.data()), 4,
                            reinterpret_cast<const uint8_t*>("konto"), 5),
              -1);
}

} // namespace

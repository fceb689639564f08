/*
 * Tests the key map text functions, which need no started module. They translate raw keys, codes
 * and characters either through a map text or, when the map is null or gives no answer, through
 * the default tables. They also check whether a file's map covers a resource and copy the file's
 * results into the resource. The maps are built from lines such as "MAP@Main SLCT PSEL" (form tag,
 * result, match) and "KEY@Main SLCT 0000000D 0000000D". The tests show which lines are read and in
 * what order.
 */
#include "vesk/plat_src/controls/keymap_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr FourCC kMain = FCC("Main");
constexpr FourCC kList = FCC("List");

// Packs four characters into a FourCC, first character in the top byte ("SCUP" gives 'S' << 24 |
// 'C' << 16 | 'U' << 8 | 'P'). It always reads four bytes, so s must hold at least four.
FourCC fcc(const char* s) {
    return static_cast<FourCC>(static_cast<uint8_t>(s[0])) << 24 |
           static_cast<FourCC>(static_cast<uint8_t>(s[1])) << 16 |
           static_cast<FourCC>(static_cast<uint8_t>(s[2])) << 8 | static_cast<uint8_t>(s[3]);
}

// A raw key event whose type and first parameter are both the key number.
Event raw(uint32_t vk) {
    return Event{vk, vk, 0, eventSourceRawKey};
}

// how is 1 when the default table gives the code and 0 when no code results. Keys 65 and 255 pass
// through as their own values, 46 becomes 127, and keys 0 and 256 give 0.
TEST(KeyMapDefaults, RawKeysFollowTheDefaultTable) {
    struct Case {
        uint32_t vk;
        int16_t how;
        uint32_t code;
    } cases[] = {
        {2, 1, FCC("MENU")},
        {93, 1, FCC("MENU")},
        {165, 1, FCC("MENU")},
        {3, 1, FCC("BACK")},
        {33, 1, FCC("SUP ")},
        {34, 1, FCC("SDWN")},
        {35, 1, FCC("LNCH")},
        {36, 1, FCC("PSEL")},
        {41, 1, FCC("PSEL")},
        {37, 1, FCC("PLFT")},
        {38, 1, FCC("PUP ")},
        {39, 1, FCC("PRGT")},
        {40, 1, FCC("PDWN")},
        {46, 1, 127},
        {112, 1, FCC("APP1")},
        {116, 1, FCC("APP5")},
        {65, 1, 65},
        {255, 1, 255},
        {0, 0, 0},
        {256, 0, 0},
    };
    for (const Case& c : cases) {
        // The sentinel shows that the code is overwritten, with 0, even for keys that have no
        // code.
        uint32_t code = 0xDEAD;
        EXPECT_EQ(KEY_TranslateRaw(nullptr, c.vk, c.vk, kMain, &code), c.how) << c.vk;
        EXPECT_EQ(code, c.code) << c.vk;
    }
}

// Without a map, a raw key goes through the raw table and then the code table: 33 becomes SUP ,
// then SCUP. LNCH stays LNCH, and key 300 gives 0.
TEST(KeyMapDefaults, WithoutAMapPageUpScrollsAndEndStaysLaunch) {
    EXPECT_EQ(KEY_TranslateEvent(nullptr, raw(33), kMain), FCC("SCUP"));
    EXPECT_EQ(KEY_TranslateEvent(nullptr, raw(34), kMain), FCC("SCDN"));
    EXPECT_EQ(KEY_TranslateEvent(nullptr, raw(35), kMain), FCC("LNCH"));
    EXPECT_EQ(KEY_TranslateEvent(nullptr, raw(36), kMain), FCC("SLCT"));
    EXPECT_EQ(KEY_TranslateEvent(nullptr, raw(38), kMain), FCC("MVUP"));
    EXPECT_EQ(KEY_TranslateEvent(nullptr, raw(300), kMain), 0u);
}

// Codes missing from the default code table come back unchanged (LNCH, OKAY, 200).
TEST(KeyMapDefaults, CodesFollowTheDefaultTable) {
    struct Case {
        const char* from;
        const char* to;
    } cases[] = {
        {"JUP2", "SCUP"}, {"JDN2", "SCDN"}, {"JSEL", "SLCT"}, {"PHLD", "SEL2"},
        {"JHLD", "SEL2"}, {"PLFT", "MVLF"}, {"PRGT", "MVRT"}, {"POFF", "DOZE"},
        {"PONN", "WAKE"}, {"MREC", "RCRD"}, {"LNCH", "LNCH"}, {"OKAY", "OKAY"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KEY_MapCode(nullptr, fcc(c.from), kMain), fcc(c.to)) << c.from;
    }
    EXPECT_EQ(KEY_MapCode(nullptr, 200, kMain), 200u);
}

// A KEY line matches only when its form tag and both hex parameters equal the event's (0x0D is 13,
// 0x21 is 33). A match returns 2 with the line's result.
TEST(KeyMapLines, KeyLineDecidesForItsTagKeyAndParameterOnly) {
    const char* map = "KEY@Main SLCT 0000000D 0000000D\n"
                      "KEY@Main NULL 00000021 00000021\n"
                      "KEY@Main MENU 00000022 00000022\n"
                      "MAP@Main SCDN MENU\n";
    uint32_t code = 0;
    EXPECT_EQ(KEY_TranslateRaw(map, 13, 13, kMain, &code), 2);
    EXPECT_EQ(code, FCC("SLCT"));
    // Another first parameter, another tag: the default table.
    EXPECT_EQ(KEY_TranslateRaw(map, 13, 14, kMain, &code), 1);
    EXPECT_EQ(code, 13u);
    EXPECT_EQ(KEY_TranslateRaw(map, 13, 13, kList, &code), 1);
    // NULL hands the key to the default table.
    EXPECT_EQ(KEY_TranslateRaw(map, 33, 33, kMain, &code), 1);
    EXPECT_EQ(code, FCC("SUP "));
    // A decided key goes straight to the character mapping, skipping the
    // code mapping (which would have turned MENU into SCDN).
    EXPECT_EQ(KEY_TranslateEvent(map, raw(34), kMain), FCC("MENU"));
    EXPECT_EQ(KEY_TranslateEvent(map, Event{FCC("MENU"), 0, 0, eventSourceCode}, kMain),
              FCC("SCDN"));
}

// Key 33 falls back to SUP  because the KEY line comes after the first MAP line.
TEST(KeyMapLines, KeyLinesAfterTheFirstMapLineAreNotRead) {
    const char* map = "MAP@Main SLCT OKAY\n"
                      "KEY@Main SLCT 00000021 00000021\n";
    uint32_t code = 0;
    EXPECT_EQ(KEY_TranslateRaw(map, 33, 33, kMain, &code), 1);
    EXPECT_EQ(code, FCC("SUP "));
}

// A trailing * matches any fourth character, so PUP  and PUPX both become SLCT in Main. PDWN, and
// PUP  in List, still follow the defaults, and raw key 38 reaches SLCT through PUP .
TEST(KeyMapLines, StarMatchesEveryCodeWithTheSameThreeCharactersInItsFormOnly) {
    const char* map = "MAP@Main SLCT PUP*\n";
    EXPECT_EQ(KEY_MapCode(map, FCC("PUP "), kMain), FCC("SLCT"));
    EXPECT_EQ(KEY_MapCode(map, FCC("PUPX"), kMain), FCC("SLCT"));
    EXPECT_EQ(KEY_MapCode(map, FCC("PDWN"), kMain), FCC("MVDN"));
    EXPECT_EQ(KEY_MapCode(map, FCC("PUP "), kList), FCC("MVUP"));
    EXPECT_EQ(KEY_TranslateEvent(map, raw(38), kMain), FCC("SLCT"));
}

// The first matching MAP line decides, and its NULL result gives the default SCUP. The ACT line
// stops the scan, so the later SDWN line is never seen and SDWN gives the default SCDN.
TEST(KeyMapLines, NullEndsTheCodeScanAndActionLinesEndIt) {
    const char* map = "MAP@Main NULL SUP \n"
                      "MAP@Main MENU SUP \n"
                      "ACT@Main Something\n"
                      "MAP@Main MENU SDWN\n";
    EXPECT_EQ(KEY_MapCode(map, FCC("SUP "), kMain), FCC("SCUP"));
    EXPECT_EQ(KEY_MapCode(map, FCC("SDWN"), kMain), FCC("SCDN"));
}

// "$(" is followed by a literal character and "$" by a decimal code (113 is 'q'). A NULL result,
// another form or a miss returns the character unchanged.
TEST(KeyMapLines, CharacterLinesMatchByCharacterOrDecimalCode) {
    const char* map = "MAP@Main SLCT $(x\n"
                      "MAP@Main BACK $113\n"
                      "MAP@Main NULL $(z\n"
                      "MAP@Main MENU $122\n";
    EXPECT_EQ(KEY_MapChar(map, 'x', kMain), FCC("SLCT"));
    EXPECT_EQ(KEY_MapChar(map, 'q', kMain), FCC("BACK"));
    EXPECT_EQ(KEY_MapChar(map, 'z', kMain), static_cast<uint32_t>('z'));
    EXPECT_EQ(KEY_MapChar(map, 'y', kMain), static_cast<uint32_t>('y'));
    EXPECT_EQ(KEY_MapChar(map, 'x', kList), static_cast<uint32_t>('x'));
    // Codes above 255 are not characters.
    EXPECT_EQ(KEY_MapChar(map, FCC("SCUP"), kMain), FCC("SCUP"));
    // An event with eventSourceFinal goes through the character mapping, so 'x' becomes SLCT.
    EXPECT_EQ(KEY_TranslateEvent(map, Event{'x', 'x', 0, eventSourceFinal}, kMain), FCC("SLCT"));
}

// After a CR LF ending only the first line is read, so SDWN gives the default SCDN. With bare CRs
// the second line is read and SDWN becomes BACK.
TEST(KeyMapLines, CarriageReturnLineFeedMapIsReadOnlyToItsFirstLine) {
    const char* map = "MAP@Main MENU SUP \r\n"
                      "MAP@Main BACK SDWN\r\n";
    EXPECT_EQ(KEY_MapCode(map, FCC("SUP "), kMain), FCC("MENU"));
    EXPECT_EQ(KEY_MapCode(map, FCC("SDWN"), kMain), FCC("SCDN"));
    const char* carriageReturns = "MAP@Main MENU SUP \rMAP@Main BACK SDWN\r";
    EXPECT_EQ(KEY_MapCode(carriageReturns, FCC("SDWN"), kMain), FCC("BACK"));
}

// Cut-off lines, stray bytes and a long run of '@' all leave every translation at its default: 33
// gives SUP , PUP  gives MVUP and 'a' stays 'a'.
TEST(KeyMapLines, DamagedMapsFallBackToDefaults) {
    const std::string texts[] = {
        "KEY@",
        "KEY@Ma",
        "KEY@Main SL",
        "KEY@Main SLCT",
        "MAP@Main SLCT PU",
        "MAP@Main SLCT $",
        "MAP@Main SLCT $(",
        "KEY@Main SLCT \xff\xfe\x01 ~~~~~~~~~~~~\nMAP@\x80\x81",
        std::string(5000, '@'),
    };
    for (const std::string& t : texts) {
        uint32_t code = 0;
        EXPECT_EQ(KEY_TranslateRaw(t.c_str(), 33, 33, kMain, &code), 1) << t;
        EXPECT_EQ(code, FCC("SUP "));
        EXPECT_EQ(KEY_MapCode(t.c_str(), FCC("PUP "), kMain), FCC("MVUP")) << t;
        EXPECT_EQ(KEY_MapChar(t.c_str(), 'a', kMain), static_cast<uint32_t>('a')) << t;
    }
}

// The file covers the resource only when both the resource's action and its key are found in it. A
// file with only one of them does not.
TEST(KeyMapMerge, FileThatHoldsEveryResourceActionAndKeyIsKept) {
    const char* resource = "MAP@Main SLCT PSEL\n"
                           "ACT@Main Open the menu\n";
    EXPECT_TRUE(KEY_FileCoversResource("MAP@Main MENU PSEL\nACT@Main Open the menu\n", resource));
    EXPECT_FALSE(KEY_FileCoversResource("MAP@Main MENU PSEL\n", resource));
    EXPECT_FALSE(KEY_FileCoversResource("ACT@Main Open the menu\n", resource));
}

// An action is covered by the first 13 characters of its line ("ACT@Main
// Open"), a key by columns 13 to 17 (" PSEL"), each found anywhere in the
// file; the files differ from the resource just inside or just outside
// those spans.
TEST(KeyMapMerge, CoverageComparesExactlyTheLineSpans) {
    const char* resource = "MAP@Main SLCT PSEL\n"
                           "MAP@Main MVUP PUP \n"
                           "ACT@Main Open the menu\n"
                           "ACT@List Pick an entry\n";
    struct Case { const char* file; bool covered; const char* why; };
    const Case cases[] = {
        {"MAP@Main SLCT PSEL\nMAP@Main MVUP PUP \nACT@Main Open the menu\nACT@List Pick an entry\n",
         true, "the resource itself"},
        {"MAP@Main SLCT PSEL\nMAP@Main MVUP PUP \nACT@Main Open a dialog\nACT@List Pick it\n",
         true, "actions differ only after character 12"},
        {"MAP@Main SLCT PSEL\nMAP@Main MVUP PUP \nACT@Main Opem the menu\nACT@List Pick an entry\n",
         false, "an action differs at character 12"},
        {"MAP@Main SLCT PSEL\nMAP@Main MVUP PUP \nACT@Main Open the menu\n", false,
         "the second action is missing"},
        {"MAP@List BACK PSEL\nKEY@Main MENU PUP \nACT@Main Open the menu\nACT@List Pick an entry\n",
         true, "keys are found anywhere, whatever the tag and result"},
        {"MAP@Main SLCT PSEX\nMAP@Main MVUP PUP \nACT@Main Open the menu\nACT@List Pick an entry\n",
         false, "a key differs in column 17"},
        {"MAP@Main SLCT PSEL\nMAP@Main MVUP PUPX\nACT@Main Open the menu\nACT@List Pick an entry\n",
         false, "a key's column 17 space is part of the span"},
        {"MAP@Main SLCT PSEL\nMAP@Main MVUP\tPUP \nACT@Main Open the menu\nACT@List Pick an entry\n",
         false, "column 13 is part of the span"},
        {"xxACT@Main Open\n PSEL PUP ACT@List Pick\n", true, "spans inside other text"},
    };
    // SCOPED_TRACE labels any failure with its case's reason.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(KEY_FileCoversResource(c.file, resource), c.covered);
    }
}

// KEY_MergeFileResults rewrites merged in place. The Main line matching PSEL takes BACK, the
// result of the first file line with that tag and match. The MVUP line has no matching file line,
// the List line has another tag, and the ACT line is left alone.
TEST(KeyMapMerge, ResourceLinesTakeTheResultsOfMatchingFileLines) {
    std::string merged = "MAP@Main SLCT PSEL\n"
                         "MAP@Main MVUP PUP \n"
                         "MAP@List SLCT PSEL\n"
                         "ACT@Main Something\n";
    const char* file = "MAP@Main BACK PSEL\n"
                       "MAP@Main MENU PSEL\n"
                       "MAP@Main SCUP PDWN\n";
    KEY_MergeFileResults(merged.data(), file);
    EXPECT_EQ(merged, "MAP@Main BACK PSEL\n"
                      "MAP@Main MVUP PUP \n"
                      "MAP@List SLCT PSEL\n"
                      "ACT@Main Something\n");
}

} // namespace

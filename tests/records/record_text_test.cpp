// Store record texts: the head of record 0, the tagged header text, entry
// records and their order.
#include "source/dbase/record_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The std::string carries its length, so records with embedded NULs are copied whole.
std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The buffer is prefilled with 'x' so a missing terminator would show up as trailing garbage in
// the result. The return code is ignored; failures are checked with SAFE_HeaderLabel directly.
std::string label(const char* text, int n) {
    char out[64];
    std::memset(out, 'x', sizeof out);
    SAFE_HeaderLabel(text, n, out, sizeof out);
    return out;
}

TEST(HeaderText, ShortTextReadsWhatItHasAndEmptyLabelsBeyond) {
    const char* text = "#NM#Bank#BT#Memo#FM#!SF3#L1#A#L2##L3#C";
    char name[49], caption[11], layout[kLayoutTagSize];
    // The name buffer holds 49 bytes and the caption buffer 11. Both values here are short enough
    // to fit whole.
    ASSERT_EQ(SAFE_HeaderName(text, name, sizeof name), errNone);
    ASSERT_EQ(SAFE_HeaderCaption(text, caption, sizeof caption), errNone);
    ASSERT_EQ(SAFE_HeaderLayout(text, layout), errNone);
    EXPECT_STREQ(name, "Bank");
    EXPECT_STREQ(caption, "Memo");
    EXPECT_STREQ(layout, "!SF3");
    EXPECT_EQ(label(text, 1), "A");
    // "#L2##L3#" gives label 2 as empty text, which is different from a missing label.
    EXPECT_EQ(label(text, 2), "");
    EXPECT_EQ(label(text, 3), "C");
    // Labels 4 to 10 have no tags in this text. Each call fails and replaces the preset "junk"
    // with an empty string.
    for (int n = 4; n <= 10; ++n) {
        char out[8] = "junk";
        EXPECT_EQ(SAFE_HeaderLabel(text, n, out, sizeof out), errFail) << n;
        EXPECT_STREQ(out, "") << n;
    }
}

TEST(HeaderText, LabelEndsAtTheNextLabelTagOnly) {
    const char* text = "#NM#N#BT#B#FM#LST3#L1#Acct #1:#L2#left#L2#right#L3#x#LA#ten";
    // The '#' inside "Acct #1:" does not end the value, because only the next label's tag does.
    EXPECT_EQ(label(text, 1), "Acct #1:");
    // Label 2's value begins after the first "#L2#" and ends at the next
    // label tag "#L3#", so the second "#L2#" stays inside it.
    EXPECT_EQ(label(text, 2), "left#L2#right");
    // Label 3 ends only at "#L4#", which is absent: it runs to the end.
    EXPECT_EQ(label(text, 3), "x#LA#ten");
    // Label 10 uses the tag "#LA#", so its value starts after it and runs to the end of the text.
    EXPECT_EQ(label(text, 10), "ten");
}

TEST(HeaderText, LabelContainingTheNextTagIsCutThere) {
    // Label 1 written as "a#L2#b" ends at its own "#L2#"; label 2 then runs
    // from there to "#L3#", taking in the real (empty) label 2's tag.
    const char* labels[kLabelCount] = {"a#L2#b", "", "", "", "", "", "", "", "", ""};
    char text[256];
    // The composer returns the text length, so a positive result means the text fit in the buffer.
    ASSERT_GT(SAFE_HeaderComposeLabels(text, sizeof text, "#NM#n#BT#c#FM#!SFA", labels), 0);
    EXPECT_EQ(label(text, 1), "a");
    EXPECT_EQ(label(text, 2), "b#L2#");
    EXPECT_EQ(label(text, 3), "");
}

TEST(HeaderText, MissingTagsGiveEmptyValuesAndFailure) {
    char out[16] = "junk";
    char layout[kLayoutTagSize] = "junk";
    // Without "#NM#" the name cannot be found: the call fails and empties the output.
    EXPECT_EQ(SAFE_HeaderName("#BT#x#FM#ABCD", out, sizeof out), errFail);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(SAFE_HeaderLayout("#NM#x#BT#y", layout), errFail);
    EXPECT_STREQ(layout, "");
    // A layout tag needs four characters after "#FM#", and "AB" has only two.
    EXPECT_EQ(SAFE_HeaderLayout("#NM#x#FM#AB", layout), errFail) << "fewer than four characters";
    // Label numbers outside 1 to 10 fail even though the text has "#L1#".
    EXPECT_EQ(SAFE_HeaderLabel("#L1#a", 0, out, sizeof out), errFail);
    EXPECT_EQ(SAFE_HeaderLabel("#L1#a", 11, out, sizeof out), errFail);
}

TEST(TagExtract, BoundsAndResults) {
    const char* text = "#NM#Sparkasse#BT#Memo";
    char out[6];
    std::memset(out, 'x', sizeof out);
    // With m = 6, at most five characters plus the NUL are stored. The result points at the end
    // tag inside text, not past it.
    const char* end = SAFE_TagExtract(sizeof out, text, "#NM#", out, "#BT#");
    EXPECT_STREQ(out, "Spark") << "cut to m - 1 characters";
    EXPECT_EQ(end, std::strstr(text, "#BT#"));

    // A null output only finds the end.
    EXPECT_EQ(SAFE_TagExtract(10, text, "#NM#", nullptr, "#BT#"), end);

    // Missing end tag: value to the end, result points at the terminator.
    char all[32];
    // When the end tag is missing, the value runs to the terminator and the result points there.
    end = SAFE_TagExtract(sizeof all, text, "#BT#", all, "#ZZ#");
    EXPECT_STREQ(all, "Memo");
    EXPECT_EQ(end, text + std::strlen(text));

    // Empty start tag: value from the start of the text.
    SAFE_TagExtract(sizeof all, text, "", all, "#BT#");
    // An empty start tag matches at position 0, so the value is everything before "#BT#".
    EXPECT_STREQ(all, "#NM#Sparkasse");

    // Missing start tag: null and empty output.
    std::strcpy(all, "junk");
    // When the start tag is missing, the result is null and the output is emptied.
    EXPECT_EQ(SAFE_TagExtract(sizeof all, text, "#FM#", all, "#L1#"), nullptr);
    EXPECT_STREQ(all, "");

    // m of 1 stores only the NUL; m of 0 stores nothing.
    char one[2] = {'q', 'q'};
    // m counts the NUL, so m = 1 leaves room for the terminator only.
    SAFE_TagExtract(1, text, "#NM#", one, "#BT#");
    EXPECT_EQ(one[0], '\0');
    one[0] = 'q';
    SAFE_TagExtract(0, text, "#NM#", one, "#BT#");
    EXPECT_EQ(one[0], 'q');
}

TEST(TagExtract, EndTagIsSearchedFromTheValueStart) {
    // The end tag occurs before the start tag too; only the one after counts.
    char out[16];
    // The search for "#BT#" starts after "#NM#", so the earlier "#BT#x" is skipped and the value
    // is "name".
    SAFE_TagExtract(sizeof out, "#BT#x#NM#name#BT#cap", "#NM#", out, "#BT#");
    EXPECT_STREQ(out, "name");
}

TEST(HeaderText, ComposeNameKeepsTheRestVerbatim) {
    const char* old = "#NM#Old#BT#Notes#FM#LST2#L1#User#L2#Pass #2#L3##L4##L5##L6##L7##L8##L9##LA#";
    char text[256];
    // SAFE_HeaderRest returns the old text from "#FM#" on. The new name and caption are put in
    // front of it and the rest is copied byte for byte.
    int32_t len = SAFE_HeaderComposeName(text, sizeof text, "Neu", "Memo", SAFE_HeaderRest(old));
    std::string expected = std::string("#NM#Neu#BT#Memo") + std::strstr(old, "#FM#");
    EXPECT_EQ(text, expected);
    EXPECT_EQ(len, int32_t(expected.size()));
    // A null buffer of size 0 still returns the full length, so callers can size a buffer first.
    EXPECT_EQ(SAFE_HeaderComposeName(nullptr, 0, "Neu", "Memo", SAFE_HeaderRest(old)), len);

    // A small buffer is never overrun and gets a NUL.
    char small[8];
    // The full text "#NM#Neu#BT#Memo" is 15 characters, and that is the return value. The 8-byte
    // buffer receives the first 7 characters plus a NUL.
    EXPECT_EQ(SAFE_HeaderComposeName(small, sizeof small, "Neu", "Memo", ""), 15);
    EXPECT_STREQ(small, "#NM#Neu");

    // An old text without "#FM#" keeps nothing.
    EXPECT_STREQ(SAFE_HeaderRest("#NM#x#BT#y"), "");
}

TEST(HeaderText, ComposeLabelsWritesAllTenTagsAfterTheLayout) {
    const char* old = "#NM#Bank#BT#Memo#FM#!SF3#L1#old";
    // A null label is written as an empty value. All ten tags, "#L1#" to "#LA#", are written even
    // when they are empty, and the old "#L1#old" is dropped.
    const char* labels[kLabelCount] = {"Acct #1:", nullptr, "PIN", "", "", "", "", "", "", "Z"};
    char text[256];
    int32_t len = SAFE_HeaderComposeLabels(text, sizeof text, old, labels);
    EXPECT_STREQ(text, "#NM#Bank#BT#Memo#FM#!SF3#L1#Acct #1:#L2##L3#PIN#L4##L5##L6##L7##L8##L9##LA#Z");
    EXPECT_EQ(len, int32_t(std::strlen(text)));
    EXPECT_EQ(label(text, 1), "Acct #1:");
    EXPECT_EQ(label(text, 10), "Z");
    // An old text without a layout tag has nothing to keep, so the composer returns -1.
    EXPECT_EQ(SAFE_HeaderComposeLabels(text, sizeof text, "#NM#x#BT#", labels), -1);

    // Composing into the buffer that holds the old text works.
    char inPlace[256];
    std::strcpy(inPlace, old);
    // The same buffer is both the source and the destination, and the result still matches the
    // composition into a separate buffer.
    SAFE_HeaderComposeLabels(inPlace, sizeof inPlace, inPlace, labels);
    EXPECT_STREQ(inPlace, text);
}

TEST(HeaderText, TextFromRecordIsBoundedByTheRecord) {
    std::vector<uint8_t> rec(kStoreHeadSize, 0);
    std::string t = "#NM#Bank";
    rec.insert(rec.end(), t.begin(), t.end()); // no NUL: a damaged record
    char out[64];
    // The record has no NUL, so the text ends at the record's end. The return value is its length,
    // 8.
    EXPECT_EQ(SAFE_HeaderTextFrom(rec.data(), int32_t(rec.size()), out, sizeof out), 8);
    EXPECT_STREQ(out, "#NM#Bank");
    rec.push_back(0);
    rec.push_back('z');
    char small[4];
    // The return value is still the full length of 8, while the 4-byte buffer gets "#NM" and a
    // NUL. Reading stops at the first NUL, so the 'z' after it is not counted.
    EXPECT_EQ(SAFE_HeaderTextFrom(rec.data(), int32_t(rec.size()), small, sizeof small), 8);
    EXPECT_STREQ(small, "#NM");
    // A record shorter than the head returns -1 and empties the output.
    EXPECT_EQ(SAFE_HeaderTextFrom(rec.data(), kStoreHeadSize - 1, out, sizeof out), -1);
    EXPECT_STREQ(out, "");
}

TEST(StoreHead, PacksTheFieldsBigEndianIn34Bytes) {
    StoreHeader h{};
    h.cipherId = FCC("!BF!");
    h.icon = FCC("@i07");
    h.flags = storeMode2 | storeViewOnly;
    h.password.length = 0x0102;
    const uint32_t words[4] = {0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00};
    std::memcpy(h.password.digest, words, sizeof words);
    h.encStatus = 7;
    uint8_t out[kStoreHeadSize];
    // Prefilling with 0xEE proves that every byte is written, including the zero pad bytes at
    // 14–15 and 33.
    std::memset(out, 0xEE, sizeof out);
    SAFE_HeadPack(&h, out);
    // Byte layout: cipherId at 0–3 and icon at 4–7, flags as a 32-bit value at 8–11 (the OR here
    // is 5), and the password length as 16 bits at 12–13. The digest follows at 16–31 as four
    // words, each written big-endian from its native value. encStatus is at byte 32.
    const uint8_t expected[kStoreHeadSize] = {
        '!',  'B',  'F',  '!',  '@',  'i',  '0',  '7',  0,    0,    0,    5,
        0x01, 0x02, 0,    0,    0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
        0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00, 7,    0};
    EXPECT_EQ(0, std::memcmp(out, expected, sizeof out));

    StoreHeader back;
    ASSERT_EQ(SAFE_HeadUnpack(out, sizeof out, &back), errNone);
    EXPECT_EQ(back.cipherId, h.cipherId);
    EXPECT_EQ(back.icon, h.icon);
    EXPECT_EQ(back.flags, h.flags);
    EXPECT_EQ(back.encStatus, 7);
    EXPECT_EQ(0, std::memcmp(&back.password, &h.password, sizeof h.password));
}

TEST(StoreHead, ShortRecordIsRefused) {
    uint8_t rec[kStoreHeadSize - 1];
    std::memset(rec, 0x41, sizeof rec);
    StoreHeader h;
    // h is prefilled with 0x5A so the test can show that a refused unpack clears the fields
    // instead of leaving them unset.
    std::memset(&h, 0x5A, sizeof h);
    EXPECT_EQ(SAFE_HeadUnpack(rec, sizeof rec, &h), errFail);
    EXPECT_EQ(h.cipherId, 0u);
    EXPECT_EQ(h.flags, 0u);
}

TEST(CipherIds, BothFormsConvert) {
    struct Case {
        // Each cipher has a form with two '$' and a stored form with two '!'. Converting either
        // form to itself leaves it unchanged.
        FourCC framework, stored;
    } cases[] = {{FCC("$XO$"), FCC("!XO!")},
                 {FCC("$MD$"), FCC("!MD!")},
                 {FCC("$BF$"), FCC("!BF!")},
                 {FCC("$AE$"), FCC("!AE!")}};
    for (const Case& c : cases) {
        EXPECT_EQ(SAFE_CipherIdStored(c.framework), c.stored);
        EXPECT_EQ(SAFE_CipherIdStored(c.stored), c.stored);
        EXPECT_EQ(SAFE_CipherIdFramework(c.stored), c.framework);
        EXPECT_EQ(SAFE_CipherIdFramework(c.framework), c.framework);
        EXPECT_TRUE(SAFE_CipherIdIsStoredForm(c.stored));
        EXPECT_FALSE(SAFE_CipherIdIsStoredForm(c.framework));
    }
    EXPECT_EQ(SAFE_CipherIdStored(0), 0u);
    EXPECT_EQ(SAFE_CipherIdFramework(0), 0u);
    // Only ids with '$' at both ends convert. A mixed id and the value 0 pass through unchanged.
    EXPECT_EQ(SAFE_CipherIdStored(FCC("$XO!")), FCC("$XO!")) << "only both '$' convert";
}

TEST(LayoutTag, KindFieldsAndForms) {
    struct Case {
        const char* tag;
        bool page;
        int fields;
        FourCC edit, readOnly;
    } cases[] = {
        {"!SF5", true, 5, FCC("!SF5"), FCC("!sf5")},
        {"!sfa", true, 10, FCC("!SFA"), FCC("!sfa")},
        {"LST3", false, 3, FCC("LST3"), FCC("lst3")},
        {"PASS", false, 0, FCC("PASS"), FCC("pass")},
        {"mul4", false, 4, FCC("MUL4"), FCC("mul4")},
    };
    for (const Case& c : cases) {
        FourCC tag = SAFE_LayoutFromText(c.tag);
        FourCC edit = 0, ro = 0;
        SAFE_LayoutForms(tag, &edit, &ro);
        EXPECT_EQ(SAFE_LayoutIsPage(tag), c.page) << c.tag;
        EXPECT_EQ(SAFE_LayoutFieldCount(tag), c.fields) << c.tag;
        EXPECT_EQ(edit, c.edit) << c.tag;
        EXPECT_EQ(ro, c.readOnly) << c.tag;
    }
    // Text shorter than four characters gives tag 0.
    EXPECT_EQ(SAFE_LayoutFromText("!SF"), 0u);
}

TEST(EntryRecord, ElevenEmptyStringsAreElevenBytes) {
    const char* empty[kEntryStrings] = {"", "", "", "", "", "", "", "", "", "", ""};
    uint8_t out[32];
    EXPECT_EQ(SAFE_EntrySize(empty), 11);
    ASSERT_EQ(SAFE_EntryCompose(empty, out, sizeof out), 11);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(out[i], 0) << i;
    // Eleven NULs need 11 bytes, so a 10-byte buffer gets -1.
    EXPECT_EQ(SAFE_EntryCompose(empty, out, 10), -1) << "too small";
}

TEST(EntryRecord, ComposeAndReadBack) {
    const char* s[kEntryStrings] = {"Title", "a", nullptr, "ccc", "", "", "", "", "", "", "memo"};
    uint8_t rec[64];
    int32_t size = SAFE_EntryCompose(s, rec, sizeof rec);
    // The size is the string bytes plus eleven NULs: 5 + 1 + 3 + 4 + 11 = 24. The null string
    // counts as empty.
    ASSERT_EQ(size, 5 + 1 + 3 + 4 + 11);
    char out[8];
    for (int n = 0; n < kEntryStrings; ++n) {
        std::string want = s[n] ? s[n] : "";
        // SAFE_EntryField returns the string's full length, and each of these strings fits the
        // 8-byte buffer.
        EXPECT_EQ(SAFE_EntryField(rec, size, n, out, sizeof out), int32_t(want.size())) << n;
        EXPECT_EQ(out, want) << n;
    }
    EXPECT_EQ(SAFE_EntryField(rec, size, 11, out, sizeof out), -1);
    char tiny[3];
    // The return value is the full length of 5 even though the 3-byte buffer holds only "Ti".
    EXPECT_EQ(SAFE_EntryField(rec, size, 0, tiny, sizeof tiny), 5);
    EXPECT_STREQ(tiny, "Ti");
}

TEST(EntryRecord, DamagedRecordsReadWithinTheirBytes) {
    struct Case {
        std::string rec;
        int present;
        const char* title;
        const char* field1;
    } cases[] = {
        {"", 0, "", ""},
        {std::string("T\0f1", 4), 2, "T", "f1"},          // last string without NUL
        {std::string("T\0\0", 3), 2, "T", ""},            // fewer than eleven strings
        {"NoNulAtAll", 1, "NoNulAtAll", ""},
        {std::string(20, '\0'), 11, "", ""},              // more NULs than strings
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> rec = bytes(c.rec);
        EntrySpan spans[kEntryStrings];
        // The return value counts the strings actually present in the bytes. A final string
        // without a NUL still counts, and more than eleven NULs still count as eleven.
        EXPECT_EQ(SAFE_EntrySpans(rec.data(), int32_t(rec.size()), spans), c.present) << c.rec;
        // Every span, including those of absent strings, stays inside the record's bytes.
        for (const EntrySpan& sp : spans) EXPECT_LE(sp.offset + sp.length, int32_t(rec.size()));
        char out[16];
        SAFE_EntryField(rec.data(), int32_t(rec.size()), 0, out, sizeof out);
        EXPECT_STREQ(out, c.title);
        SAFE_EntryField(rec.data(), int32_t(rec.size()), 1, out, sizeof out);
        EXPECT_STREQ(out, c.field1);
    }
}

TEST(EntryRecord, HashTextWithTenHashesGivesElevenStrings) {
    const char* line = "Title#value#########";
    uint8_t rec[64];
    int32_t size = SAFE_EntryFromHashText(line, rec, sizeof rec);
    // Each '#' becomes a NUL and one NUL ends the last string, so the size is strlen + 1.
    ASSERT_EQ(size, int32_t(std::strlen(line)) + 1);
    // A null buffer of size 0 returns the size needed.
    EXPECT_EQ(SAFE_EntryFromHashText(line, nullptr, 0), size);
    EntrySpan spans[kEntryStrings];
    EXPECT_EQ(SAFE_EntrySpans(rec, size, spans), 11);
    char out[16];
    SAFE_EntryField(rec, size, 0, out, sizeof out);
    EXPECT_STREQ(out, "Title");
    SAFE_EntryField(rec, size, 1, out, sizeof out);
    EXPECT_STREQ(out, "value");
    for (int n = 2; n < kEntryStrings; ++n) EXPECT_EQ(spans[n].length, 0) << n;
    // A buffer one byte short makes the whole conversion fail with -1.
    EXPECT_EQ(SAFE_EntryFromHashText(line, rec, size - 1), -1);
}

TEST(EntryRecord, HashTextWithFewerHashesIsCompleted) {
    uint8_t rec[64];
    int32_t size = SAFE_EntryFromHashText("Only#one", rec, sizeof rec);
    // "Only#one" gives two strings in 9 bytes. Nine more NULs add the nine missing empty strings:
    // 8 + 1 + 9 = 18.
    EXPECT_EQ(size, 8 + 1 + 9);
    EntrySpan spans[kEntryStrings];
    EXPECT_EQ(SAFE_EntrySpans(rec, size, spans), 11);
    EXPECT_EQ(spans[10].offset + 1, size) << "the last string ends at the record's end";
}

TEST(EntryRecord, NewEmptyEntryHasTitleAndElevenNuls) {
    uint8_t rec[64];
    int32_t size = SAFE_EntryNewEmpty("Neuer Datensatz", rec, sizeof rec);
    ASSERT_EQ(size, 15 + 1 + 11);
    // The 16 compared bytes include the title's own NUL.
    EXPECT_EQ(0, std::memcmp(rec, "Neuer Datensatz", 16));
    for (int i = 16; i < size; ++i) EXPECT_EQ(rec[i], 0);
    char out[20];
    SAFE_EntryField(rec, size, 0, out, sizeof out);
    EXPECT_STREQ(out, "Neuer Datensatz");
}

TEST(EntryCompare, OrderOfTitles) {
    struct Case {
        std::string a, b;
        int sign;
    } cases[] = {
        {std::string("apple\0zzz", 9), std::string("APPLE\0aaa", 9), 0}, // only titles count
        {"Bank", "bank", 0},
        {"abc", "abd", -1},
        {"ab", "abc", -1},                 // shorter first
        {"Zebra", "apple", 1},             // folded, not raw ASCII order
        {"\xE4pfel", "zoo", 1},            // bytes above 127 are unsigned
        {"[", "a", -1},                    // '[' (0x5B) stays below 'a' (0x61)
        {"_x", "Z", -1},                   // '_' 0x5F < 'z' 0x7A once Z is folded
        {"", "a", -1},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> a = bytes(c.a), b = bytes(c.b);
        a.push_back(0);
        b.push_back(0);
        int got = SAFE_EntryCompare(a.data(), int32_t(a.size()), b.data(), int32_t(b.size()));
        // Only the sign of the result is checked. Reversing the arguments must flip that sign.
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
        int rev = SAFE_EntryCompare(b.data(), int32_t(b.size()), a.data(), int32_t(a.size()));
        EXPECT_EQ((rev > 0) - (rev < 0), -c.sign) << c.b << " vs " << c.a;
    }
    // A title without NUL ends at its record's end.
    const uint8_t raw[] = {'a', 'b'};
    const uint8_t term[] = {'a', 'b', 0, 'z'};
    // The raw title "ab" has no NUL and ends at its record's end, so it equals "ab\0z", whose
    // title also ends at its NUL.
    EXPECT_EQ(SAFE_EntryCompare(raw, 2, term, 4), 0);
    // A null record of size 0 sorts before a record with a title.
    EXPECT_LT(SAFE_EntryCompare(nullptr, 0, term, 4), 0);
}

} // namespace

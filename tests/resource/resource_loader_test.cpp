// The loader against small containers written by the test: lookup by id and
// name, later entries winning, the cache with its lock counts, the debug
// override files, text copies, and damaged containers.
#include "vesk/plat_src/file/resource.h"

#include "tests/resource/container_format.h"
#include "tests/support/test_env.h"
#include "vesk/common/debug.h"
#include "vesk/common/memory.h"
#include "vesk/plat_src/file/fileio.h"
#include "vesk/plat_src/host/headless/headless.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using restest::NameEntry;
using restest::Resource;

constexpr FourCC kStr = FCC("tSTR");
constexpr FourCC kForm = FCC("FORM");
constexpr FourCC kTable = FCC("TTBL");
constexpr FourCC kBig = FCC("BIG ");

// The headless host with the program file replaced by a test file.
class ProgramHost : public HeadlessHost {
  public:
    std::string path;
    const char* program_path() override { return path.c_str(); }
};

class ResourceLoader : public ::testing::Test {
  protected:
    void SetUp() override {
        docs_ = home_.path() + "/Documents";
        std::filesystem::create_directories(docs_);
        host_.path = home_.path() + "/program";
        HOST_Install(&host_);
        ASSERT_EQ(MEM_Init(), 0);
        ASSERT_EQ(FILE_Init(), 0);
        RES_Stop(); // whatever the file layer's start loaded
    }
    void TearDown() override {
        RES_Stop();
        FILE_Shutdown();
        MEM_Shutdown();
        HOST_Install(&HEADLESS());
    }

    void load(const std::string& file) {
        write_host_file(host_.path, file);
        RES_Stop();
        ASSERT_EQ(RES_Start(), 0);
    }

    // The body as the loader hands it out (got and released), or nullopt.
    std::optional<std::string> fetch(FourCC type, uint32_t id) {
        ResEntry* h = nullptr;
        const void* body = RES_Get(&h, type, id);
        if (!body) {
            EXPECT_EQ(h, nullptr);
            return std::nullopt;
        }
        std::string bytes(static_cast<const char*>(body), RES_Size(h));
        EXPECT_EQ(static_cast<const char*>(body)[bytes.size()], '\0');
        RES_Release(&h);
        EXPECT_EQ(h, nullptr);
        return bytes;
    }

    // The first byte of a big resource: lower case while it is still the
    // cached copy, upper case once read again from the rewritten file.
    char first_byte(uint32_t id) {
        const auto body = fetch(kBig, id);
        return body && !body->empty() ? (*body)[0] : '?';
    }

    void write_override(const std::string& name, const std::string& bytes) {
        write_host_file(docs_ + "/bin/bin.eng/" + name, bytes);
    }

    TempHome home_;
    ProgramHost host_;
    std::string docs_;
};

const std::string kImage = std::string("\x7F" "ELF program image", 18);

std::vector<Resource> big_resources(char letter) {
    std::vector<Resource> list;
    for (uint32_t id = 1; id <= 7; ++id)
        list.push_back({kBig, id, std::string(20000, static_cast<char>(letter + id))});
    return list;
}

TEST_F(ResourceLoader, FindsResourcesByIdAndByName) {
    load(restest::write_container(
        kImage, {{kStr, 1, std::string("Title\0", 6)},
                 {kStr, 200, std::string("Memo\0", 5)},
                 {kForm, 76, "form body"},
                 {kStr, FCC("Raw "), std::string("unlisted\0", 9)},
                 {kTable, 1,
                  restest::name_table({{kStr, FCC("NAME"), 1},
                                       {kStr, FCC("$Mem"), 200},
                                       {kForm, FCC("Main"), 76},
                                       {kStr, 0x1234, 200},
                                       {kStr, FCC("Dupl"), 1},
                                       {kStr, FCC("Dupl"), 200}})}}));

    EXPECT_EQ(fetch(kStr, FCC("NAME")), fetch(kStr, 1));
    EXPECT_EQ(fetch(kForm, FCC("Main")), "form body");
    ResEntry* byName = nullptr;
    ResEntry* byId = nullptr;
    const void* a = RES_Get(&byName, kStr, FCC("NAME"));
    const void* b = RES_Get(&byId, kStr, 1);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    RES_Release(&byName);
    RES_Release(&byId);

    struct Case {
        FourCC type;
        uint32_t id;
        uint32_t mapped;
    } cases[] = {
        {kStr, FCC("NAME"), 1},
        {kStr, FCC("$Mem"), 200},
        {kForm, FCC("Main"), 76},
        {kForm, FCC("NAME"), FCC("NAME")},   // listed for another type only
        {kStr, FCC("Nope"), FCC("Nope")},    // unknown names stand for themselves
        {kStr, 0x1234, 0x1234},              // small ids never go to the table
        {kStr, FCC("Dupl"), 1},              // the first listing wins
        {kTable, FCC("NAME"), FCC("NAME")},  // name tables are never mapped
    };
    for (const Case& c : cases)
        EXPECT_EQ(RES_MapId(c.type, c.id), c.mapped) << restest::be32_text(c.id);

    EXPECT_EQ(RES_MapName(kStr, 200), FCC("$Mem"));
    EXPECT_EQ(RES_MapName(kStr, 1), FCC("NAME"));
    EXPECT_EQ(RES_MapName(kStr, 999), 999u);
    EXPECT_EQ(RES_MapName(kTable, 1), 1u);

    EXPECT_EQ(fetch(kStr, FCC("Raw ")), std::string("unlisted\0", 9));
    EXPECT_FALSE(fetch(kStr, 0x1234));
    EXPECT_FALSE(fetch(kForm, 77));
}

TEST_F(ResourceLoader, LaterDirectoryEntryWins) {
    load(restest::write_container(kImage, {{kStr, 5, "first"}, {kForm, 5, "form"}, {kStr, 5, "second"}}));
    EXPECT_EQ(fetch(kStr, 5), "second");
    EXPECT_EQ(fetch(kForm, 5), "form");
}

TEST_F(ResourceLoader, UnheldEntriesLeaveTheCacheLeastRecentlyUsedFirst) {
    load(restest::write_container(kImage, big_resources('a')));
    ResEntry* held = nullptr;
    const char* heldBody = static_cast<const char*>(RES_Get(&held, kBig, 1));
    ASSERT_NE(heldBody, nullptr);
    for (uint32_t id : {2, 3, 4}) fetch(kBig, id);

    // From now on a body read from the file shows in upper case, one still
    // cached in lower case.
    write_host_file(host_.path, restest::write_container(kImage, big_resources('A')));
    EXPECT_EQ(first_byte(3), 'd'); // 2 went when 4 pushed the total to the limit
    EXPECT_EQ(first_byte(2), 'C'); // and loading it drops 4, the oldest unheld one
    EXPECT_EQ(first_byte(4), 'E');
    EXPECT_EQ(first_byte(3), 'D');
    EXPECT_EQ(first_byte(1), 'b'); // held all along
    EXPECT_EQ(heldBody[0], 'b');
    RES_Release(&held);
}

TEST_F(ResourceLoader, HeldEntriesStayEvenAboveTheLimit) {
    load(restest::write_container(kImage, big_resources('a')));
    std::vector<ResEntry*> handles;
    for (uint32_t id = 1; id <= 5; ++id) {
        ResEntry* h = nullptr;
        ASSERT_NE(RES_Get(&h, kBig, id), nullptr);
        handles.push_back(h);
    }
    write_host_file(host_.path, restest::write_container(kImage, big_resources('A')));
    for (uint32_t id = 1; id <= 5; ++id) {
        ResEntry* again = nullptr;
        const char* body = static_cast<const char*>(RES_Get(&again, kBig, id));
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(again, handles[id - 1]);
        EXPECT_EQ(body[0], static_cast<char>('a' + id)) << "id " << id;
        handles.push_back(again);
    }
    // Each resource is now held twice: one release leaves it held, so
    // loading 6 drops none of them.
    for (size_t i = 0; i < 5; ++i) RES_Release(&handles[i]);
    EXPECT_EQ(first_byte(6), 'G');
    for (uint32_t id = 1; id <= 5; ++id) EXPECT_EQ(first_byte(id), 'a' + id) << id;

    // Once released for good, loading 7 drops the least recently used
    // until the total is below the limit: 6, 1, 2 and 3 go; 4 and 5 stay.
    for (size_t i = 5; i < 10; ++i) RES_Release(&handles[i]);
    EXPECT_EQ(first_byte(7), 'H');
    EXPECT_EQ(first_byte(5), 'f');
    EXPECT_EQ(first_byte(4), 'e');
    EXPECT_EQ(first_byte(1), 'B');
}

TEST_F(ResourceLoader, ReleaseClearsTheVariableAndIgnoresNull) {
    load(restest::write_container(kImage, {{kStr, 1, "x"}}));
    ResEntry* none = nullptr;
    RES_Release(&none);
    EXPECT_EQ(RES_Size(nullptr), 0u);
    ResEntry* h = nullptr;
    ASSERT_NE(RES_Get(&h, kStr, 1), nullptr);
    EXPECT_EQ(RES_Size(h), 1u);
    RES_Release(&h);
    EXPECT_EQ(h, nullptr);
}

// Loose debug files are not looked at unless debug mode is on: without the
// debug module, and with it while debug mode is off, a resource the
// container lacks is absent even when its file is there.
TEST_F(ResourceLoader, DebugFilesAreIgnoredWhileDebugModeIsOff) {
    load(restest::write_container(kImage, {{kStr, 1, "x"}}));
    write_override("tSTR0063.bin", std::string("from file\0", 10));
    write_override("KMAP0001.bin", "keys");
    EXPECT_FALSE(fetch(kStr, 99));
    ASSERT_EQ(DBG_Start(), 0);
    EXPECT_FALSE(fetch(kStr, 99));
    EXPECT_FALSE(fetch(FCC("KMAP"), 1));
    switch_debug_mode_on();
    EXPECT_EQ(fetch(kStr, 99), std::string("from file\0", 10));
    EXPECT_EQ(fetch(FCC("KMAP"), 1), "keys");
    DBG_Stop();
    EXPECT_FALSE(fetch(kStr, 99)) << "debug mode ends with the debug module";
}

TEST_F(ResourceLoader, MissingResourcesComeFromDebugFiles) {
    load(restest::write_container(kImage, {{kStr, 1, std::string("in container\0", 13)},
                                           {kTable, 1, restest::name_table({{kStr, FCC("File"), 99}})}}));
    write_override("tSTR0063.bin", std::string("from file\0", 10));
    write_override("tSTR0001.bin", std::string("shadowed\0", 9));
    write_override("FORM0004.bin", "form from file");

    ASSERT_EQ(DBG_Start(), 0);
    switch_debug_mode_on();
    testing::internal::CaptureStderr();
    char text[50];
    EXPECT_EQ(RES_GetString(text, sizeof text, 99), 9);
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_STREQ(text, "from file");
    EXPECT_NE(reported.find("Opened debug resource bin/bin.eng/tSTR0063.bin size 10"),
              std::string::npos)
        << reported;

    EXPECT_EQ(fetch(kStr, FCC("File")), std::string("from file\0", 10));
    EXPECT_EQ(fetch(kStr, 1), std::string("in container\0", 13));
    // Only the low 16 bits of an id name the file.
    EXPECT_EQ(fetch(kForm, 0x10004), "form from file");
    EXPECT_EQ(fetch(kForm, 4), "form from file");

    // Debug files are read again on every request, and each copy is freed
    // by its release.
    write_override("tSTR0063.bin", std::string("changed\0", 8));
    const int32_t before = MEM_LiveBlocks();
    EXPECT_EQ(fetch(kStr, 99), std::string("changed\0", 8));
    EXPECT_EQ(MEM_LiveBlocks(), before);
    DBG_Stop();
}

TEST_F(ResourceLoader, UnusableDebugFilesAreAbsent) {
    load(restest::write_container(kImage, {{kStr, 1, "x"}}));
    ASSERT_EQ(DBG_Start(), 0);
    switch_debug_mode_on();
    std::filesystem::create_directories(docs_ + "/bin/bin.eng/tSTR0007.bin");
    write_override("BLOB0008.bin", std::string(kMemMaxBlock + 1, 'z'));
    EXPECT_FALSE(fetch(kStr, 7));
    EXPECT_FALSE(fetch(FCC("BLOB"), 8));
    // A type that would form another path is not looked for at all.
    write_override("a/b/0009.bin", "elsewhere");
    write_override("..//0009.bin", "outside");
    EXPECT_FALSE(fetch(FCC("a/b/"), 9));
    EXPECT_FALSE(fetch(FCC("..//"), 9));
    DBG_Stop();
}

TEST_F(ResourceLoader, TextsAreCopiedTruncatedToTheBuffer) {
    load(restest::write_container(kImage, {{kStr, 1, std::string("Memo\0", 5)},
                                           {kStr, 2, "NoEnd"},
                                           {kStr, 3, std::string("Kategorie %c\0", 13)}}));
    struct Case {
        uint32_t id;
        int32_t size;
        const char* text;
        int32_t copied;
    } cases[] = {
        {1, 4, "Mem", 3}, {1, 5, "Memo", 4}, {1, 50, "Memo", 4}, {1, 1, "", 0},
        {2, 50, "NoEnd", 5}, // a damaged text without its NUL ends with its body
    };
    for (const Case& c : cases) {
        char buffer[50];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(RES_GetString(buffer, c.size, c.id), c.copied) << c.id << "/" << c.size;
        EXPECT_STREQ(buffer, c.text);
    }
    char untouched[8] = "keep";
    EXPECT_EQ(RES_GetString(untouched, sizeof untouched, 42), 0);
    EXPECT_STREQ(untouched, "keep");

    char formatted[40];
    EXPECT_EQ(RES_FormatString(formatted, sizeof formatted, 3, 'A'), 11);
    EXPECT_STREQ(formatted, "Kategorie A");
    EXPECT_EQ(RES_FormatString(formatted, sizeof formatted, 42, 'A'), 0);
}

struct DamagedCase {
    const char* label;
    std::string file;
    std::vector<std::pair<uint32_t, std::optional<std::string>>> expect; // tSTR id -> body
};

std::string with_u32(std::string file, size_t at, uint32_t value) {
    return file.replace(at, 4, restest::be32_text(value));
}

std::vector<DamagedCase> damaged_cases() {
    const std::string good = restest::write_container(kImage, {{kStr, 1, "one"}, {kStr, 2, "two"}});
    const size_t trailer = good.size() - 12;
    const size_t dir = restest::be32(good, trailer + 4);
    const size_t end = good.size();
    std::string noMagic = good;
    noMagic[trailer + 3] = 'Z';

    // A name table that claims three entries but holds one and a half.
    std::string shortTable = restest::name_table({{kStr, FCC("Firs"), 1}, {kStr, FCC("Secn"), 2}});
    shortTable = with_u32(shortTable, 4, 36).substr(0, 8 + 18);
    const std::string named = restest::write_container(
        kImage, {{kStr, 1, "one"}, {kStr, 2, "two"}, {kTable, 1, shortTable}});

    return {
        {"no magic", noMagic, {{1, std::nullopt}}},
        {"directory past the end", with_u32(good, trailer + 4, static_cast<uint32_t>(end + 100)),
         {{1, std::nullopt}}},
        {"directory offset wraps", with_u32(good, trailer + 4, 0xFFFFFFF0u), {{1, std::nullopt}}},
        {"directory into the trailer", with_u32(good, trailer + 8, 48), {{1, std::nullopt}}},
        {"directory size not whole entries", with_u32(good, trailer + 8, 24), {{1, std::nullopt}}},
        {"huge directory size", with_u32(good, trailer + 8, 0xFFFFFFF0u), {{1, std::nullopt}}},
        {"body past the end", with_u32(good, dir + 16 + 12, 1000), {{1, "one"}, {2, std::nullopt}}},
        {"body offset past the end", with_u32(good, dir + 16 + 8, static_cast<uint32_t>(end)),
         {{1, "one"}, {2, std::nullopt}}},
        {"body range wraps", with_u32(with_u32(good, dir + 8, 0xFFFFFFF0u), dir + 12, 0x20),
         {{1, std::nullopt}, {2, "two"}}},
        {"short name table", named, {{FCC("Firs"), "one"}, {FCC("Secn"), std::nullopt}}},
        {"bad name table magic",
         restest::write_container(kImage, {{kStr, 1, "one"},
                                           {kTable, 1, "XXXX" + restest::name_table({{kStr, FCC("Firs"), 1}}).substr(4)}}),
         {{FCC("Firs"), std::nullopt}, {1, "one"}}},
        {"empty directory", restest::write_container(kImage, {}), {{1, std::nullopt}}},
    };
}

TEST_F(ResourceLoader, DamagedContainersLoseOnlyWhatIsDamaged) {
    for (const DamagedCase& c : damaged_cases()) {
        SCOPED_TRACE(c.label);
        host_.message_boxes.clear();
        load(c.file);
        for (const auto& [id, body] : c.expect) EXPECT_EQ(fetch(kStr, id), body);
        EXPECT_TRUE(host_.message_boxes.empty());
    }
}

TEST_F(ResourceLoader, UnreadableProgramFileShowsOneMessageBox) {
    const char* kText = "Cannot read resource data.  Make sure the program is in main memory, not "
                        "an external storage card.";
    for (const char* label : {"missing", "shorter than a trailer"}) {
        SCOPED_TRACE(label);
        host_.message_boxes.clear();
        std::filesystem::remove(host_.path);
        if (std::string(label) != "missing") write_host_file(host_.path, "TRES");
        RES_Stop();
        ASSERT_EQ(RES_Start(), 0);
        ASSERT_EQ(host_.message_boxes.size(), 1u);
        EXPECT_EQ(host_.message_boxes[0].title, "Error");
        EXPECT_EQ(host_.message_boxes[0].text, kText);
        EXPECT_FALSE(fetch(kStr, 1));
        EXPECT_EQ(host_.message_boxes.size(), 1u);
    }
}

TEST_F(ResourceLoader, StopFreesEverythingItLoaded) {
    write_host_file(host_.path, restest::write_container(kImage, big_resources('a')));
    write_override("BIG 0009.bin", "loose");
    ASSERT_EQ(DBG_Start(), 0);
    switch_debug_mode_on();
    const int32_t before = MEM_LiveBlocks();
    ASSERT_EQ(RES_Start(), 0);
    ResEntry* held = nullptr;
    ResEntry* heldLoose = nullptr;
    ASSERT_NE(RES_Get(&held, kBig, 1), nullptr);
    ASSERT_NE(RES_Get(&heldLoose, kBig, 9), nullptr);
    fetch(kBig, 2);
    RES_Stop();
    EXPECT_EQ(MEM_LiveBlocks(), before);
    ResEntry* after = nullptr;
    EXPECT_EQ(RES_Get(&after, kBig, 1), nullptr);
    EXPECT_EQ(after, nullptr);
    DBG_Stop();
}

} // namespace

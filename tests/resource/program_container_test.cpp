// The container the build appends to this test program, read by the
// test's own reader and by the loader: both must agree, and the texts the
// program relies on must be there exactly.
#include "vesk/plat_src/file/resource.h"

#include "tests/resource/container_format.h"
#include "tests/support/test_env.h"
#include "vesk/common/memory.h"
#include "vesk/plat_src/file/fileio.h"
#include "vesk/plat_src/host/host.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>

namespace {

// Type code of the text resources; the name table entries of this type give the four-character
// names that the texts test looks up.
constexpr FourCC kStr = FCC("tSTR");

// Reads the whole file at the host's program path and parses its trailer. A bad or missing
// container records a non-fatal failure and yields an empty Container, so callers see no entries
// instead of stopping. A helper that returns a value cannot use ASSERT.
restest::Container program_container() {
    auto c = restest::read_container(read_host_file(HOST().program_path()));
    EXPECT_TRUE(c.has_value()) << "no sound container at the end of " << HOST().program_path();
    return c.value_or(restest::Container{});
}

// The name table is the TTBL resource with id 1. If it is missing, the failure is recorded and the
// empty body yields an empty list, because read_name_table needs at least 8 bytes.
std::vector<restest::NameEntry> program_names(const restest::Container& c) {
    auto table = restest::body_of(c, FCC("TTBL"), 1);
    EXPECT_TRUE(table.has_value());
    return restest::read_name_table(table.value_or(""));
}

// Menu command names (MITM) stand for menu items, not resources, and one
// command name serves items of several menu bars.
constexpr FourCC kMenuItem = FCC("MITM");

// Every name that is not a menu item must point at a body in the container and appear once per
// type. Menu items are checked by id only, because their names may repeat.
TEST(ProgramContainer, NameTableListsOnlyExistingResourcesOnce) {
    const restest::Container c = program_container();
    const auto names = program_names(c);
    // Without this check, a missing or empty table would make every loop below pass without
    // testing anything.
    ASSERT_FALSE(names.empty());
    std::set<std::pair<FourCC, FourCC>> seen;
    std::set<uint32_t> itemIds;
    for (const restest::NameEntry& n : names) {
        if (n.type == kMenuItem) {
            // insert reports false for an id already seen, so each menu item id may be listed only
            // once.
            EXPECT_TRUE(itemIds.insert(n.id).second) << "menu item " << n.id;
            continue;
        }
        EXPECT_TRUE(restest::body_of(c, n.type, n.id).has_value())
            << restest::be32_text(n.type) << " " << n.id;
        // The key is the pair (type, name), so the same name may be used once for each type.
        EXPECT_TRUE(seen.insert({n.type, n.name}).second) << restest::be32_text(n.name);
    }
}

TEST(ProgramContainer, HoldsTheTextsTheProgramUses) {
    const restest::Container c = program_container();
    // Only tSTR listings are kept. If a name were listed twice, the later id would replace the
    // earlier one.
    std::map<FourCC, uint32_t> ids;
    for (const restest::NameEntry& n : program_names(c))
        if (n.type == kStr) ids[n.name] = n.id;

    // The first four texts have fixed ids. The rest are found only through their names.
    const struct {
        FourCC name;
        uint32_t id; // 0: any
        const char* text;
    } cases[] = {
        {FCC("NAME"), 1, "Vaultrix Desktop - Brightfen Software"},
        {FCC("SYNC"), 2, "vaultrix_ppc"},
        {FCC("SWID"), 3, "640"},
        {FCC("SHEI"), 4, "400"},
        {FCC("$Unf"), 0, "Nicht abgelegt"},
        {FCC("$Cat"), 0, "Kategorie %c"},
        {FCC("$Itm"), 0, "Neuer Datensatz"},
        {FCC("$POn"), 0, "   - Zugewiesen -   "},
        {FCC("$POf"), 0, " - Nicht zugewiesen - "},
        {FCC("$DEC"), 0, "Entschl\xFCsseln..."},
        {FCC("$ENC"), 0, "Verschl\xFCsseln..."},
        {FCC("$All"), 0, "Alle (%hd)"},
        {FCC("$Edi"), 0, "Kategorien bearbeiten"},
        {FCC("$Csv"), 0, "Saved_Data.csv"},
        {FCC("$Syn"), 0, "Synchronisieren..."},
        {FCC("$Glb"), 0, "Globales Pw."},
        {FCC("$Loc"), 0, "Lokales Pw."},
        {FCC("$Emp"), 0, "(Leer)"},
        {FCC("$R/O"), 0, "Anzeigbar"},
        {FCC("$R/W"), 0, "Bearbeitbar"},
        {FCC("$RO2"), 0, "Anzeigbar, (%hd Eintr.)"},
        {FCC("$RW2"), 0, "Bearbeitbar, (%hd Eintr.)"},
    };
    for (const auto& s : cases) {
        SCOPED_TRACE(restest::be32_text(s.name));
        // The ASSERT comes first because ids[] on a missing name would insert id 0 and look up the
        // wrong body.
        ASSERT_TRUE(ids.count(s.name));
        if (s.id != 0) {
            EXPECT_EQ(ids[s.name], s.id);
        }
        // Text bodies end with their NUL, so the expected value is the text plus '\0'. A missing
        // body (nullopt) never equals a string.
        EXPECT_EQ(restest::body_of(c, kStr, ids[s.name]), std::string(s.text) + '\0');
    }
    EXPECT_EQ(restest::body_of(c, FCC("tver"), 1), std::string("1.60.00\0", 8));
    const auto date = restest::body_of(c, FCC("DATE"), 1);
    ASSERT_TRUE(date.has_value());
    // "MM/DD/YY-HH:MM", its NUL and a line feed.
    const std::string shape = "00/00/00-00:00";
    // The 16 bytes are the 14 characters of the shape, a NUL and a line feed.
    ASSERT_EQ(date->size(), 16u);
    // Each '0' in the shape must be a digit in the body. Every other character must match exactly.
    for (size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == '0')
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>((*date)[i]))) << *date;
        else
            EXPECT_EQ((*date)[i], shape[i]) << *date;
    }
    EXPECT_EQ(date->substr(14), std::string("\0\n", 2));
}

TEST(ProgramContainer, LoaderAgreesWithTheReader) {
    const restest::Container c = program_container();
    TempHome home;
    ASSERT_EQ(MEM_Init(), 0);
    ASSERT_EQ(FILE_Init(), 0);
    RES_Stop();
    ASSERT_EQ(RES_Start(), 0);
    // body_of returns the last entry of a type and id. Checking every entry, duplicates included,
    // requires the loader to let later entries win too.
    for (const restest::Entry& e : c.entries) {
        SCOPED_TRACE(restest::be32_text(e.type) + " " + std::to_string(e.id));
        ResEntry* h = nullptr;
        const char* body = static_cast<const char*>(RES_Get(&h, e.type, e.id));
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(std::string(body, RES_Size(h)), restest::body_of(c, e.type, e.id));
        RES_Release(&h);
    }
    for (const restest::NameEntry& n : program_names(c)) {
        // Menu items are checked from id to name, because one command name serves several items
        // and cannot map back to a single id.
        if (n.type == kMenuItem)
            EXPECT_EQ(RES_MapName(n.type, n.id), n.name) << "menu item " << n.id;
        else
            EXPECT_EQ(RES_MapId(n.type, n.name), n.id) << restest::be32_text(n.name);
    }
    char title[50];
    // 37 is the length of the title without its NUL: 8+1+7+3+9+1+8.
    EXPECT_EQ(RES_GetString(title, sizeof title, FCC("NAME")), 37);
    EXPECT_STREQ(title, "Vaultrix Desktop - Brightfen Software");
    // Shut down in the reverse order of the initialisation above.
    RES_Stop();
    FILE_Shutdown();
    MEM_Shutdown();
}

// The forms the tests load (ids 9900 to 9999) reach the test programs
// only: the container appended to vaultrix holds neither them nor their
// names, while this test program's container has them.
TEST(ProgramContainer, TestFormsStayOutOfTheProgram) {
    // VESK_PROGRAM_CONTAINER is the container built for the program itself, not the one appended
    // to this test binary.
    const auto program = restest::read_container(read_host_file(VESK_PROGRAM_CONTAINER));
    ASSERT_TRUE(program.has_value()) << VESK_PROGRAM_CONTAINER;
    const auto is_test_form = [](FourCC type, uint32_t id) {
        return type == FCC("FORM") && id >= 9900 && id <= 9999;
    };
    for (const restest::Entry& e : program->entries)
        EXPECT_FALSE(is_test_form(e.type, e.id)) << "FORM " << e.id;
    for (const restest::NameEntry& n : program_names(*program))
        EXPECT_FALSE(is_test_form(n.type, n.id)) << restest::be32_text(n.name);
    // FORM 10000 lies just above the test range and must still be there.
    EXPECT_TRUE(restest::body_of(*program, FCC("FORM"), 10000).has_value())
        << "the library's own forms stay";

    // The test program's own container must still hold the test forms, so the filter removes them
    // only from the program's container.
    const restest::Container mine = program_container();
    for (uint32_t id : {9901u, 9950u, 9951u})
        EXPECT_TRUE(restest::body_of(mine, FCC("FORM"), id).has_value()) << id;
}

} // namespace

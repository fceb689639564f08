// The resource compiler's menu blocks: the MBAR bytes it writes, the MITM
// names it enters in the name table, and the sources it refuses.
#include "tests/resource/container_format.h"
#include "tests/support/rescomp_run.h"
#include "tests/support/test_env.h"
#include "vesk/plat_src/gui/menus.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using restest::be32;

using rescomprun::RunResult;

uint16_t be16(const std::string& s, size_t at) {
    return static_cast<uint16_t>((static_cast<uint8_t>(s[at]) << 8) | static_cast<uint8_t>(s[at + 1]));
}

int16_t i16(const std::string& s, size_t at) { return static_cast<int16_t>(be16(s, at)); }

std::string u16(uint16_t v) { return std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; }

class RescompMenus : public ::testing::Test {
  protected:
    RunResult compile(const std::string& source) {
        return rescomprun::compile_in(home.path(), "menus.txt", source);
    }
    // Compiles the source, which must succeed, and reads the container.
    restest::Container compiled(const std::string& source) {
        const RunResult r = compile(source);
        EXPECT_EQ(r.status, 0) << r.output;
        auto c = restest::read_container(read_host_file(home.path() + "/out.res"));
        EXPECT_TRUE(c.has_value());
        return c.value_or(restest::Container{});
    }
    TempHome home;
};

const char* const kTwoBars = "menu 300 Tst1\n"
                             "    pulldown \"Ab\"\n"
                             "        item 301 Open \"Öffnen\" o\n"
                             "        separator 302\n"
                             "    pulldown \"C\"\n"
                             "        item 303 - \"X\"\n"
                             "end\n"
                             "menu 310 Tst2\n"
                             "    pulldown \"D\"\n"
                             "        item 311 Open \"Y\" 7\n"
                             "end\n";

TEST_F(RescompMenus, WritesTheBarHeaderItemsAndTexts) {
    const restest::Container c = compiled(kTwoBars);
    const auto bar = restest::body_of(c, FCC("MBAR"), 300);
    ASSERT_TRUE(bar.has_value());
    const std::string& b = *bar;

    // Header: reserved, current menu -1, current item 0, two menus.
    const std::string header = std::string(20, '\0') + u16(0xFFFF) + u16(0) + u16(0) + u16(2) +
                               std::string(4, '\0');
    ASSERT_GE(b.size(), 32u);
    EXPECT_EQ(b.substr(0, 32), header);

    // Two menu records, then three item records, then the texts.
    const size_t items = 32 + 2 * 34, texts = items + 3 * 8;
    const std::string expectedTexts = std::string("Ab") + '\0' + "\xD6" "ffnen" + '\0' + "-" + '\0' +
                                      "C" + '\0' + "X" + '\0';
    EXPECT_EQ(b.size(), texts + expectedTexts.size());
    EXPECT_EQ(b.substr(texts), expectedTexts);
    const std::string expectedItems = u16(301) + "O" + '\0' + restest::be32_text(texts + 3) +
                                      u16(302) + '\0' + '\0' + restest::be32_text(texts + 10) +
                                      u16(303) + '\0' + '\0' + restest::be32_text(texts + 14);
    EXPECT_EQ(b.substr(items, 24), expectedItems);

    for (int m = 0; m < 2; ++m) {
        const size_t at = 32 + 34 * m;
        SCOPED_TRACE(m);
        EXPECT_EQ(be32(b, at), 0u);
        EXPECT_EQ(be32(b, at + 12), 0u);
        EXPECT_EQ(be32(b, at + 24), m == 0 ? texts : texts + 12);     // title text
        EXPECT_EQ(be16(b, at + 28), m == 0 ? 2 : 1);                   // items
        EXPECT_EQ(be32(b, at + 30), m == 0 ? items : items + 16);      // first item
    }

    // Geometry: titles side by side in one bar, each pull-down under its
    // title and at least as wide, one font-1 row (11 units) per item and 5
    // units per separator between a unit of padding above and below.
    const size_t m0 = 32, m1 = 32 + 34;
    const int16_t barHeight = i16(b, m0 + 22);
    EXPECT_EQ(i16(b, m0 + 18), 0);
    EXPECT_EQ(i16(b, m1 + 18), 0);
    EXPECT_EQ(i16(b, m1 + 22), barHeight);
    EXPECT_EQ(i16(b, m1 + 16), i16(b, m0 + 16) + i16(b, m0 + 20));
    for (size_t m : {m0, m1}) {
        EXPECT_EQ(i16(b, m + 4), i16(b, m + 16));   // pull-down left = title left
        EXPECT_EQ(i16(b, m + 6), barHeight);        // directly below the bar
        EXPECT_GE(i16(b, m + 8), i16(b, m + 20));   // not narrower than its title
    }
    EXPECT_EQ(i16(b, m0 + 10), 1 + 11 + 5 + 1);
    EXPECT_EQ(i16(b, m1 + 10), 1 + 11 + 1);
}

TEST_F(RescompMenus, EntersEveryCommandInTheNameTable) {
    const restest::Container c = compiled(kTwoBars);
    const auto table = restest::body_of(c, FCC("TTBL"), 1);
    ASSERT_TRUE(table.has_value());
    std::vector<std::pair<FourCC, uint32_t>> items;
    bool barNamed = false;
    for (const restest::NameEntry& e : restest::read_name_table(*table)) {
        if (e.type == FCC("MITM")) items.emplace_back(e.name, e.id);
        if (e.type == FCC("MBAR") && e.name == FCC("Tst2") && e.id == 310) barNamed = true;
    }
    // The same command names an item of each bar; items without a command
    // (the separator, item 303) have no entry.
    const std::vector<std::pair<FourCC, uint32_t>> expected{{FCC("Open"), 301}, {FCC("Open"), 311}};
    EXPECT_EQ(items, expected);
    EXPECT_TRUE(barNamed);

    // The program reads the bar back as written.
    const auto bar = restest::body_of(c, FCC("MBAR"), 310);
    ASSERT_TRUE(bar.has_value());
    std::vector<MenuView> menus;
    ASSERT_TRUE(GUI_MenuBarRead(reinterpret_cast<const uint8_t*>(bar->data()),
                                static_cast<uint32_t>(bar->size()), &menus));
    ASSERT_EQ(menus.size(), 1u);
    ASSERT_EQ(menus[0].items.size(), 1u);
    EXPECT_STREQ(menus[0].text, "D");
    EXPECT_EQ(menus[0].items[0].id, 311);
    EXPECT_EQ(menus[0].items[0].shortcut, '7');
}

TEST_F(RescompMenus, RefusesBadSources) {
    rescomprun::expect_refused(home.path(), "menus.txt", {
        {"item before any pull-down", "menu 1 -\n item 2 Abcd \"x\"\nend\n", "menus.txt:2:"},
        {"two-letter shortcut", "menu 1 -\npulldown \"A\"\n item 2 Abcd \"x\" FF\nend\n", "menus.txt:3:"},
        {"item id 0", "menu 1 -\npulldown \"A\"\n item 0 Abcd \"x\"\nend\n", "menus.txt:3:"},
        {"item id too large", "menu 1 -\npulldown \"A\"\n separator 70000\nend\n", "menus.txt:3:"},
        {"text not quoted", "menu 1 -\npulldown \"A\"\n item 2 Abcd x\nend\n", "menus.txt:3:"},
        {"empty text", "menu 1 -\npulldown \"A\"\n item 2 Abcd \"\"\nend\n", "menus.txt:3:"},
        {"command of three letters", "menu 1 -\npulldown \"A\"\n item 2 Abc \"x\"\nend\n", "menus.txt:3:"},
        {"unknown line", "menu 1 -\npulldown \"A\"\n entry 2 Abcd \"x\"\nend\n", "menus.txt:3:"},
        {"bar without end", "menu 1 -\npulldown \"A\"\n item 2 Abcd \"x\"\n", "menus.txt:1:"},
        {"bar without pull-downs", "menu 1 -\nend\n", "menus.txt:1:"},
        {"pull-down without items", "menu 1 -\npulldown \"A\"\npulldown \"B\"\n item 2 Abcd \"x\"\nend\n",
         "menus.txt:2:"},
        {"item id used twice",
         "menu 1 -\npulldown \"A\"\n item 2 Abcd \"x\"\nend\nmenu 3 -\npulldown \"B\"\n item 2 Efgh \"y\"\nend\n",
         "menus.txt:7:"},
        {"words after the name", "menu 1 Mbar extra\npulldown \"A\"\n item 2 Abcd \"x\"\nend\n", "menus.txt:1:"},
    });
}

} // namespace

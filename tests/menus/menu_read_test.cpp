// Reading MBAR bytes: a bar built by hand from the format reads back field
// by field, and damaged bars are refused without reading outside the bytes.
#include "vesk/plat_src/gui/menus.h"

#include <gtest/gtest.h>

#include <string>

namespace {

void put16(std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v >> 8));
    s.push_back(static_cast<char>(v & 0xFF));
}

void put32(std::string& s, uint32_t v) {
    put16(s, static_cast<uint16_t>(v >> 16));
    put16(s, static_cast<uint16_t>(v & 0xFFFF));
}

void set32(std::string& s, size_t at, uint32_t v) {
    std::string b;
    put32(b, v);
    s.replace(at, 4, b);
}

// One menu "Men" with the items 7 "Eins" (shortcut E), 8 "-" and 9 "Zwei",
// the second menu "X" with item 10 "Y". Item records at 100, texts at 132.
std::string sample_bar() {
    std::string s(20, '\0');
    put16(s, 0xFFFF);
    put16(s, 0);
    put16(s, 0);
    put16(s, 2);
    put32(s, 0);
    const uint32_t items = 32 + 2 * 34, texts = items + 4 * 8;
    const std::string text = std::string("Men") + '\0' + "Eins" + '\0' + "-" + '\0' + "Zwei" + '\0' +
                             "X" + '\0' + "Y" + '\0';
    const uint32_t at[] = {texts, texts + 4, texts + 9, texts + 11, texts + 16, texts + 18};
    // Menu records: reserved, pull-down, reserved, title, title text,
    // item count, first item (with junk in the high 16 bits, which do not
    // count).
    put32(s, 0);
    for (uint16_t v : {2, 11, 60, 40}) put16(s, v);
    put32(s, 0);
    for (uint16_t v : {2, 0, 20, 11}) put16(s, v);
    put32(s, at[0]);
    put16(s, 3);
    put32(s, 0xABCD0000 | items);
    put32(s, 0);
    for (uint16_t v : {22, 11, 30, 13}) put16(s, v);
    put32(s, 0);
    for (uint16_t v : {22, 0, 12, 11}) put16(s, v);
    put32(s, at[4]);
    put16(s, 1);
    put32(s, items + 24);
    // Item records.
    put16(s, 7);
    s += "E";
    s.push_back('\0');
    put32(s, at[1]);
    put16(s, 8);
    s += std::string(2, '\0');
    put32(s, at[2]);
    put16(s, 9);
    s += std::string(2, '\0');
    put32(s, at[3]);
    put16(s, 10);
    s += std::string(2, '\0');
    put32(s, at[5]);
    return s + text;
}

bool read(const std::string& bytes, std::vector<MenuView>* menus) {
    return GUI_MenuBarRead(reinterpret_cast<const uint8_t*>(bytes.data()),
                           static_cast<uint32_t>(bytes.size()), menus);
}

TEST(MenuBarRead, ReadsEveryField) {
    const std::string bytes = sample_bar();
    std::vector<MenuView> menus;
    ASSERT_TRUE(read(bytes, &menus));
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_STREQ(menus[0].text, "Men");
    EXPECT_EQ(menus[0].pulldown.left, 2);
    EXPECT_EQ(menus[0].pulldown.width, 60);
    EXPECT_EQ(menus[0].pulldown.height, 40);
    EXPECT_EQ(menus[0].title.width, 20);
    ASSERT_EQ(menus[0].items.size(), 3u);
    EXPECT_EQ(menus[0].items[0].id, 7);
    EXPECT_EQ(menus[0].items[0].shortcut, 'E');
    EXPECT_STREQ(menus[0].items[0].text, "Eins");
    EXPECT_FALSE(menus[0].items[0].separator);
    EXPECT_TRUE(menus[0].items[1].separator);
    EXPECT_STREQ(menus[0].items[2].text, "Zwei");
    EXPECT_EQ(menus[1].title.left, 22);
    ASSERT_EQ(menus[1].items.size(), 1u);
    EXPECT_EQ(menus[1].items[0].id, 10);
    EXPECT_STREQ(menus[1].items[0].text, "Y");

    EXPECT_EQ(GUI_MenuFindShortcut(menus, 'e'), 7);
    EXPECT_EQ(GUI_MenuFindShortcut(menus, 'Y'), 0);
}

TEST(MenuBarRead, RefusesDamagedBars) {
    const std::string good = sample_bar();
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::vector<Case> cases;
    auto changed = [&](const char* what, auto change) {
        std::string b = good;
        change(b);
        cases.push_back({what, b});
    };
    changed("menu count with the high byte 0x80", [](std::string& b) { b[26] = '\x80'; });
    changed("more menus than records", [](std::string& b) { b[27] = 9; });
    changed("title text outside", [&](std::string& b) { set32(b, 32 + 24, static_cast<uint32_t>(good.size())); });
    changed("item records outside", [](std::string& b) { set32(b, 32 + 30, 0xFFF0); });
    changed("too many items", [](std::string& b) { b[32 + 29] = 50; });
    changed("item text outside", [](std::string& b) { set32(b, 100 + 4, 0x7FFFFFFF); });
    changed("last text without its NUL", [](std::string& b) { b.pop_back(); });
    cases.push_back({"header cut short", good.substr(0, 31)});
    cases.push_back({"nothing", std::string()});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<MenuView> menus{MenuView{}};
        EXPECT_FALSE(read(c.bytes, &menus));
        EXPECT_TRUE(menus.empty());
    }
    // Every shorter prefix of the bar is refused, and never read beyond
    // (the sanitizer checks the reads).
    for (size_t n = 0; n < good.size(); ++n) {
        const std::vector<uint8_t> exact(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        std::vector<MenuView> menus;
        EXPECT_FALSE(GUI_MenuBarRead(exact.data(), static_cast<uint32_t>(n), &menus)) << n;
    }
}

} // namespace

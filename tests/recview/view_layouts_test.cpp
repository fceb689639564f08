// Every layout of the three families opened on a store, one entry shown,
// a field and a label edited, the view closed with OKAY and with CANC, and
// the records read back by the independent reader and compared byte by
// byte with what the record format says they must hold.
#include "tests/recview/recview_fixture.h"

namespace recview {
namespace {

enum class Kind {
    Page, // no entry list: the title is written back empty
    Pick, // a popup list of titles
    List, // a list of titles, the memo (field 10) kept in a hidden field
};

struct Layout {
    const char* tag;
    int fields;
    Kind kind;
};

const Layout kLayouts[] = {
    {"!SF1", 1, Kind::Page},  {"!SF2", 2, Kind::Page},  {"!SF3", 3, Kind::Page},
    {"!SF4", 4, Kind::Page},  {"!SF5", 5, Kind::Page},  {"!SF6", 6, Kind::Page},
    {"!SF7", 7, Kind::Page},  {"!SF8", 8, Kind::Page},  {"!SF9", 9, Kind::Page},
    {"!SFA", 10, Kind::Page}, {"!PL2", 2, Kind::Pick},  {"!PL3", 3, Kind::Pick},
    {"!PL4", 4, Kind::Pick},  {"!PL5", 5, Kind::Pick},  {"!PL6", 6, Kind::Pick},
    {"!PL7", 7, Kind::Pick},  {"LST1", 1, Kind::List},  {"LST2", 2, Kind::List},
    {"LST3", 3, Kind::List},  {"LST4", 4, Kind::List},  {"LST5", 5, Kind::List},
    {"WID2", 2, Kind::List},  {"MUL2", 2, Kind::List},  {"MUL3", 3, Kind::List},
    {"MUL4", 4, Kind::List},  {"PASS", 4, Kind::List},  {"ADDR", 4, Kind::List},
};

std::string lower(std::string tag) {
    for (char& c : tag)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return tag;
}

// What the store holds before the view opens: ten labels, two entries of
// ten fields each.
std::vector<std::string> labels() {
    std::vector<std::string> out;
    for (int k = 1; k <= 10; ++k) out.push_back("Lab " + std::to_string(k));
    return out;
}
std::vector<std::string> fields(const std::string& stem) {
    std::vector<std::string> out;
    for (int k = 1; k <= 10; ++k) out.push_back(stem + std::to_string(k));
    return out;
}
std::string hash_text(const std::string& title, const std::vector<std::string>& f) {
    std::string out = title;
    for (const std::string& v : f) out += "#" + v;
    return out;
}

// The shown entry as the layout writes it back: the fields the layout has,
// the memo in list layouts, nothing else.
std::string written_entry(const Layout& l, std::vector<std::string> f) {
    for (int k = 1; k <= 10; ++k) {
        const bool kept = k <= l.fields || (k == 10 && l.kind == Kind::List);
        if (!kept) f[size_t(k - 1)].clear();
    }
    return entry_bytes(l.kind == Kind::Page ? "" : "Ast", f);
}

// The labels as the layout writes them back: only those it shows.
std::string written_header(const Layout& l, const std::string& label1) {
    std::vector<std::string> lab = labels();
    lab[0] = label1;
    for (int k = l.fields + 1; k <= 10; ++k) lab[size_t(k - 1)].clear();
    return header_text("Bank", "Memo", l.tag, lab);
}

class LayoutFamilies : public RecViewTest, public ::testing::WithParamInterface<Layout> {};

TEST_P(LayoutFamilies, EditsAreWrittenWithOkayAndLabelsKeptWithCancel) {
    const Layout l = GetParam();
    StoreHeader head{};
    head.icon = FCC("@i12");
    make(kFile, head, header_text("Bank", "Memo", l.tag, labels()),
         {hash_text("Ast", fields("a")), hash_text("Zweig", fields("z"))});
    const std::string headBytes = record_data(kFile)[0].substr(0, 34);

    // First run: look at what is shown, edit field 1 and label 1, OK.
    Script first;
    first.add([&](Form* top) {
        if (top == nullptr || top->tag != guienv::tag4(l.tag)) return false;
        const std::string title = GUI_FormGetTitle(top);
        EXPECT_EQ(title.substr(title.find_first_not_of(' ')), "Bank");
        for (int k = 1; k <= l.fields; ++k) {
            const std::string n = k == 10 ? "A" : std::to_string(k);
            EXPECT_EQ(text_of(top, ("Lab" + n).c_str()), "Lab " + std::to_string(k)) << k;
            EXPECT_EQ(text_of(top, ("Fld" + n).c_str()), "a" + std::to_string(k)) << k;
        }
        if (l.kind != Kind::Page) {
            EXPECT_EQ(items(top), (std::vector<std::string>{"Ast", "Zweig"}));
        }
        if (l.kind == Kind::Pick) {
            EXPECT_EQ(text_of(top, "Trig"), "Ast");
        }
        if (l.kind == Kind::List) {
            EXPECT_EQ(text_of(top, "FldA"), "a10");
            EXPECT_EQ(text_of(top, "Memo"), "Memo");
        }
        type_into(top, "Fld1", "X");
        return true;
    });
    first.add([](Form* top) {
        if (text_of(top, "Fld1") != "a1X") return false;
        type_into(top, "Lab1", "Y");
        return true;
    });
    first.add([](Form* top) {
        if (text_of(top, "Lab1") != "Lab 1Y") return false;
        pwtest::click(top, "OKAY");
        return true;
    });
    first.start();
    ASSERT_EQ(SAFE_StoreOpen(kFile, false, -1), 0);
    ASSERT_TRUE(first.finished());

    std::vector<std::string> edited = fields("a");
    edited[0] = "a1X";
    std::vector<std::string> recs = record_data(kFile);
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[0], headBytes + written_header(l, "Lab 1Y") + '\0');
    EXPECT_EQ(recs[1], written_entry(l, edited));
    EXPECT_EQ(recs[2], entry_bytes("Zweig", fields("z")));

    // Second run: edit both again and leave with CANC. The label stays as
    // it was; the entry shown is still written back when the form closes.
    Script second;
    second.add([&](Form* top) {
        if (top == nullptr || top->tag != guienv::tag4(l.tag)) return false;
        type_into(top, "Fld1", "W");
        return true;
    });
    second.add([](Form* top) {
        if (text_of(top, "Fld1") != "a1XW") return false;
        type_into(top, "Lab1", "Q");
        return true;
    });
    second.add([](Form* top) {
        if (text_of(top, "Lab1") != "Lab 1YQ") return false;
        top->result = FCC("CANC");
        return true;
    });
    second.start();
    ASSERT_EQ(SAFE_StoreOpen(kFile, false, -1), 0);
    ASSERT_TRUE(second.finished());

    edited[0] = "a1XW";
    recs = record_data(kFile);
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[0], headBytes + written_header(l, "Lab 1Y") + '\0');
    EXPECT_EQ(recs[1], written_entry(l, edited));
    EXPECT_EQ(recs[2], entry_bytes("Zweig", fields("z")));
}

// A view-only store shows the read-only form and never writes, whatever
// the fields and labels hold when it closes.
TEST_P(LayoutFamilies, ViewOnlyStoreNeverWrites) {
    const Layout l = GetParam();
    StoreHeader head{};
    head.flags = storeViewOnly;
    make(kFile, head, header_text("Bank", "Memo", l.tag, labels()),
         {hash_text("Ast", fields("a")), hash_text("Zweig", fields("z"))});
    const std::string before = file_bytes(kFile);
    Script script;
    script.add([&](Form* top) {
        if (top == nullptr || top->tag != guienv::tag4(lower(l.tag).c_str())) return false;
        EXPECT_EQ(text_of(top, "Fld1"), "a1");
        type_into(top, "Fld1", "typed");
        return true;
    });
    script.add([](Form* top) {
        // Whatever got through the keyboard, the texts change here for sure.
        GUI_ControlSetText(object(top, "Fld1"), 0, "changed");
        GUI_ControlSetText(object(top, "Lab1"), 0, "changed");
        pwtest::click(top, "OKAY");
    });
    script.start();
    ASSERT_EQ(SAFE_StoreOpen(kFile, false, -1), 0);
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(file_bytes(kFile), before);
}

INSTANTIATE_TEST_SUITE_P(AllLayouts, LayoutFamilies, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                             std::string name = info.param.tag;
                             if (name[0] == '!') name = "Page" + name.substr(1);
                             return name;
                         });

} // namespace
} // namespace recview

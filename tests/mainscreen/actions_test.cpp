// What the buttons, the push buttons and the menu of the main screen do:
// a new store through "Neu", details, deleting, opening, masked rows, and
// every menu command reaching its dialog.
#include "tests/mainscreen/mainscreen_fixture.h"

#include "tests/alerts/alerts_fixture.h"

namespace maintest {
namespace {

// The text of the alert's message.
std::string message_of(Form* alert) {
    FormObject* mess = alerttest::first_of_kind(alert, tag("MESS"));
    return mess ? GUI_ControlText(mess) : "";
}

// Selects the push button, then (once it is down) taps the row: a tap that
// arrives while the button still tracks the pen would belong to it.
void push_then_row(Script& script, const char* push, int32_t row) {
    on_main(script, [push](Form* main) { click(main, push); });
    script.add([push, row](Form* top) {
        Form* main = main_ready(top);
        if (main == nullptr || GUI_ControlGetValue(GUI_ObjectFind(main, tag(push))) == 0)
            return false;
        click_row(main, row);
        return true;
    });
}

class MainActions : public MainScreenTest {
  protected:
    void SetUp() override {
        MainScreenTest::SetUp();
        install_templates();
        delete_stores();
        make_store({"VaultrixData_1.PDB", "Bank", 0, 0, 2});
        make_store({"VaultrixData_2.PDB", "Karten", 0, 0, 1});
    }
};

// "Neu": the template chooser, then the details of the new store, then
// the new store opens in the record view on its template's layout. The
// list then holds the new store, selected as the last store. A cancelled
// chooser makes nothing.
TEST_F(MainActions, NewStoreThroughTheTemplateChooserAndTheDetails) {
    std::vector<std::string> before, after;
    std::string selected, detailsName, viewTitle;
    std::vector<std::string> viewEntries;
    FourCC viewForm = 0;
    Script script;
    on_main(script, [&](Form* main) {
        before = listed_files(main);
        click(main, "NewI");
    });
    script.on("Temp", [](Form* top) { click(top, "CANC"); });
    on_main(script, [&](Form* main) {
        EXPECT_EQ(listed_files(main), before) << "nothing made";
        click(main, "NewI");
    });
    script.on("Temp", [](Form* top) {
        GUI_ControlSetValue(GUI_ObjectFind(top, tag("List")), 0);
        click(top, "OKAY");
    });
    script.on("Rena", [&](Form* top) {
        detailsName = object_text(top, "NAME");
        GUI_ControlSetText(GUI_ObjectFind(top, tag("NAME")), 0, "Neuer Speicher");
        pwtest::press_escape(); // Escape confirms the details
    });
    // A new store is empty: the record view first asks for its first entry.
    script.on("RenI", [](Form* top) {
        GUI_ControlSetText(GUI_ObjectFind(top, tag("NAME")), 0, "Erster Eintrag");
        click(top, "OKAY");
    });
    // Whichever layout the template names: the record view is the next form.
    script.add([&](Form* top) {
        if (top == nullptr || top->tag == tag("Main") || top->tag == tag("RenI")) return false;
        viewForm = top->tag;
        viewTitle = view_title(top);
        viewEntries = view_entries(top);
        click(top, "OKAY");
        return true;
    });
    on_main(script, [&](Form* main) {
        after = listed_files(main);
        selected = selected_file(main);
        close_window();
    });
    ASSERT_TRUE(run(script));
    EXPECT_FALSE(detailsName.empty()) << "the template's store name";
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(selected, SAFE_Prefs().lastStore);
    EXPECT_TRUE(store_exists(selected));
    EXPECT_EQ(display_name(selected), "Neuer Speicher");
    EXPECT_EQ(viewForm, layout_of(selected)) << "the view runs the store's layout form";
    EXPECT_EQ(viewTitle, "Neuer Speicher");
    EXPECT_EQ(viewEntries, (std::vector<std::string>{"Erster Eintrag"}));
}

// "Details" on a row runs the details dialog on that store; a new name is
// listed (and sorted) at once.
TEST_F(MainActions, DetailsRenameTheChosenStore) {
    std::vector<std::string> names;
    std::string shown;
    Script script;
    push_then_row(script, "Deta", 0); // "Bank"
    script.on("Rena", [&](Form* top) {
        shown = object_text(top, "NAME");
        GUI_ControlSetText(GUI_ObjectFind(top, tag("NAME")), 0, "Zinsen");
        pwtest::press_escape();
    });
    on_main(script, [&](Form* main) {
        names = listed_names(main);
        close_window();
    });
    ASSERT_TRUE(run(script));
    EXPECT_EQ(shown, "Bank");
    EXPECT_EQ(names, (std::vector<std::string>{"Karten", "Zinsen"}));
}

struct DeleteCase {
    uint32_t button; // tag of the alert's button: 1 "&Löschen", 2 "&Abbruch"
    bool deleted;
};

class MainDelete : public MainActions, public ::testing::WithParamInterface<DeleteCase> {};

// "Löschen" asks with the store's display name; only "&Löschen" deletes.
TEST_P(MainDelete, DeleteAsksFirst) {
    const DeleteCase c = GetParam();
    std::string question;
    std::vector<std::string> after;
    Script script;
    push_then_row(script, "DelI", 0); // "Bank"
    script.on("dDel", [&](Form* top) {
        question = message_of(top);
        click(top, c.button);
    });
    on_main(script, [&](Form* main) {
        after = listed_files(main);
        close_window();
    });
    ASSERT_TRUE(run(script));
    EXPECT_EQ(question, cp1252("Gewählten Datenspeicher löschen 'Bank'?"));
    EXPECT_EQ(store_exists("VaultrixData_1.PDB"), !c.deleted);
    EXPECT_EQ(after.size(), c.deleted ? 1u : 2u);
    EXPECT_TRUE(store_exists("VaultrixData_2.PDB"));
}

INSTANTIATE_TEST_SUITE_P(Buttons, MainDelete,
                         ::testing::Values(DeleteCase{1u, true}, DeleteCase{2u, false}));

// "Öffnen" (the default) remembers the store as the last one and hands it
// to the record view; from the next scan on its row is selected.
TEST_F(MainActions, OpenRemembersTheLastStore) {
    std::string selected, title;
    std::vector<std::string> entries;
    Script script;
    on_main(script, [](Form* main) { click_row(main, 1); }); // "Karten"
    script.on("LST3", [&](Form* view) {
        title = view_title(view);
        entries = view_entries(view);
        click(view, "OKAY");
    });
    on_main(script, [](Form*) { menu_command("Cate"); });
    dismiss(script);
    on_main(script, [&](Form* main) {
        selected = selected_file(main);
        close_window();
    });
    ASSERT_TRUE(run(script));
    EXPECT_EQ(title, "Karten") << "the record view shows the store of the row";
    EXPECT_EQ(entries, (std::vector<std::string>{"Eintrag 0"}));
    EXPECT_STREQ(SAFE_Prefs().lastStore, "VaultrixData_2.PDB");
    EXPECT_EQ(selected, "VaultrixData_2.PDB");
}

// A masked row is not acted on, whatever the push buttons say.
TEST_F(MainActions, MaskedRowIsNotActedOn) {
    int16_t answer = -1;
    FourCC top = 0;
    Script script;
    on_main(script, [&](Form* main) {
        click(main, "DelI");
        later([&answer] {
            Form* m = GUI_FormFind(tag("Main"));
            static char path[] = "!";
            static char name[] = "VaultrixData_1.PDB";
            answer = SAFE_MainEvent(tag("Main"), m, chooser_of(m), &m->result, gfNoticeFile, 0,
                                    volDocuments, reinterpret_cast<intptr_t>(path),
                                    reinterpret_cast<intptr_t>(name), gfEntryMasked, 1);
        });
    });
    script.add([&](Form* t) {
        if (answer == -1) return false;
        top = t ? t->tag : 0;
        close_window();
        return true;
    });
    ASSERT_TRUE(run(script));
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(top, tag("Main")) << "no question was asked";
    EXPECT_TRUE(store_exists("VaultrixData_1.PDB"));
}

// Every menu command of the main screen reaches its own dialog, which is
// closed through its own button, and the main screen is back afterwards.
struct MenuCase {
    const char* command;
    const char* form;  // the tag of the dialog it opens
    uint32_t close;    // the dialog's button that closes it
};

const MenuCase kMenuCases[] = {
    {"Sync", "Sync", tag("CANC")}, {"ASyn", "ASyn", tag("CANC")},
    {"Find", "Find", tag("OKAY")}, // "Fertig"
    {"Pref", "Pref", tag("CANC")}, {"DPrf", "DPrf", tag("CANC")},
    {"Cate", "ECat", tag("CANC")},
    {"Help", "TxVw", 1u},          // the text viewer's only button, "OK"
    {"Abou", "TxVw", 1u},
};

TEST_F(MainActions, EveryMenuCommandOpensItsDialog) {
    for (const MenuCase& c : kMenuCases) {
        SCOPED_TRACE(c.command);
        FourCC seen = 0;
        uint32_t resource = 0;
        bool back = false;
        Script script;
        on_main(script, [&c](Form*) { menu_command(c.command); });
        script.add([&](Form* top) {
            if (top == nullptr || top->tag == tag("Main")) return false;
            seen = top->tag;
            resource = top->resourceId;
            click(top, c.close);
            return true;
        });
        on_main(script, [&](Form*) {
            back = true;
            close_window();
        });
        ASSERT_TRUE(run(script));
        EXPECT_EQ(seen, tag(c.form));
        if (seen == tag("TxVw")) {
            EXPECT_EQ(resource, 10000u) << "the library's text viewer";
        }
        EXPECT_TRUE(back);
        // The next run starts on a fresh window state.
        restart();
    }
}

} // namespace
} // namespace maintest

// Working on entries in the record view: adding, renaming (the entry stays
// selected at its sorted place), deleting, the first entry of an empty
// store, the memo, copying and pasting all fields, and the view-only
// toggle.
#include "tests/recview/recview_fixture.h"

namespace recview {
namespace {

using alerttest::cp1252;
using alerttest::first_of_kind;
using alerttest::type_char;

const std::string kHeader = header_text("Bank", "Notizen", "LST3", {"Konto", "IBAN", "Ort"});

// Counts a tag that the form lacks as not usable, so EXPECT_FALSE(usable(...)) also passes when
// the object is absent.
bool usable(Form* form, const char* tag) {
    FormObject* o = object(form, tag);
    return o != nullptr && (o->flags & objNotUsable) == 0;
}

// Selects all of a naming dialog's field and types over it.
void retype_name(Form* top, const std::string& name) {
    FormObject* field = object(top, "NAME");
    // An ASSERT inside a void helper returns only from the helper: a missing NAME field records
    // the failure, but the calling step carries on.
    ASSERT_NE(field, nullptr);
    // Focus goes to the name field before anything is typed, so type_text lands in it and not in
    // another control of the dialog.
    GUI_FormSetFocus(top, 1, field->tag);
    GUI_ControlSetValue(field, 3);
    type_text(name);
}

// Adds nothing to RecViewTest; it only groups these tests under one fixture name.
class Entries : public RecViewTest {};

TEST_F(Entries, AddRenameAndDeleteKeepTheEntrySelectedWhereItSorts) {
    // Gamma sorts after Beta and Delta (index 2); renaming it to Alpha moves it to the front
    // (index 0). Each move shows whether the selection follows the entry.
    make(kFile, StoreHeader{}, kHeader, {"Beta#b1#b2#b3", "Delta#d1#d2#d3"});
    Script script;
    // NewI first adds the entry and then opens the naming dialog, RenI, with the default title.
    script.on("LST3", [](Form* top) { pwtest::click(top, "NewI"); });
    script.on("RenI", [](Form* top) {
        // When an entry is added to a store that already has entries, Lab0 is shown and Lab1 is
        // not; the first entry of an empty store shows the opposite pair.
        EXPECT_TRUE(usable(top, "Lab0"));
        EXPECT_FALSE(usable(top, "Lab1"));
        EXPECT_EQ(text_of(top, "NAME"), "Neuer Datensatz");
        retype_name(top, "Gamma");
    });
    // Steps given with add return false until the typed name has reached the field, and only then
    // press enter.
    script.add([](Form* top) {
        if (text_of(top, "NAME") != "Gamma") return false;
        pwtest::press_enter();
        return true;
    });
    script.on("LST3", [this](Form* top) {
        EXPECT_EQ(items(top), (std::vector<std::string>{"Beta", "Delta", "Gamma"}));
        // Gamma is the third item of the sorted list, so the selection is 2.
        EXPECT_EQ(selected(top), 2);
        EXPECT_EQ(text_of(top, "Fld1"), "");
        // The new record: the name given and the empty fields of a new
        // entry, one NUL more than eleven strings need.
        EXPECT_EQ(record_data(kFile)[3], "Gamma" + std::string(12, '\0'));
        // Record 0 is the header, so Gamma, the third entry, is record 3. MovI opens the details
        // dialog, DetI, already filled with the entry's name.
        pwtest::click(top, "MovI");
    });
    script.on("DetI", [](Form* top) {
        EXPECT_EQ(text_of(top, "NAME"), "Gamma");
        retype_name(top, "Alpha");
    });
    script.add([](Form* top) {
        if (text_of(top, "NAME") != "Alpha") return false;
        pwtest::press_enter();
        return true;
    });
    script.on("LST3", [this](Form* top) {
        EXPECT_EQ(items(top), (std::vector<std::string>{"Alpha", "Beta", "Delta"}));
        // Alpha now sorts before Beta and Delta, and the selection follows it to index 0.
        EXPECT_EQ(selected(top), 0);
        // Written back from the layout (eleven strings) before the rename.
        const std::vector<OracleRecord> recs = oracle(kFile);
        // Index 1 is the first entry after the header record.
        EXPECT_EQ(recs[1].data, entry_bytes("Alpha", {}));
        for (const OracleRecord& r : recs)
            EXPECT_EQ(r.category, 0);
        pwtest::click(top, "DelI");
    });
    script.on("iDel", [](Form* top) {
        // The first MESS object of the alert holds the question with the entry's title; cp1252
        // turns the expected text into the store's encoding before the comparison.
        FormObject* mess = first_of_kind(top, FCC("MESS"));
        ASSERT_NE(mess, nullptr);
        EXPECT_EQ(std::string(GUI_ControlText(mess)),
                  cp1252("Gewählten Datensatz löschen  'Alpha'?"));
        type_char('l'); // "&Löschen"
    });
    script.on("LST3", [](Form* top) {
        EXPECT_EQ(items(top), (std::vector<std::string>{"Beta", "Delta"}));
        // Once Alpha at index 0 is gone, the selection stays at 0, which is now Beta, so field 1
        // shows b1.
        EXPECT_EQ(selected(top), 0);
        EXPECT_EQ(text_of(top, "Fld1"), "b1");
        pwtest::click(top, "NewI");
    });
    // A new entry whose naming is cancelled is removed again.
    script.on("RenI", [](Form* top) { pwtest::click(top, "CANC"); });
    // The cancelled new entry no longer appears in the list.
    script.on("LST3", [](Form* top) {
        EXPECT_EQ(items(top), (std::vector<std::string>{"Beta", "Delta"}));
        pwtest::click(top, "OKAY");
    });
    script.start();
    // SAFE_StoreOpen runs the view until the script's OKAY closes it, and returns 0 when the store
    // was opened.
    ASSERT_EQ(SAFE_StoreOpen(kFile, false, -1), 0);
    ASSERT_TRUE(script.finished());
    const std::vector<OracleRecord> recs = oracle(kFile);
    // One header record plus Beta and Delta: the deleted entry and the cancelled one left no
    // record behind.
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[1].data, entry_bytes("Beta", {"b1", "b2", "b3"}));
    EXPECT_EQ(recs[2].data, entry_bytes("Delta", {"d1", "d2", "d3"}));
    for (const OracleRecord& r : recs)
        EXPECT_EQ(r.category, 0);
}

TEST_F(Entries, DeletingTheLastEntryLeavesOneEmptyItem) {
    // With a single entry, deleting it empties the store.
    make(kFile, StoreHeader{}, kHeader, {"Ast#a1#a2#a3"});
    Script script;
    script.on("LST3", [](Form* top) { pwtest::click(top, "DelI"); });
    script.on("iDel", [](Form*) { type_char('l'); });
    script.on("LST3", [](Form* top) {
        // An emptied list still shows one blank item, and the fields are cleared.
        EXPECT_EQ(items(top), std::vector<std::string>{""});
        EXPECT_EQ(text_of(top, "Fld1"), "");
        pwtest::click(top, "OKAY");
    });
    script.start();
    ASSERT_EQ(SAFE_StoreOpen(kFile, false, -1), 0);
    ASSERT_TRUE(script.finished());
    // Only the header record is left.
    EXPECT_EQ(record_data(kFile).size(), 1u);
}

TEST_F(Entries, RenamingToAnEmptyTitleGivesABlank) {
    make(kFile, StoreHeader{}, kHeader, {"Beta#b1#b2#b3"});
    Script script;
    script.on("LST3", [](Form* top) { pwtest::click(top, "MovI"); });
    // A backspace over the selected name leaves the field empty; the title written back is then a
    // single blank.
    script.on("DetI", [](Form* top) { retype_name(top, "\b"); });
    script.add([](Form* top) {
        if (text_of(top, "NAME") != "") return false;
        pwtest::press_enter();
        return true;
    });
    script.on("LST3", [](Form* top) { pwtest::click(top, "OKAY"); });
    script.start();
    ASSERT_EQ(SAFE_StoreOpen(kFile, false, -1), 0);
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(record_data(kFile)[1], entry_bytes(" ", {"b1", "b2", "b3"}));
}

// An empty store gets its first entry when it opens: named by the user in
// a list layout (and not opened when that is cancelled), with the default
// title in a page layout, which does not keep it once the entry is written.
TEST_F(Entries, AnEmptyStoreGetsItsFirstEntry) {
    // The store is made with no entries at all, so opening it starts with the naming dialog.
    make(kFile, StoreHeader{}, kHeader, {});
    Script named;
    named.on("RenI", [](Form* top) {
        EXPECT_TRUE(usable(top, "Lab1"));
        EXPECT_FALSE(usable(top, "Lab0"));
        retype_name(top, "Erster");
    });
    named.add([](Form* top) {
        if (text_of(top, "NAME") != "Erster") return false;
        pwtest::press_enter();
        return true;
    });
    named.on("LST3", [](Form* top) {
        EXPECT_EQ(items(top), std::vector<std::string>{"Erster"});
        pwtest::click(top, "OKAY");
    });
    named.start();
    ASSERT_EQ(SAFE_StoreOpen(kFile, false, -1), 0);
    ASSERT_TRUE(named.finished());
    // The header record is compared with itself. The check is therefore only that exactly two
    // records exist and that the second is "Erster" with empty fields.
    EXPECT_EQ(record_data(kFile),
              (std::vector<std::string>{record_data(kFile)[0], entry_bytes("Erster", {})}));

    // A second file keeps the first store's result untouched.
    const char* kEmpty = "VaultrixData_101.PDB";
    make(kEmpty, StoreHeader{}, kHeader, {});
    Script cancelled;
    cancelled.on("RenI", [](Form* top) { pwtest::click(top, "CANC"); });
    cancelled.start();
    // Cancelling the naming dialog makes the open fail with -1, and no entry record is added
    // (172).
    EXPECT_EQ(SAFE_StoreOpen(kEmpty, false, -1), -1);
    EXPECT_TRUE(cancelled.finished());
    EXPECT_EQ(record_data(kEmpty).size(), 1u);

    const char* kPage = "VaultrixData_102.PDB";
    // A page layout opens straight into its form without a naming dialog; the new entry is written
    // back with an empty title.
    make(kPage, StoreHeader{}, header_text("Seite", "Memo", "!SF2", {"A", "B"}), {});
    Script page;
    page.on("!SF2", [](Form* top) { pwtest::click(top, "OKAY"); });
    page.start();
    ASSERT_EQ(SAFE_StoreOpen(kPage, false, -1), 0);
    ASSERT_TRUE(page.finished());
    const std::vector<std::string> recs = record_data(kPage);
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[1], entry_bytes("", {}));
}

TEST_F(Entries, MemoIsEditedInItsOwnFormUnlessCancelled) {
    make(kFile, StoreHeader{}, kHeader, {"Ast#a1#a2#a3#######am"});
    Script script;
    script.on("LST3", [](Form* top) {
        // The memo button carries the memo label from the header.
        EXPECT_EQ(text_of(top, "Memo"), "Notizen");
        pwtest::click(top, "Memo");
    });
    script.on("TEXT", [](Form* top) {
        EXPECT_EQ(std::string(GUI_FormGetTitle(top)), "Notizen");
        EXPECT_EQ(text_of(top, "text"), "am");
        // The typed X lands after the existing text, giving amX.
        type_into(top, "text", "X");
    });
    script.add([](Form* top) {
        if (text_of(top, "text") != "amX") return false;
        pwtest::click(top, "OKAY");
        return true;
    });
    script.on("LST3", [](Form* top) {
        // FldA is the view's field for field 10, so it shows the memo accepted with OKAY.
        EXPECT_EQ(text_of(top, "FldA"), "amX");
        pwtest::click(top, "Memo");
    });
    script.on("TEXT", [](Form* top) { type_into(top, "text", "Y"); });
    script.add([](Form* top) {
        if (text_of(top, "text") != "amXY") return false;
        pwtest::click(top, "CANC");
        return true;
    });
    script.on("LST3", [](Form* top) {
        // The memo edit that was left with CANC did not reach the view's field.
        EXPECT_EQ(text_of(top, "FldA"), "amX");
        pwtest::click(top, "OKAY");
    });
    script.start();
    ASSERT_EQ(SAFE_StoreOpen(kFile, false, -1), 0);
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(record_data(kFile)[1],
              entry_bytes("Ast", {"a1", "a2", "a3", "", "", "", "", "", "", "amX"}));
}

// In a view-only store the memo button is offered only for an entry that
// has a memo, and the memo opens read-only.
TEST_F(Entries, ViewOnlyStoreOffersTheMemoOnlyWhenThereIsOne) {
    StoreHeader head{};
    // A view-only store opens the read-only forms, whose tags are the lower-case ones ("lst3",
    // "text").
    head.flags = storeViewOnly;
    // Ast's field 10 is empty and Zweig's holds "zm", so only the second entry has a memo.
    make(kFile, head, kHeader, {"Ast#a1#a2#a3#######", "Zweig#z1#z2#z3#######zm"});
    Script script;
    script.on("lst3", [](Form* top) {
        // The first entry, which has no memo, is shown first, so the button starts out unusable;
        // choosing index 1 makes it usable.
        EXPECT_FALSE(usable(top, "Memo"));
        choose(top, 1);
        EXPECT_TRUE(usable(top, "Memo"));
        pwtest::click(top, "Memo");
    });
    script.on("text", [](Form* top) {
        EXPECT_EQ(text_of(top, "text"), "zm");
        pwtest::click(top, "OKAY");
    });
    script.on("lst3", [](Form* top) { pwtest::click(top, "OKAY"); });
    script.start();
    ASSERT_EQ(SAFE_StoreOpen(kFile, false, -1), 0);
    EXPECT_TRUE(script.finished());
}

TEST_F(Entries, CopyThenPasteIntoAnotherEntryGivesTheSameFields) {
    make(kFile, StoreHeader{}, kHeader, {"Ast#a1#a2#a3#######am", "Zweig#z1#z2#z3#######zm"});
    // The fields text as Copy defines it, worked out by hand.
    const std::string copied = "\n\"a1\",\"a2\",\"a3\",\"\",\"\",\"\",\"\",\"\",\"\",\"am\"";
    Script script;
    script.on("LST3", [](Form* top) { menu_command(top, "Copy"); });
    script.on("Copy", [&](Form* top) {
        EXPECT_EQ(text_of(top, "Text"), copied);
        // The copy dialog shows the same text that is placed on the clipboard.
        EXPECT_EQ(HEADLESS().clipboard, copied);
        pwtest::press_enter();
    });
    script.on("LST3", [](Form* top) {
        choose(top, 1);
        EXPECT_EQ(text_of(top, "Fld1"), "z1");
        menu_command(top, "Pste");
    });
    script.on("Pste", [](Form* top) { pwtest::click(top, "OKAY"); });
    script.on("LST3", [](Form* top) {
        EXPECT_EQ(text_of(top, "Fld1"), "a1");
        EXPECT_EQ(text_of(top, "FldA"), "am");
        pwtest::click(top, "OKAY");
    });
    script.start();
    ASSERT_EQ(SAFE_StoreOpen(kFile, false, -1), 0);
    ASSERT_TRUE(script.finished());
    const std::vector<std::string> recs = record_data(kFile);
    // Pasting replaced Zweig's ten fields but not its title, and added no record (275).
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[1], entry_bytes("Ast", {"a1", "a2", "a3", "", "", "", "", "", "", "am"}));
    EXPECT_EQ(recs[2], entry_bytes("Zweig", {"a1", "a2", "a3", "", "", "", "", "", "", "am"}));
}

// What is copied out of a field of a shown store is a secret: it leaves
// the clipboard after the delay (30 seconds by default).
TEST_F(Entries, TextCopiedFromAFieldIsClearedFromTheClipboardAfterTheDelay) {
    make(kFile, StoreHeader{}, kHeader, {"Ast#4711#a2#a3"});
    Script script;
    script.on("LST3", [](Form* top) {
        FormObject* field = object(top, "Fld1");
        // Fld1 is focused and selected in the same way as retype_name does, so COPY takes the
        // field's text "4711".
        GUI_FormSetFocus(top, 1, field->tag);
        GUI_ControlSetValue(field, 3);
        menu_command(top, "COPY");
    });
    script.add([](Form*) {
        if (HEADLESS().clipboard != "4711") return false;
        // At 29 s the clipboard must still hold the text; the next step moves on to 31 s, past the
        // 30 s delay.
        HEADLESS().advance(29000);
        return true;
    });
    script.add([](Form* top) {
        EXPECT_EQ(HEADLESS().clipboard, "4711");
        HEADLESS().advance(2000);
        // This step counts as done only while a form is shown.
        return top != nullptr;
    });
    script.add([](Form* top) {
        if (!HEADLESS().clipboard.empty()) return false;
        // Clearing the clipboard leaves the view open.
        EXPECT_EQ(pwtest::top_tag(top), FCC("LST3"));
        pwtest::click(top, "OKAY");
        return true;
    });
    script.start();
    ASSERT_EQ(SAFE_StoreOpen(kFile, false, -1), 0);
    EXPECT_TRUE(script.finished());
}

TEST_F(Entries, PasteThatIsCancelledOrNotAFieldsTextChangesNothing) {
    make(kFile, StoreHeader{}, kHeader, {"Ast#a1#a2#a3#######am"});
    // Only two quoted fields: the first paste is cancelled, and the second uses text without
    // quotes.
    HEADLESS().clipboard = "\n\"x1\",\"x2\"";
    Script script;
    script.on("LST3", [](Form* top) { menu_command(top, "Pste"); });
    script.on("Pste", [](Form* top) { pwtest::click(top, "CANC"); });
    script.on("LST3", [](Form* top) {
        EXPECT_EQ(text_of(top, "Fld1"), "a1");
        HEADLESS().clipboard = "no quotes here";
        menu_command(top, "Pste");
    });
    // Confirming a paste of text that is not a fields text leaves field 1 unchanged (323).
    script.on("Pste", [](Form* top) { pwtest::click(top, "OKAY"); });
    script.on("LST3", [](Form* top) {
        EXPECT_EQ(text_of(top, "Fld1"), "a1");
        pwtest::click(top, "OKAY");
    });
    script.start();
    ASSERT_EQ(SAFE_StoreOpen(kFile, false, -1), 0);
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(record_data(kFile)[1],
              entry_bytes("Ast", {"a1", "a2", "a3", "", "", "", "", "", "", "am"}));
}

// The export commands reach their own dialogs (cancelled here: nothing is
// written), and "Als Vorlage speichern..." closes the view and saves its
// layout and labels as a new template.
TEST_F(Entries, SaveAsTemplateAndTheExportCommandsReachTheirDialogs) {
    alerttest::press_escape(); // dDef: no ready-made stores
    // Installs the templates so that templates() has a list for Save to add to.
    ASSERT_EQ(SAFE_TemplatesInstall(), 0);
    make(kFile, StoreHeader{}, kHeader, {"Ast#a1#a2#a3"});
    const std::vector<std::string> before = record_data(kFile);
    Script script;
    script.on("LST3", [](Form* top) { menu_command(top, "FSto"); });
    script.on("fSTO", [](Form*) { pwtest::press_escape(); });
    script.on("LST3", [](Form* top) { menu_command(top, "FImp"); });
    script.on("iLod", [](Form* top) { pwtest::click(top, "CANC"); });
    script.on("LST3", [](Form* top) { menu_command(top, "Save"); });
    script.on("Save", [](Form* top) {
        // The template name proposed by default; the tNew step confirms the saving.
        EXPECT_EQ(text_of(top, "Name"), "Neue Vorlage");
        pwtest::press_enter();
    });
    script.on("tNew", [](Form*) { pwtest::press_enter(); });
    script.start();
    ASSERT_EQ(SAFE_StoreOpen(kFile, false, -1), 0);
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(record_data(kFile), before) << "a cancelled export or import changes nothing";
    bool saved = false;
    for (const auto& [text, category] : templates())
        if (text == "Neue Vorlage#NM#Neue Vorlage" + kHeader.substr(kHeader.find("#BT#"))) {
            saved = true;
            EXPECT_EQ(category, 0);
        }
    EXPECT_TRUE(saved);
}

// The view-only toggle closes the view and opens it again in the other
// form, with the store's flag inverted and the same entry shown.
struct ToggleCase {
    // Tag of the editable form; readOnly is its lower-case read-only counterpart.
    const char* editable;
    const char* readOnly;
};

class Toggle : public RecViewTest, public ::testing::WithParamInterface<ToggleCase> {};

TEST_P(Toggle, TwiceReturnsToTheEditableFormWithTheSameEntry) {
    const ToggleCase c = GetParam();
    make(kFile, StoreHeader{}, header_text("Bank", "Notizen", c.editable, {"Konto", "IBAN", "Ort"}),
         {"Ast#a1#a2#a3", "Birke#b1#b2#b3", "Zweig#z1#z2#z3"});
    // Reads the store flags at offset 8 of the header record from the file on each call, so each
    // check sees what the toggle has already written.
    auto flags = [this] { return be32(record_data(kFile)[0], 8); };
    Script script;
    // Opened at the position asked for; another entry chosen before the
    // toggles.
    script.on(c.editable, [](Form* top) {
        // The third argument of SAFE_StoreOpen, 1, opens the view on entry 1, Birke.
        EXPECT_EQ(text_of(top, "Fld1"), "b1");
        choose(top, 2);
        EXPECT_EQ(text_of(top, "Fld1"), "z1");
        // Prot is the view-only toggle; the view reopens on the entry chosen last, Zweig.
        pwtest::click(top, "Prot");
    });
    script.on(c.readOnly, [&](Form* top) {
        EXPECT_EQ(text_of(top, "Fld1"), "z1");
        // While the read-only form is shown, the file already holds storeViewOnly.
        EXPECT_EQ(flags(), storeViewOnly);
        pwtest::click(top, "Prot");
    });
    script.on(c.editable, [&](Form* top) {
        EXPECT_EQ(text_of(top, "Fld1"), "z1");
        EXPECT_EQ(flags(), 0u);
        pwtest::click(top, "OKAY");
    });
    script.start();
    ASSERT_EQ(SAFE_StoreOpen(kFile, false, 1), 0);
    ASSERT_TRUE(script.finished());
    // After two toggles and OKAY, the flag stays cleared.
    EXPECT_EQ(flags(), 0u);
}

INSTANTIATE_TEST_SUITE_P(ListAndPick, Toggle,
                         ::testing::Values(ToggleCase{"LST3", "lst3"}, ToggleCase{"!PL3", "!pl3"}),
                         [](const ::testing::TestParamInfo<ToggleCase>& info) {
                             // Layout tags that begin with '!' are named Pick, the others List.
                             return std::string(info.param.editable[0] == '!' ? "Pick" : "List");
                         });

} // namespace
} // namespace recview

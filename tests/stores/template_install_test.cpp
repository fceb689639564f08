// Installing the built-in templates at the first and later starts, the
// ready-made stores, the resource's exact texts, saving, deleting and the
// chooser's order.
#include "tests/stores/store_gui_fixture.h"
#include "vesk/plat_src/file/resource.h"

namespace storetest {
namespace {

using TemplateInstall = StoreGuiTest;

// The information store's single entry text, ending in two newlines, in the encoding the store
// holds.
const std::string kInfoText = cp1252(
    "Datenspeicher wie dieser sind nur Beispiele für die unbegrenzten benutzerdefinierbaren "
    "Seiten und Listen, die Sie selbst erstellen können.\n\nTippen Sie auf 'Neu' um einen neuen "
    "Datenspeicher anzulegen oder tippen Sie auf die Dateiliste, um einen vorhandenen "
    "Datenspeicher zu öffnen, Details anzuzeigen oder zu löschen.\n\nVaultrix unterstützt "
    "einseitige 'Memo' Datenspeicher und 'Listen', Datenspeicher mit mehreren Seiten für "
    "Einträge.\n\n");

// Ten labels, L1 to LA, each holding the placeholder "(Feldname)".
const char* const kFeldname =
    "#L1#(Feldname)#L2#(Feldname)#L3#(Feldname)#L4#(Feldname)#L5#(Feldname)#L6#(Feldname)"
    "#L7#(Feldname)#L8#(Feldname)#L9#(Feldname)#LA#(Feldname)";

TEST_F(TemplateInstall, FirstStartSkippingMakesOnlyTheInformationStore) {
    press_escape(); // dDef: "&Überspringen"
    ASSERT_EQ(SAFE_TemplatesInstall(), 0);
    const auto tmpl = templates();
    // Thirty-seven templates are installed, every one in category 1.
    ASSERT_EQ(tmpl.size(), 37u);
    for (const auto& [text, category] : tmpl) EXPECT_EQ(category, 1) << text;

    const std::vector<StoreRow> rows = stores();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "-Vaultrix Info-");
    EXPECT_EQ(rows[0].icon, FCC("@i41"));
    EXPECT_EQ(rows[0].viewOnly, 1);
    EXPECT_EQ(rows[0].entries, 1);
    EXPECT_EQ(rows[0].headerText, std::string("#NM#-Vaultrix Info-#BT#Memo#FM#!SF1") + kFeldname);

    DbRef* db = nullptr;
    ASSERT_EQ(FILE_Open(&db, volDocuments, "!", rows[0].file.c_str(), fileModeRead), 0);
    // Each of the kEntryStrings buffers holds 600 bytes, enough for the info text.
    char strings[kEntryStrings][600];
    char* out[kEntryStrings];
    int32_t sizes[kEntryStrings];
    for (int i = 0; i < kEntryStrings; ++i) {
        out[i] = strings[i];
        sizes[i] = sizeof strings[i];
    }
    ASSERT_EQ(SAFE_EntryRead(db, 1, out, sizes), 0);
    // The record holds the 4 bytes of "Text", the info text, and 11 further bytes. Those bytes are
    // the NULs that end its strings, the empty ones below included.
    EXPECT_EQ(DB_RecordSize(db, 1), int32_t(4 + kInfoText.size() + 11));
    FILE_Close(&db);
    EXPECT_STREQ(strings[0], "Text");
    EXPECT_EQ(std::string(strings[1]), kInfoText);
    for (int i = 2; i < kEntryStrings; ++i) EXPECT_STREQ(strings[i], "") << i;
}

// One expected ready-made store, compared after conversion to cp1252.
struct ReadyMade {
    const char* name; // UTF-8
    const char* icon;
    const char* headerStart; // UTF-8: the header text up to its layout tag
};

TEST_F(TemplateInstall, FirstStartCreatingMakesEightMoreStoresFromTheirTemplates) {
    // Enter takes the create answer, so the eight ready-made stores are made as well.
    press_enter(); // dDef: "&Erstellen"
    ASSERT_EQ(SAFE_TemplatesInstall(), 0);
    // Listed in byte order of their names, matching the sort below. "-Vaultrix Info-" comes first
    // because "-" sorts before every letter.
    const ReadyMade want[] = {
        {"-Vaultrix Info-", "@i41", "#NM#-Vaultrix Info-#BT#Memo#FM#!SF1"},
        {"Bank Information", "@i12", "#NM#Bank Information#BT#Memo#FM#!SFA#L1#Bank:"},
        {"Calling Card Liste", "@i28", "#NM#Calling Card Liste#BT#Notizen#FM#LST3#L1#Tel.-Nr"},
        {"Kontaktliste", "@i39", "#NM#Kontaktliste#BT#Notizen#FM#ADDR#L1#Name"},
        {"Kreditkartenliste", "@i14", "#NM#Kreditkartenliste#BT#Notizen#FM#LST5#L1#Typ"},
        {"Sicherheitsschlüssel", "@i07", "#NM#Sicherheitsschlüssel#BT#Notizen#FM#WID2#L1#Login"},
        {"Software Schlüssel Liste", "@i16",
         "#NM#Software Schlüssel Liste#BT#Notizen#FM#ADDR#L1#Programm"},
        {"Vielflieger Liste", "@i22", "#NM#Vielflieger Liste#BT#Notizen#FM#LST3#L1#Airline"},
        {"Web Logins Liste", "@i20", "#NM#Web Logins Liste#BT#Notizen#FM#PASS#L1#URL"},
    };
    std::vector<StoreRow> rows = stores();
    ASSERT_EQ(rows.size(), 9u);
    std::sort(rows.begin(), rows.end(),
              [](const StoreRow& a, const StoreRow& b) { return a.name < b.name; });
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].name, cp1252(want[i].name));
        EXPECT_EQ(rows[i].icon, guienv::tag4(want[i].icon)) << want[i].name;
        EXPECT_EQ(rows[i].headerText.rfind(cp1252(want[i].headerStart), 0), 0u)
            << rows[i].headerText;
        // Only the info store, index 0 after sorting, is view-only and already has an entry.
        EXPECT_EQ(rows[i].viewOnly, i == 0 ? 1 : 0) << want[i].name;
        EXPECT_EQ(rows[i].entries, i == 0 ? 1 : 0) << want[i].name;
    }
    // Every store file is the user's alone.
    for (const StoreRow& r : rows) {
        const auto perms = std::filesystem::status(app_folder() + r.file).permissions();
        // Only owner read and write, mode 0600.
        EXPECT_EQ(perms, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
            << r.file;
    }
}

TEST_F(TemplateInstall, SecondStartAddsNothingAndAsksNothing) {
    press_enter();
    ASSERT_EQ(SAFE_TemplatesInstall(), 0);
    const auto firstTemplates = templates();
    const size_t firstStores = stores().size();
    dialog_ran() = false;
    // If a dialog waits for input, the probe flags it and escapes it. The timer is killed
    // afterwards so it cannot fire in a later step.
    probe_soon(note_dialog_and_escape);
    ASSERT_EQ(SAFE_TemplatesInstall(), 0);
    HEADLESS().kill_timer(kProbeTimer);
    EXPECT_FALSE(dialog_ran());
    // Nothing is added on a second start: the template records and the store count equal those
    // after the first.
    EXPECT_EQ(templates(), firstTemplates);
    EXPECT_EQ(stores().size(), firstStores);
}

// The resource's template names in order, as the built-in table lists
// them, blanks included.
TEST_F(TemplateInstall, ResourceHoldsTheThirtySevenTemplatesInOrder) {
    std::vector<std::string> want = {
        "Auto Liste - Calling Cards", "Auto Liste - Kreditkarten ", "Auto Liste - Kontakte",
        "Auto Liste - Vielflieger", "Auto Liste - Software Schlüssel",
        "Auto Liste - Web Passwörter", "Auto Liste - Sicherheitsschlüssel",
        "Auto Seite - Einzelne Bank", "Auto Seite - Einzelne Calling Card",
        "Auto Seite - Einzelne Kreditkarte", "Benutzer Liste - 1-Feld Memo",
        "Benutzer Liste - Basic 2-Feld", "Benutzer Liste - Basic 3-Feld",
        "Benutzer Liste - Basic 4-Feld", "Benutzer Liste - Basic 5-Feld",
        "Benutzer Liste - Multi 2-Feld", "Benutzer Liste - Multi 3-Feld",
        "Benutzer Liste - Multi 4-Feld", "Benutzer Liste - Spezial 2-1-1-2",
        "Benutzer Liste - Spezial 1-1-3-2", "Benutzer Liste - Breit 2 Felder",
        "Benutzer Seite - 1-Feld Memo", "Benutzer Seite - Basic  2-Feld",
        "Benutzer Seite - Basic  3-Feld", "Benutzer Seite - Basic  4-Feld",
        "Benutzer Seite - Basic  5-Feld", "Benutzer Seite - Basic  6-Feld",
        "Benutzer Seite - Basic  7-Feld", "Benutzer Seite - Basic  8-Feld",
        "Benutzer Seite - Basic  9-Feld", "Benutzer Seite - Basic 10-Feld",
        "Benutzer Pick Liste - 2-Field", "Benutzer Pick Liste - 3-Field",
        "Benutzer Pick Liste - 4-Field", "Benutzer Pick Liste - 5-Field",
        "Benutzer Pick Liste - 6-Field", "Benutzer Pick Liste - 7-Field"};
    ResEntry* handle = nullptr;
    // Fetches the "Temp" text resource of type tSTR. It is copied into body before the handle is
    // released, and every search below runs on that copy.
    const char* text = static_cast<const char*>(RES_Get(&handle, FCC("tSTR"), FCC("Temp")));
    ASSERT_NE(text, nullptr);
    const std::string body(text);
    RES_Release(&handle);
    std::vector<std::string> names, stores;
    size_t at = 0;
    // Each template name lies between a "#TP#" and the next "#NM#".
    while ((at = body.find("#TP#", at)) != std::string::npos) {
        at += 4;
        names.push_back(body.substr(at, body.find("#NM#", at) - at));
    }
    ASSERT_EQ(names.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(names[i], cp1252(want[i].c_str())) << i;
    // "Neue Daten " keeps its blank in the ten list templates that have it.
    size_t blanks = 0;
    // Counts every occurrence. Stepping at by one after each match moves the search past it.
    for (at = 0; (at = body.find("#NM#Neue Daten #BT#", at)) != std::string::npos; ++at) ++blanks;
    EXPECT_EQ(blanks, 10u);
    // One template checked whole: its header, a line break, then the "#DS#" line that names its
    // icon and store name.
    EXPECT_NE(body.find(cp1252("#TP#Auto Seite - Einzelne Bank#NM#Bank Information#BT#Memo#FM#!SFA"
                               "#L1#Bank:#L2#Adresse1:#L3#Adresse2:#L4#Tel:#L5#Acct #1:#L6#Acct "
                               "#2:#L7#Acct #3:#L8#Acct #4:#L9#ABA #:#LA#Notizen:\n#DS#@i12#NM#"
                               "Bank Information\n")),
              std::string::npos);
    // The info template uses lowercase "#ds#". Its "#DI#" entry is followed by the info text, ten
    // "#" and "END#".
    EXPECT_NE(body.find("#ds#@i41#NM#-Vaultrix Info-\n#DI#Text#" + kInfoText + "##########END#"),
              std::string::npos);
}

} // namespace
} // namespace storetest

// The dialogs of templates and stores driven by scripted input: the
// template chooser (order, deleting), saving a template, the details
// dialog, and creating stores.
#include "source/dbase/store_keys.h"
#include "source/safe/safe_password.h"
#include "tests/safe/password_fixture.h"
#include "tests/stores/store_gui_fixture.h"
#include "vesk/common/timeutil.h"
#include "vesk/plat_src/gui/controls.h"

namespace storetest {
namespace {

using pwtest::Script;
using pwtest::type_text;

// Fixture for the dialog tests: it builds stores in the documents volume directly and reads their
// headers and the template list back, so that each dialog's effects can be checked on the files
// themselves.
class StoreDialogs : public SafeDialogTest {
  protected:
    // A store of type Data with a header and hash-text entries.
    void make_store(const char* file, const StoreHeader& head, const char* text,
                    std::initializer_list<const char*> entries) {
        // The file is opened read-write and given the store type and creator before the header is
        // written; the entries are appended after the header in list order.
        DbRef* db = nullptr;
        ASSERT_EQ(FILE_Open(&db, volDocuments, "!", file, fileModeReadWrite), 0);
        const FourCC type = kStoreType, creator = kStoreCreator;
        ASSERT_EQ(DB_SetInfo(db, 0, "s", nullptr, nullptr, nullptr, nullptr, nullptr, &type,
                             &creator),
                  0);
        ASSERT_EQ(SAFE_HeaderWrite(db, &head, text), 0);
        for (const char* e : entries) ASSERT_EQ(SAFE_EntryAppendHashText(db, e, nullptr), 0);
        FILE_Close(&db);
    }

    // text and category are optional outputs; the header text is read into a 2048-byte buffer, so
    // a longer text cannot be returned here.
    StoreHeader head_of(const char* file, std::string* text = nullptr, uint16_t* category = nullptr) {
        StoreHeader head{};
        DbRef* db = nullptr;
        EXPECT_EQ(FILE_Open(&db, volDocuments, "!", file, fileModeRead), 0);
        char buf[2048];
        EXPECT_EQ(SAFE_HeaderRead(db, &head, buf, sizeof buf), 0);
        if (text != nullptr) *text = buf;
        if (category != nullptr) SAFE_StoreCategoryGet(db, category, nullptr);
        FILE_Close(&db);
        return head;
    }

    std::vector<std::string> names() {
        std::vector<std::string> out;
        // A template's text starts with its name, which ends at the first '#', e.g. "aaa Meine
        // Vorlage#NM#..." gives "aaa Meine Vorlage".
        for (const auto& [text, category] : templates()) out.push_back(text.substr(0, text.find('#')));
        return out;
    }

    // Builds the password record a local store keeps: length is strlen(password), e.g. 5 for
    // "lokal", and digest holds the four 32-bit words of SAFE_PasswordDigest.
    static PasswordRecord record_for(const char* password) {
        PasswordRecord r{};
        uint32_t words[4];
        EXPECT_EQ(SAFE_PasswordDigest(password, words), 0);
        r.length = uint16_t(std::strlen(password));
        std::memcpy(r.digest, words, sizeof words);
        return r;
    }
};

// Clicks the centre of the object in screen coordinates: form origin plus object offset plus half
// its size, e.g. form left 10, object left 20, width 40 gives x = 50.
void click_object(Form* form, const char (&tag)[5]) {
    FormObject* o = GUI_ObjectFind(form, FCC(tag));
    ASSERT_NE(o, nullptr) << tag;
    HEADLESS().push_click(form->rect.left + o->rect.left + o->rect.width / 2,
                          form->rect.top + o->rect.top + o->rect.height / 2);
}

// Returns an empty list when the form has no "List" object.
std::vector<std::string> list_items(Form* form) {
    std::vector<std::string> out;
    FormObject* list = GUI_ObjectFind(form, FCC("List"));
    for (int16_t i = 0; list != nullptr && i < list->textCount; ++i) out.push_back(list->texts[i]);
    return out;
}

// Gives the first match or -1, as int16_t so it can go straight into GUI_ControlSetValue.
int16_t index_of(const std::vector<std::string>& items, const std::string& name) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == name) return int16_t(i);
    return -1;
}

// A bank template header; kBankText + 8 skips "#NM#Bank" (8 characters) and so starts at "#BT#".
const char* const kBankText = "#NM#Bank#BT#Memo#FM#!SF3#L1#Konto#L2##L3#PIN#L4##L5##L6##L7##L8##L9##LA#";

TEST_F(StoreDialogs, ChooserListsSortedNamesAndDeletesOnlyUserTemplates) {
    press_escape(); // dDef
    ASSERT_EQ(SAFE_TemplatesInstall(), 0);
    StoreHeader head{};
    make_store("VaultrixData_5.PDB", head, kBankText, {});
    DbRef* store = nullptr;
    ASSERT_EQ(FILE_Open(&store, volDocuments, "!", "VaultrixData_5.PDB", fileModeRead), 0);
    // Each save is preceded by one Enter, queued for the tNew prompt; the last name duplicates a
    // built-in template, so that name ends up listed twice.
    for (const char* name : {"aaa Meine Vorlage", "benutzer liste - 0 eigene", "Auto Liste - Kontakte"}) {
        press_enter(); // tNew
        ASSERT_EQ(SAFE_TemplateSave(store, name), 0) << name;
    }
    FILE_Close(&store);
    // The saved template's text: its name, then its name as store name and
    // the store's header from "#BT#" on.
    bool found = false;
    for (const auto& [text, category] : templates())
        if (text == std::string("aaa Meine Vorlage#NM#aaa Meine Vorlage") + (kBankText + 8)) {
            found = true;
            EXPECT_EQ(category, 0);
        }
    EXPECT_TRUE(found);

    // Static so the capture-free script steps can fill them; they are cleared because static
    // values outlive a single run.
    static std::vector<std::string> shown, after;
    static std::vector<FourCC> alerts;
    shown.clear();
    after.clear();
    alerts.clear();
    Script script;
    // First step: try to delete a built-in template. The tStd alert is answered with Enter, and
    // the later count shows nothing was removed.
    script.add([](Form* top) {
        ASSERT_EQ(top->tag, FCC("Temp"));
        shown = list_items(top);
        const std::string png = gallery_path("store_Temp_filled_640x400");
        if (!png.empty()) HEADLESS().save_png(png.c_str());
        GUI_ControlSetValue(GUI_ObjectFind(top, FCC("List")),
                            index_of(shown, "Auto Seite - Einzelne Bank"));
        click_object(top, "Dele");
    });
    script.add([](Form* top) {
        alerts.push_back(top->tag);
        press_enter();
    });
    // Third step: delete the user's own template; the tDel alert is answered with 'l', which picks
    // "&Löschen".
    script.add([](Form* top) {
        ASSERT_EQ(top->tag, FCC("Temp"));
        GUI_ControlSetValue(GUI_ObjectFind(top, FCC("List")), index_of(list_items(top), "aaa Meine Vorlage"));
        click_object(top, "Dele");
    });
    script.add([](Form* top) {
        alerts.push_back(top->tag);
        type_char('l'); // "&Löschen"
    });
    script.add([](Form* top) {
        ASSERT_EQ(top->tag, FCC("Temp"));
        after = list_items(top);
        press_escape();
    });
    script.start();
    // Leaving the chooser with Escape makes SAFE_StoreCreate with -1 return -1.
    EXPECT_EQ(SAFE_StoreCreate(-1, 0, 0, nullptr, nullptr), -1);
    EXPECT_TRUE(script.finished());

    // 40 names while the chooser is first shown; after the one deletion 39 remain (checked below).
    ASSERT_EQ(shown.size(), 40u);
    EXPECT_EQ(shown[0], "aaa Meine Vorlage");
    // A name saved twice is listed twice; lower-case names sort among the
    // others as if they were upper case.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Auto Liste - Kontakte"), 2);
    // The lower-case "benutzer liste - 0 eigene" sorts between "Auto Seite - Einzelne Kreditkarte"
    // and "Benutzer Liste - 1-Feld Memo", as if its first letter were 'B'.
    const int16_t eigene = index_of(shown, "benutzer liste - 0 eigene");
    EXPECT_EQ(shown[size_t(eigene) - 1], "Auto Seite - Einzelne Kreditkarte");
    EXPECT_EQ(shown[size_t(eigene) + 1], "Benutzer Liste - 1-Feld Memo");
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end(), [](const std::string& a, const std::string& b) {
        // Sizes include the terminating zero, the form in which SAFE_EntryCompare is given them
        // here.
        return SAFE_EntryCompare(reinterpret_cast<const uint8_t*>(a.c_str()), int32_t(a.size() + 1),
                                 reinterpret_cast<const uint8_t*>(b.c_str()), int32_t(b.size() + 1)) < 0;
    }));
    EXPECT_EQ(alerts, (std::vector<FourCC>{FCC("tStd"), FCC("tDel")}));
    ASSERT_EQ(after.size(), 39u);
    EXPECT_EQ(index_of(after, "aaa Meine Vorlage"), -1);
    EXPECT_NE(index_of(after, "Auto Seite - Einzelne Bank"), -1);
    // The list shown after the deletion must equal the names read back from the template file, so
    // the deletion reached the file.
    EXPECT_EQ(names(), after);
}

// The details dialog is left with Escape, yet the new name, memo, category, view-only setting and
// icon all reach the header and changed is set.
TEST_F(StoreDialogs, DetailsDialogRenamesAndSetsCategoryAndViewOnly) {
    StoreHeader head{};
    head.icon = FCC("@i03");
    make_store("VaultrixData_7.PDB", head, kBankText, {"Eintrag#1#2"});
    Script script;
    script.add([](Form* top) {
        ASSERT_EQ(top->tag, FCC("Rena"));
        EXPECT_EQ(pwtest::object_text(top, "NAME"), "Bank");
        EXPECT_EQ(pwtest::object_text(top, "MEMO"), "Memo");
        // "Prot" is usable here because the store holds an entry; the next test shows the
        // opposite.
        EXPECT_EQ(GUI_ObjectFind(top, FCC("Prot"))->flags & objNotUsable, 0u);
        EXPECT_EQ(pwtest::object_text(top, "Pass"), " - Nicht zugewiesen - ");
        GUI_ControlSetText(GUI_ObjectFind(top, FCC("NAME")), 0, "Girokonto");
        GUI_ControlSetText(GUI_ObjectFind(top, FCC("MEMO")), 0, "Hinweis");
        // Category 3 is read back through SAFE_StoreCategoryGet at the end.
        GUI_ControlSetValue(GUI_ObjectFind(top, FCC("LCat")), 3);
        click_object(top, "Prot");
    });
    script.add([](Form* top) {
        ASSERT_EQ(top->tag, FCC("Rena"));
        EXPECT_EQ(GUI_ControlGetValue(GUI_ObjectFind(top, FCC("Prot"))), 1);
        click_object(top, "Icon");
    });
    script.add([](Form* top) {
        ASSERT_EQ(top->tag, FCC("Icon"));
        click_object(top, "@i17");
    });
    script.add([](Form* top) {
        ASSERT_EQ(top->tag, FCC("Rena"));
        press_escape();
    });
    script.start();
    bool changed = false;
    ASSERT_EQ(SAFE_StoreDetails("VaultrixData_7.PDB", 0, nullptr, &changed), 0);
    EXPECT_TRUE(script.finished());
    EXPECT_TRUE(changed);
    std::string text;
    uint16_t category = 0;
    const StoreHeader after = head_of("VaultrixData_7.PDB", &text, &category);
    // The header becomes the new name and memo followed by kBankText's part from "#FM#" on, so the
    // layout is kept.
    EXPECT_EQ(text, std::string("#NM#Girokonto#BT#Hinweis") + std::strstr(kBankText, "#FM#"));
    EXPECT_EQ(after.flags, storeViewOnly);
    EXPECT_EQ(after.icon, FCC("@i17"));
    EXPECT_EQ(category, 3);
    // The store was plain before and stays unenciphered after the details change.
    EXPECT_EQ(after.cipherId, 0u);
}

// With no entries "Prot" is not usable; even when its value is forced to 1, nothing is stored and
// changed comes back false.
TEST_F(StoreDialogs, ViewOnlyIsNotOfferedForAStoreWithoutEntries) {
    StoreHeader head{};
    make_store("VaultrixData_8.PDB", head, kBankText, {});
    Script script;
    script.add([](Form* top) {
        ASSERT_EQ(top->tag, FCC("Rena"));
        FormObject* prot = GUI_ObjectFind(top, FCC("Prot"));
        EXPECT_NE(prot->flags & objNotUsable, 0u);
        GUI_ControlSetValue(prot, 1);
        press_escape();
    });
    script.start();
    bool changed = true;
    ASSERT_EQ(SAFE_StoreDetails("VaultrixData_8.PDB", 0, nullptr, &changed), 0);
    EXPECT_FALSE(changed);
    EXPECT_EQ(head_of("VaultrixData_8.PDB").flags & storeViewOnly, 0u);
}

// A store with a local password asks for it (PEnt) before the details; "UPas" clears it, and the
// "Pass" label changes while the dialog is still open.
TEST_F(StoreDialogs, TurningProtectionOffClearsTheLocalPasswordAtOnce) {
    StoreHeader head{};
    head.password = record_for("lokal");
    make_store("VaultrixData_9.PDB", head, kBankText, {"Eintrag#1#2"});
    Script script;
    script.add([](Form* top) {
        ASSERT_EQ(top->tag, FCC("PEnt"));
        type_text("lokal");
        press_enter();
    });
    script.add([](Form* top) {
        ASSERT_EQ(top->tag, FCC("Rena"));
        EXPECT_EQ(pwtest::object_text(top, "Pass"), "   - Zugewiesen -   ");
        click_object(top, "UPas");
    });
    script.add([](Form* top) {
        EXPECT_EQ(pwtest::object_text(top, "Pass"), " - Nicht zugewiesen - ");
        press_escape();
    });
    script.start();
    ASSERT_EQ(SAFE_StoreDetails("VaultrixData_9.PDB", 0, nullptr, nullptr), 0);
    EXPECT_TRUE(script.finished());
    const StoreHeader after = head_of("VaultrixData_9.PDB");
    EXPECT_EQ(after.flags, storeNotProtected);
    const PasswordRecord none{};
    // Afterwards flags are exactly storeNotProtected and the whole password record is zero, the
    // digest as well as the length.
    EXPECT_EQ(std::memcmp(&after.password, &none, sizeof none), 0);
    EXPECT_EQ(after.cipherId, 0u);
}

// A local store enciphered with AES is deciphered for its details and enciphered again with the
// preferred cipher, so the header ends up with "!BF!" rather than the AES id.
TEST_F(StoreDialogs, LocalStoreIsEncipheredAgainAfterItsDetails) {
    StoreHeader head{};
    head.password = record_for("lokal");
    make_store("VaultrixData_10.PDB", head, kBankText, {"Eintrag#geheim#2"});
    ASSERT_EQ(SAFE_StoreCrypt(1, "VaultrixData_10.PDB", FCC("$AE$"), "lokal", true), 0);
    SAFE_Prefs().cipherIndex = 3; // Blowfish
    Script script;
    script.add([](Form* top) {
        ASSERT_EQ(top->tag, FCC("PEnt"));
        type_text("lokal");
        press_enter();
    });
    script.add([](Form* top) {
        ASSERT_EQ(top->tag, FCC("Rena"));
        EXPECT_EQ(pwtest::object_text(top, "NAME"), "Bank");
        press_escape();
    });
    script.start();
    ASSERT_EQ(SAFE_StoreDetails("VaultrixData_10.PDB", 0, nullptr, nullptr), 0);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(head_of("VaultrixData_10.PDB").cipherId, FCC("!BF!"));
    ASSERT_EQ(SAFE_StoreCrypt(0, "VaultrixData_10.PDB", 0, "lokal", true), 0);
    std::string text;
    head_of("VaultrixData_10.PDB", &text);
    // Deciphering with the local password gives back the header text exactly as it was made.
    EXPECT_EQ(text, kBankText);
}

// Cancelling the password prompt makes SAFE_StoreDetails return -1 and leaves the file byte for
// byte as before.
TEST_F(StoreDialogs, CancelledPasswordLeavesTheStoreAlone) {
    StoreHeader head{};
    head.password = record_for("lokal");
    make_store("VaultrixData_11.PDB", head, kBankText, {});
    const std::string before = read_host_file(app_folder() + "VaultrixData_11.PDB");
    Script script;
    script.add([](Form* top) {
        ASSERT_EQ(top->tag, FCC("PEnt"));
        click_object(top, "CANC");
    });
    script.start();
    EXPECT_EQ(SAFE_StoreDetails("VaultrixData_11.PDB", 0, nullptr, nullptr), -1);
    EXPECT_EQ(read_host_file(app_folder() + "VaultrixData_11.PDB"), before);
}

// Store files are numbered from the clock with the top bit cleared; two stores made in one second
// get that number and the next one, e.g. start 1000 gives VaultrixData_1000.PDB and
// VaultrixData_1001.PDB.
TEST_F(StoreDialogs, StoresMadeInOneSecondGetConsecutiveNumbers) {
    press_escape();
    ASSERT_EQ(SAFE_TemplatesInstall(), 0);
    // Every existing store is removed first, so the rows counted afterwards are just the two new
    // ones.
    for (const StoreRow& r : stores()) ASSERT_EQ(std::remove((app_folder() + r.file).c_str()), 0);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const uint32_t start = TIM_Now();
        ASSERT_EQ(SAFE_StoreCreate(0, FCC("@i05"), 0, "Erster", nullptr), 0);
        ASSERT_EQ(SAFE_StoreCreate(0, FCC("@i06"), 0, "Zweiter", nullptr), 0);
        // Only if the clock did not move across both creations can the numbers be predicted;
        // otherwise the stores are removed and another attempt is made, at most three in all.
        const bool sameSecond = TIM_Now() == start;
        const std::vector<StoreRow> rows = stores();
        ASSERT_EQ(rows.size(), 2u);
        if (sameSecond) {
            const std::string n = std::to_string(start & 0x7FFFFFFF);
            const std::string m = std::to_string((start & 0x7FFFFFFF) + 1);
            std::vector<std::string> names = {rows[0].name, rows[1].name};
            const std::string first = rows[0].name == "Erster" ? rows[0].file : rows[1].file;
            const std::string second = rows[0].name == "Erster" ? rows[1].file : rows[0].file;
            EXPECT_EQ(first, "VaultrixData_" + n + ".PDB");
            EXPECT_EQ(second, "VaultrixData_" + m + ".PDB");
            // The store made last becomes the one the preferences remember.
            EXPECT_EQ(std::string(SAFE_Prefs().lastStore), second);
            return;
        }
        for (const StoreRow& r : rows) std::remove((app_folder() + r.file).c_str());
    }
    GTEST_SKIP() << "the clock moved on during every attempt";
}

TEST_F(StoreDialogs, TemplateWithoutStoreNameIsTakenWholeAsHeader) {
    DbRef* db = nullptr;
    ASSERT_EQ(FILE_Open(&db, volDocuments, "!", kTemplateFile, fileModeReadWrite), 0);
    const char text[] = "Nackt#BT#Memo#FM#LST1#L1#A";
    // sizeof includes the terminating zero; the bare template becomes record 0 of the template
    // file.
    ASSERT_EQ(DB_InsertRecords(db, 0, sizeof text, 1, nullptr), 0);
    ASSERT_EQ(DB_WriteRecord(db, 0, 0, sizeof text, text), 0);
    FILE_Close(&db);
    // Without a preset name creation fails and the half-made store is removed, so no store is
    // left.
    ASSERT_EQ(SAFE_StoreCreate(0, FCC("@i02"), 0, nullptr, nullptr), -1)
        << "a header without #NM# gives the details dialog nothing to show";
    EXPECT_TRUE(stores().empty()) << "the half-made store is deleted";
    // With a preset name the whole template text is the header the name is
    // set in.
    ASSERT_EQ(SAFE_StoreCreate(0, FCC("@i02"), 0, "Nackt", nullptr), 0);
    const std::vector<StoreRow> rows = stores();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].headerText, "#NM#Nackt#BT#Memo#FM#LST1#L1#A");
    EXPECT_EQ(rows[0].icon, FCC("@i02"));
}

// The full interactive path: choose a template, rename in the details dialog, then the new store
// opens and its first entry is made.
TEST_F(StoreDialogs, InteractiveCreationChoosesDescribesAndOpensTheStoreInItsLayout) {
    press_escape(); // dDef
    ASSERT_EQ(SAFE_TemplatesInstall(), 0);
    for (const StoreRow& r : stores()) ASSERT_EQ(std::remove((app_folder() + r.file).c_str()), 0);
    Script script;
    script.add([](Form* top) {
        ASSERT_EQ(top->tag, FCC("Temp"));
        GUI_ControlSetValue(GUI_ObjectFind(top, FCC("List")),
                            index_of(list_items(top), "Auto Liste - Web Passw\xF6rter"));
        click_object(top, "OKAY");
    });
    script.add([](Form* top) {
        // The details dialog starts with the store name taken from the chosen template.
        ASSERT_EQ(top->tag, FCC("Rena"));
        EXPECT_EQ(pwtest::object_text(top, "NAME"), "Webseiten Logins");
        GUI_ControlSetText(GUI_ObjectFind(top, FCC("NAME")), 0, "Meine Logins");
        press_escape();
    });
    // The new store opens in its layout, asking first for its first entry.
    script.add([](Form* top) {
        // After the details, the store opens and asks for the name of its first entry (RenI); the
        // entry form that follows shows the template's first label, "URL".
        ASSERT_EQ(top->tag, FCC("RenI"));
        FormObject* name = GUI_ObjectFind(top, FCC("NAME"));
        GUI_FormSetFocus(top, 1, name->tag);
        GUI_ControlSetValue(name, 3);
        type_text("Bank");
        press_enter();
    });
    script.add([](Form* top) {
        ASSERT_EQ(top->tag, FCC("PASS"));
        EXPECT_EQ(pwtest::object_text(top, "Lab1"), "URL");
        click_object(top, "OKAY");
    });
    script.start();
    EXPECT_EQ(SAFE_StoreCreate(-1, 0, 0, nullptr, nullptr), 0);
    EXPECT_TRUE(script.finished());
    const std::vector<StoreRow> rows = stores();
    ASSERT_EQ(rows.size(), 1u);
    // rfind with position 0 tests a prefix: the header must begin with the new name, the
    // template's memo and its layout.
    EXPECT_EQ(rows[0].headerText.rfind("#NM#Meine Logins#BT#Notizen#FM#PASS#L1#URL#L2#Login", 0), 0u);
    // Confirming the entry form with OKAY writes one entry into the new store.
    EXPECT_EQ(rows[0].entries, 1);
    EXPECT_EQ(std::string(SAFE_Prefs().lastStore), rows[0].file);
}

// The store is marked as imported and enciphered with "importiert"; the Enter queued here answers
// the SynI question with "&Import" while deciphering.
TEST_F(StoreDialogs, ImportedStoreOffersItsPasswordAsGlobalPassword) {
    StoreHeader head{};
    head.flags = storeSyncImported;
    make_store("VaultrixData_12.PDB", head, kBankText, {"Eintrag#1#2"});
    ASSERT_EQ(SAFE_StoreCrypt(1, "VaultrixData_12.PDB", FCC("$BF$"), "importiert", false), 0);
    press_enter(); // SynI: "&Import"
    ASSERT_EQ(SAFE_StoreCrypt(0, "VaultrixData_12.PDB", 0, "importiert", false), 0);
    const PasswordRecord want = record_for("importiert");
    // Deciphering then takes the store's password as the global one, as a digest record in the
    // preferences and as plain text in the state.
    EXPECT_EQ(std::memcmp(&SAFE_Prefs().globalPassword, &want, sizeof want), 0);
    EXPECT_STREQ(SAFE_State().globalPassword, "importiert");
}

} // namespace
} // namespace storetest

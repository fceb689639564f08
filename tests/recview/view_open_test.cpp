// Opening a store in the record view: the step down to a layout form with
// fewer fields, stores that cannot be opened, the store password with
// deciphering and enciphering again, the pending sort, time-outs and close
// requests, the title and the icon.
#include "source/safe/safe_view.h"
#include "tests/recview/recview_fixture.h"
#include "tests/support/flock_probe.h"
#include "vesk/common/timeutil.h"

namespace recview {
namespace {

using alerttest::screen_area;
using pwtest::password_record;

const std::string kHeader = header_text("Bank", "Notizen", "LST3", {"Konto", "IBAN", "Ort"});

class Opening : public RecViewTest {};

// ---- The layout form and its fallback --------------------------------------

// Only the six-field pair of the test family "!TS" exists (test resources).
struct FallbackCase {
    const char* layout;
    const char* shown;   // the form that runs, "" when the store does not open
    const char* message; // what the developer's channel says, "" for nothing
};

const FallbackCase kFallbacks[] = {
    {"!TS6", "!TS6", ""},
    {"!TS7", "!TS6", ""},
    {"!TSA", "!TS6", ""},
    {"!TS3", "", "Err loading form '!ts3'"},
    {"!TS1", "", "Err loading form '!ts1'"},
};

class Fallback : public RecViewTest, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(Fallback, StepsDownToTheNearestSmallerFieldCount) {
    const FallbackCase c = GetParam();
    make(kFile, StoreHeader{},
         header_text("Seite", "Memo", c.layout, {"1", "2", "3", "4", "5", "6", "7"}),
         {"t#f1#f2#f3#f4#f5#f6#f7"});
    const std::string before = file_bytes(kFile);
    Script script;
    if (c.shown[0] != '\0')
        script.on(c.shown, [](Form* top) {
            EXPECT_EQ(text_of(top, "Fld6"), "f6");
            pwtest::click(top, "OKAY");
        });
    script.start();
    const int16_t opened = SAFE_StoreOpen(kFile, false, -1);
    EXPECT_TRUE(script.finished());
    if (c.shown[0] == '\0') {
        EXPECT_EQ(opened, -1);
        EXPECT_TRUE(repo_has(c.message)) << c.message;
        EXPECT_EQ(file_bytes(kFile), before);
        return;
    }
    EXPECT_EQ(opened, 0);
    // The six-field form has no field 7: writing back leaves it empty.
    EXPECT_EQ(record_data(kFile)[1], entry_bytes("", {"f1", "f2", "f3", "f4", "f5", "f6"}));
}

INSTANTIATE_TEST_SUITE_P(TestFamily, Fallback, ::testing::ValuesIn(kFallbacks),
                         [](const ::testing::TestParamInfo<FallbackCase>& info) {
                             return "Layout" + std::string(info.param.layout + 1);
                         });

TEST_F(Opening, StoresThatCannotBeOpenedSayWhyOnTheDebugChannel) {
    make(kFile, StoreHeader{}, "#NM#Ohne Layout#BT#Memo", {"t#1"});
    const std::string before = file_bytes(kFile);
    EXPECT_EQ(SAFE_StoreOpen(kFile, false, -1), -1);
    EXPECT_TRUE(repo_has("Err finding form"));
    EXPECT_EQ(file_bytes(kFile), before);

    EXPECT_EQ(SAFE_StoreOpen("VaultrixData_999.PDB", false, -1), -1);
    EXPECT_TRUE(repo_has("Err opening db"));
    EXPECT_FALSE(FILE_Exists(volDocuments, "!", "VaultrixData_999.PDB"));
}

// ---- The store password ------------------------------------------------------

class Protected : public RecViewTest {
  protected:
    void SetUp() override {
        RecViewTest::SetUp();
        StoreHeader head{};
        head.password = password_record("geheim");
        make(kFile, head, kHeader, {"Giro#4711#DE89#Berlin"});
        plain_ = record_data(kFile);
        ASSERT_EQ(SAFE_StoreCrypt(1, kFile, FCC("$BF$"), "geheim", true), 0);
    }

    // The store as it is on disk must be enciphered under "geheim" and
    // decipher to the records given.
    void expect_enciphered_holding(const std::string& entry) {
        std::vector<std::string> recs = record_data(kFile);
        ASSERT_EQ(recs.size(), 2u);
        EXPECT_EQ(be32(recs[0], 0), FCC("!BF!"));
        EXPECT_EQ(recs[1].find("4711"), std::string::npos);
        ASSERT_EQ(SAFE_StoreCrypt(0, kFile, 0, "geheim", true), 0);
        recs = record_data(kFile);
        EXPECT_EQ(recs[0].substr(34), plain_[0].substr(34));
        EXPECT_EQ(recs[1], entry);
    }

    std::vector<std::string> plain_;
};

TEST_F(Protected, AsksItsPasswordOpensAndIsEncipheredAgainAfterClosing) {
    Script script;
    script.on("PEnt", [](Form*) {
        type_text("geheim");
        pwtest::press_enter();
    });
    script.on("LST3", [this](Form* top) {
        EXPECT_EQ(text_of(top, "Fld1"), "4711");
        // Deciphered on disk while it is shown, and known as such.
        EXPECT_EQ(be32(record_data(kFile)[0], 0), 0u);
        EXPECT_EQ(SAFE_State().storeOpen, 1);
        EXPECT_STREQ(SAFE_State().localStoreFile, kFile);
        type_into(top, "Fld1", "X");
    });
    script.add([](Form* top) {
        if (text_of(top, "Fld1") != "4711X") return false;
        pwtest::click(top, "OKAY");
        return true;
    });
    script.start();
    ASSERT_EQ(SAFE_StoreOpen(kFile, false, -1), 0);
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(SAFE_State().storeOpen, 0);
    EXPECT_STREQ(SAFE_State().localStoreFile, "");
    EXPECT_STREQ(SAFE_LastPassword(), "");
    expect_enciphered_holding(entry_bytes("Giro", {"4711X", "DE89", "Berlin"}));
}

// While it lies deciphered on disk, no other program of ours may take it.
TEST_F(Protected, IsHeldAgainstOtherProgramsWhileItLiesDeciphered) {
    const std::string path = app_host_path(kFile);
    ASSERT_TRUE(flockprobe::free_for_others(path));
    bool heldWhileShown = false;
    Script script;
    script.on("PEnt", [](Form*) {
        type_text("geheim");
        pwtest::press_enter();
    });
    script.on("LST3", [&](Form* top) {
        heldWhileShown = !flockprobe::free_for_others(path);
        pwtest::click(top, "OKAY");
    });
    script.start();
    ASSERT_EQ(SAFE_StoreOpen(kFile, false, -1), 0);
    ASSERT_TRUE(script.finished());
    EXPECT_TRUE(heldWhileShown);
    EXPECT_TRUE(flockprobe::free_for_others(path)) << "enciphered again, it is let go";
}

TEST_F(Protected, AStoreAnotherProgramKeepsIsNotOpenedAndTheUserIsTold) {
    const std::string before = file_bytes(kFile);
    flockprobe::Holder other(app_host_path(kFile));
    ASSERT_TRUE(other.holding());
    std::string told;
    Script script;
    script.on("InUs", [&](Form* top) {
        told = top->title != nullptr ? top->title : "?";
        pwtest::click(top, 1u);
    });
    script.start();
    EXPECT_EQ(SAFE_StoreOpen(kFile, false, -1), -1);
    EXPECT_TRUE(script.finished()) << "alert InUs was not shown";
    EXPECT_EQ(told, "Datenspeicher belegt");
    EXPECT_EQ(file_bytes(kFile), before);
    other.let_go();
    // Once let go, the store opens as before.
    Script again;
    again.on("PEnt", [](Form* top) { pwtest::click(top, "CANC"); });
    again.start();
    SAFE_StoreOpen(kFile, false, -1);
    EXPECT_TRUE(again.finished()) << "the password was asked for";
}

TEST_F(Protected, WrongOrCancelledPasswordDoesNotOpenIt) {
    const std::string before = file_bytes(kFile);
    Script script;
    script.on("PEnt", [](Form*) {
        type_text("falsch");
        pwtest::press_enter();
    });
    script.on("PBad", [](Form*) { pwtest::press_enter(); });
    script.on("PEnt", [](Form* top) { pwtest::click(top, "CANC"); });
    script.start();
    EXPECT_EQ(SAFE_StoreOpen(kFile, false, -1), -1);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(file_bytes(kFile), before);
    EXPECT_EQ(SAFE_State().storeOpen, 0);
}

// The store's own password times out while the global one does not keep
// the safe open: it is asked again; given, the view goes on; cancelled, it
// closes and the store is enciphered again. The steps move the virtual
// clock on instead of waiting for it.
TEST_F(Protected, ItsPasswordIsAskedAgainAfterTheTimeOut) {
    SAFE_Prefs().timeout = 60;
    SAFE_Prefs().passwordFlags = prefTimeoutOn;
    uint32_t given = 0;
    Script script;
    script.on("PEnt", [](Form*) {
        type_text("geheim");
        pwtest::press_enter();
    });
    script.on("LST3", [&](Form*) {
        given = HEADLESS().ticks();
        HEADLESS().advance(54000);
    });
    // The view's tick comes every 5 s: at least one between 54 and 59 s,
    // which must not ask yet (the clock counts whole seconds, so 59 s is
    // the least that may count as 60); at 66 s it has asked.
    script.add([&](Form* top) {
        EXPECT_EQ(pwtest::top_tag(top), FCC("LST3"));
        if (HEADLESS().ticks() - given < 59000) return false;
        HEADLESS().advance(7000);
        return true;
    });
    script.on("PEnt", [](Form*) {
        type_text("geheim");
        pwtest::press_enter();
    });
    script.on("LST3", [](Form*) { HEADLESS().advance(61000); });
    script.on("PEnt", [](Form* top) { pwtest::click(top, "CANC"); });
    script.start();
    ASSERT_EQ(SAFE_StoreOpen(kFile, false, -1), 0);
    ASSERT_TRUE(script.finished());
    expect_enciphered_holding(entry_bytes("Giro", {"4711", "DE89", "Berlin"}));
}

// A suspend enciphers the open store behind the view's back; the view then
// closes without writing its plain texts into the enciphered records.
TEST_F(Protected, ASuspendWhileShownClosesTheViewWithoutSpoilingTheStore) {
    Script script;
    script.on("PEnt", [](Form*) {
        type_text("geheim");
        pwtest::press_enter();
    });
    script.on("LST3", [](Form* top) { type_into(top, "Fld1", "X"); });
    script.add([](Form* top) {
        if (text_of(top, "Fld1") != "4711X") return false;
        SAFE_PasswordSuspend();
        return true;
    });
    script.start();
    ASSERT_EQ(SAFE_StoreOpen(kFile, false, -1), 0);
    ASSERT_TRUE(script.finished());
    expect_enciphered_holding(entry_bytes("Giro", {"4711", "DE89", "Berlin"}));
}

// A store just made is opened without asking; when the details dialog gave
// it a local password (the password entered last), it is enciphered under
// that password when the view closes. An enciphered new store is not opened.
TEST_F(Opening, ANewStoreIsNotAskedForAndGoesUnderItsNewPassword) {
    StoreHeader head{};
    head.password = password_record("neu");
    make(kFile, head, kHeader, {"Giro#4711#DE89#Berlin"});
    Script ask;
    ask.on("PEnt", [](Form*) {
        type_text("neu");
        pwtest::press_enter();
    });
    ask.start();
    ASSERT_EQ(SAFE_PasswordAsk(&head.password, nullptr, false), 0);
    ASSERT_TRUE(ask.finished());

    Script view;
    view.on("LST3", [](Form* top) { pwtest::click(top, "OKAY"); });
    view.start();
    ASSERT_EQ(SAFE_StoreOpen(kFile, true, -1), 0);
    ASSERT_TRUE(view.finished());
    EXPECT_EQ(be32(record_data(kFile)[0], 0), SAFE_CipherIdStored(SAFE_PreferredCipher()));
    const std::string enciphered = file_bytes(kFile);
    EXPECT_EQ(SAFE_StoreOpen(kFile, true, -1), -1);
    EXPECT_EQ(file_bytes(kFile), enciphered);
    ASSERT_EQ(SAFE_StoreCrypt(0, kFile, 0, "neu", true), 0);
    EXPECT_EQ(record_data(kFile)[1], entry_bytes("Giro", {"4711", "DE89", "Berlin"}));
}

// ---- Time-outs and requests of a plain store ---------------------------------

TEST_F(Opening, GlobalTimeOutClosesTheViewAndKeepsTheEdit) {
    SafePrefs& prefs = SAFE_Prefs();
    prefs.globalPassword = password_record("global");
    prefs.timeout = 60;
    prefs.passwordFlags = prefTimeoutOn;
    std::strcpy(SAFE_State().globalPassword, "global");
    SAFE_State().unlockTime = TIM_Now();
    make(kFile, StoreHeader{}, kHeader, {"Giro#4711#DE89#Berlin"});
    const uint32_t start = HEADLESS().ticks();
    Script script;
    script.on("LST3", [](Form* top) { type_into(top, "Fld1", "Z"); });
    script.start();
    ASSERT_EQ(SAFE_StoreOpen(kFile, false, -1), 0);
    ASSERT_TRUE(script.finished());
    // The clock counts whole seconds: 59 s is the least that may count as
    // 60; the view's tick comes every 5 s.
    const uint32_t took = HEADLESS().ticks() - start;
    EXPECT_GE(took, 59000u);
    EXPECT_LT(took, 66000u);
    EXPECT_EQ(record_data(kFile)[1], entry_bytes("Giro", {"4711Z", "DE89", "Berlin"}));
}

TEST_F(Opening, ACloseRequestEndsTheViewAfterWritingBack) {
    make(kFile, StoreHeader{}, kHeader, {"Giro#4711#DE89#Berlin"});
    Script script;
    script.on("LST3", [](Form* top) { type_into(top, "Fld1", "Z"); });
    script.add([](Form* top) {
        if (text_of(top, "Fld1") != "4711Z") return false;
        SAFE_State().closeStoreRequest = 1;
        return true;
    });
    script.start();
    ASSERT_EQ(SAFE_StoreOpen(kFile, false, -1), 0);
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(SAFE_State().closeStoreRequest, 0);
    EXPECT_EQ(record_data(kFile)[1], entry_bytes("Giro", {"4711Z", "DE89", "Berlin"}));
}

// ---- What opening does to the store ------------------------------------------

TEST_F(Opening, PendingSortIsDoneAndSyncFlagsAreCleared) {
    StoreHeader head{};
    head.flags = storeNeedsSort | storeSyncImported;
    make(kFile, head, kHeader, {"Zweig#z1", "ast#a1", "Birke#b1"});
    Script script;
    script.on("LST3", [](Form* top) {
        EXPECT_EQ(items(top), (std::vector<std::string>{"ast", "Birke", "Zweig"}));
        pwtest::click(top, "OKAY");
    });
    script.start();
    ASSERT_EQ(SAFE_StoreOpen(kFile, false, -1), 0);
    ASSERT_TRUE(script.finished());
    const std::vector<std::string> recs = record_data(kFile);
    ASSERT_EQ(recs.size(), 4u);
    EXPECT_EQ(be32(recs[0], 8), 0u);
    EXPECT_EQ(recs[1], entry_bytes("ast", {"a1"}));
    EXPECT_EQ(recs[2], entry_bytes("Birke", {"b1"}));
    EXPECT_EQ(recs[3], entry_bytes("Zweig", {"z1"}));
}

// ---- Title and icon ----------------------------------------------------------------

TEST_F(Opening, LongNamesAreCutInTheTitle) {
    const struct {
        const char* name;
        const char* title;
    } cases[] = {
        {"Sparkasse Musterstadt Ost", "Sparkasse Musterstadt..."}, // 25 characters
        {"Sparkasse Musterstadt Os", "Sparkasse Musterstadt Os"},  // 24 characters
    };
    for (const auto& c : cases) {
        make(kFile, StoreHeader{}, header_text(c.name, "Memo", "LST3", {"A"}), {"t#1"});
        std::string title;
        Script script;
        script.on("LST3", [&](Form* top) {
            title = GUI_FormGetTitle(top);
            pwtest::click(top, "OKAY");
        });
        script.start();
        ASSERT_EQ(SAFE_StoreOpen(kFile, false, -1), 0);
        // Blanks in front keep the text clear of the icon.
        EXPECT_EQ(title.substr(title.find_first_not_of(' ')), c.title);
        FILE_Delete(volDocuments, "!", kFile);
    }
}

TEST_F(Opening, TheStoresIconIsDrawnAtTheTopLeft) {
    // The store's icon, or @i00 for a store without one.
    auto top_left = [this](FourCC icon) {
        StoreHeader head{};
        head.icon = icon;
        make(kFile, head, kHeader, {"t#1"});
        std::vector<uint32_t> pixels;
        Script script;
        script.on("LST3", [&](Form* top) {
            pixels = screen_area(
                Rect{top->rect.left, top->rect.top, top->titleRect.height, top->titleRect.height});
            pwtest::click(top, "OKAY");
        });
        script.start();
        EXPECT_EQ(SAFE_StoreOpen(kFile, false, -1), 0);
        FILE_Delete(volDocuments, "!", kFile);
        return pixels;
    };
    const std::vector<uint32_t> none = top_left(0), safe = top_left(FCC("@i00")),
                                bank = top_left(FCC("@i12"));
    ASSERT_FALSE(none.empty());
    EXPECT_EQ(none, safe);
    EXPECT_NE(bank, safe);
}

} // namespace
} // namespace recview

// The file chooser: its entry store and sort, the free-space line, and the
// dialog on real folders driven by scripted keys and taps.
#include "tests/dialogs/dialogs_fixture.h"

#include "vesk/plat_src/file/dbase.h"
#include "vesk/vesk_src/gui/getfile.h"
#include "vesk/vesk_src/gui/getfile_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace dlgtest {
namespace {

// ---- Free-space line ------------------------------------------------------------

TEST(GetFileFreeText, KilobytesTurnIntoMegabytesAboveTenThousand) {
    // Free space rounds down and the total rounds to nearest: 15000k free is 14.6M, shown as 14M,
    // and 20000k total is 19.5M, shown as 20M; each figure picks k or M on its own, and 10240k
    // still shows in k.
    struct Case {
        const char* format;
        uint32_t totalK, freeK;
        const char* expected;
    };
    // A format without "k/" keeps the free figure in k; with it, 12000k free becomes 11M and
    // 30000k total becomes 29M.
    const Case cases[] = {
        {nullptr, 20000, 15000, "Free: 14M/20M"}, // free rounded down, total to nearest
        {nullptr, 8000, 3000, "Free: 3000k/8000k"},
        {nullptr, 20000, 5000, "Free: 5000k/20M"},
        {nullptr, 10240, 10240, "Free: 10240k/10240k"},
        {"%ldk frei von %ld%c", 20000, 15000, "15000k frei von 20M"}, // no "k/": free stays in k
        {"Frei: %ldk/%ld%c", 30000, 12000, "Frei: 11M/29M"},
    };
    for (const Case& c : cases) {
        char out[64];
        // Sizes go in as bytes, so the k figures of the table are multiplied by 1024.
        GUI_GetFileFreeText(out, sizeof out, c.format, c.totalK * 1024, c.freeK * 1024);
        EXPECT_STREQ(out, c.expected) << c.totalK << " " << c.freeK;
    }
    // Totals round to the nearest k, free space down.
    char out[64];
    // 8000 * 1024 + 600 bytes is 8000.59k and rounds up to 8001k, while 3000 * 1024 + 1023 bytes
    // stays 3000k.
    GUI_GetFileFreeText(out, sizeof out, nullptr, 8000 * 1024 + 600, 3000 * 1024 + 1023);
    EXPECT_STREQ(out, "Free: 3000k/8001k");
    // Drives past 4 GiB keep their real figures (2 TiB, 1.5 TiB free).
    GUI_GetFileFreeText(out, sizeof out, nullptr, uint64_t{1} << 41, uint64_t{3} << 39);
    EXPECT_STREQ(out, "Free: 1572864M/2097152M");
}

// ---- Entry store and sort -----------------------------------------------------

class GetFileStoreTest : public ::testing::Test {
  protected:
    // A zeroed state with selection -1, meaning no row is selected.
    void SetUp() override {
        ASSERT_EQ(MEM_Init(), 0);
        std::memset(&st, 0, sizeof st);
        st.selection = -1;
    }
    void TearDown() override {
        gf_store_free(&st);
        MEM_Shutdown();
    }
    // Reads each row's name through the public accessor, so the order checked is the order a
    // caller would see.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (int32_t row = 0; row < st.count; row++) {
            const char* n = nullptr;
            EXPECT_TRUE(GUI_GetFileEntry(&st, row, nullptr, nullptr, &n, nullptr, nullptr));
            out.push_back(n);
        }
        return out;
    }
    GetFileState st;
};

// Sorting with true keeps the Up row first, puts folders before files, and orders names without
// regard to case: "-first" before "Zeta", then "Alpha", "alpha2", "beta".
TEST_F(GetFileStoreTest, FoldersComeFirstAndTheUpRowStaysOnTop) {
    st.upRow = true;
    ASSERT_TRUE(gf_store_add(&st, gfEntryDir, 0, ".. (Up)", nullptr, 0));
    ASSERT_TRUE(gf_store_add(&st, 0, 10, "beta", nullptr, 0));
    ASSERT_TRUE(gf_store_add(&st, gfEntryDir, 0, "Zeta", nullptr, 0));
    ASSERT_TRUE(gf_store_add(&st, 0, 20, "Alpha", nullptr, 0));
    ASSERT_TRUE(gf_store_add(&st, gfEntryDir, 0, "-first", nullptr, 0));
    ASSERT_TRUE(gf_store_add(&st, 0, 30, "alpha2", nullptr, 0));
    ASSERT_TRUE(gf_sort(&st, nullptr, true));
    EXPECT_EQ(names(),
              (std::vector<std::string>{".. (Up)", "-first", "Zeta", "Alpha", "alpha2", "beta"}));
    // flags starts at 7 so the check sees it cleared; row 3 is "Alpha", which was added with size
    // 20.
    uint32_t size = 0, flags = 7;
    ASSERT_TRUE(GUI_GetFileEntry(&st, 3, &flags, &size, nullptr, nullptr, nullptr));
    EXPECT_EQ(size, 20u);
    EXPECT_EQ(flags, 0u);
    // Row 6 is one past the six entries, so the accessor returns false.
    EXPECT_FALSE(GUI_GetFileEntry(&st, 6, nullptr, nullptr, nullptr, nullptr, nullptr));

    ASSERT_TRUE(gf_sort(&st, nullptr, false)); // flag 0x10: the order of the listing
    // With false, row 1 is "beta", the first entry added after the Up row, so the order in which
    // entries were added is kept.
    EXPECT_EQ(names()[1], "beta");
}

// The words 30, 10 and 20 give f2, f3, f1 under gfSortByWord; with flags 0 the same entries sort
// by name.
TEST_F(GetFileStoreTest, SortKeysFromTheExtraData) {
    struct Extra {
        uint32_t word;
        char text[12];
    };
    static const char* const kPointed[3] = {"mango", "apple", "kiwi"};
    const Extra extras[3] = {{30, "cherry"}, {10, "Banana"}, {20, "apple"}};
    struct Case {
        uint32_t flags;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {0, {"f1", "f2", "f3"}},
        {gfSortByWord, {"f2", "f3", "f1"}},
    };
    for (const Case& c : cases) {
        gf_store_clear(&st);
        st.flags = c.flags;
        for (int i = 0; i < 3; i++) {
            const std::string name = "f" + std::to_string(i + 1);
            ASSERT_TRUE(gf_store_add(&st, 0, 0, name.c_str(), &extras[i], sizeof(Extra)));
        }
        ASSERT_TRUE(gf_sort(&st, nullptr, true));
        EXPECT_EQ(names(), c.expected) << c.flags;
    }
    // Text in the extra data: the same comparison without regard to case.
    gf_store_clear(&st);
    // Texts "cherry", "Banana" and "apple" compared without regard to case give apple (f3), Banana
    // (f2), cherry (f1).
    st.flags = gfSortByExtraText;
    for (int i = 0; i < 3; i++)
        ASSERT_TRUE(gf_store_add(&st, 0, 0, ("f" + std::to_string(i + 1)).c_str(), extras[i].text,
                                 static_cast<int32_t>(std::strlen(extras[i].text) + 1)));
    ASSERT_TRUE(gf_sort(&st, nullptr, true));
    EXPECT_EQ(names(), (std::vector<std::string>{"f3", "f2", "f1"}));
    // Text that the extra data's first word points to.
    gf_store_clear(&st);
    // Each entry's extra data is a copy of the pointer itself; kPointed is static, so the pointed
    // texts outlive the loop, and they sort apple (f2), kiwi (f3), mango (f1).
    st.flags = gfSortByPointedText;
    for (int i = 0; i < 3; i++) {
        const char* p = kPointed[i];
        ASSERT_TRUE(gf_store_add(&st, 0, 0, ("f" + std::to_string(i + 1)).c_str(), &p, sizeof p));
    }
    ASSERT_TRUE(gf_sort(&st, nullptr, true));
    EXPECT_EQ(names(), (std::vector<std::string>{"f2", "f3", "f1"}));
}

TEST_F(GetFileStoreTest, StoreGrowsAcrossManyEntriesAndKeepsTheirData) {
    // Every third entry gets a 4-byte extra; the others pass size 0 and must come back with a null
    // extra.
    for (int i = 0; i < 450; i++) {
        const std::string name = "entry number " + std::to_string(i);
        const int32_t extra = i * 7;
        ASSERT_TRUE(gf_store_add(&st, 0, static_cast<uint32_t>(i), name.c_str(), &extra,
                                 i % 3 == 0 ? 4 : 0));
    }
    ASSERT_EQ(st.count, 450);
    // Samples every 37th row, 0 to 444, for name, size and extra.
    for (int i = 0; i < 450; i += 37) {
        const char* n = nullptr;
        uint32_t size = 0;
        const void* extra = nullptr;
        int32_t extraSize = -1;
        ASSERT_TRUE(GUI_GetFileEntry(&st, i, nullptr, &size, &n, &extra, &extraSize));
        EXPECT_EQ(std::string(n), "entry number " + std::to_string(i));
        EXPECT_EQ(size, static_cast<uint32_t>(i));
        if (i % 3 == 0) {
            ASSERT_EQ(extraSize, 4);
            int32_t v = 0;
            std::memcpy(&v, extra, 4);
            EXPECT_EQ(v, i * 7);
        } else {
            EXPECT_EQ(extra, nullptr);
        }
    }
    // Marks for all 450 rows: 449 is the last row, 31 is set and then cleared, and 448 next to it
    // must stay unset.
    ASSERT_TRUE(gf_marks_alloc(&st));
    gf_mark_set(st.marks, 449, true);
    gf_mark_set(st.marks, 31, true);
    gf_mark_set(st.marks, 31, false);
    EXPECT_TRUE(gf_mark_get(st.marks, 449));
    EXPECT_FALSE(gf_mark_get(st.marks, 31));
    EXPECT_FALSE(gf_mark_get(st.marks, 448));
}

// ".TXT" matches only at the very end of a name, in any case, and ".txt" alone counts; "txt"
// without its dot does not.
TEST(GetFilePattern, ExtensionPatternsIgnoreCase) {
    struct Case {
        const char* name;
        bool matches;
    };
    const Case cases[] = {{"notes.txt", true},      {"NOTES.TXT", true}, {".txt", true},
                          {"notes.txt.bak", false}, {"txt", false},      {"notestxt", false}};
    for (const Case& c : cases)
        EXPECT_EQ(gf_name_matches(c.name, FCC(".TXT")), c.matches) << c.name;
}

// ---- The dialog --------------------------------------------------------------------

// What the action callback saw.
struct Seen {
    // The last state passed to the callback; script steps read the live dialog through it.
    GetFileState* state = nullptr;
    std::vector<int32_t> scanCounts;      // entries after each scan
    std::vector<std::string> firstRows;   // row 0 after each scan
    std::vector<std::string> chosenFiles; // notice 100 names
    std::function<void(GetFileState*)> beforeScan;
    int16_t fileAnswer = 0;    // the answer to notice 100
    int32_t selectOnScan = -1; // the row a finished scan selects, -1 none
};

// A global, because record_action is a plain function pointer; the dialog fixture points it at its
// record during each test and clears it afterwards.
Seen* seen = nullptr;

// Records scan and file notices for the steps; every code other than gfNoticeFile gets 0 back.
int16_t record_action(FourCC, Form*, GetFileState* state, FourCC*, int16_t code, intptr_t, intptr_t,
                      intptr_t, intptr_t d, intptr_t, intptr_t) {
    if (!seen) return 0;
    seen->state = state;
    if (code == gfNoticeScanning && seen->beforeScan) seen->beforeScan(state);
    if (code == gfNoticeScanned) {
        seen->scanCounts.push_back(state->count);
        const char* n = nullptr;
        seen->firstRows.push_back(
            GUI_GetFileEntry(state, 0, nullptr, nullptr, &n, nullptr, nullptr) ? n : "");
        // Set while the scanned notice is handled, so this is the selection the finished scan
        // keeps.
        if (seen->selectOnScan >= 0) state->selection = seen->selectOnScan;
    }
    if (code == gfNoticeFile) {
        // For a file notice, argument d carries the chosen file's name.
        seen->chosenFiles.push_back(reinterpret_cast<const char*>(d));
        return seen->fileAnswer;
    }
    return 0;
}

class GetFileDialogTest : public DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        // Set after the base SetUp, whose assertions may end the test early.
        seen = &record;
    }
    void TearDown() override {
        seen = nullptr;
        DialogTest::TearDown();
    }
    // Steps wait for a finished scan.
    void steps(std::vector<std::function<void()>> list) {
        // A step waits until the callback has seen a state whose list is valid, so no step acts
        // during a scan.
        script(std::move(list), [this] { return record.state && record.state->listValid; });
    }
    void file(const std::string& rel, const std::string& bytes = "x") {
        write_host_file(home.path() + "/Documents/" + rel, bytes);
    }
    // Zero-padded names file000.txt to file299.txt, so name order matches number order.
    void files(const std::string& dir, int n) {
        for (int i = 0; i < n; i++) {
            char name[32];
            std::snprintf(name, sizeof name, "file%03d.txt", i);
            file(dir + name);
        }
    }
    // The state is reset so that the steps wait for this dialog's own first scan and not a
    // previous run's.
    FourCC run(uint32_t form, const char* startPath, uint32_t flags,
               uint32_t dimColour = 0x999999) {
        std::strcpy(path, startPath);
        record.state = nullptr;
        FourCC exit = 0;
        EXPECT_EQ(
            GUI_DialogGetFile(
                form, &exit, &volume, path, name,
                {{gfTagAction, &record_action}, {gfTagFlags, flags}, {gfTagDimText, dimColour}}),
            0);
        return exit;
    }
    // Pixels of the list area in the dim colour (pure green here).
    int green_pixels() {
        // Returns -1 when no form or list is open; list coordinates are form-relative and are
        // offset by the form's rectangle.
        FormObject* list = top_object("LIST");
        Form* top = GUI_FormFind(0);
        if (!list || !top) return -1;
        HostPixels px = HEADLESS().window_pixels();
        int n = 0;
        for (int y = top->rect.top + list->rect.top;
             y < top->rect.top + list->rect.top + list->rect.height; y++)
            for (int x = top->rect.left + list->rect.left;
                 x < top->rect.left + list->rect.left + list->rect.width; x++) {
                const uint8_t* p = px.pixels + y * px.rowBytes + x * 3;
                // Only near-pure green counts, the dim colour these tests pass.
                if (p[1] > 200 && p[0] < 80 && p[2] < 80) n++;
            }
        return n;
    }

    Seen record;
    int16_t volume = 0;
    char path[kGfPathSize] = "";
    char name[kGfNameSize] = "";
};

// Tag id 23 is refused, and so are sixteen tags of id 10; exit stays 0 and the callback was never
// called, so nothing was shown.
TEST_F(GetFileDialogTest, BadTagsAreRefusedBeforeAnythingIsShown) {
    FourCC exit = 0;
    EXPECT_EQ(GUI_DialogGetFile(FCC("TgfA"), &exit, &volume, path, name, {{23, 1}}),
              errGetFileBadParams);
    EXPECT_EQ(GUI_DialogGetFile(FCC("TgfA"), &exit, &volume, path, name,
                                {{10, FCC("Aaaa")},
                                 {10, FCC("Bbbb")},
                                 {10, FCC("Cccc")},
                                 {10, FCC("Dddd")},
                                 {10, FCC("Eeee")},
                                 {10, FCC("Ffff")},
                                 {10, FCC("Gggg")},
                                 {10, FCC("Hhhh")},
                                 {10, FCC("Iiii")},
                                 {10, FCC("Jjjj")},
                                 {10, FCC("Kkkk")},
                                 {10, FCC("Llll")},
                                 {10, FCC("Mmmm")},
                                 {10, FCC("Nnnn")},
                                 {10, FCC("Oooo")},
                                 {10, FCC("Pppp")}}),
              errGetFileBadParams);
    EXPECT_EQ(exit, 0u);
    EXPECT_EQ(record.state, nullptr);
}

// With pure green as the dim colour, the empty folder's list shows green ink and the folder with
// one file shows none.
TEST_F(GetFileDialogTest, EmptyFolderShowsTheEmptyListText) {
    ::mkdir((home.path() + "/Documents").c_str(), 0755);
    ::mkdir((home.path() + "/Documents/empty").c_str(), 0755);
    file("full/one.txt");
    int emptyGreen = -1, fullGreen = -1;
    steps({[&] {
        emptyGreen = green_pixels();
        key(vkEscape);
    }});
    EXPECT_EQ(run(FCC("TgfB"), "/empty/", 0, 0x00FF00), FCC("CANC"));
    steps({[&] {
        fullGreen = green_pixels();
        key(vkEscape);
    }});
    EXPECT_EQ(run(FCC("TgfB"), "/full/", 0, 0x00FF00), FCC("CANC"));
    // One scan per run: 0 entries for the empty folder, 1 for the full one.
    ASSERT_EQ(record.scanCounts.size(), 2u);
    EXPECT_EQ(record.scanCounts[0], 0);
    EXPECT_EQ(record.scanCounts[1], 1);
    EXPECT_GT(emptyGreen, 20);
    EXPECT_EQ(fullGreen, 0);
}

TEST_F(GetFileDialogTest, UpRowOnlyBelowTheRootAndAlwaysFirst) {
    file("sub/aaa.txt");
    file("sub/-first/inner.txt");
    file("root.txt");
    // Rows of /sub/ are the Up row, the "-first" folder and aaa.txt, hence the 3 entries counted
    // for the second scan.
    steps({[] { HEADLESS().push_char('s'); },                         // type-ahead selects "sub"
           [] { HEADLESS().push_char('\r'); },                        // and enters it
           [] { save_gallery("file_chooser"); }, [] { key(vkDown); }, // the Up row
           [] { HEADLESS().push_char('\r'); },                        // goes back up
           [] { key(vkEscape); }});
    EXPECT_EQ(run(FCC("TgfA"), "/", 0), FCC("CANC"));
    ASSERT_EQ(record.firstRows.size(), 3u);
    // At the root the folder "sub" sorts ahead of the file root.txt.
    EXPECT_EQ(record.firstRows[0], "sub");     // at the root: no Up row
    EXPECT_EQ(record.firstRows[1], ".. (Up)"); // one level down, before "-first"
    EXPECT_EQ(record.firstRows[2], "sub");
    EXPECT_EQ(record.scanCounts[1], 3);

    // Without a parent button there is never an Up row.
    record = Seen{};
    steps({[] { key(vkEscape); }});
    // Form TgfB opened on /sub/ lists "-first" first.
    run(FCC("TgfB"), "/sub/", 0);
    ASSERT_EQ(record.firstRows.size(), 1u);
    EXPECT_EQ(record.firstRows[0], "-first");
}

TEST_F(GetFileDialogTest, ChoosingAFileReportsItAndFillsTheName) {
    file("docs/b.txt");
    // Three Down keys from no selection move to rows 0, 1 and 2, so Enter chooses b.txt; the
    // callback sees the name, the name buffer is filled and the path is left as it was.
    file("docs/a.txt");
    // Rows: the Up row, a.txt, b.txt.
    steps({[] { key(vkDown); }, [] { key(vkDown); }, [] { key(vkDown); },
           [] { HEADLESS().push_char('\r'); }, [] { key(vkEscape); }});
    run(FCC("TgfA"), "/docs/", 0);
    ASSERT_EQ(record.chosenFiles.size(), 1u);
    EXPECT_EQ(record.chosenFiles[0], "b.txt");
    EXPECT_STREQ(name, "b.txt");
    EXPECT_STREQ(path, "/docs/");

    // A tap on a row chooses it; the selection is cleared afterwards.
    record = Seen{};
    // Starts at 5 so that a cleared selection shows up as -1.
    int32_t selectionAfter = 5;
    steps({[] {
               FormObject* list = top_object("LIST");
               ASSERT_NE(list, nullptr);
               const int16_t h = TXT_LineHeight(0);
               // The middle of row 1: one line height below the list's top plus half a line.
               tap_form(list->rect.left + 40, list->rect.top + h + h / 2); // row 1: a.txt
           },
           [&] { selectionAfter = record.state->selection; }, [] { key(vkEscape); }});
    run(FCC("TgfA"), "/docs/", 0);
    ASSERT_EQ(record.chosenFiles.size(), 1u);
    EXPECT_EQ(record.chosenFiles[0], "a.txt");
    EXPECT_EQ(selectionAfter, -1);

    // A tap whose report asks for a rescan keeps what the rescan selected
    // (the main screen selects its last store that way).
    record = Seen{};
    // The callback answers the file notice with gfRescan, and selectOnScan is set in the same
    // step, so the rescan's scanned notice selects row 1.
    record.fileAnswer = gfRescan;
    steps({[] {
               FormObject* list = top_object("LIST");
               ASSERT_NE(list, nullptr);
               const int16_t h = TXT_LineHeight(0);
               tap_form(list->rect.left + 40, list->rect.top + h + h / 2); // row 1: a.txt
               seen->selectOnScan = 1; // the tapped row itself
           },
           [&] { selectionAfter = record.state->selection; }, [] { key(vkEscape); }});
    run(FCC("TgfA"), "/docs/", 0);
    ASSERT_EQ(record.chosenFiles.size(), 1u);
    EXPECT_EQ(record.scanCounts.size(), 2u) << "the answer rescanned the list";
    // The tapped row stays selected, which the rescan set, instead of being cleared as after a
    // plain tap.
    EXPECT_EQ(selectionAfter, 1);
}

TEST_F(GetFileDialogTest, KeyPressCutsALongScanShort) {
    // 300 files, so the scan lasts long enough for a key pushed at its start to cut it short.
    files("big/", 300);
    bool pressed = false;
    // Only the first scanning notice pushes a Down key, so at most one key is queued.
    record.beforeScan = [&](GetFileState*) {
        if (!pressed) HEADLESS().push_key(vkDown);
        pressed = true;
    };
    int32_t selectionAfter = 5;
    steps({[&] { selectionAfter = record.state ? record.state->selection : 5; },
           [] { key(vkEscape); }});
    run(FCC("TgfA"), "/big/", 0);
    ASSERT_EQ(record.scanCounts.size(), 1u);
    EXPECT_GT(record.scanCounts[0], 0);
    EXPECT_LT(record.scanCounts[0], 300);
    // The Down key that stopped the scan was not also used to move the selection.
    EXPECT_EQ(selectionAfter, -1); // the key that stopped the scan did nothing else

    // Left alone, the same scan reads every entry.
    record = Seen{};
    steps({[] { key(vkEscape); }});
    run(FCC("TgfA"), "/big/", 0);
    ASSERT_EQ(record.scanCounts.size(), 1u);
    // All 300 files plus the Up row.
    EXPECT_EQ(record.scanCounts[0], 300 + 1); // and the Up row
}

TEST_F(GetFileDialogTest, DownOnTheLastVisibleRowTurnsThePageWithPageMoves) {
    files("list/", 30);
    struct Case {
        uint32_t flags;
        int32_t firstVisible;
    };
    // With gfPageMoves, Down on the last visible row jumps a page so firstVisible becomes rows;
    // without it the list scrolls one line to firstVisible 1.
    const Case cases[] = {{gfPageMoves, -1}, {0, 1}};
    for (const Case& c : cases) {
        record = Seen{};
        int32_t rows = 0, selBefore = -2, firstBefore = -2, selAfter = -2, firstAfter = -2;
        steps({[&] {
                   // rows Down keys from no selection end on row rows - 1, the last one visible
                   // while firstVisible is 0.
                   rows = record.state->rowsPerPage;
                   for (int32_t i = 0; i < rows; i++)
                       key(vkDown);
               },
               [&] {
                   selBefore = record.state->selection;
                   firstBefore = record.state->firstVisible;
                   key(vkDown);
               },
               [&] {
                   selAfter = record.state->selection;
                   firstAfter = record.state->firstVisible;
                   key(vkEscape);
               }});
        run(FCC("TgfA"), "/list/", c.flags);
        ASSERT_GT(rows, 2);
        // The page must hold more than two and fewer than 30 rows, or the move past the last
        // visible row would not test paging.
        ASSERT_LT(rows, 30);
        EXPECT_EQ(selBefore, rows - 1) << c.flags;
        EXPECT_EQ(firstBefore, 0) << c.flags;
        EXPECT_EQ(selAfter, rows) << c.flags;
        EXPECT_EQ(firstAfter, c.firstVisible < 0 ? rows : c.firstVisible) << c.flags;
    }
}

TEST_F(GetFileDialogTest, PageButtonsShowOnlyWhenThereIsMore) {
    // 30 files and two folders, enough for more than two pages.
    files("list/", 30);
    file("list/folder one/x.txt");
    file("list/folder two/x.txt");
    struct Seen3 {
        bool up, down;
        int32_t first;
    };
    std::vector<Seen3> states;
    auto look = [&] {
        // Notes whether each page button shows and where the list starts after each tap.
        states.push_back(
            {visible(top_object("LSUP")), visible(top_object("LSDN")), record.state->firstVisible});
        if (states.size() == 2) save_gallery("file_chooser_pages");
    };
    // Trace: first page shows only down, a middle page shows both, the last page hides down, and
    // paging back up shows both again at an earlier start.
    steps({look, [] { tap("LSDN"); }, look, [] { tap("LSDN"); }, look, [] { tap("LSUP"); }, look,
           [] { key(vkEscape); }});
    run(FCC("TgfA"), "/list/", 0);
    ASSERT_EQ(states.size(), 4u);
    EXPECT_FALSE(states[0].up);
    EXPECT_TRUE(states[0].down);
    EXPECT_TRUE(states[1].up);
    EXPECT_TRUE(states[1].down);
    EXPECT_GT(states[1].first, 0);
    EXPECT_TRUE(states[2].up);
    EXPECT_FALSE(states[2].down); // the last page
    EXPECT_TRUE(states[3].up);
    EXPECT_TRUE(states[3].down);
    EXPECT_LT(states[3].first, states[2].first);
}

} // namespace
} // namespace dlgtest

namespace dlgtest {
namespace {

// Returns gfMarkAll for the posted ALLM event; everything else gets 0.
int16_t marking_action(FourCC, Form*, GetFileState* state, FourCC*, int16_t code, intptr_t a,
                       intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) {
    if (!seen) return 0;
    seen->state = state;
    // Menu command "ALLM" marks every file.
    if (code == formMsgEvent && static_cast<uint32_t>(a) == FCC("ALLM")) return gfMarkAll;
    return 0;
}

// Three files without an Up row: two Down keys select b.txt; Enter marks it, Enter again unmarks
// it, and the posted ALLM marks all three.
TEST_F(GetFileDialogTest, ActivatingAFileTogglesItsMarkAndTheCallbackCanMarkAll) {
    file("m/a.txt");
    file("m/b.txt");
    file("m/c.txt");
    std::vector<std::vector<bool>> marks;
    auto look = [&] {
        std::vector<bool> row;
        for (int32_t r = 0; r < record.state->count; r++) {
            uint32_t flags = 0;
            GUI_GetFileEntry(record.state, r, &flags, nullptr, nullptr, nullptr, nullptr);
            // The marked bit of each row's flags, read through the public accessor.
            row.push_back(flags & gfEntryMarked);
        }
        marks.push_back(row);
    };
    steps({[] { key(vkDown); }, [] { key(vkDown); }, [] { HEADLESS().push_char('\r'); }, look,
           [] { HEADLESS().push_char('\r'); }, look, [] { GUI_EventPost(FCC("ALLM"), 0, 0, 0); },
           look, [] { key(vkEscape); }});
    std::strcpy(path, "/m/");
    record.state = nullptr;
    FourCC exit = 0;
    ASSERT_EQ(GUI_DialogGetFile(FCC("TgfB"), &exit, &volume, path, name,
                                {{gfTagAction, &marking_action}, {gfTagFlags, gfMarks}}),
              0);
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0], (std::vector<bool>{false, true, false}));
    EXPECT_EQ(marks[1], (std::vector<bool>{false, false, false}));
    EXPECT_EQ(marks[2], (std::vector<bool>{true, true, true}));
}

// Records each device notice; a return of 1 for device 2 tells the dialog the callback dealt with
// it.
int16_t device_action(FourCC, Form*, GetFileState* state, FourCC*, int16_t code, intptr_t a,
                      intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) {
    if (!seen) return 0;
    seen->state = state;
    if (code == gfNoticeDevice) {
        seen->chosenFiles.push_back("device " + std::to_string(a));
        // Volume 1 gets 0 back, so the dialog switches to it itself.
        return a == 2 ? 1 : 0; // the computer volume is the caller's business
    }
    return 0;
}

// DEV1 switches to volume 1, whose first entry is deskfile.txt; DEV2 is taken by the callback, so
// the volume stays 1, and the dialog writes 1 back to the caller's volume.
TEST_F(GetFileDialogTest, VolumeButtonsSwitchVolumesUnlessTheCallbackTakesThem) {
    file("docfile.txt");
    write_host_file(home.path() + "/Desktop/deskfile.txt", "d");
    int16_t afterDesk = -1, afterComp = -1;
    std::string deskFirst;
    steps({[] { tap("DEV1"); },
           [&] {
               afterDesk = *record.state->volume;
               const char* n = nullptr;
               GUI_GetFileEntry(record.state, 0, nullptr, nullptr, &n, nullptr, nullptr);
               deskFirst = n ? n : "";
           },
           [] { tap("DEV2"); }, [&] { afterComp = *record.state->volume; }, [] { key(vkEscape); }});
    std::strcpy(path, "/");
    record.state = nullptr;
    FourCC exit = 0;
    ASSERT_EQ(
        GUI_DialogGetFile(FCC("TgfA"), &exit, &volume, path, name, {{gfTagAction, &device_action}}),
        0);
    EXPECT_EQ(afterDesk, 1);
    EXPECT_EQ(deskFirst, "deskfile.txt");
    EXPECT_EQ(afterComp, 1); // handled by the callback: no switch
    EXPECT_EQ(record.chosenFiles, (std::vector<std::string>{"device 1", "device 2"}));
    EXPECT_EQ(volume, 1);
}

using TextViewerTest = DialogTest;

TEST_F(TextViewerTest, ShowsTheTextWithItsFirstLineOrTheGivenTitle) {
    struct Case {
        const char* title;
        const char* expected;
    };
    // Text 1 is the one-line program name, shorter than 39 characters.
    const Case cases[] = {{nullptr, "Vaultrix Desktop - Brightfen Software"}, {"Help", "Help"}};
    // Without a title the form's title is the text's first line; with "Help" that is shown
    // instead, and the text field holds the same text in both cases.
    for (const Case& c : cases) {
        std::string title, text;
        script({[&] {
            Form* top = GUI_FormFind(0);
            ASSERT_NE(top, nullptr);
            title = top->title ? top->title : "";
            text = label(top_object("TEXT"));
            if (c.title) save_gallery("text_viewer");
            key(vkEscape);
        }});
        EXPECT_EQ(GUI_ShowTextResource(1, c.title), 0);
        EXPECT_EQ(title, c.expected);
        EXPECT_EQ(text, "Vaultrix Desktop - Brightfen Software");
    }
    // An unknown text id returns errTextViewerNoText.
    EXPECT_EQ(GUI_ShowTextResource(FCC("Nope")), errTextViewerNoText);
}

// Relative luminance and contrast ratio as WCAG 2 defines them.
double luminance(uint32_t rgb) {
    // Each 8-bit channel is scaled to 0 to 1 and linearised; white gives 1 and black 0.
    auto channel = [](uint32_t c8) {
        const double c = c8 / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(rgb >> 16 & 0xFF) + 0.7152 * channel(rgb >> 8 & 0xFF) +
           0.0722 * channel(rgb & 0xFF);
}
double contrast(uint32_t a, uint32_t b) {
    const double la = luminance(a), lb = luminance(b);
    // The ratio runs from 1 for equal colours to 21 for black on white: (1 + 0.05) / (0 + 0.05).
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What the viewer showed of text TxLg (longer than its field) and where
// its first visible line stood after each step.
struct LongText {
    double textContrast = 0;
    int barColours = 0;
    int16_t visible = 0;
    std::vector<int16_t> firstLines;
};

// The pixels of a rectangle of the top form (form coordinates): the most
// common colour (the background) and the one that differs most from it.
void background_and_ink(const Rect& r, uint32_t* background, uint32_t* ink) {
    // If the rectangle holds one colour only, the ink returned equals the background.
    Form* top = GUI_FormFind(0);
    std::map<uint32_t, int> seen;
    for (int32_t y = r.top; y < r.top + r.height; ++y)
        for (int32_t x = r.left; x < r.left + r.width; ++x)
            ++seen[guienv::window_pixel(top->rect.left + x, top->rect.top + y)];
    *background = std::max_element(seen.begin(), seen.end(), [](auto& a, auto& b) {
                      return a.second < b.second;
                  })->first;
    *ink = *background;
    // Picks the colour with the highest contrast against the background, not the second most
    // common one.
    for (const auto& [colour, count] : seen)
        if (contrast(colour, *background) > contrast(*ink, *background)) *ink = colour;
}

TEST_F(TextViewerTest, LongTextReadsAsTextAndScrollsByBarAndWheel) {
    LongText seen;
    auto field = [] { return top_object("TEXT"); };
    auto note = [&] { seen.firstLines.push_back(field()->edit->firstLine); };
    // Taps on the bar: x a few pixels inside the field's right edge.
    auto tap_bar = [&](int32_t fromTop) {
        const Rect r = field()->rect;
        tap_form(r.left + r.width - 4, r.top + fromTop);
    };
    script({[&] {
                FormObject* f = field();
                ASSERT_NE(f, nullptr);
                ASSERT_NE(f->edit, nullptr);
                save_gallery("text_viewer_long");
                // The count of whole lines that fit in the field, the page size a trough tap is
                // expected to scroll.
                seen.visible = static_cast<int16_t>(f->rect.height / TXT_LineHeight(f->font));
                // The left half of the field holds only text.
                const Rect r = f->rect;
                uint32_t back = 0, ink = 0;
                // Only the left half is measured, so the bar at the right edge cannot count as
                // ink.
                background_and_ink(Rect{r.left, r.top, static_cast<int16_t>(r.width / 2), r.height},
                                   &back, &ink);
                seen.textContrast = contrast(back, ink);
                std::set<uint32_t> bar;
                Form* top = GUI_FormFind(0);
                // A one-pixel column 4 pixels inside the right edge, the same x that tap_bar uses.
                for (int32_t y = r.top; y < r.top + r.height; ++y)
                    bar.insert(guienv::window_pixel(top->rect.left + r.left + r.width - 4,
                                                    top->rect.top + y));
                seen.barColours = static_cast<int>(bar.size());
                note();
                // 3 pixels above the field's bottom edge, on the down arrow.
                tap_bar(r.height - 3); // the down arrow
            },
            [&] {
                note();
                // 18 pixels above the down-arrow tap, in the trough below the knob.
                tap_bar(field()->rect.height - 3 - 8 * 2 - 2); // the trough above that arrow
            },
            [&] {
                note();
                // Wheel 3 is expected to move down one line and wheel -3 one line back.
                HEADLESS().push_wheel(3);
            },
            [&] {
                note();
                HEADLESS().push_wheel(-3);
            },
            [&] {
                note();
                tap_bar(3); // the up arrow
            },
            [&] {
                note();
                key(vkEscape);
            }});
    EXPECT_EQ(GUI_ShowTextResource(FCC("TxLg")), 0);
    // 7:1 or more between background and ink in the text half.
    EXPECT_GE(seen.textContrast, 7.0) << "read-only text must not look disabled";
    EXPECT_GE(seen.barColours, 3) << "trough, arrows and knob along the right edge";
    ASSERT_GT(seen.visible, 1);
    const int16_t v = seen.visible;
    // Down arrow: one line; trough below the knob: a page; wheel down and
    // up: a line each; up arrow: one line back.
    EXPECT_EQ(seen.firstLines,
              (std::vector<int16_t>{0, 1, static_cast<int16_t>(1 + v), static_cast<int16_t>(2 + v),
                                    static_cast<int16_t>(1 + v), static_cast<int16_t>(v)}));
}

} // namespace
} // namespace dlgtest

namespace dlgtest {
namespace {

// A database file of the type and creator in folder dir of volume 0.
void make_database(const char* dir, const char* name, FourCC type, FourCC creator) {
    // Opens name in folder dir of volume 0 for writing and sets its header name, type and creator.
    FileRef* db = nullptr;
    ASSERT_EQ(FILE_Open(&db, 0, dir, name, fileModeReadWrite), 0);
    EXPECT_EQ(DB_SetInfo(db, 0, name, nullptr, nullptr, nullptr, nullptr, nullptr, &type, &creator),
              0);
    FILE_Close(&db);
}

int16_t list_filter(int32_t, int16_t, const char*, const char* name, uint32_t, uintptr_t user,
                    uint32_t flags, uint32_t, const void** extra, int32_t* extraSize) {
    // Folders are hidden; everything else is listed with its name reversed
    // as the extra data, and the user data names one entry to mask.
    static char reversed[kFileListNameMax];
    // Returns 0 to hide an entry, 1 to list it, and 2 to list it masked.
    if (flags & gfEntryDir) return 0;
    const size_t n = std::strlen(name);
    // The same static buffer is filled on every call; the distinct extras read back below show
    // each entry kept its own.
    for (size_t i = 0; i < n; i++)
        reversed[i] = name[n - 1 - i];
    reversed[n] = 0;
    *extra = reversed;
    *extraSize = static_cast<int32_t>(n + 1);
    // user is the text passed through gfTagFilterData, "Cards.PDB" in the test below.
    return std::strcmp(name, reinterpret_cast<const char*>(user)) == 0 ? 2 : 1;
}

// Only type Data and creator VxRb pass: Memo differs in the case of both codes and Templates in
// type, readme.txt is not one of these databases, and the folder sub is hidden by the filter.
TEST_F(GetFileDialogTest, TypeAndCreatorPassesListOnlyMatchingDatabases) {
    ::mkdir((home.path() + "/Documents/stores").c_str(), 0755);
    make_database("/stores/", "Bank.PDB", FCC("Data"), FCC("VxRb"));
    make_database("/stores/", "Cards.PDB", FCC("Data"), FCC("VxRb"));
    make_database("/stores/", "Memo.PDB", FCC("DATA"), FCC("memo"));
    make_database("/stores/", "Templates.PDB", FCC("TMPL"), FCC("VxRb"));
    file("stores/readme.txt", "plain text");
    file("stores/sub/x.txt");
    std::vector<std::string> listed;
    std::vector<uint32_t> flagsSeen;
    steps({[&] {
        for (int32_t r = 0; r < record.state->count; r++) {
            const char* n = nullptr;
            const void* extra = nullptr;
            uint32_t flags = 0;
            GUI_GetFileEntry(record.state, r, &flags, nullptr, &n, &extra, nullptr);
            listed.push_back(std::string(n) + "|" + static_cast<const char*>(extra));
            flagsSeen.push_back(flags);
        }
        key(vkEscape);
    }});
    std::strcpy(path, "/stores/");
    record.state = nullptr;
    FourCC exit = 0;
    ASSERT_EQ(GUI_DialogGetFile(FCC("TgfB"), &exit, &volume, path, name,
                                {{gfTagAction, &record_action},
                                 {gfTagFilter, &list_filter},
                                 {gfTagFilterData, "Cards.PDB"},
                                 {gfTagFlags, gfSortByExtraText},
                                 {gfTagType, FCC("Data")},
                                 {gfTagCreator, FCC("VxRb")}}),
              0);
    // Sorted by the reversed names: "BDP.knaB" before "BDP.sdraC".
    EXPECT_EQ(listed, (std::vector<std::string>{"Bank.PDB|BDP.knaB", "Cards.PDB|BDP.sdraC"}));
    ASSERT_EQ(flagsSeen.size(), 2u);
    // Bank is listed plain, while Cards, named by the filter data, carries the masked flag.
    EXPECT_EQ(flagsSeen[0] & gfEntryMasked, 0u);
    EXPECT_NE(flagsSeen[1] & gfEntryMasked, 0u);
}

} // namespace
} // namespace dlgtest

// Debug output: channels with debug mode off and on, the text file's row
// rule, the 255-character cut, the debug-mode switch, and bad-tag lines
// reaching the reporter channel.
#include "vesk/common/debug.h"

#include "tests/support/test_env.h"
#include "vesk/common/memory.h"
#include "vesk/plat_src/file/fileio.h"
#include "vesk/plat_src/host/headless/headless.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The lines live in a function-local static so that collect, a plain function pointer with no
// captures, can reach them; SetUp empties them before each test.
std::vector<std::string>& reported() {
    static std::vector<std::string> lines;
    return lines;
}

// Reporter sink installed by SetUp: each line that reaches the reporter channel is stored as one
// string, in the order it was written.
void collect(const char* line) { reported().push_back(line); }

class DebugOutput : public ::testing::Test {
  protected:
    // Memory and files start before debug output, and the sink is set only after DBG_Start; the
    // collected lines and the headless host's recorded message boxes are then emptied so each test
    // sees only its own output.
    void SetUp() override {
        ASSERT_EQ(MEM_Init(), 0);
        ASSERT_EQ(FILE_Init(), 0);
        ASSERT_EQ(DBG_Start(), 0);
        DBG_SetReporterSink(collect);
        reported().clear();
        HEADLESS().message_boxes.clear();
    }
    // Undoes SetUp in reverse order, taking the sink away before debug output stops.
    void TearDown() override {
        DBG_SetReporterSink(nullptr);
        DBG_Stop();
        FILE_Shutdown();
        MEM_Shutdown();
    }

    // Types the switching sequence ".dbg" with the given level.
    void switch_debug_mode(uint16_t level) {
        // The fourth matching character completes the sequence and toggles debug mode, so calling
        // this twice with a nonzero level turns the mode on and then off again.
        for (char c : std::string(".dbg")) DBG_FeedKey(c, ".dbg", level);
    }

    // The text file of a volume's application folder, or "" when missing.
    std::string text_file(int16_t volume) {
        FileRef* f = nullptr;
        // Any nonzero result from FILE_Open is treated as "no file", so a missing file and one
        // that cannot be opened both read as "".
        if (FILE_Open(&f, volume, "!", kDbgTextFile, fileModeRead) != 0) return "";
        // The host path is taken while the file is still open, and the bytes are then read
        // straight from the host file.
        std::string path = FILE_HostPath(f);
        FILE_Close(&f);
        return read_host_file(path);
    }

    // Every path the tests build, such as home_.path() + "/test_debug/", lies under this object's
    // folder, so the files on disk are the test's own.
    TempHome home_;
};

// Upper-case REPO and dbgChannelReporter always write; lower-case repo writes only in debug mode;
// MEMO, memo, mixed-case RePo, the default channel and the raw value 7 never reach the reporter.
TEST_F(DebugOutput, LowerCaseChannelsWriteOnlyInDebugMode) {
    struct Case {
        uint32_t channel;
        bool writesWhenOff;
        bool writesWhenOn;
    } cases[] = {
        {FCC("REPO"), true, true},  {dbgChannelReporter, true, true}, {FCC("repo"), false, true},
        {FCC("MEMO"), false, false}, {FCC("memo"), false, false},     {FCC("RePo"), false, false},
        {dbgChannelDefault, false, false}, {7, false, false},
    };
    // The off pass must run first, because the on pass switches debug mode on with level 1 and
    // leaves it on.
    for (bool on : {false, true}) {
        if (on) switch_debug_mode(1);
        ASSERT_EQ(DBG_Level(), on ? 1 : 0);
        for (const Case& c : cases) {
            reported().clear();
            EXPECT_EQ(DBG_Print(c.channel, 0, 0, 0, "line %ld of %t", 7, FCC("SYNC")), 0);
            const bool expected = on ? c.writesWhenOn : c.writesWhenOff;
            // Exactly one line when the channel writes and none when it does not; the channel
            // value in hex and the mode are printed on failure.
            ASSERT_EQ(reported().size(), expected ? 1u : 0u) << std::hex << c.channel << " on " << on;
            if (expected) {
                EXPECT_EQ(reported()[0], "line 7 of SYNC");
            }
        }
    }
    // None of these channels, in either mode, opens a message box.
    EXPECT_TRUE(HEADLESS().message_boxes.empty());
}

// The named constant and the literal code MBOX both open a box with the fixed title and the
// formatted line as its text.
TEST_F(DebugOutput, MessageBoxChannelShowsTheLine) {
    EXPECT_EQ(DBG_Print(dbgChannelMessageBox, 0, 0, 0, "%s failed", "Sync"), 0);
    EXPECT_EQ(DBG_Print(FCC("MBOX"), 0, 0, 0, "second"), 0);
    ASSERT_EQ(HEADLESS().message_boxes.size(), 2u);
    EXPECT_EQ(HEADLESS().message_boxes[0].title, "VESK Debug Output");
    EXPECT_EQ(HEADLESS().message_boxes[0].text, "Sync failed");
    EXPECT_EQ(HEADLESS().message_boxes[1].text, "second");
}

// The cut applies to the formatted line: "ab" plus 300 x is 302 characters, so the box keeps "ab"
// and 253 x, 255 in all.
TEST_F(DebugOutput, LinesAreCutAt255Characters) {
    const std::string longText(300, 'x');
    DBG_Print(FCC("REPO"), 0, 0, 0, "%s", longText.c_str());
    DBG_Print(FCC("MBOX"), 0, 0, 0, "ab%s", longText.c_str());
    ASSERT_EQ(reported().size(), 1u);
    EXPECT_EQ(reported()[0], std::string(255, 'x'));
    ASSERT_EQ(HEADLESS().message_boxes.size(), 1u);
    EXPECT_EQ(HEADLESS().message_boxes[0].text, "ab" + std::string(253, 'x'));
}

// The file seeded with "old" under test_debug is what volDocuments resolves to here, and text_file
// reads it back through FILE_Open.
TEST_F(DebugOutput, TextFileStartsANewLineOnlyForANewRow) {
    write_host_file(home_.path() + "/test_debug/" + kDbgTextFile, "old");
    ASSERT_EQ(text_file(volDocuments), "old");
    const struct {
        int16_t row;
        const char* text;
    } lines[] = {{0, "a"}, {0, "b"}, {1, "c"}, {1, "d"}, {-1, "e\nf"}, {-1, "g"}, {0, "h"}};
    for (const auto& l : lines) EXPECT_EQ(DBG_Print(FCC("TEXT"), 0, 0, l.row, "%s", l.text), 0);
    // The first line after start continues the file's last line (the
    // remembered row starts at 0); line feeds inside a line become CR LF.
    EXPECT_EQ(text_file(volDocuments), "oldab\ncd\ne\r\nf\ng\nh");
    // Nothing was written to the desktop volume's file, so the documents volume was the only one
    // used.
    EXPECT_EQ(text_file(volDesktop), "");
}

// Volume volDesktop, volDesktop + 3 and -2 all end up in the desktop file; row -1 opens a new line
// even in a freshly made file, which gives the leading "\n".
TEST_F(DebugOutput, TextFileGoesToTheFirstVolumeTriedOnly) {
    for (int16_t volume : {volDesktop, static_cast<int16_t>(volDesktop + 3), static_cast<int16_t>(-2)}) {
        SCOPED_TRACE(volume);
        // The desktop volume's text file sits directly in the home folder here; removing it makes
        // each pass start with no file.
        std::filesystem::remove(home_.path() + "/" + kDbgTextFile);
        EXPECT_EQ(DBG_Print(dbgChannelText, volume, 0, -1, "on the desktop"), 0);
        EXPECT_EQ(text_file(volDesktop), "\non the desktop");
    }
    EXPECT_EQ(text_file(volDocuments), "");

    // A text file that cannot be opened is an error; no other volume is
    // tried.
    std::filesystem::create_directories(home_.path() + "/test_debug/" + kDbgTextFile);
    // A folder with the file's name makes the open fail, and the print returns errDebugNotStarted;
    // the desktop file keeps its earlier content, so no fallback write happened.
    EXPECT_EQ(DBG_Print(dbgChannelText, volDocuments, 0, 0, "lost"), errDebugNotStarted);
    EXPECT_EQ(text_file(volDesktop), "\non the desktop");
}

// Each matching character returns how many characters now match, 1 to 3, and the completing
// character returns 0 and toggles the mode.
TEST_F(DebugOutput, SwitchingSequenceTogglesDebugMode) {
    const uint32_t before = HEADLESS().ticks();
    std::vector<uint16_t> matched;
    for (char c : std::string(".dbg")) matched.push_back(DBG_FeedKey(c, ".dbg", 3));
    EXPECT_EQ(matched, (std::vector<uint16_t>{1, 2, 3, 0}));
    EXPECT_EQ(DBG_Level(), 3);
    // Completing the sequence advances the host clock by 1000 ticks.
    EXPECT_EQ(HEADLESS().ticks() - before, 1000u); // the pause that shows the change

    // A wrong character in the middle restarts the match.
    matched.clear();
    // ".dx.dbg" gives 1, 2 for ".d", 0 for the wrong 'x', then 1, 2, 3, 0 for ".dbg"; the
    // completion toggles the mode that was on at level 3 back off.
    for (char c : std::string(".dx.dbg")) matched.push_back(DBG_FeedKey(c, ".dbg", 3));
    EXPECT_EQ(matched, (std::vector<uint16_t>{1, 2, 0, 1, 2, 3, 0}));
    EXPECT_EQ(DBG_Level(), 0);

    // Level 0 leaves debug mode off.
    switch_debug_mode(0);
    // Completing the sequence with level 0 from off leaves the level at 0; the next completion
    // with level 2 turns the mode on at level 2.
    EXPECT_EQ(DBG_Level(), 0);
    switch_debug_mode(2);
    EXPECT_EQ(DBG_Level(), 2);
}

// Both the named constants and the literal codes SCRN and REPO give the same info; only the screen
// channel reports a size, 32 columns by 7 rows.
TEST_F(DebugOutput, ChannelInfoDescribesEachChannel) {
    struct Case {
        uint32_t channel;
        FourCC code;
        const char* name;
        int16_t columns;
        int16_t rows;
        uint32_t kind;
    } cases[] = {
        {dbgChannelDefault, 0, "Null", 0, 0, 0},
        {dbgChannelScreen, FCC("SCRN"), "Screen", 32, 7, 1},
        {dbgChannelText, FCC("TEXT"), "Text File", 0, 0, 3},
        {dbgChannelReporter, FCC("REPO"), "Reporter", 0, 0, 3},
        {dbgChannelMessageBox, FCC("MBOX"), "MessageBox", 0, 0, 0},
        {FCC("SCRN"), FCC("SCRN"), "Screen", 32, 7, 1},
        {FCC("REPO"), FCC("REPO"), "Reporter", 0, 0, 3},
    };
    for (const Case& c : cases) {
        // Each output starts at a value the table never expects, so every field the call writes is
        // checked.
        FourCC code = 0xFFFFFFFF;
        const char* name = nullptr;
        const char* description = nullptr;
        int16_t columns = -1, rows = -1;
        uint32_t kind = 99;
        ASSERT_EQ(DBG_ChannelInfo(c.channel, &code, &name, &description, &columns, &rows, &kind), 0)
            << c.name;
        EXPECT_EQ(code, c.code);
        EXPECT_STREQ(name, c.name);
        EXPECT_NE(description, nullptr);
        EXPECT_EQ(columns, c.columns);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(kind, c.kind);
    }
    // An unknown upper-case code is refused with errDebugBadChannel, while lower-case text gives
    // errFail as long as debug mode is off.
    EXPECT_EQ(DBG_ChannelInfo(FCC("MEMO"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              errDebugBadChannel);
    EXPECT_EQ(DBG_ChannelInfo(FCC("text"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              errFail);
    // Once debug mode is on, lower-case text is accepted and reports the upper-case code TEXT.
    switch_debug_mode(1);
    FourCC code = 0;
    EXPECT_EQ(DBG_ChannelInfo(FCC("text"), &code, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(code, FCC("TEXT"));
}

TEST_F(DebugOutput, BadTagLinesReachTheReporterWhileStarted) {
    // TAG_BadParams returns its second argument, and while debug output runs its line goes to the
    // reporter sink.
    EXPECT_EQ(TAG_BadParams("GUI_DialogGetFile", 0xF001), 0xF001);
    ASSERT_EQ(reported().size(), 1u);
    EXPECT_EQ(reported()[0], "GUI_DialogGetFile: Bad parameters (non-longword aligned tag?)");

    // With debug output stopped, the same message skips the sink and is written to standard error
    // with a trailing newline.
    DBG_Stop();
    reported().clear();
    testing::internal::CaptureStderr();
    TAG_BadParams("GUI_FormLoad", 0xF001);
    const std::string fallback = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(reported().empty());
    EXPECT_EQ(fallback, "GUI_FormLoad: Bad parameters (non-longword aligned tag?)\n");
    // Restarted so that TearDown's DBG_Stop finds debug output running.
    ASSERT_EQ(DBG_Start(), 0);
}

// Without a sink, reporter lines go to standard error; a line without a newline gets one, and
// "ended\n" does not get a second.
TEST_F(DebugOutput, ReporterWritesToStandardErrorByDefault) {
    DBG_SetReporterSink(nullptr);
    testing::internal::CaptureStderr();
    DBG_Print(FCC("REPO"), 0, 0, 0, "Try drive '%s'", "E:/");
    DBG_Print(FCC("REPO"), 0, 0, 0, "ended\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Try drive 'E:/'\nended\n");
}

// While stopped, prints on any channel return errDebugNotStarted and DBG_FeedKey returns 0;
// nothing reaches the sink or a message box.
TEST_F(DebugOutput, NothingIsWrittenWhileStopped) {
    DBG_Stop();
    EXPECT_EQ(DBG_Print(FCC("REPO"), 0, 0, 0, "lost"), errDebugNotStarted);
    EXPECT_EQ(DBG_Print(FCC("MBOX"), 0, 0, 0, "lost"), errDebugNotStarted);
    EXPECT_EQ(DBG_FeedKey('.', ".dbg", 1), 0);
    EXPECT_TRUE(reported().empty());
    EXPECT_TRUE(HEADLESS().message_boxes.empty());
    // Restarted so that TearDown's DBG_Stop finds debug output running.
    ASSERT_EQ(DBG_Start(), 0);
}

} // namespace

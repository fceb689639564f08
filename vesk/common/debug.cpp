#include "vesk/common/debug.h"

#include "vesk/common/memory.h"
#include "vesk/plat_src/file/fileio.h"
#include "vesk/plat_src/graphics/surface.h"
#include "vesk/plat_src/host/host.h"
#include "vesk/plat_src/text/fonts.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr FourCC kScreen = FCC("SCRN");
constexpr FourCC kText = FCC("TEXT");
constexpr FourCC kReporter = FCC("REPO");
constexpr FourCC kMessageBox = FCC("MBOX");
constexpr FourCC kLowerCaseBits = 0x20202020;

// The screen channel writes into a 160-pixel-high area in lines of
// display scale * 11 / 256 pixels; the display scale is 512 until the
// platform values can tell otherwise.
constexpr int32_t kScreenAreaHeight = 160;
constexpr int32_t kDisplayScale = 512;
constexpr int16_t kScreenColumns = 32;
constexpr int16_t kScreenLineHeight = static_cast<int16_t>(kDisplayScale * 11 / 256);
constexpr int16_t kScreenRows = static_cast<int16_t>(kScreenAreaHeight / kScreenLineHeight);

constexpr uint32_t kAttrTakesFiles = 0x200;

struct DebugGlobals {
    FourCC defaultChannel; // never set here, so channel 0 discards
    uint16_t reserved1;
    int16_t lastRow;
    uint32_t mode; // high 16 bits: level (0 off); low 8 bits: characters matched
    uint32_t reserved2;
};

struct ChannelRow {
    FourCC code;
    const char* name;
    const char* description;
    int16_t columns;
    int16_t rows;
    uint32_t kind;
};

constexpr ChannelRow kNullChannel = {0, "Null", "Discards debug text", 0, 0, 0};
constexpr ChannelRow kChannels[] = {
    {kScreen, "Screen", "Draws debug text directly to screen display", kScreenColumns,
     kScreenRows, 1},
    {kText, "Text File", "Outputs debug text to file in root of first stdio-capable device", 0, 0,
     3},
    {kReporter, "Reporter", "Outputs debug text to simulator console", 0, 0, 3},
    {kMessageBox, "MessageBox", "Outputs text to a popup window", 0, 0, 0},
};

DebugGlobals* debug_globals() {
    DebugGlobals* g = nullptr;
    return MEM_GlobalsGet(&g, keyDebug) == 0 ? g : nullptr;
}

uint16_t level_of(const DebugGlobals* g) { return g ? static_cast<uint16_t>(g->mode >> 16) : 0; }

bool is_lower_channel(FourCC code) {
    for (const ChannelRow& row : kChannels)
        if (code == (row.code | kLowerCaseBits)) return true;
    return code == (FCC("MEMO") | kLowerCaseBits);
}

// What a channel argument stands for: a selector becomes its code; a
// lower-case code becomes its upper-case one. lowerBlocked is set when the
// code is lower-case and debug mode is off.
FourCC resolve(const DebugGlobals* g, uint32_t channel, bool* lowerBlocked) {
    *lowerBlocked = false;
    if (channel == dbgChannelDefault) return g ? g->defaultChannel : 0;
    if (channel <= dbgChannelMessageBox) return kChannels[channel - 1].code;
    if (is_lower_channel(channel)) {
        if (level_of(g) == 0) *lowerBlocked = true;
        return channel & ~kLowerCaseBits;
    }
    return channel;
}

const ChannelRow* row_of(FourCC code) {
    for (const ChannelRow& row : kChannels)
        if (row.code == code) return &row;
    return nullptr;
}

DbgReporterSink reporter_sink = nullptr;

void to_reporter(const char* line) {
    if (reporter_sink) {
        reporter_sink(line);
        return;
    }
    // No reporter tool exists here; the developer console is standard error.
    const size_t length = std::strlen(line);
    std::fputs(line, stderr);
    if (length == 0 || line[length - 1] != '\n') std::fputc('\n', stderr);
    std::fflush(stderr);
}

// Appends to the text file of the first volume, from `volume` on and
// wrapping around, that takes ordinary files. Only that volume is tried.
Err to_text_file(const DebugGlobals* g, int16_t volume, int16_t row, const char* line) {
    const int16_t count = FILE_VolumeCount();
    if (count <= 0) return 0;
    const int start = ((volume % count) + count) % count;
    for (int k = 0; k < count; ++k) {
        const int16_t v = static_cast<int16_t>((start + k) % count);
        if (!(FILE_VolumeFlags(v) & kAttrTakesFiles)) continue;
        FileRef* f = nullptr;
        if (FILE_Open(&f, v, "!", kDbgTextFile, fileModeReadWrite) != 0 &&
            FILE_Open(&f, v, "!", kDbgTextFile, fileModeWrite) != 0)
            return errDebugNotStarted;
        FILE_Seek(f, 0, fileSeekEnd);
        std::string bytes;
        // Lines printed with the same row continue one line of the file.
        if (row != g->lastRow || row == -1) bytes.push_back('\n');
        for (const char* p = line; *p; ++p) {
            if (*p == '\n') bytes.push_back('\r');
            bytes.push_back(*p);
        }
        FILE_Write(f, bytes.data(), static_cast<int32_t>(bytes.size()));
        FILE_Close(&f);
        return 0;
    }
    return 0;
}

// Draws a line straight onto the main window with the default text
// settings. Without the graphics or text module nothing is drawn.
void to_screen(uint16_t column, int16_t row, const char* line) {
    Surface* screen = nullptr;
    if (SURF_GetScreen(&screen) != 0) return;
    const int16_t x = (column & 0x8000) ? 0 : static_cast<int16_t>(column * 5);
    TXT_DrawText(screen, nullptr, line, 0, x, static_cast<int16_t>(row * kScreenLineHeight));
    SURF_Free(&screen);
}

// The row a line goes to on the screen channel: a negative row asks for
// the one after the last, wrapping to the top of the debug area.
int16_t screen_row(const DebugGlobals* g, int16_t row) {
    if (row >= 0) return row;
    const int16_t next = static_cast<int16_t>(g->lastRow + 1);
    return (next < 0 || next >= kScreenRows) ? 0 : next;
}

void report_bad_tag(const char* line) { DBG_Print(kReporter, 0, 0, 0, "%s", line); }

} // namespace

Err DBG_Start() {
    if (debug_globals()) return 0;
    DebugGlobals* g = nullptr;
    if (MEM_GlobalsNew(&g, keyDebug) != 0) return errDebugNoMemory;
    TAG_SetReporter(report_bad_tag);
    return 0;
}

void DBG_Stop() {
    if (!debug_globals()) return;
    TAG_SetReporter(nullptr);
    MEM_GlobalsDelete(keyDebug);
}

Err DBG_VPrint(uint32_t channel, int16_t volume, uint16_t column, int16_t row,
               const char* format, FmtArgs args) {
    DebugGlobals* g = debug_globals();
    if (!g) return errDebugNotStarted;
    bool lowerBlocked = false;
    const FourCC code = resolve(g, channel, &lowerBlocked);
    if (lowerBlocked || !row_of(code)) return 0;

    char line[kDbgLineMax + 1];
    STR_VPrintf(line, sizeof line, format ? format : "", args);

    if (code == kMessageBox) {
        HOST().message_box("VESK Debug Output", line);
    } else if (code == kReporter) {
        to_reporter(line);
    } else if (code == kScreen) {
        row = screen_row(g, row);
        to_screen(column, row, line);
    } else if (code == kText) {
        const Err err = to_text_file(g, volume, row, line);
        if (err != 0) return err;
    }
    g->lastRow = row;
    return 0;
}

Err DBG_ChannelInfo(uint32_t channel, FourCC* code, const char** name, const char** description,
                    int16_t* columns, int16_t* rows, uint32_t* kind) {
    const DebugGlobals* g = debug_globals();
    bool lowerBlocked = false;
    const FourCC resolved = resolve(g, channel, &lowerBlocked);
    const ChannelRow* row = channel == dbgChannelDefault ? &kNullChannel : row_of(resolved);
    if (!row) return errDebugBadChannel;
    if (lowerBlocked) return errFail;
    if (code) *code = channel == dbgChannelDefault ? resolved : row->code;
    if (name) *name = row->name;
    if (description) *description = row->description;
    if (columns) *columns = row->columns;
    if (rows) *rows = row->rows;
    if (kind) *kind = row->kind;
    return 0;
}

uint16_t DBG_FeedKey(char key, const char* sequence, uint16_t level) {
    DebugGlobals* g = debug_globals();
    if (!g) return 0;
    // The match count has 8 bits, so longer sequences can never complete.
    size_t length = sequence ? std::strlen(sequence) : 0;
    if (length > 0xFF) length = 0;
    uint32_t matched = g->mode & 0xFF;
    uint32_t current = g->mode >> 16;
    if (matched < length && key == sequence[matched])
        ++matched;
    else
        matched = 0;
    if (length > 0 && matched == length) {
        current = current == 0 ? level : 0;
        g->mode = current << 16;
        if (current != 0)
            DBG_Print(kScreen, 0, 0x8000, 0, "Debug Mode On (level %ld) ", current);
        else
            DBG_Print(kScreen, 0, 0x8000, 0, "Debug Mode Off ");
        HOST().sleep(1000);
        matched = 0;
    }
    g->mode = (current << 16) | matched;
    return static_cast<uint16_t>(g->mode & 0xFFFF);
}

void DBG_SetReporterSink(DbgReporterSink sink) { reporter_sink = sink; }

DbgReporterSink DBG_ReporterSink() { return reporter_sink; }

uint16_t DBG_Level() { return level_of(debug_globals()); }

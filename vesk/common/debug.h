// Debug output: diagnostic lines sent through named channels.
//
// A channel is a selector 1 to 4 or a FourCC:
//   0  the default channel (none is set, so it discards)
//   1  SCRN  lines drawn on the screen at a column and row
//   2  TEXT  lines appended to "VESK Debug Output.txt" in the application
//            folder of the first volume that takes ordinary files
//   3  REPO  lines for the developer console (standard error here)
//   4  MBOX  a message box per line
// The lower-case codes scrn, text, repo and memo name the same channels but
// write only while debug mode is on; MEMO and every other code discard.
//
// Nothing in this module logs record contents by itself: callers decide what
// a line holds and must keep secrets out of it. Single-threaded.
#pragma once

#include "vesk/common/strings.h"
#include "vesk/common/vesk_types.h"

constexpr Err errDebugNotStarted = 0xF800; // also: the text file cannot be opened
constexpr Err errDebugBadChannel = 0xF801;
constexpr Err errDebugNoMemory = 0xF803;

// Channel selectors.
constexpr uint32_t dbgChannelDefault = 0;
constexpr uint32_t dbgChannelScreen = 1;
constexpr uint32_t dbgChannelText = 2;
constexpr uint32_t dbgChannelReporter = 3;
constexpr uint32_t dbgChannelMessageBox = 4;

// Formatted lines are cut to this many characters.
constexpr int32_t kDbgLineMax = 255;

// The text file's name, inside the folder "!" of the volume written.
constexpr const char kDbgTextFile[] = "VESK Debug Output.txt";

// Creates the module's record (debug mode off) and routes the bad-tag
// reports of tag lists to REPO. Calling it again while started does
// nothing. 0, or errDebugNoMemory when the record cannot be made.
Err DBG_Start();

// Removes the record and the bad-tag route; later prints fail.
void DBG_Stop();

// Formats a line (STR_VPrintf, cut to kDbgLineMax characters) and sends it
// to the channel. volume: the first volume tried by the text file channel.
// column: the screen channel's column (bit 0x8000 means column 0). row: the
// screen and text file row, -1 for "next"; the text file starts a new line
// when the row differs from the last one written or is -1. 0 (also when the
// channel discards); errDebugNotStarted when the module is not started or
// the text file cannot be opened.
Err DBG_VPrint(uint32_t channel, int16_t volume, uint16_t column, int16_t row,
               const char* format, FmtArgs args);

template <class... A>
Err DBG_Print(uint32_t channel, int16_t volume, uint16_t column, int16_t row, const char* format,
              A... args) {
    const uintptr_t slots[sizeof...(A) + 1] = {vesk_slot(args)..., 0};
    return DBG_VPrint(channel, volume, column, row, format, FmtArgs(slots, sizeof...(A)));
}

// Where REPO lines go: null (the default) writes them to standard error,
// the developer console of this platform; a sink gets each formatted line
// instead (an embedding tool or a test).
using DbgReporterSink = void (*)(const char* line);
void DBG_SetReporterSink(DbgReporterSink sink);
// The sink in force (null for standard error).
DbgReporterSink DBG_ReporterSink();

// Describes a channel for the diagnostics screen; any output may be null.
// The name and description are static texts. columns and rows are 0 except
// for the screen channel. 0; errDebugBadChannel for an unknown channel;
// errFail for a lower-case channel while debug mode is off.
Err DBG_ChannelInfo(uint32_t channel, FourCC* code, const char** name, const char** description,
                    int16_t* columns, int16_t* rows, uint32_t* kind);

// Feeds one typed character to the debug-mode switch. Typing the whole
// sequence switches debug mode on at the given level (or reports it off
// when the level is 0), or off when it is on; the new state is shown on
// the screen channel and the program pauses one second. A character that
// does not continue the sequence restarts the match. Returns the low 16
// bits of the mode word (the number of characters matched so far); 0 when
// the module is not started.
uint16_t DBG_FeedKey(char key, const char* sequence, uint16_t level);

// The current debug level, 0 when debug mode is off or the module is not
// started.
uint16_t DBG_Level();

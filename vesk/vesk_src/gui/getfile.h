// The library's file and database chooser and its text viewer.
//
// GUI_DialogGetFile runs a caller-supplied form holding a list area (a hot
// spot tagged LIST) and optional navigation controls, lists one directory
// of one volume (files, databases and sub-folders, filtered by name
// patterns or by database type and creator), sorts the entries, draws them
// as rows of icon, name and description, lets the user move between
// volumes and folders, and reports every choice to the caller's action
// callback. The caller decides what an entry is and what choosing it does.
//
// GUI_ShowTextResource shows a text resource in the library's text viewer
// form (10000).
//
// Single-threaded; the form manager, files, graphics and text modules must
// be started.
#pragma once

#include "vesk/common/vesk_types.h"
#include "vesk/plat_src/gui/forms.h"

struct Surface;
struct DrawState;
struct GetFileState;

// Results.
constexpr Err errGetFileBadParams = 0xF001;
constexpr Err errGetFileNoMemory = 0xF204;
constexpr Err errTextViewerNoText = 0xF000;

// The text viewer's form.
constexpr uint32_t kTextViewerForm = 10000;

// Tags of GUI_DialogGetFile.
enum : uint32_t {
    gfTagFilter = 1,       // GetFileFilter
    gfTagAction = 2,       // GetFileAction
    gfTagFilterData = 3,   // user data of the filter
    gfTagUnused = 4,       // kept, not used
    gfTagFlags = 5,        // gf* flags below
    gfTagDescribe = 6,     // GetFileDescribe
    gfTagDescribeData = 7, // user data of describe (default: the state)
    gfTagPatternA = 8,     // name pattern for volumes with flag 0x200000 (list)
    gfTagPatternB = 9,     // name pattern for volumes with flag 0x100000 (list)
    gfTagType = 10,        // database type filter (list)
    gfTagCreator = 11,     // database creator filter (list)
    gfTagIcon = 12,        // GUI_GetFileIconPair(kind, icon) (list)
    gfTagTimer = 13,       // the form's timer period in ms, -1 none
    gfTagEvenBack = 14,    // colours 0xRRGGBB ...
    gfTagOddBack = 15,
    gfTagSelBack = 16,
    gfTagDirText = 17,
    gfTagSelText = 18,
    gfTagDimText = 19,
    gfTagFileText = 20,
    gfTagDirFont = 21, // font numbers
    gfTagFileFont = 22,
};

// The value of tag 12: a database type (or a file kind ".EXT") and the
// bitmap tag of its icon, both in the one pointer-sized value.
constexpr uintptr_t GUI_GetFileIconPair(FourCC kind, FourCC icon) {
    return (static_cast<uintptr_t>(kind) << 32) | icon;
}

// Behaviour flags (tag 5).
enum : uint32_t {
    gfDirsOnly = 0x0001,
    gfFilesOnly = 0x0002,
    gfDimFiles = 0x0004,
    gfDimDirs = 0x0008,
    gfNoSort = 0x0010,
    gfReportMoves = 0x0020,
    gfMarks = 0x0040,
    gfSortByWord = 0x0080,
    gfSortByExtraText = 0x0100,
    gfSortByPointedText = 0x0200,
    gfNoTypeAhead = 0x0400,
    gfLeaders = 0x0800,
    gfDragBar = 0x1000,
    gfSkipHidden = 0x2000,
    gfPageMoves = 0x4000,
};

// Entry flags.
enum : uint32_t {
    gfEntryDir = 0x1,
    gfEntryMasked = 0x2,
    gfEntryAttr02 = 0x4, // listing attribute 0x02 (read-only)
    gfEntryAttr04 = 0x8, // listing attribute 0x04
    gfEntrySecondMark = 0x10,
    gfEntryAttr100 = 0x20, // listing attribute 0x100
    gfEntryAttr20 = 0x40,  // listing attribute 0x20
    gfEntryMarked = 0x8000,
};

// Notices to the action callback (after the form messages 0-15).
enum : int16_t {
    gfNoticeFile = 100,     // a, b, c, d, e, f: row, volume, path, name, flags, activate
    gfNoticeDir = 101,      // the same
    gfNoticeScanned = 102,  // a, b: volume, path; result 2 scans again
    gfNoticeScanning = 104, // a, b: volume, path
    gfNoticeDevice = 105,   // a: volume index; non-zero: handled
};

// Results of the action callback acted on after a handled event.
enum : int16_t {
    gfRescan = 2,
    gfRedraw = 3,
    gfMarkAll = 4,
    gfClearMarks = 5,
};

// Key events the chooser understands besides the standard ones (a key map
// can produce them).
constexpr FourCC kGfDevicePrev = FCC("DPRV");
constexpr FourCC kGfDeviceNext = FCC("DNXT");
constexpr FourCC kGfParentKey = FCC("PARN");
constexpr FourCC kGfRootKey = FCC("ROOT");
constexpr FourCC kGfHomeKey = FCC("HOME");

// The filter: called once per directory entry while scanning. row counts
// the entries offered in this scan from 0. extra and extraSize receive the
// data to keep with the entry (copied at once; the filter keeps ownership
// of the bytes). Returns 0 skip, 1 list, 2 list masked.
using GetFileFilter = int16_t (*)(int32_t row, int16_t volume, const char* path, const char* name,
                                  uint32_t size, uintptr_t user, uint32_t entryFlags,
                                  uint32_t reserved, const void** extra, int32_t* extraSize);

// Describe: called before a row is drawn. name may be rewritten (it holds
// kFileListNameMax bytes). icon and description (descriptionSize bytes)
// are outputs. Returns 0 to let the chooser draw the row, non-zero when the
// callback drew it itself.
using GetFileDescribe = int16_t (*)(int32_t row, int16_t volume, const char* path, char* name,
                                    uint32_t size, uintptr_t user, uint32_t entryFlags,
                                    uint32_t reserved, const void* extra, Surface* surface,
                                    DrawState* pen, const Rect* rowRect, bool selected,
                                    uint32_t* icon, char* description, int16_t descriptionSize);

// Action: sees every form message (by its number, with its arguments)
// before the chooser, and the chooser's notices. result points at the
// dialog's result word. Non-zero for a form message means handled.
using GetFileAction = int16_t (*)(FourCC formTag, Form* form, GetFileState* state, FourCC* result,
                                  int16_t code, intptr_t a, intptr_t b, intptr_t c, intptr_t d,
                                  intptr_t e, intptr_t f);

constexpr int32_t kGfListMax = 15;
constexpr int32_t kGfPathSize = 256;
constexpr int32_t kGfNameSize = 81;
constexpr int16_t kGfDescSize = 40;

// The chooser's state, handed to the action callback. It lives from the
// start of GUI_DialogGetFile to its return (tracking allocator).
struct GetFileState {
    int16_t* volume; // the caller's volume variable
    FourCC* exitTag; // the caller's result, may be null
    char* path;      // the caller's path buffer (kGfPathSize bytes)
    char* name;      // the caller's name buffer (kGfNameSize bytes)
    FourCC formTag;
    Form* form;

    GetFileFilter filter;
    GetFileAction action;
    GetFileDescribe describe;
    uintptr_t filterData;
    uintptr_t unused;
    uintptr_t describeData;
    uint32_t flags;
    int32_t timer;
    uint32_t colours[7]; // even, odd, selected back; dir, selected, dim, file text
    int16_t dirFont, fileFont;
    FourCC patternsA[kGfListMax];
    FourCC patternsB[kGfListMax];
    FourCC types[kGfListMax];
    FourCC creators[kGfListMax];
    FourCC iconKinds[kGfListMax];
    FourCC iconTags[kGfListMax];
    int16_t patternACount, patternBCount, typeCount, creatorCount, iconCount;

    int16_t volumeCount;
    int16_t lastDrawnVolumes; // volume count at the last draw, -1 before
    bool listValid;
    bool upRow; // the ".. (Up)" row is shown

    // The entry store: offsets into the blob.
    uint32_t* index;
    int32_t count, indexCapacity;
    uint8_t* blob;
    int32_t blobUsed, blobCapacity;
    int32_t* order;    // sorted order, or null (then the store order)
    int32_t selection; // -1 none (row number in the list, Up row included)
    int32_t firstVisible;
    int32_t page;
    int32_t rowsPerPage;
    int16_t rowHeight;
    uint32_t* marks;  // marked bits, one per entry, or null
    uint32_t* marks2; // the second set
    bool tracking;
    bool keyMove; // the current choice comes from a key move
    int32_t redrawCounter;
    bool fromSet; // FROM shows where the chooser started
    // What the database passes read of each file (kind, type, creator),
    // by file stamp, so that a rescan opens only the files that changed.
    // Lives as long as the state (tracking allocator).
    struct GetFileKnownDb* known;
    int32_t knownCount, knownCapacity;
};

// Runs the chooser on form formTag. exitTag (may be null) receives how the
// form ended; volume, path (kGfPathSize bytes) and name (kGfNameSize
// bytes) are in/out. Tags above. 0; errGetFileBadParams on a tag outside
// 1-22 or a sixteenth list entry (after a REPO report; nothing is shown);
// errGetFileNoMemory when the state cannot be allocated.
Err GUI_DialogGetFile(FourCC formTag, FourCC* exitTag, int16_t* volume, char* path, char* name,
                      TagList tags = {});

// Shows the text resource (tSTR by id or name) in the text viewer form.
// title (may be null) replaces the form's title; without one, the text's
// first line is the title when it is shorter than 39 characters. 0;
// errTextViewerNoText when the text does not exist; the form's opening
// error.
Err GUI_ShowTextResource(uint32_t textId, const char* title = nullptr);

// ---- Pieces the chooser is made of (also used by its tests) ---------------

// The entry at list row `row` (the Up row included) through the sorted
// order: its flags, size, name and extra data (any output may be null).
// False for a row outside the list.
bool GUI_GetFileEntry(const GetFileState* state, int32_t row, uint32_t* flags, uint32_t* size,
                      const char** name, const void** extra, int32_t* extraSize);

// The free-space line: format (null: the built-in "Free: %ldk/%ld%c") with
// free and total in k or M as the sizes ask. out holds size bytes.
void GUI_GetFileFreeText(char* out, int32_t size, const char* format, uint64_t totalBytes,
                         uint64_t freeBytes);

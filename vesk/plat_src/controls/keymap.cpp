/*
 * Keeps the key-mapping module's record, found in the globals store under keyKeys: the key map in
 * force, the held-key bits and an event queue kept in four parallel arrays. KEY_Start creates the
 * record and builds the map from the key map file and the KMAP resource; KEY_Stop frees both.
 * Posting moves each waiting event one slot up and writes the new one at slot 0; taking reads the
 * highest occupied slot, so events leave in the order they came. Each function looks the record up
 * again and reads a missing record as not started.
 */
#include "vesk/plat_src/controls/keymap.h"

#include "vesk/common/memory.h"
#include "vesk/common/strings.h"
#include "vesk/plat_src/controls/keymap_text.h"
#include "vesk/plat_src/controls/keystate.h"
#include "vesk/plat_src/controls/prefs.h"
#include "vesk/plat_src/file/fileio.h"
#include "vesk/plat_src/file/resource.h"

#include <cstring>

namespace {

constexpr const char* kSrc = "../vesk/plat_src/controls/input";
constexpr const char* kAppDir = "!";
constexpr int32_t kNameMax = 64;

// The module record under key 0xFA00. The queue keeps the newest event at
// index 0; the oldest waits at index count - 1.
struct KeyGlobals {
    uint32_t types[kEventQueueSize];
    uint32_t params1[kEventQueueSize];
    uint32_t params2[kEventQueueSize];
    int16_t sources[kEventQueueSize];
    Event last;
    uint16_t count;
    char* keyMap;
    uint16_t heldKeys;
};

KeyGlobals* key_globals() {
    KeyGlobals* g = nullptr;
    return MEM_GlobalsGet(&g, keyKeys) == 0 ? g : nullptr;
}

void map_file_name(char* name) {
    STR_Printf(name, kNameMax, "Key_Mappings_%t.dat", kAppCreator);
}

// A tracked copy of text, or null (also when text is null).
char* copy_text(const char* text, Err* err) {
    *err = 0;
    if (!text) return nullptr;
    int32_t n = static_cast<int32_t>(std::strlen(text));
    char* copy = nullptr;
    *err = MEM_Alloc(&copy, n + 1, 0, false, 0, kSrc, __LINE__);
    if (*err != 0) return nullptr;
    std::memcpy(copy, text, static_cast<size_t>(n) + 1);
    return copy;
}

// The key map file's text, or null when it is missing (it is then created
// empty), empty, unreadable or larger than the module reads.
char* read_map_file() {
    char name[kNameMax];
    map_file_name(name);
    PREF_DropReplacement(name);
    FileRef* file = nullptr;
    // A file that cannot be opened for reading and does not exist is created empty by opening it
    // for writing; in both cases no text is returned.
    if (FILE_Open(&file, volDocuments, kAppDir, name, fileModeRead) != 0) {
        if (!FILE_Exists(volDocuments, kAppDir, name) &&
            FILE_Open(&file, volDocuments, kAppDir, name, fileModeWrite) == 0)
            FILE_Close(&file);
        return nullptr;
    }
    char* text = nullptr;
    int32_t size = FILE_Size(file);
    // size + 1 leaves room for the NUL; a file of 0 bytes or over kKeyMapFileMax is not read and
    // gives null.
    if (size > 0 && size <= kKeyMapFileMax &&
        MEM_Alloc(&text, size + 1, 0, false, 0, kSrc, __LINE__) == 0) {
        int32_t got = FILE_Read(file, text, size);
        // A short read ends the text at the bytes actually read; a failed read (got <= 0) leaves
        // an empty string.
        text[got > 0 ? got : 0] = '\0';
        // An empty text is freed so the caller sees null.
        if (text[0] == '\0') MEM_Free(&text, 0, kSrc, __LINE__);
    }
    FILE_Close(&file);
    return text;
}

} // namespace

char* KEY_LoadMap(uint16_t flags) {
    char* fileText = (flags & keyLoadIgnoreFile) ? nullptr : read_map_file();
    ResEntry* res = nullptr;
    const char* resourceText = static_cast<const char*>(RES_Get(&res, FCC("tSTR"), FCC("KMAP")));
    char* map = fileText;
    // The file text is used as it is when there is no KMAP or when it covers KMAP; otherwise a
    // copy of KMAP is taken, the file's results are merged into it and the file text is freed.
    if (resourceText && !(fileText && KEY_FileCoversResource(fileText, resourceText))) {
        Err err = 0;
        map = copy_text(resourceText, &err);
        if (map && fileText) KEY_MergeFileResults(map, fileText);
        MEM_Free(&fileText, 0, kSrc, __LINE__);
    }
    // Only copies of the resource text leave this function, so the resource is released here.
    if (res) RES_Release(&res);
    return map;
}

Err KEY_Start() {
    // A second start returns at once and keeps the map already in force.
    if (key_globals()) return 0;
    KeyGlobals* g = nullptr;
    Err err = MEM_GlobalsNew(&g, keyKeys);
    if (err != 0) return err;
    g->keyMap = KEY_LoadMap(0);
    uint16_t held = 0;
    // With no wait flags this reports the keys down now, or 0 when no forms link is installed;
    // stored as held, they are left out of later polls until released.
    KEY_GetState(0, nullptr, nullptr, &held);
    g->heldKeys = held;
    return 0;
}

void KEY_Stop() {
    KeyGlobals* g = key_globals();
    if (!g) return;
    MEM_Free(&g->keyMap, 0, kSrc, __LINE__);
    MEM_GlobalsDelete(keyKeys);
}

Err KEY_SetMap(const char* text) {
    KeyGlobals* g = key_globals();
    if (!g) return errKeyNotStarted;
    Err err = 0;
    // The copy is made before the file is written, so an allocation failure returns with the old
    // map and the file untouched.
    char* copy = text && *text ? copy_text(text, &err) : nullptr;
    if (err != 0) return err;
    char name[kNameMax];
    map_file_name(name);
    // Null text is written as an empty string; the length + 1 stores its NUL.
    const char* body = text ? text : "";
    Err fileErr = PREF_ReplaceAppFile(name, body, static_cast<int32_t>(std::strlen(body)) + 1);
    // The new copy goes into force even when writing the file failed; fileErr is only reported.
    MEM_Free(&g->keyMap, 0, kSrc, __LINE__);
    g->keyMap = copy;
    return fileErr;
}

const char* KEY_CurrentMap() {
    KeyGlobals* g = key_globals();
    return g ? g->keyMap : nullptr;
}

uint16_t KEY_HeldKeys() {
    KeyGlobals* g = key_globals();
    return g ? g->heldKeys : 0;
}

void KEY_SetHeldKeys(uint16_t bits) {
    if (KeyGlobals* g = key_globals()) g->heldKeys = bits;
}

Err KEY_EventPost(uint32_t type, uint32_t param1, uint32_t param2, int16_t source) {
    KeyGlobals* g = key_globals();
    if (!g) return errKeyNotStarted;
    // A full queue rejects the new event instead of overwriting the oldest.
    if (g->count >= kEventQueueSize) return errKeyQueueFull;
    // Copies from the top down so no slot is overwritten before it moves; with count 2, slot 1
    // goes to 2, then slot 0 goes to 1.
    for (int i = g->count; i > 0; --i) {
        g->types[i] = g->types[i - 1];
        g->params1[i] = g->params1[i - 1];
        g->params2[i] = g->params2[i - 1];
        g->sources[i] = g->sources[i - 1];
    }
    g->types[0] = type;
    g->params1[0] = param1;
    g->params2[0] = param2;
    g->sources[0] = source;
    ++g->count;
    // last is kept apart from the queue, so taking and flushing leave it alone.
    g->last = Event{type, param1, param2, source};
    return 0;
}

Err KEY_EventTake(Event* out) {
    KeyGlobals* g = key_globals();
    if (!g) return errKeyNotStarted;
    if (g->count == 0) return errKeyQueueEmpty;
    // The oldest event sits at count - 1; decrementing first frees that slot and gives its index.
    // With count 3, slot 2 is returned and count becomes 2.
    int i = --g->count;
    if (out) *out = Event{g->types[i], g->params1[i], g->params2[i], g->sources[i]};
    return 0;
}

int16_t KEY_EventCount() {
    KeyGlobals* g = key_globals();
    return g ? static_cast<int16_t>(g->count) : 0;
}

Err KEY_EventLast(Event* out) {
    KeyGlobals* g = key_globals();
    if (!g) return errKeyNotStarted;
    if (out) *out = g->last;
    return 0;
}

void KEY_EventFlush() {
    // Only the count is reset; last keeps the last posted event.
    if (KeyGlobals* g = key_globals()) g->count = 0;
}

// The file chooser's scan: one directory listed in passes (name patterns,
// database type and creator pairs), filtered, stored, sorted, with a
// progress display and a key or tap that cuts a long scan short.
#include "vesk/vesk_src/gui/getfile_internal.h"

#include "vesk/common/strings.h"
#include "vesk/plat_src/controls/keymap.h"
#include "vesk/plat_src/controls/keystate.h"
#include "vesk/plat_src/file/dbase.h"
#include "vesk/plat_src/file/fileio.h"
#include "vesk/plat_src/gui/controls.h"
#include "vesk/plat_src/host/host.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kVolPatternA = 0x200000;
constexpr uint32_t kVolPatternB = 0x100000;
constexpr uint32_t kCheckEveryMs = 250;
constexpr int32_t kCheckEveryEntries = 50;
constexpr const char* kUpRowName = ".. (Up)";

// What one pass lists.
struct Pass {
    FourCC pattern; // name pattern, or 0
    FourCC type;    // database pass: type and creator (0 = any)
    FourCC creator;
    bool database;
};

// What the interruption check compares against: the state when the scan
// started.
struct Watch {
    int16_t events;
    uint16_t keys;
    bool penDown;
    uint32_t lastCheck;
    bool stopped;
};

void notice(GetFileState* st, int16_t code, intptr_t* result) {
    *result = gf_notify(st, code, *st->volume, reinterpret_cast<intptr_t>(st->path));
}

void watch_start(Watch* w) {
    // The count is taken before the state query pumps the window's
    // messages: whatever arrives from here on arrived during the scan.
    w->events = KEY_EventCount();
    int32_t x = -1, y = -1;
    uint16_t keys = 0;
    KEY_GetState(0, &x, &y, &keys);
    w->keys = keys;
    w->penDown = x >= 0 || y >= 0;
    w->lastCheck = HOST().ticks();
    w->stopped = false;
}

// A key or the pen went down since the scan started: events were queued,
// a key bit appeared or the pen went down. The events it brought are
// dropped and held keys are not reported again.
bool watch_check(Watch* w) {
    int32_t x = -1, y = -1;
    uint16_t keys = 0;
    KEY_GetState(0, &x, &y, &keys);
    const bool pen = x >= 0 || y >= 0;
    const bool newKey = (keys & ~w->keys) != 0;
    const bool newEvents = KEY_EventCount() > w->events;
    if (!pen) w->penDown = false;
    if (!(newKey || newEvents || (pen && !w->penDown))) return false;
    KEY_EventFlush();
    KEY_SetHeldKeys(static_cast<uint16_t>(KEY_HeldKeys() | keys));
    return true;
}

uint32_t entry_flags_from(uint32_t attributes) {
    uint32_t f = 0;
    if (attributes & 0x1) f |= gfEntryDir;
    if (attributes & 0x02) f |= gfEntryAttr02;
    if (attributes & 0x04) f |= gfEntryAttr04;
    if (attributes & 0x20) f |= gfEntryAttr20;
    if (attributes & 0x100) f |= gfEntryAttr100;
    return f;
}

// The type and creator of a database file; false when it is none. A file
// whose stamp is unchanged since an earlier scan read it is not opened
// again (stamp may be null: the file is read).
bool database_type(GetFileState* st, const char* name, const FileStamp* stamp, FourCC* type,
                   FourCC* creator) {
    FourCC kind = 0;
    if (stamp && gf_known_db(st, *stamp, &kind, type, creator)) return kind != 0;
    if (!gf_db_info(st, name, &kind, type, creator)) return false;
    if (stamp) gf_remember_db(st, *stamp, kind, *type, *creator);
    return kind != 0;
}

// Whether a file entry belongs to the pass.
bool pass_takes(GetFileState* st, const Pass& p, const char* name, const FileStamp* stamp) {
    if (p.pattern) {
        if ((p.pattern >> 24) == '.') return gf_name_matches(name, p.pattern);
        // Other patterns name a database type or creator.
        FourCC type = 0, creator = 0;
        return database_type(st, name, stamp, &type, &creator) &&
               (type == p.pattern || creator == p.pattern);
    }
    if (!p.database) return true;
    FourCC type = 0, creator = 0;
    if (!database_type(st, name, stamp, &type, &creator)) return false;
    return (p.type == 0 || type == p.type) && (p.creator == 0 || creator == p.creator);
}

int32_t build_passes(GetFileState* st, Pass* passes, int32_t capacity) {
    const uint32_t vf = FILE_VolumeFlags(*st->volume);
    const FourCC* patterns = nullptr;
    int32_t np = 0;
    if (vf & kVolPatternA) {
        patterns = st->patternsA;
        np = st->patternACount;
    } else if (vf & kVolPatternB) {
        patterns = st->patternsB;
        np = st->patternBCount;
    }
    int32_t n = 0;
    for (int32_t i = 0; i < np && n < capacity; i++)
        passes[n++] = Pass{patterns[i], 0, 0, false};
    const int32_t nd = std::max(st->typeCount, st->creatorCount);
    for (int32_t i = 0; i < nd && n < capacity; i++)
        passes[n++] = Pass{0, i < st->typeCount ? st->types[i] : 0,
                           i < st->creatorCount ? st->creators[i] : 0, true};
    if (n == 0) passes[n++] = Pass{0, 0, 0, false};
    return n;
}

void show_loading(GetFileState* st, int32_t read) {
    if (const char* fmt = gf_form_string(st, FCC("$LOD"))) {
        char text[80];
        STR_Printf(text, sizeof text, fmt, read);
        gf_set_info(st, text);
    }
    gf_draw_bar(st, 66 - 3300 / (read + 100));
}

bool interrupted(GetFileState* st, Watch* w, int32_t read, bool hasInfo) {
    const uint32_t now = HOST().ticks();
    const bool byTime = now - w->lastCheck >= kCheckEveryMs;
    const bool byCount = hasInfo && read > 0 && read % kCheckEveryEntries == 0;
    if (!byTime && !byCount) return false;
    w->lastCheck = now;
    if (watch_check(w)) return true;
    show_loading(st, read);
    return false;
}

// Offers one listing entry to the filter and stores it.
void take_entry(GetFileState* st, int32_t* row, const char* name, uint32_t size,
                uint32_t attributes) {
    const uint32_t flags = entry_flags_from(attributes);
    const bool dir = flags & gfEntryDir;
    const void* extra = nullptr;
    int32_t extraSize = 0;
    const int16_t verdict = st->filter(*row, *st->volume, st->path, name, size, st->filterData,
                                       flags, 0, &extra, &extraSize);
    ++*row;
    if (verdict == 0) return;
    if ((st->flags & gfSkipHidden) && name[0] == '.') return;
    if ((st->flags & gfDirsOnly) && !dir) return;
    if ((st->flags & gfFilesOnly) && dir) return;
    gf_store_add(st, verdict == 2 ? flags | gfEntryMasked : flags, size, name, extra, extraSize);
}

void sort_tick(GetFileState* st, int32_t k) {
    gf_draw_bar(st, 100 - 13200 / (k + 400));
}

void list_passes(GetFileState* st) {
    Pass passes[2 * kGfListMax];
    const int32_t n = build_passes(st, passes, 2 * kGfListMax);
    const bool hasInfo = GUI_ObjectFind(st->form, FCC("INFO")) != nullptr;
    Watch w{};
    watch_start(&w);
    int32_t row = 0, read = 0;
    if (st->upRow) gf_store_add(st, gfEntryDir, 0, kUpRowName, nullptr, 0);
    for (int32_t p = 0; p < n && !w.stopped; p++) {
        DirListing* listing = nullptr;
        if (FILE_DirOpen(&listing, *st->volume, st->path) != 0) continue;
        char name[kFileListNameMax];
        uint32_t size = 0, attributes = 0;
        while (FILE_DirNext(listing, name, &size, nullptr, &attributes, nullptr) == 0) {
            if (interrupted(st, &w, read, hasInfo)) {
                w.stopped = true;
                break;
            }
            ++read;
            FileStamp stamp;
            const bool stamped = FILE_DirStamp(listing, &stamp);
            if (attributes & fileAttrDirectory) {
                if (p != 0) continue;
            } else if (!pass_takes(st, passes[p], name, stamped ? &stamp : nullptr)) {
                continue;
            }
            take_entry(st, &row, name, size, attributes);
        }
        FILE_DirClose(&listing);
    }
}

void set_device_buttons(GetFileState* st) {
    for (int16_t i = 0; i < 5; i++) {
        FormObject* b = GUI_ObjectFind(st->form, FCC("DEV0") + static_cast<FourCC>(i));
        if (b && GUI_ControlGetValue(b) != (i == *st->volume ? 1 : 0))
            GUI_ControlSetValue(b, i == *st->volume ? 1 : 0);
    }
}

// "<volume>[\]<path>" with at most 100 characters of the path.
void volume_and_path(const GetFileState* st, char* out, int32_t size) {
    char volName[40] = "";
    FILE_VolumeName(*st->volume, volName, sizeof volName);
    char shortPath[101];
    STR_CopyN(shortPath, st->path, sizeof shortPath);
    STR_Printf(out, size, "%s%s%s", volName,
               (st->path[0] == '/' || st->path[0] == '\\') ? "" : "\\", shortPath);
}

void set_path_fields(GetFileState* st) {
    char volName[40] = "";
    FILE_VolumeName(*st->volume, volName, sizeof volName);
    gf_set_field(st, FCC("DNAM"), volName);
    char text[160];
    volume_and_path(st, text, sizeof text);
    gf_set_field(st, FCC("PATH"), text);
    if (!st->fromSet) {
        gf_set_field(st, FCC("FROM"), text);
        st->fromSet = true;
    }
}

// One scan without the notices.
void scan_once(GetFileState* st) {
    st->volumeCount = FILE_VolumeCount();
    if (*st->volume < 0 || *st->volume >= st->volumeCount) *st->volume = 0;
    gf_store_clear(st);
    if (st->path[0] == 0 || !FILE_DirExists(*st->volume, st->path))
        gf_home_path(*st->volume, st->path);
    st->upRow = GUI_ObjectFind(st->form, FCC("PARN")) && !FILE_IsRootDir(*st->volume, st->path);
    set_device_buttons(st);
    st->name[0] = 0;
    st->firstVisible = 0;
    st->page = 0;
    st->selection = -1;
    gf_draw_bar(st, 33);
    list_passes(st);
    gf_draw_bar(st, 66);
    if (const char* sorting = gf_form_string(st, FCC("$SRT"))) gf_set_info(st, sorting);
    gf_sort(st, &sort_tick, !(st->flags & gfNoSort));
    gf_draw_bar(st, 100);
    if (st->flags & gfMarks) gf_marks_alloc(st);
    set_path_fields(st);
}

} // namespace

bool gf_name_matches(const char* name, FourCC pattern) {
    char pat[5] = {static_cast<char>(pattern >> 24), static_cast<char>(pattern >> 16),
                   static_cast<char>(pattern >> 8), static_cast<char>(pattern), 0};
    const int32_t pl = STR_Length(pat), nl = STR_Length(name);
    if (pl == 0 || nl < pl) return false;
    return STR_CompareNoCase(name + nl - pl, pat) == 0;
}

void gf_home_path(int16_t volume, char* path) {
    char dir[kFileDirMax] = "";
    if (FILE_PathJoin(volume, dir, "~") != 0) STR_Copy(dir, "/");
    STR_CopyN(path, dir, kGfPathSize);
}

void gf_scan(GetFileState* st) {
    for (;;) {
        intptr_t answer = 0;
        notice(st, gfNoticeScanning, &answer);
        scan_once(st);
        notice(st, gfNoticeScanned, &answer);
        if (answer != gfRescan) break;
    }
    st->listValid = true;
}

bool gf_db_info(const GetFileState* st, const char* name, FourCC* kind, FourCC* type,
                FourCC* creator) {
    FileRef* ref = nullptr;
    if (FILE_Open(&ref, *st->volume, st->path, name, fileModeRead) != 0) return false;
    const Err err =
        DB_GetInfo(ref, kind, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, type, creator);
    FILE_Close(&ref);
    return err == 0;
}

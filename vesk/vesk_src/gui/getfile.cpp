// The file chooser: its start (tags, defaults, the volume and path), its
// form handler, and what pen, keys and controls do to the list.
#include "vesk/vesk_src/gui/getfile_internal.h"

#include "vesk/common/memory.h"
#include "vesk/common/strings.h"
#include "vesk/plat_src/file/fileio.h"
#include "vesk/plat_src/gui/controls.h"
#include "vesk/plat_src/gui/formman.h"
#include "vesk/plat_src/gui/gui_draw_util.h"
#include "vesk/plat_src/text/fonts.h"

#include <algorithm>
#include <cstring>

namespace {

// Passed with __LINE__ to MEM_Alloc and MEM_Free.
constexpr const char* kSrc = "../vesk/vesk_src/gui/getfile";
// Name reported by TAG_BadParams when the tags are rejected.
constexpr const char* kOpName = "GUI_DialogGetFile";

// ---- Start ----------------------------------------------------------------------

void set_defaults(GetFileState* st) {
    // Seven default colours fill the colour slots that the colour tags later overwrite by offset.
    // A timer of -1 runs the form without an interval, and selection -1 means no row is selected.
    static constexpr uint32_t kColours[7] = {0xFFFFFF, 0xEEEEFF, 0x0066CC, 0x000000,
                                             0xFFE800, 0x999999, 0x0066CC};
    std::memcpy(st->colours, kColours, sizeof kColours);
    st->dirFont = 1;
    st->fileFont = 0;
    st->timer = -1;
    st->selection = -1;
    st->lastDrawnVolumes = -1;
}

// Refuses at kGfListMax, so a full list makes parse_tags reject the whole call instead of dropping
// the value.
bool push(FourCC* list, int16_t* count, FourCC value) {
    if (*count >= kGfListMax) return false;
    list[(*count)++] = value;
    return true;
}

// False on a tag outside 1-22 or a full list.
bool parse_tags(GetFileState* st, TagList tags) {
    // A zero tag ends the list. Each pattern, type, creator and icon tag appends one value, so
    // repeated tags build up lists.
    for (const Tag& t : tags) {
        if (t.tag == 0) break;
        const uint32_t v32 = static_cast<uint32_t>(t.value);
        switch (t.tag) {
        case gfTagFilter:
            st->filter = reinterpret_cast<GetFileFilter>(t.value);
            break;
        case gfTagAction:
            st->action = reinterpret_cast<GetFileAction>(t.value);
            break;
        case gfTagFilterData:
            st->filterData = t.value;
            break;
        case gfTagUnused:
            st->unused = t.value;
            break;
        case gfTagFlags:
            st->flags = v32;
            break;
        case gfTagDescribe:
            st->describe = reinterpret_cast<GetFileDescribe>(t.value);
            break;
        case gfTagDescribeData:
            st->describeData = t.value;
            break;
        case gfTagPatternA:
            if (!push(st->patternsA, &st->patternACount, v32)) return false;
            break;
        case gfTagPatternB:
            if (!push(st->patternsB, &st->patternBCount, v32)) return false;
            break;
        case gfTagType:
            if (!push(st->types, &st->typeCount, v32)) return false;
            break;
        case gfTagCreator:
            if (!push(st->creators, &st->creatorCount, v32)) return false;
            break;
        case gfTagIcon:
            if (st->iconCount >= kGfListMax) return false;
            // An icon tag packs two values: the upper 32 bits give the kind and the lower 32 bits
            // give the tag, kept in parallel arrays.
            st->iconKinds[st->iconCount] =
                static_cast<FourCC>(static_cast<uint64_t>(t.value) >> 32);
            st->iconTags[st->iconCount++] = v32;
            break;
        case gfTagTimer:
            st->timer = static_cast<int32_t>(v32);
            break;
        case gfTagDirFont:
            st->dirFont = s16(static_cast<int32_t>(v32));
            break;
        case gfTagFileFont:
            st->fileFont = s16(static_cast<int32_t>(v32));
            break;
        default:
            // Colour tags map to slots by their offset from gfTagEvenBack, and the top byte is
            // masked off.
            if (t.tag >= gfTagEvenBack && t.tag <= gfTagFileText) {
                st->colours[t.tag - gfTagEvenBack] = v32 & 0xFFFFFF;
                break;
            }
            return false;
        }
    }
    return true;
}

// On a one-bit display every colour is black or white: the even-row
// background by its brightness, everything drawn on it the opposite.
void monochrome_colours(GetFileState* st) {
    // The channel sum runs from 0 to 765, so any sum of 384 or more gives white. The default
    // 0xFFFFFF sums to 765, giving white with black text; 0x0066CC sums to 306, giving black with
    // white text.
    const uint32_t c = st->colours[gfColEvenBack];
    const uint32_t sum = ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF);
    const uint32_t back = sum >= 384 && sum <= 767 ? 0xFFFFFF : 0x000000;
    const uint32_t fore = back ^ 0xFFFFFF;
    st->colours[gfColEvenBack] = back;
    st->colours[gfColOddBack] = back;
    st->colours[gfColSelBack] = fore;
    st->colours[gfColDirText] = fore;
    st->colours[gfColDimText] = fore;
    st->colours[gfColFileText] = fore;
    st->colours[gfColSelText] = back;
}

// Default filter: it accepts every entry.
int16_t accept_all(int32_t, int16_t, const char*, const char*, uint32_t, uintptr_t, uint32_t,
                   uint32_t, const void**, int32_t*) {
    return 1;
}

// ---- Moving through the list ------------------------------------------------

void rescan(GetFileState* st) {
    // Marks the listing stale before drawing.
    st->listValid = false;
    gf_draw(st);
}

// The path is cut to kGfPathSize.
void go_to(GetFileState* st, const char* dir) {
    STR_CopyN(st->path, dir, kGfPathSize);
    rescan(st);
}

// Does nothing at the root. The parent is built in a copy, so a failing FILE_PathJoin leaves the
// path untouched.
void go_parent(GetFileState* st) {
    if (FILE_IsRootDir(*st->volume, st->path)) return;
    char dir[kFileDirMax];
    STR_CopyN(dir, st->path, sizeof dir);
    if (FILE_PathJoin(*st->volume, dir, nullptr) != 0) return;
    go_to(st, dir);
}

void go_home(GetFileState* st) {
    char dir[kGfPathSize];
    gf_home_path(*st->volume, dir);
    go_to(st, dir);
}

// Without a HOME control this goes home instead. With one, it moves only when the root differs
// from the current path, so no rescan is made needlessly.
void go_root(GetFileState* st) {
    if (!gf_find(st, "HOME")) {
        go_home(st);
        return;
    }
    char root[kFileDirMax] = "/";
    FILE_RootDir(*st->volume, root);
    if (STR_Compare(root, st->path) != 0) go_to(st, root);
}

void switch_volume(GetFileState* st, int16_t volume) {
    // A non-zero answer vetoes the switch. The DEV0 to DEV4 buttons are then set back so only the
    // current volume's button is on.
    if (gf_notify(st, gfNoticeDevice, volume) != 0) {
        for (int16_t i = 0; i < 5; i++)
            if (FormObject* b = GUI_ObjectFind(st->form, FCC("DEV0") + static_cast<FourCC>(i)))
                GUI_ControlSetValue(b, i == *st->volume ? 1 : 0);
        return;
    }
    // Saves the old volume's path as its current directory before switching. The new volume then
    // opens at its own saved directory, or at home if it has none.
    FILE_SetCurrentDir(*st->volume, st->path);
    *st->volume = volume;
    char dir[kFileDirMax] = "";
    if (FILE_GetCurrentDir(volume, dir) != 0 || dir[0] == 0) gf_home_path(volume, dir);
    go_to(st, dir);
}

// Wraps around: with 3 volumes, volume 0 and step -1 give (0-1+3)%3 = 2. With fewer than two
// volumes nothing happens.
void cycle_volume(GetFileState* st, int16_t step) {
    const int16_t n = FILE_VolumeCount();
    if (n < 2) return;
    switch_volume(st, s16((*st->volume + step + n) % n));
}

// Scrolls as little as needed: with 10 rows per page, firstVisible 0 and row 12, firstVisible
// becomes 3.
void make_visible(GetFileState* st, int32_t row) {
    if (row < 0) return;
    if (row < st->firstVisible) st->firstVisible = row;
    if (row >= st->firstVisible + st->rowsPerPage) st->firstVisible = row - st->rowsPerPage + 1;
}

// Acts on what the action callback answered to a handled event or notice.
void act_on(GetFileState* st, int16_t answer) {
    // Marking all or clearing skips directories and updates both the mark store and each entry's
    // flag. Nothing is marked without a mark store. Every answer ends in a redraw.
    switch (answer) {
    case gfRescan:
        st->listValid = false;
        break;
    case gfMarkAll:
    case gfClearMarks:
        for (int32_t i = 0; i < st->count && st->marks; i++) {
            if (gf_entry_flags(st, i) & gfEntryDir) continue;
            gf_mark_set(st->marks, i, answer == gfMarkAll);
            const uint32_t f = gf_entry_flags(st, i);
            gf_entry_set_flags(st, i, answer == gfMarkAll ? f | gfEntryMarked : f & ~gfEntryMarked);
        }
        break;
    default:
        break;
    }
    gf_draw(st);
}

// Reports the entry at `row` (a file or a folder), with the activate flag.
int16_t report(GetFileState* st, int32_t row, bool activate) {
    // With an up row at row 0, the listed index is one less than the row. Returns the callback's
    // answer, or 0 when the row has no entry.
    uint32_t flags = 0;
    const char* name = nullptr;
    if (!GUI_GetFileEntry(st, row, &flags, nullptr, &name, nullptr, nullptr)) return 0;
    const int32_t listed = row - (st->upRow ? 1 : 0);
    return gf_notify(st, (flags & gfEntryDir) ? gfNoticeDir : gfNoticeFile, listed, *st->volume,
                  reinterpret_cast<intptr_t>(st->path), reinterpret_cast<intptr_t>(name),
                  static_cast<intptr_t>(flags), activate ? 1 : 0);
}

void choose(GetFileState* st, int32_t row, bool activate) {
    uint32_t flags = 0;
    const char* name = nullptr;
    if (!GUI_GetFileEntry(st, row, &flags, nullptr, &name, nullptr, nullptr)) return;
    // The up row acts only on activation, going to the parent. Another folder opens only when
    // activated and the callback answers 0; gfRedraw and gfRescan answers are acted on instead.
    if (flags & gfEntryDir) {
        if (st->upRow && row == 0) {
            if (activate) go_parent(st);
            return;
        }
        char dirName[kFileListNameMax];
        STR_CopyN(dirName, name, sizeof dirName);
        const int16_t answer = report(st, row, activate);
        if (activate && answer == 0) {
            char dir[kFileDirMax];
            STR_CopyN(dir, st->path, sizeof dir);
            if (FILE_PathJoin(*st->volume, dir, dirName) == 0) go_to(st, dir);
        } else if (answer == gfRedraw || answer == gfRescan) {
            act_on(st, answer);
        }
        return;
    }
    // With gfDimFiles, a file reached by keys cannot be chosen: the selection is dropped.
    if ((st->flags & gfDimFiles) && st->keyMove) {
        st->selection = -1;
        gf_draw(st);
        return;
    }
    const int32_t entry = gf_row_entry(st, row);
    // With gfMarks, each activation toggles the file's mark. The NAME field is filled only when it
    // is editable, but st->name always takes the name.
    if ((st->flags & gfMarks) && activate && st->marks) {
        const bool on = !gf_mark_get(st->marks, entry);
        gf_mark_set(st->marks, entry, on);
        gf_entry_set_flags(st, entry, on ? flags | gfEntryMarked : flags & ~gfEntryMarked);
    }
    FormObject* field = gf_find(st, "NAME");
    if (field && !(field->flags & objNoEdit)) gf_set_field(st, FCC("NAME"), name);
    STR_CopyN(st->name, name, kGfNameSize);
    const int16_t answer = report(st, row, activate);
    if (answer == gfRescan || answer == gfRedraw)
        act_on(st, answer);
    else
        gf_draw(st);
}

// Scrolls a page up (-1) or down (+1); a selection still in view is reported.
void turn_page(GetFileState* st, int32_t direction) {
    // Drops the selection and clamps the first row to the range 0..gf_max_first. With 8 rows per
    // page and firstVisible 4, paging up gives 0.
    st->selection = -1;
    st->firstVisible =
        std::clamp<int32_t>(st->firstVisible + direction * st->rowsPerPage, 0, gf_max_first(st));
    gf_draw(st);
}

// With gfDimFiles, a file under the selection is reported and then deselected. Otherwise the move
// is reported only with gfReportMoves.
void report_move(GetFileState* st) {
    if (st->selection < 0) return;
    uint32_t flags = 0;
    GUI_GetFileEntry(st, st->selection, &flags, nullptr, nullptr, nullptr, nullptr);
    if ((st->flags & gfDimFiles) && !(flags & gfEntryDir)) {
        report(st, st->selection, false);
        st->selection = -1;
        gf_draw(st);
    } else if (st->flags & gfReportMoves) {
        report(st, st->selection, false);
    }
}

// Moves the selection by delta rows.
void move_selection(GetFileState* st, int32_t delta) {
    // The step is limited to one page. With no selection, moving down starts at the first visible
    // row and moving up at the last visible one. For example, 5 rows, firstVisible 0 and 8 rows
    // per page moving up gives row 4.
    const int32_t n = gf_row_count(st), rows = std::max<int32_t>(1, st->rowsPerPage);
    if (n == 0) return;
    delta = std::clamp<int32_t>(delta, -rows, rows);
    int32_t next;
    if (st->selection < 0)
        next = delta > 0 ? st->firstVisible : std::min(n, st->firstVisible + rows) - 1;
    else
        next = st->selection + delta;
    // Moving past either end clears the selection instead of wrapping.
    if (next < 0 || next >= n) {
        st->selection = -1;
        gf_draw(st);
        return;
    }
    st->selection = next;
    // With gfPageMoves, crossing a page edge scrolls a whole page rather than a single row.
    if (st->flags & gfPageMoves) {
        if (next >= st->firstVisible + rows)
            st->firstVisible = std::min(gf_max_first(st), st->firstVisible + rows);
        else if (next < st->firstVisible)
            st->firstVisible = std::max(0, st->firstVisible - rows);
        make_visible(st, next);
    } else {
        make_visible(st, next);
    }
    gf_draw(st);
    report_move(st);
}

void page_key(GetFileState* st, int32_t direction) {
    // A page key moves one row until the selection sits on the edge in its direction, or until
    // there is no selection; after that each press turns a page.
    const int32_t last = st->firstVisible + st->rowsPerPage - 1;
    const bool atEdge = st->selection < 0 ||
                        (direction < 0 ? st->selection == st->firstVisible : st->selection == last);
    if (atEdge)
        turn_page(st, direction);
    else
        move_selection(st, direction);
}

// Uppercases ASCII letters only.
char fold(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Searches from the row after the selection, wrapping around. With 4 rows and selection 2, it
// tries 3, 0, 1 and then 2. With no selection it starts at row 0.
void type_ahead(GetFileState* st, char c) {
    const int32_t n = gf_row_count(st);
    for (int32_t k = 1; k <= n; k++) {
        const int32_t row = (std::max<int32_t>(st->selection, -1) + k) % n;
        const char* name = nullptr;
        if (!GUI_GetFileEntry(st, row, nullptr, nullptr, &name, nullptr, nullptr)) continue;
        if (fold(name[0]) != fold(c)) continue;
        st->selection = row;
        make_visible(st, row);
        gf_draw(st);
        if (st->flags & gfReportMoves) report(st, row, false);
        return;
    }
}

// True only when the focus is an editable, usable FELD field, in which case typed keys belong to
// that field.
bool text_focus_editing(const GetFileState* st) {
    if (st->form->textFocus == kGuiNoFocus) return false;
    FormObject* f = GUI_ObjectFind(st->form, st->form->textFocus);
    return f && f->kind == FCC("FELD") && !(f->flags & (objNoEdit | objNotUsable));
}

bool is_alnum(uint32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool handle_event(GetFileState* st, uint32_t event) {
    const bool editing = text_focus_editing(st);
    const bool noTypeAhead = st->flags & gfNoTypeAhead;
    // Key 8 goes to the parent only with type-ahead on and no field being edited. BACK goes up
    // only when a PARN control exists.
    if (event == kGfParentKey || (event == 8 && !noTypeAhead && !editing) ||
        (event == FCC("BACK") && gf_find(st, "PARN") && !noTypeAhead)) {
        go_parent(st);
        return true;
    }
    // The root key also goes home, not to the root.
    if (event == kGfHomeKey || event == kGfRootKey) {
        go_home(st);
        return true;
    }
    if (event == kGfDevicePrev || event == kGfDeviceNext) {
        cycle_volume(st, event == kGfDeviceNext ? 1 : -1);
        return true;
    }
    // With a selection, the key activates it; with none, the first visible row is selected.
    if (event == 10 || event == 13 || event == FCC("SLCT")) {
        if (st->selection >= 0) {
            st->keyMove = false;
            choose(st, st->selection, true);
        } else if (gf_row_count(st) > 0) {
            st->selection = st->firstVisible;
            gf_draw(st);
        }
        return true;
    }
    // Every later event counts as a key move, and the pen-up handler clears this again.
    st->keyMove = true;
    if (event == FCC("MVUP") || event == FCC("MVDN")) {
        move_selection(st, event == FCC("MVUP") ? -1 : 1);
        return true;
    }
    if (const int32_t w = GUI_WheelLines(event)) {
        move_selection(st, w);
        return true;
    }
    if (event == FCC("SCUP") || event == FCC("SCDN")) {
        page_key(st, event == FCC("SCUP") ? -1 : 1);
        return true;
    }
    // Only ASCII letters and digits start type-ahead. Unhandled events return false.
    if (event < 256 && is_alnum(event) && !noTypeAhead && !editing) {
        type_ahead(st, static_cast<char>(event));
        return true;
    }
    return false;
}

bool handle_control(GetFileState* st, FourCC tag, intptr_t x, intptr_t y) {
    if (tag == FCC("LIST")) {
        // Both coordinates negative means activate the current selection. Otherwise a pen-down
        // selects the row under the pen and starts tracking if it hit one.
        if (x < 0 && y < 0) {
            if (st->selection >= 0) choose(st, st->selection, true);
            return true;
        }
        const int32_t row = gf_row_at(st, static_cast<int32_t>(x), static_cast<int32_t>(y));
        st->selection = row;
        st->tracking = row >= 0;
        gf_draw(st);
        return true;
    }
    if (tag == FCC("LSUP") || tag == FCC("LSDN")) {
        turn_page(st, tag == FCC("LSUP") ? -1 : 1);
        return true;
    }
    if (tag == FCC("DRAG")) {
        // Ignored unless gfDragBar is set; the drag bar's value becomes the first visible row.
        if (!(st->flags & gfDragBar)) return true;
        st->firstVisible = GUI_ControlGetValue(gf_find(st, "DRAG"));
        gf_draw(st);
        return true;
    }
    // Buttons DEV0 to DEV4 map to volumes 0 to 4 by their offset from DEV0.
    if (tag >= FCC("DEV0") && tag <= FCC("DEV4")) {
        switch_volume(st, s16(tag - FCC("DEV0")));
        return true;
    }
    if (tag == FCC("PARN")) {
        go_parent(st);
        return true;
    }
    if (tag == FCC("ROOT")) {
        go_root(st);
        return true;
    }
    if (tag == FCC("HOME")) {
        go_home(st);
        return true;
    }
    return false;
}

// While NAME has the focus and holds text, the typed name is copied into st->name on every
// message, so it is current when the form closes.
void copy_typed_name(GetFileState* st) {
    FormObject* field = gf_find(st, "NAME");
    if (field && st->form->textFocus != kGuiNoFocus &&
        GUI_ObjectFind(st->form, st->form->textFocus) == field && field->textCount > 0 &&
        field->texts[0])
        STR_CopyN(st->name, field->texts[0], kGfNameSize);
}

int16_t chooser_handler(FourCC formTag, Form* form, uintptr_t context, void* pointer,
                        int16_t message, intptr_t a, intptr_t b, intptr_t c, intptr_t d,
                        intptr_t e) {
    // The state travels in the context, and form is refreshed on every call.
    GetFileState* st = reinterpret_cast<GetFileState*>(context);
    st->form = form;
    copy_typed_name(st);
    // The action callback sees each message first, and any non-zero answer consumes it. Answers
    // from gfRescan to gfClearMarks are also acted on, except while the form is closing.
    if (st->action) {
        const int16_t answer =
            st->action(formTag, form, st, static_cast<FourCC*>(pointer), message, a, b, c, d, e, 0);
        if (answer != 0) {
            if (message != formMsgClosing && answer >= gfRescan && answer <= gfClearMarks)
                act_on(st, answer);
            return answer;
        }
    }
    switch (message) {
    case formMsgDrawn:
        gf_draw(st);
        return 0;
    case formMsgResized:
        st->listValid = false;
        return 0;
    case formMsgControl:
        return handle_control(st, static_cast<FourCC>(a), d, e) ? 1 : 0;
    case formMsgDragValue:
        if (static_cast<FourCC>(a) == FCC("DRAG"))
            return handle_control(st, FCC("DRAG"), d, e) ? 1 : 0;
        return 0;
    case formMsgPenMove:
        // While tracking, the selection follows the pen and is redrawn only when its row changes.
        if (st->tracking) {
            const int32_t row = gf_row_at(st, static_cast<int32_t>(a), static_cast<int32_t>(b));
            if (row != st->selection) {
                st->selection = row;
                gf_draw(st);
            }
            return 1;
        }
        return 0;
    case formMsgPenUp:
        if (st->tracking) {
            st->tracking = false;
            st->keyMove = false;
            const int32_t row = st->selection;
            // A tapped row is not kept selected (unless moves are reported).
            // The selection goes before the row is reported, so that one the
            // report makes (a rescan selecting a remembered entry) stays.
            if (!(st->flags & gfReportMoves)) st->selection = -1;
            if (row >= 0) choose(st, row, true);
            // Redraws when the choice left nothing selected, so the tapped row loses its
            // highlight.
            if (row >= 0 && st->selection < 0) gf_draw(st);
            return 1;
        }
        return 0;
    case formMsgEvent:
        return handle_event(st, static_cast<uint32_t>(a)) ? 1 : 0;
    default:
        return 0;
    }
}

// An out-of-range volume becomes 0, and an empty or missing path becomes the home path. Row height
// is kept at 1 or more.
void prepare(GetFileState* st, int16_t* volume, char* path) {
    st->volumeCount = FILE_VolumeCount();
    if (*volume < 0 || *volume >= st->volumeCount) *volume = 0;
    if (path[0] == 0 || !FILE_DirExists(*volume, path)) gf_home_path(*volume, path);
    st->rowHeight = std::max<int16_t>(1, TXT_LineHeight(0));
}

} // namespace

// Null outputs are replaced by locals, so the rest of the code writes through them without checks.
// Bad tags free the state and fail. After a run, or after a failed open (exit tag STOP), the path
// is saved as the volume's current directory, the store and state are freed, and 0 is returned.
Err GUI_DialogGetFile(FourCC formTag, FourCC* exitTag, int16_t* volume, char* path, char* name,
                      TagList tags) {
    GetFileState* st = nullptr;
    if (MEM_Alloc(&st, static_cast<int32_t>(sizeof(GetFileState)), 0, true, 0, kSrc, __LINE__) != 0)
        return errGetFileNoMemory;
    int16_t localVolume = 0;
    char localPath[kGfPathSize] = "";
    char localName[kGfNameSize] = "";
    FourCC localExit = 0;
    st->volume = volume ? volume : &localVolume;
    st->path = path ? path : localPath;
    st->name = name ? name : localName;
    st->exitTag = exitTag ? exitTag : &localExit;
    st->formTag = formTag;
    set_defaults(st);
    if (!parse_tags(st, tags)) {
        MEM_Free(&st, 0, kSrc, __LINE__);
        return TAG_BadParams(kOpName, errGetFileBadParams);
    }
    // Any entry is accepted without a filter, and the describe callback receives the state when no
    // describe data was given.
    if (!st->filter) st->filter = &accept_all;
    if (!st->describeData) st->describeData = reinterpret_cast<uintptr_t>(st);
    prepare(st, st->volume, st->path);
    Form* form = nullptr;
    const Err openErr = GUI_FormOpen(&form, formTag, 0, FCC("FORM"));
    if (openErr == 0) {
        st->form = form;
        if (form->screenDepth == 1) monochrome_colours(st);
        // A timer of 0 or more adds formTagInterval; the default -1 leaves it out.
        const FourCC result =
            st->timer >= 0
                ? GUI_FormRun(form, {{formTagHandler, &chooser_handler},
                                     {formTagContext, st},
                                     {formTagInterval, st->timer}})
                : GUI_FormRun(form, {{formTagHandler, &chooser_handler}, {formTagContext, st}});
        *st->exitTag = result;
        GUI_FormClose(&form);
        st->form = nullptr;
    } else {
        *st->exitTag = FCC("STOP");
    }
    FILE_SetCurrentDir(*st->volume, st->path);
    gf_store_free(st);
    MEM_Free(&st, 0, kSrc, __LINE__);
    return 0;
}

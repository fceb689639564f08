// Control state: initialisation and freeing, values, item texts, scrolling,
// the geometry of lists and drag bars, and the command interface.
#include "vesk/plat_src/gui/controls_internal.h"

#include "vesk/common/errors.h"
#include "vesk/common/memory.h"
#include "vesk/common/strings.h"
#include "vesk/common/timeutil.h"
#include "vesk/plat_src/gui/formman.h"
#include "vesk/plat_src/gui/forms_internal.h"
#include "vesk/plat_src/gui/gui_draw_util.h"
#include "vesk/plat_src/text/fonts.h"

#include <algorithm>
#include <cstring>

namespace {

// Keeps the per-object state of form controls. Fields get a FieldEdit record, drag bars pack their
// maximum and page into extra, check lists keep one mark per item in itemFlags, and BACK objects
// take a slot in the owning form's backObjects. GUI_ControlInit sets this state up and then
// applies the stored value through GUI_ControlSetValue; GUI_ControlFree undoes it, including the
// form's editable count and the shared highlight. A list keeps its top row in the low 16 bits of
// extra, which the scrolling, hit-testing and selection helpers read and write through
// ctl_list_top and ctl_list_set_top. GUI_ControlCommand sends commands to the list commands first,
// then to the field-only ones, then to the commands any control takes.
constexpr const char* kSrc = "../vesk/plat_src/gui/controls";

// Flags extra as holding a colour set by ctlSetColour, so a stored colour of 0 can be told apart
// from no colour; ctlGetColour returns -1 while the bit is clear.
constexpr uint32_t kColourSet = 0x80000000;

bool is_dragbar(const FormObject* obj) { return gui_is_kind(obj, "HDRG") || gui_is_kind(obj, "VDRG"); }

// Grows or shrinks a CLST's check marks to its item count; marks of items
// that stay keep their state. False when out of memory.
bool resize_marks(FormObject* obj, int16_t count) {
    // A count of zero or less drops the marks buffer rather than resizing it; otherwise each mark
    // takes two bytes.
    if (count <= 0) {
        if (obj->itemFlags) MEM_Free(&obj->itemFlags, 0, kSrc, __LINE__);
        return true;
    }
    // New marks come cleared.
    return MEM_Realloc(&obj->itemFlags, count * 2, 0, true, 0, kSrc, __LINE__) == 0;
}

// The edit record comes zero-filled; carets and the last edit column start at -1 and the line
// height follows the object's font. Editable fields also get the TEXT data tag and raise the
// form's editableCount, which GUI_ControlFree lowers again.
Err init_field(FormObject* obj) {
    FieldEdit* edit = nullptr;
    if (Err err = MEM_Alloc(&edit, sizeof(FieldEdit), 0, true, 0, kSrc, __LINE__)) return err;
    edit->caretX = edit->caretY = -1;
    edit->caretLineX = edit->caretLineY = -1;
    edit->lastEditColumn = -1;
    edit->lineHeight = TXT_LineHeight(static_cast<uint32_t>(obj->font));
    obj->edit = edit;
    if (ctl_field_editable(obj)) {
        obj->dataTag = FCC("TEXT");
        if (obj->owner) ++obj->owner->editableCount;
    }
    return 0;
}

// Puts obj in the first empty slot of the form's backObjects unless it is already found before
// that slot; when every slot is taken the object is not registered.
void register_back(FormObject* obj) {
    Form* form = obj->owner;
    if (!form) return;
    for (FormObject*& slot : form->backObjects) {
        if (slot == obj) return;
        if (!slot) {
            slot = obj;
            return;
        }
    }
}

// A field's value is an editing command: 0 takes the text focus from whichever field holds it. Any
// other value gives this field the focus; then 2 collapses the selection to its start, 3 selects
// all, 4 toggles, and 5 puts the caret at the end. Example for 4 with a text of 5 characters:
// selStart 0 and selLength 5 become an empty selection at 0; any other selection becomes 0..5.
Err set_field_value(FormObject* obj, int32_t value) {
    Form* form = obj->owner;
    if (value == 0) {
        if (form) ctl_set_text_focus(form, nullptr);
        return 0;
    }
    const int16_t len = STR_Length(GUI_ControlText(obj));
    if (form && ctl_focus_field(form) != obj) ctl_set_text_focus(form, obj);
    if (!obj->edit) return 0;
    FieldEdit* e = obj->edit;
    switch (value) {
    case 2: ctl_field_select(obj, e->selStart, e->selStart, true); break;
    case 3: ctl_field_select(obj, 0, len, true); break;
    case 4:
        if (len > 0 && e->selStart == 0 && e->selLength == len) ctl_field_select(obj, 0, 0, true);
        else ctl_field_select(obj, 0, len, true);
        break;
    case 5: ctl_field_select(obj, len, len, true); break;
    default: break;
    }
    return 0;
}

// Replaces item index by an owned text, or appends it at index == count.
Err store_item(FormObject* obj, int16_t index, char* copy) {
    // Appending grows the pointer array by one slot, and for a CLST grows the marks to match. On
    // any error copy has not been stored, so the caller still owns it and frees it.
    if (index == obj->textCount) {
        if (Err err = MEM_Realloc(&obj->texts, static_cast<int32_t>(sizeof(char*)) * (index + 1), 0,
                                  false, 0, kSrc, __LINE__))
            return err;
        if (gui_is_kind(obj, "CLST") && !resize_marks(obj, static_cast<int16_t>(index + 1)))
            return errMemNoMemory;
        obj->texts[obj->textCount++] = copy;
        return 0;
    }
    // Replacing frees the old text first; the array keeps its size.
    if (obj->texts[index]) MEM_Free(&obj->texts[index], 0, kSrc, __LINE__);
    obj->texts[index] = copy;
    return 0;
}

// The index must be below textCount. Later texts and marks shift down one, the array is freed when
// the last item goes, CLST marks shrink to the new count, and lists pull the selection and top row
// back inside the shorter list. Example: 3 items with value 2; removing item 0 leaves 2 items and
// value 1.
void remove_item(FormObject* obj, int16_t index) {
    if (obj->texts[index]) MEM_Free(&obj->texts[index], 0, kSrc, __LINE__);
    for (int16_t i = index; i + 1 < obj->textCount; ++i) {
        obj->texts[i] = obj->texts[i + 1];
        if (obj->itemFlags) obj->itemFlags[i] = obj->itemFlags[i + 1];
    }
    --obj->textCount;
    obj->texts[obj->textCount] = nullptr;
    if (obj->textCount == 0) MEM_Free(&obj->texts, 0, kSrc, __LINE__);
    if (gui_is_kind(obj, "CLST")) (void)resize_marks(obj, obj->textCount);
    if (ctl_is_list(obj)) {
        if (obj->value >= obj->textCount) obj->value = static_cast<int16_t>(obj->textCount - 1);
        ctl_list_set_top(obj, ctl_list_top(obj));
    }
}

// Splits the seconds into calendar fields and stores either the formatted time or the formatted
// date as text 0.
void set_date_text(FormObject* obj, uint32_t seconds, bool time) {
    int16_t month = 0, day = 0, year = 0, hour = 0, minute = 0;
    TIM_SecondsToDate(seconds, nullptr, &month, &day, &year, &hour, &minute, nullptr);
    char text[16] = {};
    if (time) TIM_FormatTime(text, hour, minute);
    else TIM_FormatDate(text, month, day, year, false);
    (void)GUI_ControlSetText(obj, 0, text);
}

// The commands that any kind of control takes.
intptr_t generic_command(FormObject* obj, int16_t command, intptr_t a, intptr_t b) {
    // Unknown commands return -1, getters return the stored value, and setters return 0, except
    // ctlFont, which returns the old font; a negative a only reads it.
    switch (command) {
    case ctlFont: {
        const int16_t old = obj->font;
        if (a >= 0) {
            obj->font = static_cast<int16_t>(a);
            if (obj->edit) obj->edit->lineHeight = TXT_LineHeight(static_cast<uint32_t>(a));
        }
        return old;
    }
    case ctlSetColour:
        // A negative colour clears both the colour and its flag; otherwise only the low 24 bits
        // are kept. Example: 0x12345678 is stored as 0x80345678 and read back as 0x345678.
        obj->extra = a < 0 ? 0 : ((static_cast<uint32_t>(a) & 0xFFFFFF) | kColourSet);
        ctl_redraw(obj);
        return 0;
    case ctlGetColour:
        return (obj->extra & kColourSet) ? static_cast<intptr_t>(obj->extra & 0xFFFFFF) : -1;
    case ctlSetDate:
    case ctlSetTime:
        // Date and time share extra, so either getter returns the seconds last set by either
        // setter.
        obj->extra = static_cast<uint32_t>(a);
        set_date_text(obj, obj->extra, command == ctlSetTime);
        ctl_redraw(obj);
        return 0;
    case ctlGetDate:
    case ctlGetTime: return static_cast<intptr_t>(obj->extra);
    case ctlSetData: obj->dataPointer = reinterpret_cast<void*>(a); return 0;
    case ctlGetData: return reinterpret_cast<intptr_t>(obj->dataPointer);
    case ctlSetAction:
        obj->action = static_cast<FourCC>(a);
        obj->actionArg = static_cast<uint32_t>(b);
        return 0;
    case ctlSetImage:
        obj->image = static_cast<uint32_t>(a);
        ctl_redraw(obj);
        return 0;
    default: return -1;
    }
}

// Handles the list-only commands; any other command falls through to generic_command. ctlSort
// passes zeros and no comparator, while the range variants pass a and b, c as a CtlItemCompare,
// and d to ctl_list_sort.
intptr_t list_command(FormObject* obj, int16_t command, intptr_t a, intptr_t b, intptr_t c,
                      intptr_t d) {
    switch (command) {
    case ctlPopup: return GUI_ListPopup(obj);
    case ctlScrollToSelection:
        ctl_list_show_selection(obj);
        ctl_redraw(obj);
        return 0;
    case ctlSelectionToView:
        ctl_list_selection_to_view(obj);
        ctl_redraw(obj);
        return 0;
    case ctlSort: return ctl_list_sort(obj, 0, 0, nullptr, 0);
    case ctlSortRange:
    case ctlSortRange2:
        return ctl_list_sort(obj, static_cast<int16_t>(a), static_cast<int16_t>(b),
                             reinterpret_cast<CtlItemCompare>(c), d);
    default: return generic_command(obj, command, a, b);
    }
}

// GUI_ControlCommand lets these commands through only to fields; for any other non-list object
// they return -1.
bool is_field_command(int16_t command) {
    switch (command) {
    case ctlCut:
    case ctlCopy:
    case ctlPaste:
    case ctlSelectAll:
    case ctlUndo:
    case ctlGetSelection:
    case ctlSetSelection:
    case ctlInsert:
    case ctlDelete:
    case ctlFieldFlags:
    case ctlSaveUndo: return true;
    default: return false;
    }
}

// The commands that take the text-focus field when no object is given.
bool takes_focus_field(int16_t command) {
    // ctlUndo, ctlGetSelection, ctlSetSelection and ctlFieldFlags are not listed, so without an
    // object they return -1.
    switch (command) {
    case ctlCut:
    case ctlCopy:
    case ctlPaste:
    case ctlSelectAll:
    case ctlInsert:
    case ctlDelete:
    case ctlSaveUndo: return true;
    default: return false;
    }
}

} // namespace

// ---- Shared helpers ---------------------------------------------------------

uint32_t ctl_ref(const FormObject* obj) {
    // A nonzero tag names the object; otherwise its id, sign-extended to 32 bits. This is the
    // reference that textFocus stores and GUI_ObjectFind resolves.
    return obj->tag ? obj->tag : static_cast<uint32_t>(static_cast<int32_t>(obj->id));
}

bool ctl_is_list(const FormObject* obj) {
    return obj && (gui_is_kind(obj, "LIST") || gui_is_kind(obj, "CLST"));
}

bool ctl_is_field(const FormObject* obj) { return obj && gui_is_kind(obj, "FELD"); }

bool ctl_field_editable(const FormObject* obj) {
    return ctl_is_field(obj) && !(obj->flags & objNoEdit);
}

void ctl_redraw(FormObject* obj) {
    // Only draws once the owning form has been drawn and has a surface, so state set up before the
    // form is shown is not painted.
    if (obj && obj->owner && obj->owner->drawn && obj->owner->surface) GUI_ControlDraw(obj);
}

FormObject* ctl_focus_field(Form* form) {
    // Both kGuiNoFocus and 0 mean no focus; a reference that now finds a non-field object also
    // yields null.
    if (!form || form->textFocus == kGuiNoFocus || form->textFocus == 0) return nullptr;
    FormObject* obj = GUI_ObjectFind(form, form->textFocus);
    return ctl_is_field(obj) ? obj : nullptr;
}

// The field that loses the focus is redrawn; the new one is redrawn here only when the caret reset
// does not return it.
void ctl_set_text_focus(Form* form, FormObject* field) {
    FormObject* old = ctl_focus_field(form);
    form->textFocus = field ? ctl_ref(field) : kGuiNoFocus;
    if (old && old != field) ctl_redraw(old);
    // Restarting the caret draws the new text-focus field already.
    if (field && !((form->running || form->drawn) && GUI_CaretReset(form) == field))
        ctl_redraw(field);
}

// ---- Lists -------------------------------------------------------------------

int16_t ctl_list_font(const FormObject* list) {
    // A CLST whose font is 129 draws its items in font 0.
    if (gui_is_kind(list, "CLST") && list->font == 129) return 0;
    return list->font;
}

int16_t ctl_list_line_height(const FormObject* list) {
    const int16_t h = TXT_LineHeight(static_cast<uint32_t>(ctl_list_font(list)));
    // At least 1, so the divisions by line height in the row count and hit testing never divide by
    // zero.
    return h > 0 ? h : 1;
}

int16_t ctl_list_rows(const FormObject* list) {
    // The whole rows that fit the height, never fewer than 1. Example: height 50 with line height
    // 12 gives 4 rows.
    const int16_t rows = static_cast<int16_t>(list->rect.height / ctl_list_line_height(list));
    return rows > 0 ? rows : 1;
}

// The top row lives in the low 16 bits of extra; ctl_list_set_top keeps the high half.
int16_t ctl_list_top(const FormObject* list) {
    return static_cast<int16_t>(list->extra & 0xFFFF);
}

bool ctl_list_can_scroll_up(const FormObject* list) { return ctl_list_top(list) > 0; }

bool ctl_list_can_scroll_down(const FormObject* list) {
    // Example: top 2, 4 rows and 7 items gives 6 < 7, so the list can still scroll down.
    return ctl_list_top(list) + ctl_list_rows(list) < list->textCount;
}

int16_t ctl_list_check_width(const FormObject* list) {
    return static_cast<int16_t>(2 * ctl_list_line_height(list));
}

// Returns ctlListArrowUp or ctlListArrowDown when x falls in the rightmost line-height-wide column
// on the first or last row and the list can scroll that way; otherwise the item under the point,
// or -1. Example: rect.top 20, line height 10, top 3 and y 45 give row 2 and item 5, valid only
// with more than 5 items.
int16_t ctl_list_hit(const FormObject* list, int16_t x, int16_t y) {
    const int16_t lh = ctl_list_line_height(list);
    const int16_t row = static_cast<int16_t>((y - list->rect.top) / lh);
    const bool onArrow = x >= list->rect.left + list->rect.width - lh;
    if (onArrow && row == 0 && ctl_list_can_scroll_up(list)) return ctlListArrowUp;
    if (onArrow && row == ctl_list_rows(list) - 1 && ctl_list_can_scroll_down(list))
        return ctlListArrowDown;
    const int16_t item = static_cast<int16_t>(ctl_list_top(list) + row);
    return row >= 0 && item < list->textCount ? item : -1;
}

bool ctl_list_set_top(FormObject* list, int16_t top) {
    // Clamps top so the last page stays full. Example: 10 items and 4 rows allow tops 0 to 6.
    // Returns whether the top changed.
    const int16_t last = static_cast<int16_t>(std::max(0, list->textCount - ctl_list_rows(list)));
    top = std::clamp<int16_t>(top, 0, last);
    const int16_t old = ctl_list_top(list);
    list->extra = (list->extra & 0xFFFF0000u) | static_cast<uint16_t>(top);
    return top != old;
}

// Scrolls as little as needed: a selection above the view becomes the top row, one below it the
// bottom row. Example: 4 rows, top 0 and selection 6 set the top to 3.
void ctl_list_show_selection(FormObject* list) {
    const int16_t sel = list->value;
    if (sel < 0 || sel >= list->textCount) return;
    const int16_t top = ctl_list_top(list);
    const int16_t rows = ctl_list_rows(list);
    if (sel < top) ctl_list_set_top(list, sel);
    else if (sel >= top + rows) ctl_list_set_top(list, static_cast<int16_t>(sel - rows + 1));
}

// Moves the selection rather than the view, to the nearest visible item. Example: top 5, 4 rows
// and 7 items make the bottom 6.
void ctl_list_selection_to_view(FormObject* list) {
    if (list->textCount == 0) return;
    const int16_t top = ctl_list_top(list);
    const int16_t bottom =
        static_cast<int16_t>(std::min<int32_t>(top + ctl_list_rows(list), list->textCount) - 1);
    if (list->value < top) list->value = top;
    else if (list->value > bottom) list->value = bottom;
}

// ---- Drag bars -------------------------------------------------------------

int16_t ctl_dragbar_maximum(const FormObject* bar) {
    // The maximum is the low half of extra and the page the high half, as GUI_ControlInit packs
    // them.
    return static_cast<int16_t>(bar->extra & 0xFFFF);
}

int16_t ctl_dragbar_page(const FormObject* bar) {
    return static_cast<int16_t>(bar->extra >> 16);
}

// Fills knobGeometry with knob offset, knob length, arrow length and trough length along the bar.
// Arrows are one thickness long only when the bar is at least three thicknesses long. The knob is
// trough*page/(maximum+page), at least max(thick, 6) but never longer than the trough, and its
// offset is proportional to value/maximum. Example: length 100 and thickness 10 give arrows 10 and
// trough 80; maximum 30 and page 10 give knob 20; value 15 gives offset 30.
void ctl_dragbar_geometry(FormObject* bar) {
    const bool vertical = gui_is_kind(bar, "VDRG");
    const int32_t length = std::max<int32_t>(0, vertical ? bar->rect.height : bar->rect.width);
    const int32_t thick = std::max<int32_t>(0, vertical ? bar->rect.width : bar->rect.height);
    const int32_t arrow = length >= 3 * thick ? thick : 0;
    const int32_t trough = length - 2 * arrow;
    const int32_t maximum = std::max<int32_t>(0, ctl_dragbar_maximum(bar));
    const int32_t page = std::max<int32_t>(1, ctl_dragbar_page(bar));
    int32_t knob = maximum > 0 ? static_cast<int32_t>(static_cast<int64_t>(trough) * page /
                                                      (static_cast<int64_t>(maximum) + page))
                               : trough;
    knob = std::clamp<int32_t>(knob, std::min<int32_t>(trough, std::max<int32_t>(thick, 6)), trough);
    const int32_t pos = std::clamp<int32_t>(bar->value, 0, maximum);
    const int32_t offset =
        maximum > 0 ? static_cast<int32_t>(static_cast<int64_t>(trough - knob) * pos / maximum) : 0;
    bar->knobGeometry[0] = static_cast<int16_t>(offset);
    bar->knobGeometry[1] = static_cast<int16_t>(knob);
    bar->knobGeometry[2] = static_cast<int16_t>(arrow);
    bar->knobGeometry[3] = static_cast<int16_t>(trough);
}

// One highlight shared by all controls; GUI_ControlFree resets it when it refers to the object
// being freed.
CtlHighlight& ctl_highlight() {
    static CtlHighlight highlight{};
    return highlight;
}

// ---- Operations --------------------------------------------------------------

Err GUI_ControlInit(FormObject* obj) {
    // A field's edit record is made only once, so initialising it again does not count it twice in
    // editableCount.
    if (!obj) return errCtlNullObject;
    if (ctl_is_field(obj)) {
        if (!obj->edit)
            if (Err err = init_field(obj)) return err;
    } else if (is_dragbar(obj)) {
        obj->dataTag = FCC("HAND");
        // Packs the maximum into the low half and the knob value, as page, into the high half,
        // with negatives stored as 0.
        obj->extra = static_cast<uint16_t>(std::max<int16_t>(0, obj->maximum)) |
                     static_cast<uint32_t>(static_cast<uint16_t>(std::max<int16_t>(0, obj->knob))) << 16;
    } else if (gui_is_kind(obj, "CLST")) {
        if (!resize_marks(obj, obj->textCount)) return errMemNoMemory;
    } else if (gui_is_kind(obj, "BACK")) {
        register_back(obj);
    }
    // A field's value is an editing command; 0 would take the focus away from
    // a field initialised before it.
    if (ctl_is_field(obj) && obj->value == 0) return 0;
    return GUI_ControlSetValue(obj, obj->value);
}

// Lowers editableCount only for editable fields that have an edit record, matching init_field. Any
// backObjects slot and the shared highlight that point at obj are cleared.
void GUI_ControlFree(FormObject* obj) {
    if (!obj) return;
    if (obj->edit) {
        if (ctl_field_editable(obj) && obj->owner && obj->owner->editableCount > 0)
            --obj->owner->editableCount;
        ctl_field_free(obj);
    }
    if (obj->itemFlags) MEM_Free(&obj->itemFlags, 0, kSrc, __LINE__);
    if (obj->owner) {
        for (FormObject*& slot : obj->owner->backObjects)
            if (slot == obj) slot = nullptr;
    }
    if (ctl_highlight().obj == obj) ctl_highlight() = CtlHighlight{};
}

// Fields keep the value as an editing command, drag bars clamp it to 0..maximum, and lists scroll
// the selection into view; other kinds store it as given.
Err GUI_ControlSetValue(FormObject* obj, int32_t value) {
    if (!obj) return errCtlNullObject;
    if (ctl_is_field(obj)) {
        obj->value = static_cast<int16_t>(value);
        return set_field_value(obj, value);
    }
    if (is_dragbar(obj)) value = std::clamp<int32_t>(value, 0, ctl_dragbar_maximum(obj));
    obj->value = static_cast<int16_t>(value);
    if (ctl_is_list(obj)) ctl_list_show_selection(obj);
    ctl_redraw(obj);
    return 0;
}

int32_t GUI_ControlGetValue(const FormObject* obj) { return obj ? obj->value : 0; }

// Never null: an empty string stands in when there is no first text.
const char* GUI_ControlText(const FormObject* obj) {
    if (!obj || obj->textCount <= 0 || !obj->texts || !obj->texts[0]) return "";
    return obj->texts[0];
}

// A null text removes item index. Otherwise index may equal textCount to append, and the text is
// copied. A button's first text is scanned for its accelerator before it is stored. Setting a
// field's first text resets its scroll and puts the caret at the end, e.g. at 3 for "abc".
Err GUI_ControlSetText(FormObject* obj, int16_t index, const char* text) {
    if (!obj || index < 0) return errGuiBadParams;
    if (!text) {
        if (index >= obj->textCount) return errGuiBadParams;
        remove_item(obj, index);
        return 0;
    }
    if (index > obj->textCount) return errGuiBadParams;
    const int32_t len = STR_Length(text);
    char* copy = nullptr;
    if (MEM_Alloc(&copy, len + 1, 0, false, 0, kSrc, __LINE__)) return errMemNoMemory;
    std::memcpy(copy, text, static_cast<size_t>(len) + 1);
    if (index == 0 && (gui_is_kind(obj, "BUTN") || gui_is_kind(obj, "BTNS") || gui_is_kind(obj, "PUSH")))
        gui_scan_accelerator(obj, copy);
    if (Err err = store_item(obj, index, copy)) {
        MEM_Free(&copy, 0, kSrc, __LINE__);
        return err;
    }
    if (ctl_is_field(obj) && index == 0) {
        const int16_t end = STR_Length(copy);
        if (obj->edit) {
            obj->edit->firstLine = 0;
            obj->edit->lastEditColumn = -1;
        }
        ctl_field_select(obj, end, end, false);
        ctl_redraw(obj);
    }
    return 0;
}

// Returns 0 when something moved and 1 otherwise, including for kinds that do not scroll.
// Scrolling by pages multiplies amount by the list's rows, the field's visible lines or the bar's
// page (at least 1). Example: a list of 4 rows with amount -1 by pages moves the top up 4,
// stopping at 0.
Err GUI_ControlScroll(FormObject* obj, bool byLines, int16_t amount, bool redraw) {
    if (!obj) return errCtlNullObject;
    bool moved = false;
    if (ctl_is_list(obj)) {
        const int32_t step = byLines ? amount : amount * ctl_list_rows(obj);
        moved = ctl_list_set_top(
            obj, static_cast<int16_t>(std::clamp<int32_t>(ctl_list_top(obj) + step, -32768, 32767)));
    } else if (ctl_is_field(obj)) {
        int32_t step = amount;
        if (!byLines) {
            CtlFieldLayout layout;
            ctl_field_layout(obj, &layout);
            step = amount * ctl_field_visible_lines(obj, layout);
        }
        moved = ctl_field_scroll(obj, static_cast<int16_t>(std::clamp<int32_t>(step, -32768, 32767)));
    } else if (is_dragbar(obj)) {
        const int32_t step = byLines ? amount : amount * std::max<int32_t>(1, ctl_dragbar_page(obj));
        const int32_t pos = std::clamp<int32_t>(obj->value + step, 0, ctl_dragbar_maximum(obj));
        moved = pos != obj->value;
        obj->value = static_cast<int16_t>(pos);
    }
    if (moved && redraw) ctl_redraw(obj);
    return moved ? 0 : 1;
}

// Hot spots take the pen unless objNoTap is set, and fields only when editable; otherwise only the
// listed kinds do.
bool GUI_ControlTakesPen(const FormObject* obj) {
    if (!obj) return false;
    if (gui_is_kind(obj, "HOTS")) return !(obj->flags & objNoTap);
    if (ctl_is_field(obj)) return ctl_field_editable(obj);
    static constexpr FourCC kinds[] = {FCC("HDRG"), FCC("VDRG"), FCC("BTNS"), FCC("BUTN"),
                                       FCC("REPT"), FCC("CHEK"), FCC("CLST"), FCC("LIST"),
                                       FCC("PTRG"), FCC("PUSH"), FCC("STRG"), FCC("TABL")};
    return std::find(std::begin(kinds), std::end(kinds), obj->kind) != std::end(kinds);
}

bool GUI_ControlBarAt(const FormObject* obj, int16_t x, int16_t y) {
    return ctl_is_field(obj) && gui_inside(ctl_field_bar_rect(obj), x, y);
}

// Not for fields or empty controls. Paging a list scrolls the view without drawing, then pulls the
// selection into view and redraws once if either changed. Otherwise the value moves by delta (a
// page counts as the list's rows, or 1 for other kinds), clamped to the items. Example: value 2
// with delta -5 gives 0.
bool GUI_ControlMoveSelection(FormObject* obj, int16_t delta, bool byPages) {
    if (!obj || ctl_is_field(obj) || obj->textCount == 0) return false;
    if (byPages && ctl_is_list(obj)) {
        const int16_t oldValue = obj->value;
        const bool scrolled = GUI_ControlScroll(obj, false, delta, false) == 0;
        ctl_list_selection_to_view(obj);
        const bool moved = scrolled || obj->value != oldValue;
        if (moved) ctl_redraw(obj);
        return moved;
    }
    const int32_t step = byPages ? delta * (ctl_is_list(obj) ? ctl_list_rows(obj) : 1) : delta;
    const int32_t target = std::clamp<int32_t>(obj->value + step, 0, obj->textCount - 1);
    if (target == obj->value) return false;
    (void)GUI_ControlSetValue(obj, target);
    return true;
}

// For a field this is the number of laid-out lines, not the number of texts.
int16_t GUI_ControlItemCount(const FormObject* obj) {
    if (!obj) return 0;
    if (ctl_is_field(obj)) {
        CtlFieldLayout layout;
        ctl_field_layout(obj, &layout);
        return static_cast<int16_t>(layout.lines.size());
    }
    return obj->textCount;
}

// With no object, the editing commands act on the text-focus field of the form found by
// GUI_FormFind(0).
intptr_t GUI_ControlCommand(FormObject* obj, int16_t command, intptr_t a, intptr_t b, intptr_t c,
                            intptr_t d) {
    if (!obj && takes_focus_field(command)) obj = ctl_focus_field(GUI_FormFind(0));
    if (!obj) return -1;
    if (ctl_is_list(obj)) return list_command(obj, command, a, b, c, d);
    if (is_field_command(command))
        return ctl_is_field(obj) ? ctl_field_command(obj, command, a, b, c) : -1;
    return generic_command(obj, command, a, b);
}

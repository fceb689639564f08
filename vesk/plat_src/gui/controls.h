// Controls: a form's objects as live controls, each kind with its state,
// its reaction to the pen and keys, its value and its drawing; the command
// interface (selection, clipboard, undo, list scrolling and sorting, dates
// and times), text editing in fields, the popup list, drag bars, tab pages
// and the actions a control can carry.
//
// The form manager decides which control receives an event; the operations
// here decide what the control does with it. Single-threaded.
#pragma once

#include "vesk/common/vesk_types.h"
#include "vesk/plat_src/gui/forms.h"

// Error codes of the controls family.
constexpr Err errCtlNullObject = 0xF082;

// Editing state of one FELD (zero-filled, allocated by GUI_ControlInit).
struct FieldEdit {
    int16_t selStart;
    int16_t selLength;
    int16_t anchor;
    int16_t caretX, caretY;   // requested caret position in window coordinates, -1 = none
    uint8_t dragSelect;       // set while the pen drags a selection
    int16_t firstLine;        // first visible line
    int16_t lineHeight;
    int16_t caretLineX, caretLineY; // where the caret was drawn
    int16_t prevSelStart, prevSelEnd;
    int16_t lastEditColumn;   // caret column of the last edit, -1 = none
};

// Control commands of GUI_ControlCommand.
enum : int16_t {
    ctlPopup = 0,
    ctlCut = 1,
    ctlCopy = 2,
    ctlPaste = 3,
    ctlSelectAll = 4,
    ctlUndo = 5,
    ctlScrollToSelection = 8,
    ctlSelectionToView = 9,
    ctlFont = 10,
    ctlGetSelection = 11,
    ctlSetSelection = 12,
    ctlInsert = 13,
    ctlDelete = 14,
    ctlFieldFlags = 15,
    ctlSetColour = 16,
    ctlGetColour = 17,
    ctlSetDate = 18,
    ctlGetDate = 19,
    ctlSetTime = 20,
    ctlGetTime = 21,
    ctlSort = 22,
    ctlSetData = 23,
    ctlGetData = 24,
    ctlSortRange = 25,
    ctlSortRange2 = 26,
    ctlSaveUndo = 27,
    ctlSetAction = 28,
    ctlSetImage = 30,
};

// The item comparison of the sort commands: negative, 0 or positive as a
// sorts before, with or after b.
using CtlItemCompare = int16_t (*)(const char* a, const char* b, intptr_t context);

// Runs a command on the object (null: the top form's text-focus field, for
// cut, copy, paste, select all, insert, delete and save undo). The
// arguments are pointer-sized:
//   ctlPopup (LIST/CLST)           -> the chosen item, or -1
//   ctlCut, ctlCopy, ctlPaste, ctlSelectAll, ctlUndo, ctlDelete, ctlSaveUndo (FELD)
//   ctlScrollToSelection, ctlSelectionToView (LIST/CLST)
//   ctlFont      a: new font (>= 0 sets it)        -> the old font
//   ctlGetSelection a, b: int16_t* start and end (FELD)
//   ctlSetSelection a, b: start and end (FELD; clamped to the text)
//   ctlInsert    a: const char* text, b: length (<= 0: to the NUL), c: -1 to
//                skip saving the undo copy; inserted at the selection start,
//                the caret after it, never beyond the field's maximum length
//   ctlFieldFlags a: bits 1 underline, 2 no tap, 4 numeric, 8 not editable
//                -> the bits before
//   ctlSetColour a: 0x00RRGGBB, negative clears; ctlGetColour -> it, or -1
//   ctlSetDate, ctlSetTime a: seconds since 1904 (the first text becomes the
//                short date or the time); ctlGetDate, ctlGetTime -> the seconds
//   ctlSort (LIST/CLST)             by text, ignoring the case of A-Z
//   ctlSortRange, ctlSortRange2 a: first, b: count (0: to the end),
//                c: CtlItemCompare or 0, d: its context
//   ctlSetData a: void*; ctlGetData -> it
//   ctlSetAction a: action tag, b: its argument; ctlSetImage a: image
// Results are 0 unless given above; -1 when the command does not apply to
// the object's kind or there is no object.
intptr_t GUI_ControlCommand(FormObject* obj, int16_t command, intptr_t a = 0, intptr_t b = 0,
                            intptr_t c = 0, intptr_t d = 0);

// Stores the value and redraws (lists scroll the selection into view;
// fields: 0 drops the text focus, 1 takes it, 2 caret at the selection
// start, 3 select all, 4 select all or caret at the start, 5 caret at the
// end). 0, or errCtlNullObject.
Err GUI_ControlSetValue(FormObject* obj, int32_t value);
int32_t GUI_ControlGetValue(const FormObject* obj);

// The control's first text, or "" when it (or the control) has none. The
// control keeps it.
const char* GUI_ControlText(const FormObject* obj);

// Sets item `index` to a copy of text (index == count appends), or removes
// it when text is null. 0; 0xF001 for a bad index; 0xF204 out of memory.
Err GUI_ControlSetText(FormObject* obj, int16_t index, const char* text);

// Scrolls a list, field or drag bar by lines (or pages) and redraws when
// asked. 0 when it moved, 1 when it did not.
Err GUI_ControlScroll(FormObject* obj, bool byLines, int16_t amount, bool redraw);

// Draws the object on its form's surface and shows it (nothing when it is
// hidden or not usable). GUI_ControlErase clears its area.
void GUI_ControlDraw(FormObject* obj);
void GUI_ControlErase(FormObject* obj);

// Draws the object with its top left corner at (x, y) of the surface: what
// GUI_ControlDraw and the form's drawing use.
void GUI_ControlDrawAt(Surface* surface, FormObject* obj, int16_t x, int16_t y);

// Prepares the object when its form opens (edit state, data tags, check
// marks, BACK colours, the initial value). 0 or the allocator's error.
Err GUI_ControlInit(FormObject* obj);
// Frees what GUI_ControlInit allocated (called when the form closes).
void GUI_ControlFree(FormObject* obj);

// Runs the object's action (pen position x, y; -1, -1 when by key). The
// colour, date and time pickers run as modal dialogs; the help and
// keyboard actions do nothing on the desktop.
void GUI_ControlAction(FormObject* obj, Form* form, int16_t x, int16_t y);

// Shows page `page` of the tab control `tabTag` (direction: +1/-1 to step
// from the current page instead, 0 to take page as it is; obj: the object
// whose page is wanted, or null), redrawing when asked. The pages of a TABL
// are the distinct Tbtg tags of the objects after it (up to the next TABL)
// in order of first appearance; objects of the other pages are hidden.
// 0; 0xF001 when there is no such TABL or obj is on none of its pages.
Err GUI_TabShow(Form* form, FourCC tabTag, int16_t direction, int16_t page, FormObject* obj,
                bool redraw);

// ---- What the form manager hands to the controls -------------------------

// Text editing: applies a movement event or a character to the text-focus
// field. True when the field took it (refused characters go on to focus
// movement and activation).
bool GUI_FieldHandleEvent(FormObject* field, uint32_t event);

// Pen down on a control that reacts to the pen: presses it and tracks the
// pen until release (pumping messages with the tracking counter raised); on
// release over it sends handler message 6, then message 8 (tag, object,
// kind, release x, y) and, unless handled, runs its action. x, y in form
// coordinates. A drag bar sends message 13 (tag, object, kind, pen x, y)
// for every change of its position and on release message 8 with its
// result in the fourth argument (1 up, 2 down, 3 left, 4 right, 5 vertical
// drag, 6 horizontal drag) and 0 in the fifth; one with maximum 0 ignores
// the pen.
void GUI_ControlPenDown(Form* form, FormObject* obj, int16_t x, int16_t y);

// True when the kind reacts to the pen (hit-testing of pen input).
bool GUI_ControlTakesPen(const FormObject* obj);
// Whether (x, y), in form coordinates, lies on the scroll bar a multi-line
// field with Bscr draws along its right edge; the bar takes the pen even
// when the field is read-only.
bool GUI_ControlBarAt(const FormObject* obj, int16_t x, int16_t y);

// Called after a field's cut or copy has put text (Windows-1252) on the
// clipboard, whichever way the command came (edit menu, keyboard, a direct
// GUI_ControlCommand). The text is only lent for the call: copy what must
// be kept. Nothing is called when the clipboard could not be set or the
// selection was empty.
using GuiClipboardWatch = void (*)(const char* text);

// Installs the one watch (null removes it); it replaces the one before.
void GUI_SetClipboardWatch(GuiClipboardWatch watch);

// Draws or removes the caret of the field (blinking).
void GUI_FieldDrawCaret(FormObject* field, bool visible);

// Popup list of a LIST object over its form: the chosen item, or -1.
int16_t GUI_ListPopup(FormObject* list);

// Moves a Bsel object's selection by delta items (kept within the items),
// or by pages; true when it moved.
bool GUI_ControlMoveSelection(FormObject* obj, int16_t delta, bool byPages);

// The number of items (texts) of a list, or of a field's lines.
int16_t GUI_ControlItemCount(const FormObject* obj);

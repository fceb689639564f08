// What the control logic and the control drawing share: the line layout of
// a field's text (which the caret, the pen and the drawing must agree on),
// the geometry of lists and drag bars, and which arrow is lit while the pen
// holds it. Everything here works in form coordinates.
#pragma once

#include "vesk/plat_src/gui/controls.h"

#include <vector>

// The text of a field sits this far inside its rectangle on the left and
// right; lines start at the rectangle's top.
constexpr int16_t kCtlFieldInset = 2;

// One laid-out line of a field: the offset of its first character, the
// characters it shows (without the line break or the blanks the wrap
// swallowed), its left edge in form coordinates and its width in pixels.
struct CtlLine {
    int16_t start;
    int16_t length;
    int16_t x;
    int16_t width;
};

// A field's text laid out for its font and width. There is always at least
// one line (an empty text has one empty line); a text ending with a line
// break has an empty last line where a caret at the end is shown.
struct CtlFieldLayout {
    std::vector<CtlLine> lines;
    Rect area;          // the text area in form coordinates (the rectangle less the insets)
    int16_t lineHeight; // of the field's font
    int16_t font;
    bool masked;        // every character shows as "*"
};

// Lays the field's text out: one line for a single-line field (up to its
// first line break), word-wrapped
// lines (breaking as the text module does) for a multi-line one, each line
// placed left or right by Laln/Raln.
void ctl_field_layout(const FormObject* field, CtlFieldLayout* out);

// The line that holds text offset `offset` (a caret between lines belongs
// to the later one).
int16_t ctl_field_line_of(const CtlFieldLayout& layout, int16_t offset);

// The number of whole lines the field shows (at least 1).
int16_t ctl_field_visible_lines(const FormObject* field, const CtlFieldLayout& layout);

// Where a caret before text offset `offset` stands: x of the caret and y of
// its line's top, in form coordinates, with the field's first visible line
// at the top of its area.
void ctl_field_caret_xy(const FormObject* field, const CtlFieldLayout& layout, int16_t offset,
                        int16_t* x, int16_t* y);

// The text offset nearest to the point (form coordinates, the first
// visible line at the top of the area): rows above the first line or below
// the last one clamp to them, x before or after a line to its start or end.
int16_t ctl_field_offset_at(const FormObject* field, const CtlFieldLayout& layout, int16_t x,
                            int16_t y);

// ---- A field's scroll bar ---------------------------------------------------

// A multi-line field with Bscr keeps a vertical scroll bar along its right
// edge; its text wraps left of the bar. The bar has an arrow box at each
// end, as long as the bar is wide, and between them a knob whose length and
// place show the visible lines among all of them.
struct CtlFieldBar {
    Rect rect;          // the bar in form coordinates
    int16_t arrow;      // the length of each arrow box
    int16_t knobTop;    // the knob's top, from the bar's top
    int16_t knobLength; // 0 when every line is visible (no knob)
    int16_t lastFirst;  // the largest first visible line
};

// The width of a field's bar: 0 for a field without one.
int16_t ctl_field_bar_width(const FormObject* field);
// The bar's place in form coordinates, which needs no layout (no width when
// the field has none).
Rect ctl_field_bar_rect(const FormObject* field);
// The bar of a field laid out as `layout`; false when it has none.
bool ctl_field_bar(const FormObject* field, const CtlFieldLayout& layout, CtlFieldBar* out);

// ---- Lists ----------------------------------------------------------------

// The font a list's rows are drawn with (a CLST's font 129 is drawn with 0).
int16_t ctl_list_font(const FormObject* list);
// The height of one row.
int16_t ctl_list_line_height(const FormObject* list);
// How many rows the list shows (height / row height, at least 1).
int16_t ctl_list_rows(const FormObject* list);
// The first visible item (the low 16 bits of `extra`).
int16_t ctl_list_top(const FormObject* list);
// True when rows lie above the top item or below the last visible one.
bool ctl_list_can_scroll_up(const FormObject* list);
bool ctl_list_can_scroll_down(const FormObject* list);
// The width of a CLST's check column: two row heights.
int16_t ctl_list_check_width(const FormObject* list);
// What lies under a point of the list: the item, ctlListArrowUp or
// ctlListArrowDown for a scroll arrow that can be used, or -1.
constexpr int16_t ctlListArrowUp = -2;
constexpr int16_t ctlListArrowDown = -3;
int16_t ctl_list_hit(const FormObject* list, int16_t x, int16_t y);

// ---- Drag bars ------------------------------------------------------------

// Fills knobGeometry from the bar's rectangle, position, maximum and page
// size: [0] knob offset from the trough start, [1] knob length, [2] trough
// start (offset from the rectangle's left or top), [3] trough length. The
// arrows at both ends are each as long as the bar is thick.
void ctl_dragbar_geometry(FormObject* bar);
// The maximum (low 16 bits of `extra`) and the page size (high 16 bits).
int16_t ctl_dragbar_maximum(const FormObject* bar);
int16_t ctl_dragbar_page(const FormObject* bar);

// ---- Tab controls ------------------------------------------------------------

// The pages of a TABL are the distinct tab page tags (Tbtg) of the objects
// that follow it in resource order up to the next TABL, in order of first
// appearance; its texts are the tabs' labels. The number of tabs shown is
// the larger of the two counts.
int16_t ctl_tab_count(const FormObject* tab);
// The page tag of page `page`, or 0 when there is none.
FourCC ctl_tab_page_tag(const FormObject* tab, int16_t page);
// The tabs share the control's rectangle in equal columns: the rectangle of
// tab `index` in form coordinates.
Rect ctl_tab_rect(const FormObject* tab, int16_t index);

// ---- Lit arrows -------------------------------------------------------------

// The arrow the pen is holding: `part` is 1 for a list's top arrow or a
// bar's up/left arrow and 2 for the bottom or down/right one; obj is null
// when no arrow is lit.
struct CtlHighlight {
    const FormObject* obj;
    int16_t part;
};
CtlHighlight& ctl_highlight();

// ---- Shared by the control logic's files ------------------------------------

// The name an object is known by in the form's focus fields: its tag, or
// its id when the tag is 0.
uint32_t ctl_ref(const FormObject* obj);
bool ctl_is_list(const FormObject* obj);  // LIST or CLST
bool ctl_is_field(const FormObject* obj); // FELD
// True when the field takes typing (a FELD without Nedt).
bool ctl_field_editable(const FormObject* obj);
// Redraws the object when its form is on the screen.
void ctl_redraw(FormObject* obj);
// The form's text-focus field, or null.
FormObject* ctl_focus_field(Form* form);
// Gives the field the text focus of its form (null field: clears it),
// redrawing the field that loses it and the one that gains it.
void ctl_set_text_focus(Form* form, FormObject* field);

// Field editing (the text offsets are clamped to the text).
void ctl_field_select(FormObject* field, int16_t start, int16_t end, bool redraw);
// Copies the field's text and selection into its form's undo slot.
void ctl_field_save_undo(FormObject* field);
// The field commands of GUI_ControlCommand; -1 when they do not apply.
intptr_t ctl_field_command(FormObject* field, int16_t command, intptr_t a, intptr_t b,
                           intptr_t c);
// Frees the field's edit state (and its form's undo copy when it is the
// field's).
void ctl_field_free(FormObject* field);
// Pen down on a field at (x, y) in form coordinates: the field takes the
// text focus if it lacks it; the caret goes to the pen and a drag may
// follow, except that a field with SAll that just took the focus selects
// all of its text instead. True when a drag selection starts.
bool ctl_field_pen_down(FormObject* field, int16_t x, int16_t y);
// The pen moved to (x, y) during a drag selection.
void ctl_field_pen_drag(FormObject* field, int16_t x, int16_t y);
// Scrolls a multi-line field by lines; true when it moved.
bool ctl_field_scroll(FormObject* field, int16_t lines);

// Lists: sets the top item (clamped) and tells whether it changed.
bool ctl_list_set_top(FormObject* list, int16_t top);
// Makes the selected item one of the visible rows by scrolling.
void ctl_list_show_selection(FormObject* list);
// Moves the selection into the visible rows.
void ctl_list_selection_to_view(FormObject* list);
// Sorts count items from first (count 0: to the end) with the comparison
// (null: case-insensitive by text), keeping check marks and the selected
// item with their texts. -1 when the range is not within the items.
intptr_t ctl_list_sort(FormObject* list, int16_t first, int16_t count, CtlItemCompare compare,
                       intptr_t context);

// Text fields: the line layout shared with the drawing, the selection and
// caret, typing and movement, the pen, the clipboard and the form's
// one-level undo.
#include "vesk/plat_src/gui/controls_internal.h"

#include "vesk/common/errors.h"
#include "vesk/common/memory.h"
#include "vesk/common/strings.h"
#include "vesk/plat_src/controls/keystate.h"
#include "vesk/plat_src/gui/formman.h"
#include "vesk/plat_src/host/host.h"
#include "vesk/plat_src/text/fonts.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Source name passed, with __LINE__, to every MEM_Alloc and MEM_Free call in this file.
constexpr const char* kSrc = "../vesk/plat_src/gui/controls_field";

// The width of a field's scroll bar in layout units.
constexpr int32_t kBarUnits = 8;

// A typed Enter is stored in the text as kLineFeed; Enter, line feed and Tab are refused by a
// single-line field.
constexpr uint32_t kEnter = 13;
constexpr uint32_t kLineFeed = 10;
constexpr uint32_t kTab = 9;
// Backspace and Escape remove the character before the caret and Delete the one after it; all
// three remove a non-empty selection instead.
constexpr uint32_t kBackspace = 8;
constexpr uint32_t kEscape = 27;
constexpr uint32_t kDelete = 127;

// Told about every text a field puts on the clipboard (null: nobody).
GuiClipboardWatch clipboard_watch = nullptr;

// Word boundaries for Alt moves: a word is a run of characters that are not blanks.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Lengths and offsets in this file are int16_t, so texts stay within 32767 characters, which is
// also the default maximum.
int16_t text_length(const FormObject* field) { return STR_Length(GUI_ControlText(field)); }

bool multi_line(const FormObject* field) { return field->flags & objMultiLine; }

// The text as it is shown: a masked field shows one "*" per character.
std::string shown_text(const FormObject* field) {
    // Masking keeps only the length, so offsets into the shown text are offsets into the real
    // text, and layout, caret and hit-testing can use either.
    const char* text = GUI_ControlText(field);
    if (field->flags & objMasked) return std::string(std::strlen(text), '*');
    return text;
}

// A non-positive length gives 0 without calling the text engine.
int16_t measure(const char* text, int32_t length, int16_t font) {
    if (length <= 0) return 0;
    return TXT_TextWidth(nullptr, text, length, {{txtTagFont, static_cast<uintptr_t>(font)}});
}

// The exclusive end of the selection.
int16_t sel_end(const FieldEdit* e) { return static_cast<int16_t>(e->selStart + e->selLength); }

// The end of the selection that moves (the other one is the anchor).
int16_t moving_end(const FieldEdit* e) {
    // ctl_field_select stores its first argument as the anchor. Example: select(5, 2) gives
    // selStart 2, length 3, anchor 5, so the moving end is 2; select(2, 5) moves the end at 5.
    return e->anchor == e->selStart ? sel_end(e) : e->selStart;
}

// Only the modifier bits are requested from KEY_GetState; the other outputs are passed null.
uint16_t held_keys() {
    uint16_t bits = 0;
    KEY_GetState(0, nullptr, nullptr, &bits);
    return bits;
}

// Frees a text the field owned, wiped first: a password field replaces its
// text at every keystroke, and each earlier prefix would otherwise stay in
// freed memory.
void free_text(char** text) {
    // strlen stops at the terminator, so every character before it is wiped.
    if (*text) explicit_bzero(*text, std::strlen(*text));
    MEM_Free(text, 0, kSrc, __LINE__);
}

// Installs an owned text as the field's text, freeing the one it had.
Err install_text(FormObject* field, char* owned) {
    // A field without a text array gets one with a single slot; otherwise only slot 0 is replaced.
    // On failure the caller keeps ownership of the text.
    if (field->textCount == 0) {
        if (Err err = MEM_Alloc(&field->texts, static_cast<int32_t>(sizeof(char*)), 0, true, 0, kSrc,
                                __LINE__))
            return err;
        field->textCount = 1;
    } else if (field->texts[0]) {
        free_text(&field->texts[0]);
    }
    field->texts[0] = owned;
    return 0;
}

// Returns nullptr when allocation fails; the copy is always zero-terminated, so length 0 gives an
// empty string.
char* copy_text(const char* text, int32_t length) {
    char* copy = nullptr;
    if (MEM_Alloc(&copy, length + 1, 0, false, 0, kSrc, __LINE__)) return nullptr;
    if (length > 0) std::memcpy(copy, text, static_cast<size_t>(length));
    copy[length] = 0;
    return copy;
}

// Keeps the first visible line within the text and the moving end of the
// selection in view.
void keep_caret_visible(FormObject* field) {
    // Single-line fields never scroll vertically.
    FieldEdit* e = field->edit;
    if (!e) return;
    if (!multi_line(field)) {
        e->firstLine = 0;
        return;
    }
    CtlFieldLayout layout;
    ctl_field_layout(field, &layout);
    const int16_t vis = ctl_field_visible_lines(field, layout);
    const int16_t lines = static_cast<int16_t>(layout.lines.size());
    e->firstLine = std::clamp<int16_t>(e->firstLine, 0, std::max<int16_t>(0, lines - vis));
    const int16_t line = ctl_field_line_of(layout, moving_end(e));
    if (line < e->firstLine) e->firstLine = line;
    else if (line >= e->firstLine + vis) e->firstLine = static_cast<int16_t>(line - vis + 1);
}

// Replaces count characters at start by n characters of text (no undo,
// no redraw); the caret goes after the new characters, or with selectNew
// they end up selected. Fails with the allocator's error and changes
// nothing.
Err replace_range(FormObject* field, int16_t start, int16_t count, const char* text, int32_t n,
                  bool selectNew) {
    // Builds a fresh buffer from the old prefix, the new characters and the old suffix. Example:
    // "hello", start 1, count 3, text "XY" gives newLen 5 - 3 + 2 = 4, "hXYo", with the caret at
    // 3.
    const char* old = GUI_ControlText(field);
    const int32_t len = STR_Length(old);
    // Out-of-range requests are clamped, so only characters that exist are removed.
    start = std::clamp<int16_t>(start, 0, static_cast<int16_t>(len));
    count = std::clamp<int16_t>(count, 0, static_cast<int16_t>(len - start));
    const int32_t newLen = len - count + n;
    char* next = nullptr;
    if (Err err = MEM_Alloc(&next, newLen + 1, 0, false, 0, kSrc, __LINE__)) return err;
    std::memcpy(next, old, static_cast<size_t>(start));
    if (n > 0) std::memcpy(next + start, text, static_cast<size_t>(n));
    std::memcpy(next + start + n, old + start + count, static_cast<size_t>(len - start - count));
    next[newLen] = 0;
    // If installing fails, the new buffer is freed and the old text and selection stay as they
    // were.
    if (Err err = install_text(field, next)) {
        MEM_Free(&next, 0, kSrc, __LINE__);
        return err;
    }
    const int16_t after = static_cast<int16_t>(start + n);
    // With selectNew the anchor is start, so the new characters are selected with the moving end
    // after them.
    ctl_field_select(field, selectNew ? start : after, after, false);
    return 0;
}

// How many more characters the field's maximum length allows in place of
// the selection.
int32_t room_for(const FormObject* field) {
    // A non-positive maximum means 32767. Example: maximum 10, length 8, selection 3 gives 10 - (8
    // - 3) = 5. The result can be negative when the text is already longer than the maximum.
    const int32_t maximum = field->maximum > 0 ? field->maximum : 32767;
    return maximum - (text_length(field) - field->edit->selLength);
}

void changed(FormObject* field) {
    keep_caret_visible(field);
    // Restarting the caret draws the text-focus field already.
    if (field->owner && field->owner->drawn && GUI_CaretReset(field->owner) == field) return;
    // Reached when the form is not drawn or the caret reset names a different field.
    ctl_redraw(field);
}

// Saves the undo copy unless this edit continues the previous one at the
// same place of the same field.
void save_undo_before_edit(FormObject* field) {
    const FieldEdit* e = field->edit;
    const Form* form = field->owner;
    // Typing stores the new caret column in lastEditColumn, so each further keystroke at that
    // column joins the same undo step. Paste, insert and undo set it to -1, so the next keystroke
    // saves a new copy. Example: typing "abc" from column 4 saves once; undo restores the text
    // before the 'a'.
    const bool sameRun = form && form->undoTag == ctl_ref(field) && form->undoText &&
                         e->lastEditColumn == e->selStart;
    if (!sameRun) ctl_field_save_undo(field);
}

bool delete_selection(FormObject* field) {
    FieldEdit* e = field->edit;
    if (e->selLength == 0) return false;
    return replace_range(field, e->selStart, e->selLength, nullptr, 0, false) == 0;
}

bool type_character(FormObject* field, uint32_t ch) {
    FieldEdit* e = field->edit;
    const int16_t len = text_length(field);
    if (ch == kBackspace || ch == kEscape || ch == kDelete) {
        // With no selection, Delete takes the character after the caret and Backspace or Escape
        // the one before. At the text's start or end nothing is removed, but the key is still
        // consumed.
        int16_t start = e->selStart;
        int16_t count = e->selLength;
        if (count == 0) {
            if (ch == kDelete && start < len) count = 1;
            else if (ch != kDelete && start > 0) start = static_cast<int16_t>(start - 1), count = 1;
        }
        if (count == 0) return true;
        save_undo_before_edit(field);
        if (replace_range(field, start, count, nullptr, 0, false) == 0) {
            e->lastEditColumn = e->selStart;
            changed(field);
        }
        return true;
    }
    // A full field returns false, so the key is left for others. Room counts the selection that
    // the character replaces.
    if (room_for(field) < 1) return false;
    // Enter becomes '\n'; the layout also breaks lines at '\r'.
    const char c = static_cast<char>(ch == kEnter ? kLineFeed : ch);
    save_undo_before_edit(field);
    if (replace_range(field, e->selStart, e->selLength, &c, 1, false) == 0) {
        e->lastEditColumn = e->selStart;
        changed(field);
    }
    return true;
}

int16_t word_left(const char* text, int16_t pos) {
    while (pos > 0 && is_blank(text[pos - 1])) --pos;
    while (pos > 0 && !is_blank(text[pos - 1])) --pos;
    return pos;
}

int16_t word_right(const char* text, int16_t pos, int16_t len) {
    while (pos < len && is_blank(text[pos])) ++pos;
    while (pos < len && !is_blank(text[pos])) ++pos;
    return pos;
}

// MVLF / MVRT: by a character, or a word with Alt; Shift moves only the
// selection's moving end.
bool move_horizontally(FormObject* field, int16_t direction) {
    FieldEdit* e = field->edit;
    const char* text = GUI_ControlText(field);
    const int16_t len = STR_Length(text);
    const uint16_t keys = held_keys();
    const bool extend = keys & keyBitShift;
    // Extending starts at the moving end; a plain move left starts at the selection's start, and a
    // plain move right starts at its end.
    const int16_t from = extend ? moving_end(e) : (direction < 0 ? e->selStart : sel_end(e));
    // A plain move first collapses a selection to the side moved towards.
    int16_t to = from;
    // Alt moves by a word even when there is a selection; otherwise a single step is taken only
    // when extending or when nothing is selected. Example: with 3..7 selected, a plain right move
    // puts the caret at 7, not 8.
    if (keys & keyBitAlt)
        to = direction < 0 ? word_left(text, from) : word_right(text, from, len);
    else if (extend || e->selLength == 0)
        to = static_cast<int16_t>(std::clamp<int32_t>(from + direction, 0, len));
    // Forgets the column kept for vertical moves, so the next up or down move starts from the
    // caret's real x.
    e->caretX = -1;
    // Extending keeps the anchor, so the selection grows or shrinks from its fixed end.
    ctl_field_select(field, extend ? e->anchor : to, to, false);
    changed(field);
    return true;
}

// MVUP / MVDN and the wheel: by lines in a multi-line field. Not taken at
// the first or last line, so that the focus can move on.
bool move_vertically(FormObject* field, int16_t lines) {
    if (!multi_line(field) || lines == 0) return false;
    FieldEdit* e = field->edit;
    CtlFieldLayout layout;
    ctl_field_layout(field, &layout);
    const int16_t from = moving_end(e);
    const int16_t line = ctl_field_line_of(layout, from);
    const int16_t last = static_cast<int16_t>(layout.lines.size() - 1);
    if ((lines < 0 && line == 0) || (lines > 0 && line == last)) return false;
    int16_t x = 0, y = 0;
    ctl_field_caret_xy(field, layout, from, &x, &y);
    if (e->caretX >= 0) x = e->caretX;
    // Wheel steps past either end stop at the first or last line.
    const int16_t target = std::clamp<int16_t>(static_cast<int16_t>(line + lines), 0, last);
    // Uses the same formula as ctl_field_caret_xy, so ctl_field_offset_at maps it back to the
    // target line even when that line is scrolled out of view.
    const int16_t ty =
        static_cast<int16_t>(layout.area.top + (target - e->firstLine) * layout.lineHeight);
    const int16_t to = ctl_field_offset_at(field, layout, x, ty);
    const bool extend = held_keys() & keyBitShift;
    ctl_field_select(field, extend ? e->anchor : to, to, false);
    // Stored after the selection, because ctl_field_select does not touch caretX.
    e->caretX = x;
    changed(field);
    return true;
}

// Digits, a minus sign, both decimal separators and the three deletion keys.
bool numeric_accepts(uint32_t ch) {
    return (ch >= '0' && ch <= '9') || ch == '-' || ch == '.' || ch == ',' || ch == kBackspace ||
           ch == kEscape || ch == kDelete;
}

intptr_t copy_selection(FormObject* field) {
    const FieldEdit* e = field->edit;
    if (e->selLength == 0) return 0;
    // Copies the real characters, so a masked field puts its actual text on the clipboard, not
    // asterisks.
    std::string part(GUI_ControlText(field) + e->selStart, static_cast<size_t>(e->selLength));
    const bool put = HOST().set_clipboard_text(part.c_str());
    // The watcher is told only when the host accepts the text; a refusal returns -1.
    if (put && clipboard_watch) clipboard_watch(part.c_str());
    // The selection may be a secret; the scratch copy leaves nothing behind.
    explicit_bzero(part.data(), part.size());
    return put ? 0 : -1;
}

intptr_t paste(FormObject* field) {
    std::string text = HOST().clipboard_text();
    // Dropping '\r' turns pasted CRLF breaks into '\n'. An empty clipboard returns 0 without
    // saving undo.
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    if (text.empty()) return 0;
    // Never grow the text past its maximum length; what does not fit is left out.
    const int32_t room = std::max<int32_t>(0, room_for(field));
    if (static_cast<int32_t>(text.size()) > room) text.resize(static_cast<size_t>(room));
    // Paste always saves a new undo copy, and lastEditColumn -1 makes the next keystroke start
    // another step.
    ctl_field_save_undo(field);
    FieldEdit* e = field->edit;
    if (replace_range(field, e->selStart, e->selLength, text.data(),
                      static_cast<int32_t>(text.size()), true) != 0)
        return -1;
    e->lastEditColumn = -1;
    changed(field);
    return 0;
}

// Inserts at the selection's start without removing the selection; a non-positive length means the
// text is zero-terminated. A saveFlag of -1 skips saving undo.
intptr_t insert(FormObject* field, const char* text, int32_t length, intptr_t saveFlag) {
    if (!text) return -1;
    if (length <= 0) length = STR_Length(text);
    FieldEdit* e = field->edit;
    const int32_t maximum = field->maximum > 0 ? field->maximum : 32767;
    // Room is measured against the whole text. Example: maximum 20, text 18, five characters to
    // insert gives length 2.
    length = std::min<int32_t>(length, std::max<int32_t>(0, maximum - text_length(field)));
    if (saveFlag != -1) ctl_field_save_undo(field);
    if (replace_range(field, e->selStart, 0, text, length, false) != 0) return -1;
    e->lastEditColumn = -1;
    changed(field);
    return 0;
}

intptr_t undo(FormObject* field) {
    Form* form = field->owner;
    // The form holds one undo copy, and it applies only to the field it was saved for.
    if (!form || !form->undoText || form->undoTag != ctl_ref(field)) return -1;
    FieldEdit* e = field->edit;
    // A field without a text array first gets an empty text, so slot 0 exists for the swap.
    if (field->textCount == 0) {
        char* empty = copy_text("", 0);
        if (!empty || install_text(field, empty)) {
            if (empty) MEM_Free(&empty, 0, kSrc, __LINE__);
            return -1;
        }
    }
    // The texts trade places and the current selection is stored, so a second undo restores the
    // text and selection that the first one replaced.
    std::swap(form->undoText, field->texts[0]);
    const int16_t start = form->undoStart, length = form->undoLength;
    form->undoStart = e->selStart;
    form->undoLength = e->selLength;
    if (!field->texts[0]) field->texts[0] = copy_text("", 0);
    e->lastEditColumn = -1;
    ctl_field_select(field, start, static_cast<int16_t>(start + length), false);
    changed(field);
    return 0;
}

// Bits 1, 2, 4 and 8 set underline, no-tap, numeric and no-edit; other flags are kept. The old
// state is returned in the same encoding, so passing it back restores it. Example: bits 5 sets
// underline and numeric.
intptr_t set_field_flags(FormObject* field, uint32_t bits) {
    constexpr uint32_t kMask = objUnderline | objNoTap | objNumeric | objNoEdit;
    const uint32_t old = field->flags;
    const bool wasEditable = ctl_field_editable(field);
    uint32_t next = old & ~kMask;
    if (bits & 1) next |= objUnderline;
    if (bits & 2) next |= objNoTap;
    if (bits & 4) next |= objNumeric;
    if (bits & 8) next |= objNoEdit;
    field->flags = next;
    const bool editable = ctl_field_editable(field);
    // When editability changes, dataTag and the form's editableCount follow it; the count never
    // drops below 0.
    if (wasEditable != editable && field->owner) {
        field->dataTag = editable ? FCC("TEXT") : 0;
        field->owner->editableCount =
            static_cast<int16_t>(std::max(0, field->owner->editableCount + (editable ? 1 : -1)));
    }
    ctl_redraw(field);
    return ((old & objUnderline) ? 1 : 0) | ((old & objNoTap) ? 2 : 0) |
           ((old & objNumeric) ? 4 : 0) | ((old & objNoEdit) ? 8 : 0);
}

} // namespace

// ---- Layout --------------------------------------------------------------------

void ctl_field_layout(const FormObject* field, CtlFieldLayout* out) {
    out->lines.clear();
    out->font = field->font;
    // At least 1, so the divisions by lineHeight for visible lines and hit-testing never divide by
    // zero.
    out->lineHeight = std::max<int16_t>(1, TXT_LineHeight(static_cast<uint32_t>(field->font)));
    out->masked = field->flags & objMasked;
    // The text area excludes the scroll bar and an inset on both sides, and its width is clamped
    // at 0.
    const int32_t textWidth = field->rect.width - ctl_field_bar_width(field) - 2 * kCtlFieldInset;
    out->area = Rect{static_cast<int16_t>(field->rect.left + kCtlFieldInset), field->rect.top,
                     static_cast<int16_t>(std::max(0, textWidth)), field->rect.height};
    const std::string text = shown_text(field);
    const int32_t len = static_cast<int32_t>(text.size());
    const bool right = field->flags & objRightAlign;
    // Line offsets index the shown text, which matches the real text; right-aligned lines end at
    // the area's right edge.
    auto add = [&](int32_t start, int32_t length) {
        const int16_t width = measure(text.data() + start, length, field->font);
        const int16_t x = right ? static_cast<int16_t>(out->area.left + out->area.width - width)
                                : out->area.left;
        out->lines.push_back(CtlLine{static_cast<int16_t>(start), static_cast<int16_t>(length), x, width});
    };
    if (!multi_line(field)) {
        // One line: what follows a line break (only a pasted or set text
        // can hold one) is not shown.
        int32_t end = 0;
        while (end < len && text[end] != '\n' && text[end] != '\r') ++end;
        add(0, end);
        return;
    }
    const int32_t wrap = std::max<int32_t>(1, out->area.width);
    int32_t p = 0;
    bool endsWithBreak = false;
    while (p < len) {
        int32_t seg = p;
        while (seg < len && text[seg] != '\n' && text[seg] != '\r') ++seg;
        int32_t n = 0;
        if (seg > p) {
            TXT_FitText(nullptr, text.data() + p, seg - p, wrap, true, &n, nullptr,
                        {{txtTagFont, static_cast<uintptr_t>(field->font)}});
            // At least one character per line, so the loop always advances even when a character
            // is wider than the area.
            n = std::clamp<int32_t>(n, 1, seg - p);
        }
        add(p, n);
        // Spaces and tabs after a wrap point begin no line. '\r\n' or '\n\r' counts as one break,
        // but '\n\n' counts as two. Example: "ab\r\ncd" gives the lines "ab" and "cd".
        int32_t q = p + n;
        while (q < len && (text[q] == ' ' || text[q] == '\t')) ++q;
        endsWithBreak = false;
        if (q < len && (text[q] == '\n' || text[q] == '\r')) {
            const char other = text[q] == '\n' ? '\r' : '\n';
            ++q;
            if (q < len && text[q] == other) ++q;
            endsWithBreak = true;
        }
        p = q;
    }
    // An empty text, or one ending in a break, gets a final empty line for the caret. The list is
    // therefore never empty, which later code relies on when it indexes lines.size() - 1.
    if (out->lines.empty() || endsWithBreak) add(len, 0);
}

int16_t ctl_field_line_of(const CtlFieldLayout& layout, int16_t offset) {
    int16_t line = 0;
    for (size_t i = 1; i < layout.lines.size(); ++i)
        if (layout.lines[i].start <= offset) line = static_cast<int16_t>(i);
    return line;
}

int16_t ctl_field_visible_lines(const FormObject* field, const CtlFieldLayout& layout) {
    if (!multi_line(field)) return 1;
    return static_cast<int16_t>(std::max(1, layout.area.height / layout.lineHeight));
}

void ctl_field_caret_xy(const FormObject* field, const CtlFieldLayout& layout, int16_t offset,
                        int16_t* x, int16_t* y) {
    const int16_t index = ctl_field_line_of(layout, offset);
    const CtlLine& line = layout.lines[static_cast<size_t>(index)];
    // Clamping puts an offset inside blanks skipped at a wrap point at the end of its line.
    const int32_t in = std::clamp<int32_t>(offset - line.start, 0, line.length);
    const std::string text = shown_text(field);
    const int16_t first = field->edit ? field->edit->firstLine : 0;
    if (x) *x = static_cast<int16_t>(line.x + measure(text.data() + line.start, in, layout.font));
    // Relative to firstLine, so lines scrolled away get y values outside the area.
    if (y) *y = static_cast<int16_t>(layout.area.top + (index - first) * layout.lineHeight);
}

int16_t ctl_field_offset_at(const FormObject* field, const CtlFieldLayout& layout, int16_t x,
                            int16_t y) {
    const int16_t first = field->edit ? field->edit->firstLine : 0;
    const int32_t dy = y - layout.area.top;
    // Rounds down, so points above the area map to rows before firstLine. Example: with lineHeight
    // 10, dy -1 gives row -1, where plain division would give 0.
    const int32_t row = dy >= 0 ? dy / layout.lineHeight : -((-dy + layout.lineHeight - 1) / layout.lineHeight);
    const int32_t index =
        std::clamp<int32_t>(first + row, 0, static_cast<int32_t>(layout.lines.size()) - 1);
    const CtlLine& line = layout.lines[static_cast<size_t>(index)];
    const int32_t rel = x - line.x;
    // A point left of the text, or a point on an empty line, gives the line's start.
    if (rel <= 0 || line.length == 0) return line.start;
    const std::string text = shown_text(field);
    const char* s = text.data() + line.start;
    int32_t n = 0, w = 0;
    TXT_FitText(nullptr, s, line.length, rel, false, &n, &w,
                {{txtTagFont, static_cast<uintptr_t>(layout.font)}});
    n = std::clamp<int32_t>(n, 0, line.length);
    if (n < line.length) {
        // Nearer to the end of the next character than to its start: after it.
        const int32_t next = measure(s, n + 1, layout.font);
        w = measure(s, n, layout.font);
        // Example: character boundaries at 0, 8 and 16 with rel 13 give n 1, w 8, next 16; since
        // 16 - 13 = 3 is less than 13 - 8 = 5, the offset becomes 2.
        if (next - rel < rel - w) ++n;
    }
    return static_cast<int16_t>(line.start + n);
}

// ---- Scroll bar -------------------------------------------------------------------

int16_t ctl_field_bar_width(const FormObject* field) {
    // A bar appears only on a multi-line field with objScrollBar.
    if (!multi_line(field) || !(field->flags & objScrollBar)) return 0;
    // Never more than half the field, so that text keeps room beside it.
    return static_cast<int16_t>(std::min<int32_t>(gui_scaled(kBarUnits), field->rect.width / 2));
}

Rect ctl_field_bar_rect(const FormObject* field) {
    const int16_t width = ctl_field_bar_width(field);
    const Rect& r = field->rect;
    return Rect{static_cast<int16_t>(r.left + r.width - width), r.top, width, r.height};
}

bool ctl_field_bar(const FormObject* field, const CtlFieldLayout& layout, CtlFieldBar* out) {
    out->rect = ctl_field_bar_rect(field);
    const int16_t width = out->rect.width;
    if (width <= 0) return false;
    const Rect& r = field->rect;
    // Arrows are at most as tall as the bar is wide and never more than a third of the height, so
    // the track keeps at least a third.
    out->arrow = static_cast<int16_t>(std::min<int32_t>(width, r.height / 3));
    const int32_t track = r.height - 2 * out->arrow;
    const int32_t lines = static_cast<int32_t>(layout.lines.size());
    const int32_t visible = ctl_field_visible_lines(field, layout);
    out->lastFirst = static_cast<int16_t>(std::max<int32_t>(0, lines - visible));
    out->knobTop = out->arrow;
    out->knobLength = 0;
    // When every line fits, the result is true with a knob of length 0.
    if (lines <= visible || track <= 0) return true;
    const int32_t length =
        std::clamp<int32_t>(track * visible / lines, std::min<int32_t>(width, track), track);
    const int32_t first =
        field->edit ? std::clamp<int32_t>(field->edit->firstLine, 0, out->lastFirst) : 0;
    out->knobLength = static_cast<int16_t>(length);
    out->knobTop = static_cast<int16_t>(out->arrow + (track - length) * first / out->lastFirst);
    return true;
}

// ---- Selection, undo, scrolling ---------------------------------------------

void ctl_field_select(FormObject* field, int16_t start, int16_t end, bool redraw) {
    FieldEdit* e = field->edit;
    if (!e) return;
    const int16_t len = text_length(field);
    start = std::clamp<int16_t>(start, 0, len);
    end = std::clamp<int16_t>(end, 0, len);
    // The previous bounds are recorded before the new ones replace them.
    e->prevSelStart = e->selStart;
    e->prevSelEnd = sel_end(e);
    e->anchor = start;
    e->selStart = std::min(start, end);
    e->selLength = static_cast<int16_t>(std::abs(end - start));
    if (redraw) changed(field);
}

void ctl_field_save_undo(FormObject* field) {
    Form* form = field->owner;
    // Each form has one undo copy, so saving for one field discards the undo of any other field.
    // If the copy cannot be allocated, the old one stays.
    if (!form || !field->edit) return;
    const char* text = GUI_ControlText(field);
    char* copy = copy_text(text, STR_Length(text));
    if (!copy) return;
    free_text(&form->undoText);
    form->undoText = copy;
    form->undoTag = ctl_ref(field);
    form->undoStart = field->edit->selStart;
    form->undoLength = field->edit->selLength;
}

void ctl_field_free(FormObject* field) {
    Form* form = field->owner;
    // The form's undo copy is dropped only when it belongs to this field.
    if (form && form->undoText && form->undoTag == ctl_ref(field)) {
        free_text(&form->undoText);
        form->undoTag = 0;
    }
    if (field->edit) MEM_Free(&field->edit, 0, kSrc, __LINE__);
}

bool ctl_field_scroll(FormObject* field, int16_t lines) {
    FieldEdit* e = field->edit;
    if (!e || !multi_line(field)) return false;
    CtlFieldLayout layout;
    ctl_field_layout(field, &layout);
    const int16_t vis = ctl_field_visible_lines(field, layout);
    const int16_t last = static_cast<int16_t>(std::max<int32_t>(0, static_cast<int32_t>(layout.lines.size()) - vis));
    const int16_t next =
        static_cast<int16_t>(std::clamp<int32_t>(e->firstLine + lines, 0, last));
    // Returns false when clamping leaves firstLine unchanged, for example when the view is already
    // at the top; it neither redraws nor moves the caret.
    if (next == e->firstLine) return false;
    e->firstLine = next;
    return true;
}

// ---- Pen -------------------------------------------------------------------------

bool ctl_field_pen_down(FormObject* field, int16_t x, int16_t y) {
    Form* form = field->owner;
    if (!field->edit || !form) return false;
    if (ctl_focus_field(form) != field) {
        ctl_set_text_focus(form, field);
        // A first tap on an unfocused select-all field selects everything and returns false
        // without placing the caret or starting a drag.
        if (field->flags & objSelectAll) {
            ctl_field_select(field, 0, text_length(field), true);
            return false;
        }
    }
    CtlFieldLayout layout;
    ctl_field_layout(field, &layout);
    const int16_t at = ctl_field_offset_at(field, layout, x, y);
    field->edit->caretX = -1;
    ctl_field_select(field, at, at, true);
    // Pen drags now extend from the tapped offset, which is the anchor.
    field->edit->dragSelect = 1;
    return true;
}

void ctl_field_pen_drag(FormObject* field, int16_t x, int16_t y) {
    FieldEdit* e = field->edit;
    if (!e || !e->dragSelect) return;
    CtlFieldLayout layout;
    ctl_field_layout(field, &layout);
    const int16_t at = ctl_field_offset_at(field, layout, x, y);
    // A drag that maps to the current moving end is ignored, so nothing is redrawn.
    if (at == moving_end(e)) return;
    ctl_field_select(field, e->anchor, at, true);
}

// ---- Commands and events ----------------------------------------------------

intptr_t ctl_field_command(FormObject* field, int16_t command, intptr_t a, intptr_t b, intptr_t c) {
    if (!field->edit) return -1;
    FieldEdit* e = field->edit;
    switch (command) {
    case ctlCut:
        if (e->selLength == 0) return 0;
        // The clipboard is filled first; if the host refuses it, the text stays unchanged and -1
        // is returned.
        if (copy_selection(field) != 0) return -1;
        ctl_field_save_undo(field);
        if (delete_selection(field)) changed(field);
        return 0;
    case ctlCopy: return copy_selection(field);
    case ctlPaste: return paste(field);
    case ctlSelectAll: ctl_field_select(field, 0, text_length(field), true); return 0;
    case ctlUndo: return undo(field);
    case ctlGetSelection:
        // a and b are addresses of int16_t receivers, and null ones are skipped; the end is
        // exclusive.
        if (a) *reinterpret_cast<int16_t*>(a) = e->selStart;
        if (b) *reinterpret_cast<int16_t*>(b) = sel_end(e);
        return 0;
    case ctlSetSelection:
        // a becomes the anchor, so a greater than b selects backwards.
        ctl_field_select(field, static_cast<int16_t>(a), static_cast<int16_t>(b), true);
        return 0;
    case ctlInsert: return insert(field, reinterpret_cast<const char*>(a), static_cast<int32_t>(b), c);
    case ctlDelete:
        // Undo is saved even when the selection is empty and nothing gets deleted.
        ctl_field_save_undo(field);
        if (delete_selection(field)) changed(field);
        return 0;
    case ctlFieldFlags: return set_field_flags(field, static_cast<uint32_t>(a));
    case ctlSaveUndo: ctl_field_save_undo(field); return 0;
    default: return -1;
    }
}

void GUI_SetClipboardWatch(GuiClipboardWatch watch) { clipboard_watch = watch; }

bool GUI_FieldHandleEvent(FormObject* field, uint32_t event) {
    // The order of checks matters: movement events come first, then wheel events (values above
    // 255), then characters. Events below Backspace are refused.
    if (!ctl_field_editable(field) || !field->edit) return false;
    switch (event) {
    case FCC("MVLF"): return move_horizontally(field, -1);
    case FCC("MVRT"): return move_horizontally(field, 1);
    case FCC("MVUP"): return move_vertically(field, -1);
    case FCC("MVDN"): return move_vertically(field, 1);
    default: break;
    }
    if (event > 255) return move_vertically(field, GUI_WheelLines(event));
    if (event < kBackspace) return false;
    // The numeric filter runs before the line-break check, so a numeric field refuses Enter and
    // Tab here.
    if (field->flags & objNumeric && !numeric_accepts(event)) return false;
    const bool breaksLine = event == kLineFeed || event == kEnter || event == kTab;
    if (breaksLine && !multi_line(field)) return false;
    // Other control characters are keyboard shortcuts, not text.
    if (event < 32 && !breaksLine && event != kBackspace && event != kEscape) return false;
    return type_character(field, event);
}

// The FORM/ALRT item stream: form-level attributes, objects with their
// attribute items, texts with accelerators and button rows, in the passes
// the caller asks for. Every read is checked against the resource's size.
#include "vesk/plat_src/gui/forms.h"

#include "vesk/common/errors.h"
#include "vesk/common/memory.h"
#include "vesk/plat_src/gui/forms_internal.h"
#include "vesk/plat_src/text/fonts.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Source tag passed with __LINE__ to every MEM_ call in this file.
constexpr const char* kSrc = "../vesk/plat_src/gui/forms_parse";
// A BTNS row gives its first text to the row object itself and texts 1 to 9 to extra buttons, so
// buttons[0] always stays null.
constexpr int kMaxRowButtons = 10;

// Big-endian read of four bytes; callers make sure all four lie inside the resource.
uint32_t be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// Copies the bytes [from, to) into a new NUL-terminated block.
char* copy_bytes(const uint8_t* from, size_t length) {
    char* copy = nullptr;
    // One extra byte holds the NUL; on allocation failure the caller gets null and nothing is
    // copied.
    if (MEM_Alloc(&copy, static_cast<int32_t>(length + 1), 0, false, 0, kSrc, __LINE__) != 0)
        return nullptr;
    std::memcpy(copy, from, length);
    copy[length] = 0;
    return copy;
}

// The NUL-terminated text at p, or its length when it ends inside the
// bytes; -1 when no NUL comes before end.
int32_t text_length(const uint8_t* p, const uint8_t* end) {
    // The search is bounded by end, so a text without a terminator never makes the read run past
    // the resource.
    const void* nul = std::memchr(p, 0, static_cast<size_t>(end - p));
    return nul ? static_cast<int32_t>(static_cast<const uint8_t*>(nul) - p) : -1;
}

// Appends a copy of the text to obj->texts, growing the array by one slot.
void add_text(FormObject* obj, const uint8_t* text, size_t length) {
    char* copy = copy_bytes(text, length);
    if (!copy) return; // a failed text allocation drops the text
    if (MEM_Realloc(&obj->texts, static_cast<int32_t>(sizeof(char*) * (obj->textCount + 1)), 0,
                    false, 0, kSrc, __LINE__) != 0) {
        // When the array cannot grow, the copy is freed and textCount stays unchanged.
        MEM_Free(&copy, 0, kSrc, __LINE__);
        return;
    }
    obj->texts[obj->textCount++] = copy;
    if (obj->textCount != 1) return;
    // The accelerator is cleared when the first text arrives, so kinds other than BUTN, BTNS and
    // PUSH end up with none; later texts leave it alone.
    obj->acceleratorPos = kGuiNoAccelerator;
    obj->accelerator = 0;
    // Works on the stored copy, so the '&' marks are removed from the text the object keeps.
    if (obj->kind == FCC("BUTN") || obj->kind == FCC("BTNS") || obj->kind == FCC("PUSH"))
        gui_scan_accelerator(obj, copy);
}

struct FlagTag {
    FourCC tag;
    uint32_t flag;
};

// Several tags set the same flag, for example Laln and Lanc; a tag that is not listed is skipped
// without effect.
constexpr FlagTag kObjectFlags[] = {
    {FCC("Ovlp"), objOverlap},      {FCC("Nonu"), objNotUsable},   {FCC("Nprv"), objNotPrevious},
    {FCC("Nfrm"), objNoFrame},      {FCC("Bfrm"), objBoldFrame},   {FCC("Rfrm"), objRoundFrame},
    {FCC("Laln"), objLeftAlign},    {FCC("Lanc"), objLeftAlign},   {FCC("Raln"), objRightAlign},
    {FCC("Ranc"), objRightAlign},   {FCC("Mlin"), objMultiLine},   {FCC("Nedt"), objNoEdit},
    {FCC("Numb"), objNumeric},      {FCC("Undr"), objUnderline},   {FCC("Bscr"), objScrollBar},
    {FCC("Bsel"), objSelectOnDown}, {FCC("SAll"), objSelectAll},   {FCC("GSek"), objSelectAll},
    {FCC("NTap"), objNoTap},        {FCC("Shft"), objNoTap},       {FCC("Slnt"), objSilent},
    {FCC("Invt"), objInverted},     {FCC("Mask"), objMasked},      {FCC("UDrw"), objUserDrawn},
    {FCC("Dsze"), objDsze},         {FCC("Fsze"), objFsze},        {FCC("Slct"), objSelected},
};

// Each action tag is followed by a 4-byte argument, stored in action and actionArg.
constexpr FourCC kActions[] = {FCC("Goto"), FCC("Lstg"), FCC("Popu"), FCC("Keyb"), FCC("Rtrn"),
                               FCC("Scup"), FCC("Scdn"), FCC("Vlup"), FCC("Vldn"), FCC("CpTx"),
                               FCC("CtTx"), FCC("PsTx"), FCC("UnTx"), FCC("SlTx"), FCC("HpTx"),
                               FCC("CPck"), FCC("DPck"), FCC("TPck")};

bool is_action(FourCC tag) {
    return std::find(std::begin(kActions), std::end(kActions), tag) != std::end(kActions);
}

// One value of a program evaluated without scaling.
int32_t eval_one(Form* form, const uint8_t** cursor, const uint8_t* end, uint32_t* flagWord,
                 bool scale = false) {
    int16_t value = 0;
    uint32_t flags = 0;
    // Only the first value and flag slot is filled; the program is evaluated against the form's
    // rect, with no previous rectangle and spacing 100.
    int16_t* values[4] = {&value, nullptr, nullptr, nullptr};
    uint32_t* flagOut[4] = {&flags, nullptr, nullptr, nullptr};
    (void)GUI_LayoutEval(form, values, flagOut, cursor, end, &form->rect, nullptr, 100, scale);
    if (flagWord) *flagWord = flags;
    return value;
}

// The state of one GUI_ObjectParse call. parent is a reference and must outlive the walk. A
// nonzero err stops the attribute loop.
struct ObjectWalk {
    FormObject* obj;
    Form* form;
    const Rect& parent;
    LayoutPrev* prev;
    uint32_t passes;
    int16_t spacing;
    bool layout; // layout pass on an unpinned object
    int textsSeen = 0;
    FormObject* buttons[kMaxRowButtons] = {};
    Err err = 0;
};

// Clears the rectangle and makes all four layout terms automatic; a BTNS row also pins its second
// term to the bottom.
void reset_layout(FormObject* obj) {
    obj->rect = Rect{};
    for (uint32_t& f : obj->layoutFlags) f = layAuto;
    if (obj->kind == FCC("BTNS")) obj->layoutFlags[1] = layAuto | layBottom;
}

// Row buttons get the index creationIndex + 1000 + n, so later passes can find them again; for
// example creationIndex 3 and n 2 give 1005.
FormObject* row_button(ObjectWalk& w, int n) {
    const int16_t index = static_cast<int16_t>(w.obj->creationIndex + 1000 + n);
    FormObject* b = nullptr;
    if (w.passes & guiPassCreate) {
        Err err = gui_object_new(w.form, &b);
        if (err) {
            w.err = err;
            return nullptr;
        }
        b->kind = FCC("BTNS");
        b->creationIndex = index;
        b->id = index;
        b->marginX = b->marginY = 1;
        // Tags run 1, 2, 3 across the row, and each button's left and right focus links point at
        // the tags on either side.
        b->tag = static_cast<FourCC>(n + 1);
        b->focusLinks[2] = static_cast<FourCC>(n);
        b->focusLinks[3] = static_cast<FourCC>(n + 2);
        // The row object holds tag 1, so its right link goes to the first created button.
        if (n == 1) w.obj->focusLinks[3] = 2;
    } else {
        // Outside the create pass the button must already exist; null drops its text.
        b = gui_object_by_index(w.form, index);
        if (!b) return nullptr;
    }
    if ((w.passes & guiPassLayout) && !(b->flags & objPinned)) reset_layout(b);
    // Old texts are freed so that a repeated text pass does not stack copies.
    if (w.passes & guiPassTexts) gui_object_free_texts(b);
    return b;
}

void take_text(ObjectWalk& w, const uint8_t* text, size_t length) {
    FormObject* target = w.obj;
    if (w.obj->kind == FCC("BTNS")) {
        // textsSeen advances in every pass, so the same text always maps to the same button across
        // passes.
        const int n = w.textsSeen++;
        if (n == 0) {
            w.obj->tag = 1;
        } else if (n < kMaxRowButtons) {
            target = w.buttons[n] = row_button(w, n);
        } else {
            target = nullptr; // a row lays out at most ten buttons
        }
    }
    if (target && (w.passes & guiPassTexts)) add_text(target, text, length);
}

// A rectangle program: taken into the object in its layout pass, otherwise
// only evaluated so that its show/hide decision still counts.
void take_rect_program(ObjectWalk& w, const uint8_t* start, const uint8_t** cursor,
                       const uint8_t* end, bool cord) {
    Rect r{};
    uint32_t f[4] = {};
    int16_t* values[4] = {&r.left, &r.top, &r.width, &r.height};
    uint32_t* flags[4] = {&f[0], &f[1], &f[2], &f[3]};
    // With no previous object, the evaluation sees an empty rectangle.
    const Rect prevRect = w.prev->present ? w.prev->rect : Rect{};
    const Err hidden = GUI_LayoutEval(w.form, values, flags, cursor, end, &w.parent, &prevRect,
                                      w.spacing, true);
    // The show/hide result is applied in every pass, even when the rectangle itself is discarded.
    if (hidden)
        w.obj->flags |= objHiddenByLayout;
    else
        w.obj->flags &= ~objHiddenByLayout;
    if (!w.layout) return;
    // A Cord item gives only a position: the size becomes automatic.
    if (cord) {
        r.width = r.height = 0;
        f[2] = f[3] = layAuto;
    }
    w.obj->rect = r;
    std::copy(std::begin(f), std::end(f), w.obj->layoutFlags);
    const size_t length = static_cast<size_t>(*cursor - start);
    // For Cord, eight bytes of "AutoAuto" are appended so the stored program also carries its two
    // automatic size terms.
    const size_t extra = cord ? 8 : 0;
    char* copy = nullptr;
    // On allocation failure the old program is kept, although rect and layoutFlags have already
    // been replaced.
    if (MEM_Alloc(&copy, static_cast<int32_t>(length + extra + 1), 0, false, 0, kSrc, __LINE__))
        return;
    std::memcpy(copy, start, length);
    if (cord) std::memcpy(copy + length, "AutoAuto", 8);
    copy[length + extra] = 0;
    if (w.obj->program) MEM_Free(&w.obj->program, 0, kSrc, __LINE__);
    w.obj->program = copy;
    w.obj->programLength = static_cast<int16_t>(length + extra);
}

// Reads one attribute item at pos; returns the position of the next one.
size_t take_attribute(ObjectWalk& w, const uint8_t* b, size_t n, size_t pos) {
    FormObject* obj = w.obj;
    const uint32_t tag = be32(b + pos);
    const uint8_t* end = b + n;
    const uint8_t* cursor = b + pos + 4;
    const bool hasValue = pos + 8 <= n;
    const uint32_t value = hasValue ? be32(b + pos + 4) : 0;
    uint32_t flagWord = 0;
    switch (tag) {
    case FCC("Text"): {
        const int32_t len = text_length(b + pos + 4, end);
        if (len < 0) return n; // a text that runs off the end ends the walk
        take_text(w, b + pos + 4, static_cast<size_t>(len));
        // A text item is padded to four bytes; for example pos 0 and length 5 give 4+5+1 = 10,
        // which rounds up to 12.
        return (pos + 4 + static_cast<size_t>(len) + 1 + 3) & ~size_t{3};
    }
    case FCC("Rect"):
    case FCC("Cord"):
        take_rect_program(w, b + pos + 4, &cursor, end, tag == FCC("Cord"));
        return static_cast<size_t>(cursor - b);
    case FCC("Iden"): {
        const int32_t v = eval_one(w.form, &cursor, end, &flagWord);
        // An automatic Iden keeps the creation index as the id.
        obj->id = (flagWord & layAuto) ? obj->creationIndex : static_cast<int16_t>(v);
        return static_cast<size_t>(cursor - b);
    }
    case FCC("Font"): obj->font = static_cast<int16_t>(eval_one(w.form, &cursor, end, nullptr)); break;
    case FCC("Maxc"):
    case FCC("Grup"):
    case FCC("DMax"): obj->maximum = static_cast<int16_t>(eval_one(w.form, &cursor, end, nullptr)); break;
    case FCC("DNob"): obj->knob = static_cast<int16_t>(eval_one(w.form, &cursor, end, nullptr)); break;
    case FCC("Bmap"): {
        const int32_t v = eval_one(w.form, &cursor, end, nullptr);
        // Bmap only fills an empty image, while Imag always overwrites it, so which one wins
        // depends on their order.
        if (obj->image == 0) obj->image = static_cast<uint32_t>(v);
        break;
    }
    case FCC("KDwn"):
        obj->action = FCC("KDwn");
        obj->actionArg = static_cast<uint32_t>(eval_one(w.form, &cursor, end, nullptr));
        break;
    default: {
        const bool fourcc = tag == FCC("Tagg") || tag == FCC("TabU") || tag == FCC("TabD") ||
                            tag == FCC("TabL") || tag == FCC("TabR") || tag == FCC("Tbtg") ||
                            tag == FCC("Imag") || is_action(tag);
        if (!fourcc) {
            // Flags are only applied in the flags pass, so repeated passes do not depend on them
            // being cleared.
            if (w.passes & guiPassFlags) {
                for (const FlagTag& ft : kObjectFlags)
                    if (ft.tag == tag) obj->flags |= ft.flag;
                // Chek is not in the table, so it only sets the value.
                if (tag == FCC("Slct") || tag == FCC("Chek")) obj->value = 1;
            }
            return pos + 4;
        }
        if (!hasValue) return n;
        if (tag == FCC("Tagg")) obj->tag = value;
        else if (tag == FCC("TabU")) obj->focusLinks[0] = value;
        else if (tag == FCC("TabD")) obj->focusLinks[1] = value;
        else if (tag == FCC("TabL")) obj->focusLinks[2] = value;
        else if (tag == FCC("TabR")) obj->focusLinks[3] = value;
        else if (tag == FCC("Imag")) obj->image = value;
        else if (tag == FCC("Tbtg")) {
            obj->tabPage = value;
            // An object on a tab page starts hidden.
            if (w.passes & guiPassFlags) obj->flags |= objHiddenByLayout;
        } else {
            obj->action = tag;
            obj->actionArg = value;
        }
        return pos + 8;
    }
    }
    return static_cast<size_t>(cursor - b);
}

int16_t extra_margin(const Form* form, int16_t p) {
    if (!(form->flags & formModal)) return 0;
    // Modal forms only. Spacing below 100 gives p/25 (50 gives 2, 99 gives 3); from 100 up it
    // gives (p-100)/50+4 (100 gives 4, 200 gives 6).
    return static_cast<int16_t>(p >= 100 ? (p - 100) / 50 + 4 : p / 25);
}

void auto_layout_one(FormObject* o, Form* form, const Rect& parent, LayoutPrev* prev,
                     int16_t spacing) {
    const int16_t e = extra_margin(form, spacing);
    GUI_LayoutAuto(form, o->kind, prev->kind, &o->rect, prev->present ? &prev->rect : nullptr,
                   &parent, o->marginX, o->marginY, prev->marginX, prev->marginY, e, e,
                   o->layoutFlags, o->texts, o->textCount, o->font, spacing);
    // prev only advances past objects that may be previous, so the objects that follow are placed
    // after the last one of those.
    if (GUI_ObjectMayBePrevious(o)) {
        prev->present = true;
        prev->rect = o->rect;
        prev->kind = o->kind;
        prev->marginX = o->marginX;
        prev->marginY = o->marginY;
    }
}

} // namespace

// Each '&' is removed and the character after it becomes the folded accelerator. A later '&'
// overrides an earlier one. For example "Sa&ve" becomes "Save" with 'v' at position 2. "&&" leaves
// one '&' as the accelerator. A trailing '&' is dropped and gives none.
void gui_scan_accelerator(FormObject* obj, char* text) {
    obj->accelerator = 0;
    obj->acceleratorPos = kGuiNoAccelerator;
    size_t len = std::strlen(text);
    for (size_t i = 0; i < len; ++i) {
        if (text[i] != '&') continue;
        // len - i moves the rest of the text together with its NUL.
        std::memmove(text + i, text + i + 1, len - i);
        --len;
        if (i >= len) break;
        obj->accelerator = gui_fold_case(static_cast<uint8_t>(text[i]));
        // The stored position is capped at 254.
        obj->acceleratorPos = static_cast<uint8_t>(std::min<size_t>(i, 254));
    }
}

Err GUI_ObjectParse(FormObject* obj, Form* form, const Rect& parent, LayoutPrev* prev,
                    const uint8_t* bytes, uint32_t length, uint32_t passes, int16_t spacing) {
    // Pinned objects keep their rectangle and program through a layout pass.
    const bool pinned = obj->flags & objPinned;
    ObjectWalk w{obj, form, parent, prev, passes, spacing, (passes & guiPassLayout) && !pinned};
    if (passes & guiPassTexts) gui_object_free_texts(obj);
    if (w.layout) reset_layout(obj);
    // The id defaults to the creation index in every pass, and a later Iden item can override it.
    obj->id = obj->creationIndex;
    // The defaults that depend on the kind are set before the items are read, so items such as
    // Font or Maxc override them.
    if (obj->kind == FCC("FBMP") || obj->kind == FCC("FSTR")) obj->flags |= objNotPrevious | objOverlap;
    if (obj->kind == FCC("HDRG") || obj->kind == FCC("VDRG")) obj->maximum = obj->knob = 32767;
    if (obj->kind == FCC("MESS")) obj->font = 1;
    size_t pos = 0;
    while (pos + 4 <= length && w.err == 0) pos = take_attribute(w, bytes, length, pos);
    if (obj->kind == FCC("FELD") && !(obj->flags & objNoEdit)) obj->marginX = obj->marginY = 1;
    // NoFrame comes last, so it also cancels the FELD margins.
    if (obj->flags & objNoFrame) obj->marginX = obj->marginY = 0;
    if (w.layout) {
        auto_layout_one(obj, form, parent, prev, spacing);
        // Row buttons are laid out after their row, in order, each following the previous one
        // through prev.
        for (FormObject* b : w.buttons)
            if (b && !(b->flags & objPinned)) auto_layout_one(b, form, parent, prev, spacing);
    }
    return w.err;
}

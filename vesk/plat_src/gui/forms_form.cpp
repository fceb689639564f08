// The Form record: allocation and release, the form-level walk of a
// FORM/ALRT resource, object lookup and bounds, and re-laying out.
#include "vesk/plat_src/gui/forms.h"

#include "vesk/common/errors.h"
#include "vesk/common/memory.h"
#include "vesk/plat_src/file/resource.h"
#include "vesk/plat_src/gui/controls.h"
#include "vesk/plat_src/gui/forms_internal.h"
#include "vesk/plat_src/host/host.h"
#include "vesk/plat_src/text/fonts.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Source tag passed with __LINE__ to every MEM_Alloc and MEM_Free call in this file.
constexpr const char* kSrc = "../vesk/plat_src/gui/forms_form";

// Reads four bytes as a big-endian 32-bit value. The caller must make sure all four bytes lie
// before the end of the block.
uint32_t be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// True only when each of the four bytes is an ASCII capital, so "BUTN" passes and "Rect" fails.
// take_form_item uses this to treat any all-capital tag it has no case for as an object item.
bool is_upper_tag(uint32_t tag) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        const uint32_t c = (tag >> shift) & 0xFF;
        if (c < 'A' || c > 'Z') return false;
    }
    return true;
}

// Node destructor given to NODE_New for objects. It releases the control state first, then the
// texts and accelerator, then the object's stored layout program. It always reports success.
Err destroy_object(Node* node, uintptr_t) {
    FormObject* obj = reinterpret_cast<FormObject*>(node);
    GUI_ControlFree(obj); // what the controls added: edit state, check marks
    gui_object_free_texts(obj);
    if (obj->program) MEM_Free(&obj->program, 0, kSrc, __LINE__);
    return 0;
}

// Node destructor for forms. It frees every object node in the list before the form's own strings
// and its stored layout program.
Err destroy_form(Node* node, uintptr_t) {
    Form* form = reinterpret_cast<Form*>(node);
    NODE_ListFreeAll(&form->objects, true, 0);
    if (form->undoText) MEM_Free(&form->undoText, 0, kSrc, __LINE__);
    if (form->title) MEM_Free(&form->title, 0, kSrc, __LINE__);
    if (form->program) MEM_Free(&form->program, 0, kSrc, __LINE__);
    return 0;
}

// State carried from item to item during one parse. parent and titleOut belong to the caller, and
// parent is held by reference, so it must outlive the walk. prev is the rectangle the next object
// is placed after.
struct FormWalk {
    Form* form;
    const Rect& parent;
    Rect* titleOut;
    uint32_t passes;
    int16_t spacing;
    int16_t width, height;
    LayoutPrev prev;
    // Creation index for the next object item. In the create pass each new object takes this
    // index. In later passes the same index finds that object again, which pairs objects with
    // items only if every pass walks the same bytes.
    int16_t counter = kGuiFirstCreationIndex;
};

// Evaluates a single-value program relative to the form's own rectangle, with no previous
// rectangle, spacing 100 and no display scaling, and returns the first result slot. flagWord
// receives that slot's flags, so callers can tell whether "Auto" was given.
int32_t eval_one(Form* form, const uint8_t** cursor, const uint8_t* end, uint32_t* flagWord) {
    int16_t value = 0;
    uint32_t flags = 0;
    int16_t* values[4] = {&value, nullptr, nullptr, nullptr};
    uint32_t* flagOut[4] = {&flags, nullptr, nullptr, nullptr};
    (void)GUI_LayoutEval(form, values, flagOut, cursor, end, &form->rect, nullptr, 100, false);
    if (flagWord) *flagWord = flags;
    return value;
}

// Evaluates a four-value rectangle program with scaling; into the form
// when apply is set, otherwise only stepping over it.
void eval_form_rect(Form* form, const Rect& parent, const uint8_t** cursor, const uint8_t* end,
                    int16_t spacing, bool apply = true) {
    Rect r{};
    uint32_t f[4] = {};
    int16_t* values[4] = {&r.left, &r.top, &r.width, &r.height};
    uint32_t* flags[4] = {&f[0], &f[1], &f[2], &f[3]};
    (void)GUI_LayoutEval(form, values, flags, cursor, end, &parent, nullptr, spacing, true);
    // The cursor has already moved past the program, which lets passes without layout skip the
    // item without changing the form.
    if (!apply) return;
    form->rect = r;
    std::copy(std::begin(f), std::end(f), form->layoutFlags);
}

// Keeps a NUL-terminated copy of the raw rectangle program, so GUI_FormRelayout can evaluate it
// again later. If the allocation fails, the previous copy and length stay as they were.
void keep_form_program(Form* form, const uint8_t* start, size_t length) {
    char* copy = nullptr;
    if (MEM_Alloc(&copy, static_cast<int32_t>(length + 1), 0, false, 0, kSrc, __LINE__)) return;
    std::memcpy(copy, start, length);
    copy[length] = 0;
    if (form->program) MEM_Free(&form->program, 0, kSrc, __LINE__);
    form->program = copy;
    form->programLength = static_cast<int16_t>(length);
}

// Places and sizes the form as kind "FORM" with no previous rectangle, then applies the modal size
// cap against the same parent.
void layout_form(Form* form, const Rect& parent) {
    GUI_LayoutAuto(form, FCC("FORM"), 0, &form->rect, nullptr, &parent, form->marginX,
                   form->marginY, 0, 0, 0, 0, form->layoutFlags, nullptr, 0, 0, form->spacing);
    gui_modal_cap(form, parent);
}

// Runs at the "FBeg" item, before the first object. The title height is refreshed in every pass.
// In the layout pass, a nonzero caller height replaces an automatic height: the top becomes plain
// automatic at 0, and the height becomes fixed. A nonzero width works the same way with left and
// width. For example, height 300 gives top 0 and height 300, with height no longer automatic.
void begin_objects(FormWalk& w) {
    Form* form = w.form;
    form->titleRect.height = gui_title_height(form);
    if (!(w.passes & guiPassLayout)) return;
    uint32_t* f = form->layoutFlags;
    if (w.height && (f[3] & layAuto)) {
        f[1] = layAuto;
        form->rect.top = 0;
        form->rect.height = w.height;
        f[3] &= ~layAuto;
    }
    if (w.width && (f[2] & layAuto)) {
        f[0] = layAuto;
        form->rect.left = 0;
        form->rect.width = w.width;
        f[2] &= ~layAuto;
    }
    // The form rectangle is final here, so the objects that follow lay out against it.
    layout_form(form, w.parent);
}

// The block's "Text" item: the text after it, up to its NUL or the block's end.
void take_title(FormWalk& w, const uint8_t* block, size_t n) {
    Form* form = w.form;
    // The flag, the title rectangle and the previous rectangle are set in every pass, so layout
    // sees the title bar even in passes that skip texts.
    form->flags |= formHasTitle;
    const int16_t height = gui_title_height(form);
    form->titleRect = Rect{0, 0, w.parent.width, height};
    if (w.titleOut) *w.titleOut = form->titleRect;
    // The first object is placed below the title bar, as if the title were the previous object.
    w.prev = LayoutPrev{true, form->titleRect, FCC("TITL"), 0, 0};
    // The text is copied only in the texts pass, and only when the block starts with the four
    // bytes "Text".
    if (!(w.passes & guiPassTexts) || n < 4 || be32(block) != FCC("Text")) return;
    const uint8_t* text = block + 4;
    const void* nul = std::memchr(text, 0, n - 4);
    // For example, a 10-byte block "Text" "OK\0xxx" gives length 2. Without a NUL, the whole rest
    // of the block is taken.
    const size_t length = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - text) : n - 4;
    char* copy = nullptr;
    // If the allocation fails, the old title is kept.
    if (MEM_Alloc(&copy, static_cast<int32_t>(length + 1), 0, false, 0, kSrc, __LINE__)) return;
    std::memcpy(copy, text, length);
    copy[length] = 0;
    if (form->title) MEM_Free(&form->title, 0, kSrc, __LINE__);
    form->title = copy;
}

// Maps a colour item tag to its index in form->colours, or returns -1 for any other tag.
int colour_slot(uint32_t tag) {
    switch (tag) {
    case FCC("FOCO"): return 0;
    case FCC("TICO"): return 1;
    case FCC("BGCO"): return 2;
    case FCC("FGCO"): return 3;
    case FCC("FRCO"): return 4;
    case FCC("FLCO"): return 5;
    case FCC("TXCO"): return 6;
    default: return -1;
    }
}

// Reads hex digits after the first '#' until a non-hex byte or the block end, and keeps the low 24
// bits. "#1a2B3c" gives 0x1A2B3C, and "#FF1A2B3C" also gives 0x1A2B3C. A bare '#' stores 0. A
// block without '#' leaves the slot unchanged.
void take_colour(Form* form, int slot, const uint8_t* block, size_t n) {
    const void* hash = std::memchr(block, '#', n);
    if (!hash) return;
    uint32_t colour = 0;
    for (const uint8_t* p = static_cast<const uint8_t*>(hash) + 1; p < block + n; ++p) {
        const int c = *p;
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else break;
        colour = colour << 4 | static_cast<uint32_t>(digit);
    }
    form->colours[slot] = colour & 0xFFFFFF;
}

// Popup trigger links: "PLST", 8 bytes, trigger id program, 4 bytes, list id program.
size_t take_popup_links(FormWalk& w, const uint8_t* b, size_t end, size_t pos) {
    // Skips the tag and the next 8 bytes. Returning end for a short block stops the whole walk.
    if (pos + 12 > end) return end;
    const uint8_t* cursor = b + pos + 12;
    const int32_t trigger = eval_one(w.form, &cursor, b + end, nullptr);
    // Four bytes separate the two programs.
    if (static_cast<size_t>(cursor - b) + 4 > end) return end;
    cursor += 4;
    const int32_t list = eval_one(w.form, &cursor, b + end, nullptr);
    // Every "PTRG" object with the trigger id gets the link, not only the first. Only objects
    // already in the list at this point can match.
    for (Node* n = w.form->objects.next; n != &w.form->objects; n = n->next) {
        FormObject* o = reinterpret_cast<FormObject*>(n);
        if (o->kind == FCC("PTRG") && o->id == trigger) {
            o->action = FCC("Lstg");
            o->actionArg = static_cast<uint32_t>(list);
        }
    }
    return static_cast<size_t>(cursor - b);
}

// An object item: tag, length, attribute bytes.
size_t take_object(FormWalk& w, Err* err, const uint8_t* b, size_t end, size_t pos) {
    // The header is tag plus length. The length is clamped to the bytes that remain, so an
    // oversized length cannot carry the walk past end.
    if (pos + 8 > end) return end;
    const uint32_t n = be32(b + pos + 4);
    const size_t attrs = pos + 8;
    const size_t length = std::min<size_t>(n, end - attrs);
    FormObject* obj = nullptr;
    // In the create pass a new object is appended and stamped with the next creation index and its
    // kind. Button and list kinds start with margins of 1, and "FELD" starts with maximum 32767.
    if (w.passes & guiPassCreate) {
        *err = gui_object_new(w.form, &obj);
        if (*err) return end;
        obj->creationIndex = w.counter;
        obj->kind = be32(b + pos);
        const FourCC k = obj->kind;
        if (k == FCC("BTNS") || k == FCC("BUTN") || k == FCC("CLST") || k == FCC("LIST") ||
            k == FCC("PUSH") || k == FCC("REPT"))
            obj->marginX = obj->marginY = 1;
        if (k == FCC("FELD")) obj->maximum = 32767;
    } else {
        // In other passes the object made for this item is looked up by index. If none exists, the
        // attribute bytes are only skipped.
        obj = gui_object_by_index(w.form, w.counter);
    }
    if (obj) {
        *err = GUI_ObjectParse(obj, w.form, w.form->rect, &w.prev, b + attrs,
                               static_cast<uint32_t>(length), w.passes, w.spacing);
        // Continuing from the object's own index keeps the next item paired with the next object.
        w.counter = static_cast<int16_t>(obj->creationIndex + 1);
    }
    return attrs + length;
}

// Form flags set by a bare four-byte tag. Unknown tags give 0, so they are skipped without effect.
uint32_t form_flag(uint32_t tag) {
    switch (tag) {
    case FCC("Info"): return formInfo;
    case FCC("Warn"): return formWarn;
    case FCC("Conf"): return formConf;
    case FCC("Errr"): return formErrr;
    case FCC("NoFX"): return formNoFX;
    case FCC("Save"): return formSave;
    default: return 0;
    }
}

// Reads the form-level item at pos; returns the next position.
size_t take_form_item(FormWalk& w, Err* err, const uint8_t* b, size_t end, size_t pos) {
    Form* form = w.form;
    const uint32_t tag = be32(b + pos);
    const uint8_t* cursor = b + pos + 4;
    // Fixed-value items need a full second word. Without it they stop the walk.
    const bool hasValue = pos + 8 <= end;
    const uint32_t value = hasValue ? be32(b + pos + 4) : 0;
    uint32_t flagWord = 0;
    switch (tag) {
    case FCC("Iden"): {
        const int32_t v = eval_one(form, &cursor, b + end, &flagWord);
        // An "Auto" id takes the form's depth, which GUI_FormAlloc sets to 1.
        form->id = (flagWord & layAuto) ? form->depth : static_cast<int16_t>(v);
        return static_cast<size_t>(cursor - b);
    }
    case FCC("Rect"):
        // Only the layout pass applies the rectangle and keeps its program. The other passes
        // evaluate it only to find where it ends.
        if (w.passes & guiPassLayout) {
            eval_form_rect(form, w.parent, &cursor, b + end, w.spacing);
            // The stored program is exactly the bytes the evaluation consumed.
            keep_form_program(form, b + pos + 4, static_cast<size_t>(cursor - (b + pos + 4)));
        } else {
            eval_form_rect(form, w.parent, &cursor, b + end, w.spacing, false);
        }
        return static_cast<size_t>(cursor - b);
    case FCC("Help"): form->help = static_cast<uint32_t>(eval_one(form, &cursor, b + end, nullptr)); break;
    case FCC("Menu"): form->menu = static_cast<uint32_t>(eval_one(form, &cursor, b + end, nullptr)); break;
    case FCC("Tmid"):
        // The evaluated result is stored plus one, while "Tmtg" below stores its raw value.
        form->timeoutResult = static_cast<uint32_t>(eval_one(form, &cursor, b + end, nullptr) + 1);
        break;
    case FCC("Tmvl"): form->timeoutLength = static_cast<int16_t>(eval_one(form, &cursor, b + end, nullptr)); break;
    // These items carry a raw 32-bit value and always take 8 bytes.
    case FCC("Tagg"): case FCC("Dflt"): case FCC("Escp"): case FCC("Hptg"):
    case FCC("Mntg"): case FCC("Kmtg"): case FCC("Tmtg"):
        if (!hasValue) return end;
        if (tag == FCC("Tagg")) form->tag = value;
        else if (tag == FCC("Dflt")) form->defaultControl = static_cast<int32_t>(value <= 9 ? value + 1 : value);
        else if (tag == FCC("Escp")) form->escapeControl = static_cast<int32_t>(value <= 9 ? value + 1 : value);
        else if (tag == FCC("Hptg")) form->help = value;
        else if (tag == FCC("Mntg")) form->menu = value;
        else if (tag == FCC("Kmtg")) form->keyMapTag = value;
        else form->timeoutResult = value;
        return pos + 8;
    case FCC("PLST"): return take_popup_links(w, b, end, pos);
    case FCC("TITL"): {
        if (!hasValue) return end;
        // The value is the title block's length, clamped to the bytes that remain.
        const size_t length = std::min<size_t>(value, end - (pos + 8));
        take_title(w, b + pos + 8, length);
        return pos + 8 + length;
    }
    case FCC("Modl"):
        // A modal form gets margins of 4 on both axes.
        form->flags |= formModal;
        form->marginX = form->marginY = 4;
        return pos + 4;
    case FCC("FBeg"): begin_objects(w); return pos + 4;
    default:
        if (const int slot = colour_slot(tag); slot >= 0) {
            if (!hasValue) return end;
            // The length counts its own four bytes.
            const size_t length = std::min<size_t>(std::max<uint32_t>(value, 4) - 4, end - (pos + 8));
            if (w.passes & guiPassTexts) take_colour(form, slot, b + pos + 8, length);
            return pos + 8 + length;
        }
        // The all-capital tags handled above ("PLST", "TITL" and the colours) never reach this
        // test.
        if (is_upper_tag(tag)) return take_object(w, err, b, end, pos);
        // Any remaining tag is a bare 4-byte flag item.
        form->flags |= form_flag(tag);
        return pos + 4;
    }
    // "Help", "Menu", "Tmid" and "Tmvl" end here, just after their program.
    return static_cast<size_t>(cursor - b);
}

} // namespace

// Appends at the tail, so list order is creation order. It starts with no accelerator. On failure,
// *out is not written.
Err gui_object_new(Form* form, FormObject** out) {
    FormObject* obj = nullptr;
    const Err err = NODE_New(&obj, destroy_object);
    if (err) return err;
    obj->owner = form;
    obj->acceleratorPos = kGuiNoAccelerator;
    NODE_Insert(&form->objects, &obj->node, true);
    *out = obj;
    return 0;
}

// Linear search from the head. Returns the first object with the index.
FormObject* gui_object_by_index(Form* form, int16_t index) {
    for (Node* n = form->objects.next; n != &form->objects; n = n->next) {
        FormObject* o = reinterpret_cast<FormObject*>(n);
        if (o->creationIndex == index) return o;
    }
    return nullptr;
}

// Frees each text slot, then the array. It resets the count and the accelerator, so the object is
// left with no texts and no accelerator.
void gui_object_free_texts(FormObject* obj) {
    for (int16_t i = 0; i < obj->textCount; ++i)
        if (obj->texts[i]) MEM_Free(&obj->texts[i], 0, kSrc, __LINE__);
    if (obj->texts) MEM_Free(&obj->texts, 0, kSrc, __LINE__);
    obj->textCount = 0;
    obj->accelerator = 0;
    obj->acceleratorPos = kGuiNoAccelerator;
}

// Uses 12 scaled units for modal forms and 15 otherwise, but never less than one line of font 1
// plus 2.
int16_t gui_title_height(const Form* form) {
    const int32_t units = (form->flags & formModal) ? 12 : 15;
    return static_cast<int16_t>(std::max<int32_t>(gui_scaled(units), TXT_LineHeight(1) + 2));
}

// Acts only on modal forms at least gui_scaled(240) wide and gui_scaled(200) high. If those scale
// to 240 and 200, a 640 x 480 parent gives a rectangle at 200,140 of size 240 x 200.
void gui_modal_cap(Form* form, const Rect& parent) {
    const int16_t w = static_cast<int16_t>(gui_scaled(240)), h = static_cast<int16_t>(gui_scaled(200));
    if (!(form->flags & formModal) || form->rect.width < w || form->rect.height < h) return;
    form->rect = Rect{static_cast<int16_t>((parent.width - w) / 2),
                      static_cast<int16_t>((parent.height - h) / 2), w, h};
}

// Defaults: spacing 100 percent, and -1 or kGuiNoFocus for "none" in the timer, default control,
// escape control, focus and menu item.
Err GUI_FormAlloc(Form** out) {
    Form* form = nullptr;
    const Err err = NODE_New(&form, destroy_form);
    if (err) return err;
    NODE_ListInit(&form->objects);
    form->depth = 1;
    form->spacing = 100;
    form->timerInterval = -1;
    form->defaultControl = -1;
    form->escapeControl = -1;
    form->textFocus = form->savedTextFocus = kGuiNoFocus;
    form->menuItem = -1; // no item shown yet: the first pull-down opens unhighlighted
    *out = form;
    return 0;
}

// Does nothing for a null pointer or a null form. The node destructor frees the form's objects and
// strings.
void GUI_FormFree(Form** var) {
    if (!var || !*var) return;
    NODE_Free(var, true, 0);
}

// Parses one FORM or ALRT image in the given passes. The layout pass clears the rectangle and
// makes all four edges automatic, so an earlier layout does not carry over.
Err GUI_FormParseBytes(FourCC type, Form* form, const Rect& parent, Rect* titleRect,
                       const uint8_t* bytes, uint32_t size, uint32_t passes, int16_t spacing,
                       int16_t width, int16_t height) {
    form->resourceType = type;
    form->spacing = spacing;
    if (passes & guiPassLayout) {
        form->rect = Rect{};
        for (uint32_t& f : form->layoutFlags) f = layAuto;
    }
    // Any type other than "FORM" starts modal and with formSave set and margins of 4. Items may
    // still add flags or change margins.
    if (type != FCC("FORM")) {
        form->flags |= formModal | formSave;
        form->marginX = form->marginY = 4;
    }
    // Images shorter than the 8-byte header parse nothing and succeed.
    if (size < 8) return 0;
    // Bytes 4 to 7 give the body length. The walk ends at the smaller of the image size and header
    // plus body. For example, size 100 with length 200 gives 100.
    const size_t end = std::min<size_t>(size, size_t{8} + be32(bytes + 4));
    FormWalk w{form, parent, titleRect, passes, spacing, width, height, LayoutPrev{}};
    Err err = 0;
    size_t pos = 8;
    while (pos + 4 <= end && err == 0) pos = take_form_item(w, &err, bytes, end, pos);
    return err;
}

Err GUI_FormParse(FourCC type, Form* form, const Rect& parent, Rect* titleRect,
                  uint32_t resourceId, uint32_t passes, int16_t spacing, int16_t width,
                  int16_t height) {
    ResEntry* handle = nullptr;
    // Loads the resource. A missing resource returns errGuiNoResource, and the form is left
    // untouched.
    const uint8_t* bytes = static_cast<const uint8_t*>(RES_Get(&handle, type, resourceId));
    if (!bytes) return errGuiNoResource;
    form->resourceId = resourceId;
    const Err err = GUI_FormParseBytes(type, form, parent, titleRect, bytes, RES_Size(handle),
                                       passes, spacing, width, height);
    // The handle is released only after parsing, since the bytes belong to it.
    RES_Release(&handle);
    return err;
}

// Walks from the tail, so later objects win. The id is sign-extended, so id -1 matches 0xFFFFFFFF.
// A usable, laid-out match is returned at once. Otherwise the last hidden or unusable match in
// list order is returned, or null if nothing matches.
FormObject* GUI_ObjectFind(Form* form, uint32_t idOrTag) {
    FormObject* hiddenMatch = nullptr;
    for (Node* n = form->objects.prev; n != &form->objects; n = n->prev) {
        FormObject* o = reinterpret_cast<FormObject*>(n);
        const bool match = o->tag == idOrTag ||
                           static_cast<uint32_t>(static_cast<int32_t>(o->id)) == idOrTag;
        if (!match) continue;
        if (!(o->flags & (objNotUsable | objHiddenByLayout))) return o;
        if (!hiddenMatch) hiddenMatch = o;
    }
    return hiddenMatch;
}

// Pinning keeps these bounds through GUI_ObjectUpdateLayout. A null rectangle changes nothing.
Err GUI_ObjectSetBounds(FormObject* obj, const Rect* r) {
    if (!r) return 0;
    obj->rect = *r;
    obj->flags |= objPinned;
    return 0;
}

// Mode 0 replaces the flags, 1 sets the given bits and 2 clears them. Any other mode returns
// errGuiBadParams without changing anything.
Err GUI_ObjectSetFlags(FormObject* obj, uint32_t flags, int16_t mode) {
    const uint32_t before = obj->flags;
    switch (mode) {
    case 0: obj->flags = flags; break;
    case 1: obj->flags |= flags; break;
    case 2: obj->flags &= ~flags; break;
    default: return errGuiBadParams;
    }
    // Hiding or showing an object on a form that is on screen shows at once.
    const uint32_t changed = (before ^ obj->flags) & objNotUsable;
    // Only a change to objNotUsable redraws, and only when the owner is drawn.
    if (changed && obj->owner && obj->owner->drawn) {
        if (obj->flags & objNotUsable)
            GUI_ControlErase(obj);
        else
            GUI_ControlDraw(obj);
    }
    return 0;
}

// An object can serve as the previous one unless it has objNotPrevious, or it is hidden by layout
// and not on a tab page.
bool GUI_ObjectMayBePrevious(const FormObject* obj) {
    return !(obj->flags & objNotPrevious) && (!(obj->flags & objHiddenByLayout) || obj->tabPage != 0);
}

// With no prev given, the nearest earlier eligible object is used, and with none the title bar is
// used. The rectangle and flags are rebuilt from scratch. "BTNS" starts anchored to the bottom,
// its stored program is evaluated against the form and previous rectangles, and Hide in that
// program marks the object hidden by layout.
Err GUI_ObjectRelayout(FormObject* obj, FormObject* prev) {
    Form* form = obj->owner;
    if (!prev) {
        for (Node* n = obj->node.prev; n != &form->objects; n = n->prev) {
            FormObject* o = reinterpret_cast<FormObject*>(n);
            if (GUI_ObjectMayBePrevious(o)) {
                prev = o;
                break;
            }
        }
    }
    LayoutPrev p = prev ? LayoutPrev{true, prev->rect, prev->kind, prev->marginX, prev->marginY}
                        : LayoutPrev{true, form->titleRect, FCC("TITL"), 0, 0};
    obj->rect = Rect{};
    for (uint32_t& f : obj->layoutFlags) f = layAuto;
    if (obj->kind == FCC("BTNS")) obj->layoutFlags[1] = layAuto | layBottom;
    if (obj->program) {
        const uint8_t* cursor = reinterpret_cast<const uint8_t*>(obj->program);
        Rect& r = obj->rect;
        int16_t* values[4] = {&r.left, &r.top, &r.width, &r.height};
        uint32_t* flags[4] = {&obj->layoutFlags[0], &obj->layoutFlags[1], &obj->layoutFlags[2],
                              &obj->layoutFlags[3]};
        const Err hidden = GUI_LayoutEval(form, values, flags, &cursor, cursor + obj->programLength,
                                          &form->rect, &p.rect, form->spacing, true);
        if (hidden)
            obj->flags |= objHiddenByLayout;
        else
            obj->flags &= ~objHiddenByLayout;
    }
    const int16_t pc = form->spacing;
    // Edge inset only for modal forms: spacing 100 gives 4, 150 gives 5, 200 gives 6, and 75 gives
    // 3 (75/25).
    const int16_t e = (form->flags & formModal) ? static_cast<int16_t>(pc >= 100 ? (pc - 100) / 50 + 4 : pc / 25) : 0;
    GUI_LayoutAuto(form, obj->kind, p.kind, &obj->rect, &p.rect, &form->rect, obj->marginX,
                   obj->marginY, p.marginX, p.marginY, e, e, obj->layoutFlags, obj->texts,
                   obj->textCount, obj->font, form->spacing);
    return 0;
}

// Pinned objects keep their set bounds.
Err GUI_ObjectUpdateLayout(FormObject* obj) {
    if (obj->flags & objPinned) return 0;
    return GUI_ObjectRelayout(obj, nullptr);
}

// Repeats the layout pass from stored programs, without rereading the resource. A nonzero width or
// height overrides that size and its automatic flag. Objects are then redone in list order, each
// placed after the last eligible object before it.
Err GUI_FormRelayout(Form* form, const Rect& parent, int16_t spacing, int16_t width,
                     int16_t height) {
    form->spacing = spacing;
    form->rect = Rect{};
    for (uint32_t& f : form->layoutFlags) f = layAuto;
    if (form->program) {
        const uint8_t* cursor = reinterpret_cast<const uint8_t*>(form->program);
        eval_form_rect(form, parent, &cursor, cursor + form->programLength, spacing);
    }
    if (height) {
        form->layoutFlags[3] &= ~layAuto;
        form->rect.height = height;
    }
    if (width) {
        form->layoutFlags[2] &= ~layAuto;
        form->rect.width = width;
    }
    layout_form(form, parent);
    FormObject* prev = nullptr;
    for (Node* n = form->objects.next; n != &form->objects; n = n->next) {
        FormObject* o = reinterpret_cast<FormObject*>(n);
        GUI_ObjectRelayout(o, prev);
        if (GUI_ObjectMayBePrevious(o)) prev = o;
    }
    return 0;
}

// Uses the host's client area, at 0,0, as the parent.
Err GUI_FormRelayout(Form* form, int16_t spacing, int16_t width, int16_t height) {
    int32_t w = 0, h = 0;
    HOST().client_size(&w, &h);
    return GUI_FormRelayout(form, Rect{0, 0, static_cast<int16_t>(w), static_cast<int16_t>(h)},
                            spacing, width, height);
}

// The record view's form handler: time-outs and wake requests, the entry
// list, new, rename and delete, the memo, the view-only toggle, saving as a
// template, and copying or pasting all fields at once.
#include "source/dbase/record_store.h"
#include "source/safe/safe_clipboard.h"
#include "source/safe/safe_export.h"
#include "source/safe/safe_main.h"
#include "source/safe/safe_password.h"
#include "source/safe/safe_view_internal.h"
#include "vesk/common/timeutil.h"
#include "vesk/plat_src/graphics/bitmap.h"
#include "vesk/plat_src/graphics/primitives.h"
#include "vesk/plat_src/graphics/surface.h"
#include "vesk/plat_src/gui/controls.h"
#include "vesk/plat_src/host/host.h"

#include <algorithm>
#include <cstring>
#include <string.h>
#include <string>

namespace {

constexpr FourCC kOkay = FCC("OKAY");
constexpr FourCC kCancel = FCC("CANC");
constexpr FourCC kProt = FCC("Prot");

FormObject* find(Form* form, FourCC tag) {
    return form ? GUI_ObjectFind(form, tag) : nullptr;
}

// True while the safe holds a global password in its shared state; the timeout and wake checks
// below act on the global password only then.
bool global_unlocked() {
    return SAFE_State().globalPassword[0] != '\0';
}

// Time-outs are on only when a non-zero timeout is set and the preference flag enables it; either
// alone leaves both time-outs off.
bool timeout_on() {
    const SafePrefs& prefs = SAFE_Prefs();
    return prefs.timeout != 0 && (prefs.passwordFlags & prefTimeoutOn) != 0;
}

// Compared in 64 bits so that a time near the end of the clock's range does
// not wrap round to "long ago".
bool timeout_past(uint32_t since) {
    // A start time of 0 means no password was ever given, so it never times out. For example,
    // since 100 and timeout 300 are past at 401 but not at 400.
    return since != 0 && uint64_t{TIM_Now()} > uint64_t{since} + SAFE_Prefs().timeout;
}

void write_back(SafeView& v) {
    SAFE_EntryFields(&v, entryWriteBack);
}

// Writes the shown entry back before the form ends, so no edit is lost. It then stores the end tag
// that run_view acts on (Prot, Save or OKAY) and returns 1 to mark the message handled.
int16_t end_form(SafeView& v, FourCC* result, FourCC tag) {
    write_back(v);
    *result = tag;
    return 1;
}

// The store's own password is checked before the global one. Cancelling its prompt closes the
// view; giving it restarts only the store timer and leaves the global check for a later tick.
int16_t on_tick(SafeView& v, FourCC* result) {
    const SafeState& state = SAFE_State();
    // The store's own password times out like the global one: when the
    // global password does not keep the safe open, it is asked again.
    const bool ownTime = v.passwordTime != 0 &&
                         (!global_unlocked() || (SAFE_Prefs().passwordFlags & prefAskOnAccess));
    if (ownTime && timeout_on() && timeout_past(v.passwordTime)) {
        if (SAFE_PasswordAsk(&v.password, nullptr, false) != 0) return end_form(v, result, kOkay);
        v.passwordTime = TIM_Now();
        return 1;
    }
    // With the global password held, a pending wake-lock request or an expired global unlock
    // closes the view, whatever the store password did.
    if (global_unlocked() &&
        (state.wakeLockRequest || (timeout_on() && timeout_past(state.unlockTime))))
        return end_form(v, result, kOkay);
    return 0;
}

// The list is refilled first, so the count and positions below match the records now in the store.
void on_enter(SafeView& v) {
    SAFE_EntryFields(&v, entryRefill);
    const int32_t count = SAFE_EntryCount(v.db);
    // Without a remembered position the first entry is shown.
    int32_t p = v.position;
    // For example, a remembered position 7 in a store of 5 entries shows entry 0, and an empty
    // store shows nothing (-1).
    if (p < 0 || p >= count) p = count > 0 ? 0 : -1;
    SAFE_ViewSelectAndShow(&v, p);
}

std::string field_text(Form* form, FourCC tag) {
    FormObject* o = find(form, tag);
    return o != nullptr ? GUI_ControlText(o) : "";
}

// Wipes a text that held entry fields.
void wipe(std::string& text) {
    // Zeroes the characters before clear, which only sets the length and leaves the old bytes in
    // the buffer.
    if (!text.empty()) explicit_bzero(text.data(), text.size());
    text.clear();
}

// The memo edits a copy of FldA in its own form. The record itself changes only at the next
// write-back of the view.
void run_memo(SafeView& v, FourCC formTag) {
    // The read-only layouts are the ones whose tag starts in lower case.
    const uint8_t first = uint8_t(formTag >> 24);
    // The tag's first character is its high byte; for example, a layout tag beginning 'a' opens
    // memo form text, one beginning 'A' opens TEXT.
    const FourCC memoTag = first >= 'a' && first <= 'z' ? FCC("text") : FCC("TEXT");
    Form* memo = nullptr;
    if (GUI_FormOpen(&memo, memoTag, 0, FCC("FORM")) != errNone) return;
    if (v.caption[0] != '\0') GUI_FormSetTitle(memo, v.caption);
    FormObject* field = find(memo, FCC("text"));
    std::string text = field_text(v.form, FCC("FldA"));
    if (field != nullptr) GUI_ControlSetText(field, 0, text.c_str());
    wipe(text);
    const FourCC end = GUI_FormRun(memo);
    // Every end except cancel copies the edited text back into FldA.
    if (end != kCancel && field != nullptr)
        if (FormObject* hidden = find(v.form, FCC("FldA")))
            GUI_ControlSetText(hidden, 0, GUI_ControlText(field));
    GUI_FormClose(&memo);
}

// Joins every field Fld1 onward into one text, puts it on the clipboard as a secret and shows it
// selected in form Copy. The per-field copies and the joined text are wiped afterwards.
void copy_fields(SafeView& v) {
    std::string texts[kLabelCount];
    const char* fields[kLabelCount];
    for (int32_t n = 1; n <= kLabelCount; ++n) {
        texts[n - 1] = field_text(v.form, SAFE_ViewNumberedTag(FCC("Fld0"), n));
        fields[n - 1] = texts[n - 1].c_str();
    }
    std::string all = SAFE_FieldsTextBuild(fields);
    for (std::string& t : texts)
        wipe(t);
    Form* form = nullptr;
    if (GUI_FormOpen(&form, FCC("Copy"), 0, FCC("FORM")) == errNone) {
        if (FormObject* shown = find(form, FCC("Text"))) {
            GUI_ControlSetText(shown, 0, all.c_str());
            GUI_ControlCommand(shown, ctlSelectAll);
        }
        SAFE_ClipboardPutSecret(all.c_str());
        GUI_FormRun(form);
        GUI_FormClose(&form);
    }
    wipe(all);
}

void paste_fields(SafeView& v) {
    Form* form = nullptr;
    if (GUI_FormOpen(&form, FCC("Pste"), 0, FCC("FORM")) != errNone) return;
    // Only OKAY in the confirming form Pste reads the clipboard; anything else leaves the fields
    // untouched.
    const FourCC end = GUI_FormRun(form);
    GUI_FormClose(&form);
    if (end != kOkay) return;
    std::string clip = HOST().clipboard_text();
    std::string values[kLabelCount];
    const int n = SAFE_FieldsTextParse(clip, values);
    // At most kLabelCount fields are set even if the parse reports more; fields past the count it
    // reports keep their text.
    for (int i = 0; i < n && i < kLabelCount; ++i)
        if (FormObject* field = find(v.form, SAFE_ViewNumberedTag(FCC("Fld0"), i + 1)))
            GUI_ControlSetText(field, 0, values[i].c_str());
    wipe(clip);
    for (std::string& t : values)
        wipe(t);
}

int16_t on_control(SafeView& v, FourCC formTag, FourCC tag, FourCC* result) {
    const bool entries = SAFE_EntryCount(v.db) > 0;
    if (tag == FCC("List")) {
        write_back(v);
        FormObject* list = find(v.form, FCC("List"));
        // The chosen row is read before the refill rebuilds the list.
        const int32_t chosen = list != nullptr ? GUI_ControlGetValue(list) : -1;
        SAFE_EntryFields(&v, entryRefill);
        SAFE_ViewSelectAndShow(&v, chosen);
        return 1;
    }
    if (tag == FCC("NewI")) {
        write_back(v);
        // p starts as the shown position, so when the add reports no new position the same entry
        // is shown again.
        int32_t p = v.shown;
        SAFE_EntryAdd(v.db, entryNew, nullptr, &p);
        SAFE_EntryFields(&v, entryRefill);
        SAFE_ViewSelectAndShow(&v, p);
        return 1;
    }
    if (tag == FCC("MovI") && entries) {
        write_back(v);
        int32_t p = v.shown;
        SAFE_EntryRename(entryRename, v.shown, v.db, &p);
        SAFE_EntryFields(&v, entryRefill);
        SAFE_ViewSelectAndShow(&v, p);
        return 1;
    }
    if (tag == FCC("DelI") && entries) {
        const int32_t p = v.shown;
        // The entry is not written back first, since it is deleted next.
        if (SAFE_EntryDelete(v.form, p, v.db) == 0) {
            // The entry is gone: nothing of it may be written back.
            v.shown = -1;
            SAFE_EntryFields(&v, entryRefill);
            // For example, deleting position 2 of 3 entries shows position 1, and deleting the
            // only entry shows none (-1).
            SAFE_ViewSelectAndShow(&v, std::min(p, SAFE_EntryCount(v.db) - 1));
        }
        return 1;
    }
    if (tag == FCC("Memo") && entries) {
        run_memo(v, formTag);
        return 1;
    }
    // Prot ends the form from a control here and from the menu in on_menu, so run_view toggles
    // view-only either way.
    if (tag == kProt) return end_form(v, result, kProt);
    return 0;
}

int16_t on_menu(SafeView& v, FourCC command, FourCC* result) {
    if (command == kProt) return end_form(v, result, kProt);
    if (command == FCC("Save")) {
        // Saving as a template needs at least one entry, but the command counts as handled either
        // way.
        if (SAFE_EntryCount(v.db) > 0) end_form(v, result, FCC("Save"));
        return 1;
    }
    if (command == FCC("Copy")) {
        copy_fields(v);
        return 1;
    }
    if (command == FCC("Pste")) {
        if (!v.viewOnly) paste_fields(v);
        return 1;
    }
    // Commands not handled above go to the export code; 0 lets the form handle the rest.
    if (SAFE_ExportCommand(&v, command)) return 1;
    return 0;
}

} // namespace

void SAFE_ViewSelectAndShow(SafeView* view, int32_t p) {
    if (FormObject* list = find(view->form, FCC("List"))) {
        // The selection is read back rather than taking p, and the trigger text is taken only for
        // an index inside the list's texts, so -1 or an out-of-range p gives an empty trigger.
        GUI_ControlSetValue(list, p);
        if (FormObject* trigger = find(view->form, FCC("Trig"))) {
            const int32_t selected = GUI_ControlGetValue(list);
            GUI_ControlSetText(trigger, 0,
                               selected >= 0 && selected < list->textCount ? list->texts[selected]
                                                                           : "");
            GUI_ControlDraw(trigger);
        }
    }
    // The entry is shown even in a layout without a list.
    SAFE_EntryFields(view, entryShow);
}

bool SAFE_ViewCloseRequested() {
    const SafeState& state = SAFE_State();
    return state.closeStoreRequest || state.wakeLockRequest || state.suspendRelockRequest;
}

void SAFE_ViewDrawIcon(const SafeView* view) {
    Form* form = view->form;
    const int16_t side = SAFE_ViewIconSide(form);
    int16_t w = 0, h = 0;
    // Draws nothing when the bar is too low, the form has no surface or the icon's size cannot be
    // read.
    if (side <= 0 || form->surface == nullptr ||
        BMP_GetInfo(view->icon, &w, &h, nullptr, nullptr) != errNone || w <= 0 || h <= 0)
        return;
    // Drawn at its own size on the title's colour (white lets the
    // background through), then scaled into the title bar.
    const int16_t pw = int16_t(gui_scaled(w)), ph = int16_t(gui_scaled(h));
    Surface* picture = nullptr;
    if (SURF_Create(&picture, pw, ph, 24, 256) != errNone) return;
    GFX_FillRect(picture, nullptr, 0, 0, pw, ph, int32_t(form->colours[1]), 0);
    BMP_Draw(picture, nullptr, view->icon, 0, 0, bmpDisplayScale);
    Rect old{};
    SURF_GetClip(form->surface, &old);
    // Clipped to the form so the stretched icon cannot spill outside it.
    SURF_SetClip(form->surface, &form->rect);
    // Centres the icon in the title bar: a bar 20 high gives side 16 and margin 2.
    const int16_t margin = int16_t((form->titleRect.height - side) / 2);
    SURF_StretchBlit(form->surface, int16_t(form->rect.left + margin),
                     int16_t(form->rect.top + margin), side, side, picture, 0, 0, pw, ph,
                     surfStretchUnscaled);
    SURF_SetClip(form->surface, &old);
    SURF_Free(&picture);
    // Presents only the square holding the icon and its margins, 20 by 20 in that example.
    GUI_FormPresent(form, Rect{0, 0, int16_t(side + 2 * margin), int16_t(side + 2 * margin)});
}

int16_t SAFE_ViewIconSide(const Form* form) {
    if (form == nullptr) return 0;
    // The icon is 4 pixels lower than the bar; a bar under 12 pixels high gives no icon, e.g. 11
    // gives 7, below the minimum of 8.
    const int16_t side = int16_t(form->titleRect.height - 4);
    return side >= 8 ? side : 0;
}

int16_t SAFE_ViewHandler(FourCC formTag, Form* form, uintptr_t context, void* pointer,
                         int16_t message, intptr_t a, intptr_t, intptr_t, intptr_t, intptr_t) {
    SafeView& v = *reinterpret_cast<SafeView*>(context);
    FourCC* result = static_cast<FourCC*>(pointer);
    // Keeps the view's form pointer equal to the form this message is for, which the helpers above
    // use.
    v.form = form;
    // A close request ends the form at the first message after it, and only while no end tag is
    // set yet. Closing is excluded, so its own write-back runs as usual.
    if (message != formMsgClosing && *result == 0 && SAFE_ViewCloseRequested())
        return end_form(v, result, kOkay);
    switch (message) {
    case formMsgTick:
        return on_tick(v, result);
    case formMsgEnterLoop:
        on_enter(v);
        return 0;
    case formMsgDrawn:
        SAFE_ViewDrawIcon(&v);
        if (FormObject* prot = find(form, kProt)) GUI_ControlDraw(prot);
        return 0;
    case formMsgClosing:
        write_back(v);
        return 0;
    case formMsgControl:
        // For controls and menus the tag or command arrives in a.
        return on_control(v, formTag, FourCC(a), result);
    case formMsgMenu:
        return on_menu(v, FourCC(a), result);
    default:
        return 0;
    }
}

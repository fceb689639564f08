// The form manager's lifecycle: the module record, loading, opening,
// running and closing forms, the form loop, the event queue as the forms
// see it, and the small services controls and dialogs build on.
#include "vesk/plat_src/gui/formman.h"

#include "vesk/common/debug.h"
#include "vesk/common/errors.h"
#include "vesk/common/memory.h"
#include "vesk/common/strings.h"
#include "vesk/plat_src/controls/keymap.h"
#include "vesk/plat_src/controls/keymap_text.h"
#include "vesk/plat_src/controls/keystate.h"
#include "vesk/plat_src/file/resource.h"
#include "vesk/plat_src/graphics/surface.h"
#include "vesk/plat_src/gui/controls.h"
#include "vesk/plat_src/gui/formman_internal.h"
#include "vesk/plat_src/machine/sound.h"

#include <algorithm>
#include <cstring>

namespace {

// Source name passed with __LINE__ to every MEM_Alloc and MEM_Free in this file.
constexpr const char* kSrc = "../vesk/plat_src/gui/formman";

// Result given to a form that is ended by the exit flag or by GUI_FormGoto. GUI_FormLoad also
// returns it when it cannot run anything.
constexpr FourCC kStop = FCC("STOP");
// Pause taken by a loop pass that found no host message, no queued event and no result.
constexpr uint32_t kIdleSleepMs = 100;
// How long opening a form waits for the window's first paint before it
// draws anyway (a window shown before the module started sends none).
constexpr uint32_t kReadyWaitMs = 2000;
// Bound of the message texts formatted in message-formatting mode.
constexpr int32_t kMessageBound = 32000;

// ---- What the key module borrows --------------------------------------

void link_adjust_tracking(int32_t delta) {
    // Adds delta to the tracking counter, never going below 0, so an unmatched end leaves it at 0
    // instead of wrapping. Nothing happens when the module is not started.
    FormsGlobals* g = formman_globals();
    if (!g) return;
    g->tracking = static_cast<uint8_t>(std::max<int32_t>(0, g->tracking + delta));
}

// Zero when the module is not started.
uint32_t link_caps_count() {
    FormsGlobals* g = formman_globals();
    return g ? g->capsLockCount : 0;
}

// Screen position of the top form's corner: its rect corner plus the global origin offset. Gives
// 0,0 when no form is open or the module is not started.
void link_top_origin(int32_t* left, int32_t* top) {
    FormsGlobals* g = formman_globals();
    Form* f = g ? formman_top(g) : nullptr;
    *left = f ? f->rect.left + g->originX : 0;
    *top = f ? f->rect.top + g->originY : 0;
}

// Lets the key module hand control back to the host message pump.
void link_dispatch() { GUI_PumpMessages(); }

// Callback table handed to the key module by GUI_FormsStart and withdrawn by GUI_FormsStop.
const KeyFormsLink kLink{link_adjust_tracking, link_caps_count, link_top_origin, link_dispatch};

// ---- Tags ----------------------------------------------------------------

struct RunTags {
    uint32_t runFlags = 0;
    void* handler = nullptr;
    uintptr_t context = 0;
    // Minus one means no tick interval.
    int32_t interval = -1;
    bool haveHandler = false, haveContext = false, haveInterval = false;
};

// Reads the tags of GUI_FormLoad; an unknown tag reports and ends the walk.
Err read_tags(TagList tags, RunTags* out) {
    // The walk ends at a zero tag or at the end of the list.
    for (const Tag& t : tags) {
        if (t.tag == 0) break;
        switch (t.tag) {
        // Run-flag tags accumulate: two tags with 0x1 and 0x4 give 0x5.
        case formTagRunFlags: out->runFlags |= static_cast<uint32_t>(t.value); break;
        case formTagHandler:
            out->handler = reinterpret_cast<void*>(t.value);
            out->haveHandler = true;
            break;
        case formTagContext:
            out->context = t.value;
            out->haveContext = true;
            break;
        case formTagInterval:
            out->interval = static_cast<int32_t>(t.value);
            out->haveInterval = true;
            break;
        // Tags read before the unknown one stay recorded in out; later ones are not read.
        default: return TAG_BadParams("GUI_FormLoad", errGuiBadParams);
        }
    }
    return 0;
}

// ---- Opening -------------------------------------------------------------

void client_size(int16_t* w, int16_t* h) {
    // The host's client size is clamped into 0..INT16_MAX because rects are 16-bit. A width of
    // 40000 becomes 32767 and a negative size becomes 0.
    int32_t cw = 0, ch = 0;
    HOST().client_size(&cw, &ch);
    *w = static_cast<int16_t>(std::clamp<int32_t>(cw, 0, INT16_MAX));
    *h = static_cast<int16_t>(std::clamp<int32_t>(ch, 0, INT16_MAX));
}

// Without a window there is no paint to wait for.
void wait_window_ready(FormsGlobals* g) {
    if (!HOST().has_window()) return;
    // Pumps until the first paint sets windowReady or kReadyWaitMs pass, sleeping 10 ms when
    // nothing is pending. The unsigned tick difference stays right across counter wrap.
    const uint32_t start = HOST().ticks();
    while (!g->windowReady && HOST().ticks() - start < kReadyWaitMs)
        if (!GUI_PumpMessages()) HOST().sleep(10);
    // Marked ready whether or not the paint came, so later opens do not wait again.
    g->windowReady = 1;
}

// Takes the text focus (and its caret) away from the form below.
void park_text_focus(Form* below, Form* form) {
    // Kept so that GUI_FormClose can give the text focus back to the form below.
    form->savedTextFocus = below->textFocus;
    // With no text focus below, savedTextFocus is kGuiNoFocus and closing restores nothing.
    if (below->textFocus == kGuiNoFocus) return;
    if (FormObject* field = formman_object(below, below->textFocus))
        if (below->caretVisible) GUI_FieldDrawCaret(field, false);
    below->caretVisible = 0;
    below->textFocus = kGuiNoFocus;
}

// Replaces the first text of every MESS object by its formatted form.
Err format_messages(Form* form, const uintptr_t args[8]) {
    // A null args array is read as eight zeros.
    static const uintptr_t kNoArgs[8] = {};
    const FmtArgs fa(args ? args : kNoArgs, 8);
    // Objects form a circular list whose head is form->objects; the walk stops on returning to it.
    for (Node* n = form->objects.next; n != &form->objects; n = n->next) {
        FormObject* o = reinterpret_cast<FormObject*>(n);
        // Only MESS objects that have a first text are formatted.
        if (o->kind != FCC("MESS") || o->textCount < 1 || !o->texts[0]) continue;
        // The first call has no buffer and gives the formatted length, bounded by kMessageBound.
        // That length sizes the length+1 byte buffer the second call writes, NUL included.
        const int16_t length = STR_VPrintf(nullptr, kMessageBound, o->texts[0], fa);
        char* text = nullptr;
        // On allocation failure the messages already formatted stay replaced and the rest keep
        // their raw text.
        if (Err err = MEM_Alloc(&text, length + 1, 0, false, 0, kSrc, __LINE__)) return err;
        STR_VPrintf(text, length + 1, o->texts[0], fa);
        // The old text is freed only after formatting, because it is the format string.
        MEM_Free(&o->texts[0], 0, kSrc, __LINE__);
        o->texts[0] = text;
    }
    return 0;
}

// Lays the form out from the cache or by fitting it. In message-formatting
// mode the messages are formatted before fitting, so that the dialog is
// sized for the text it will show.
Err lay_out(FormsGlobals* g, Form* form, uint32_t id, FourCC type, const uintptr_t args[8]) {
    int16_t w = 0, h = 0;
    client_size(&w, &h);
    // The screen rect follows the current client size on every open.
    g->screen = Rect{0, 0, w, h};
    const bool formatting = form->flags & formMessageMode;
    int16_t spacing = 100, width = 0, height = 0;
    // The cache is skipped in message mode because formatted text changes the size. A hit fills
    // spacing, height and width; otherwise spacing stays 100 and the sizes stay 0.
    const bool hit = !formatting && GUI_FormCacheLookup(form, w, h, &spacing, &height, &width);
    if (hit)
        DBG_Print(FCC("repo"), 0, 0, -1,
                  "Loading Cached Form %t -- scale=%hd, width=%hd height=%hd\n", id, spacing,
                  width, height);
    // Forms are parsed into the client area less the window frame.
    const Rect parent{0, 0, static_cast<int16_t>(w - g->frameWidth),
                      static_cast<int16_t>(h - g->frameHeight)};
    if (Err err = GUI_FormParse(type, form, parent, &form->titleRect, id, guiPassAll, spacing,
                                width, height))
        return err;
    // Formatting comes after parsing, which creates the texts, and before fitting, which sizes the
    // dialog for them.
    if (formatting)
        if (Err err = format_messages(form, args)) return err;
    // A cache hit was parsed with the cached metrics, so it needs no fit and no store.
    if (hit) return 0;
    if (Err err = GUI_FormFit(form)) return err;
    // Message-mode layouts depend on their arguments, so they are never cached.
    if (!formatting) GUI_FormCacheStore(form, w, h);
    return 0;
}

// Initialises the controls and shows the first page of every tab control.
Err init_controls(Form* form) {
    // Every object except GRAF gets its control initialised; the first failure aborts the open.
    for (Node* n = form->objects.next; n != &form->objects; n = n->next) {
        FormObject* o = reinterpret_cast<FormObject*>(n);
        if (o->kind == FCC("GRAF")) continue;
        if (Err err = GUI_ControlInit(o)) return err;
    }
    // A separate second pass, so every control is initialised before any tab control shows page 0.
    for (Node* n = form->objects.next; n != &form->objects; n = n->next) {
        FormObject* o = reinterpret_cast<FormObject*>(n);
        if (o->kind == FCC("TABL")) GUI_TabShow(form, o->tag, 0, 0, nullptr, false);
    }
    return 0;
}

// Saves what a dialog covers, so that closing it costs no redraw below.
void save_background(Form* form) {
    // Only formSave forms (alerts) above the bottom form (depth above 1) save what they cover.
    if (!(form->flags & formSave) || form->depth <= 1) return;
    const Rect r = form->rect;
    // A 4-pixel margin is saved on each side. A rect at 10,20 sized 100x50 saves 6,16 sized
    // 108x58, the same area GUI_FormClose restores and presents.
    const Rect area{static_cast<int16_t>(r.left - 4), static_cast<int16_t>(r.top - 4),
                    static_cast<int16_t>(r.width + 8), static_cast<int16_t>(r.height + 8)};
    // On failure no background is kept, so closing redraws the forms below instead.
    if (SURF_SaveArea(&form->savedBackground, &area) != 0) form->savedBackground = nullptr;
}

// Draws the form for the first time and readies its controls.
Err show_form(Form* form) {
    if (SURF_GetScreen(&form->surface) != 0) return errFormNoSurface;
    // Asks the loop for a contents redraw on its first pass, where the handler is also told
    // formMsgDrawn.
    form->redrawRequest = 1;
    save_background(form);
    if (Err err = init_controls(form)) return err;
    // Full draw with the frame; drawn then marks the form for GUI_FormRedrawBelow and
    // GUI_FormFind(-1).
    GUI_FormDraw(form, true);
    form->drawn = 1;
    SURF_SetClip(form->surface, &form->rect);
    return 0;
}

// ---- The loop ------------------------------------------------------------

void select_initial_fields(Form* form) {
    // Only selected FELD objects with non-empty text are given a selection or text focus.
    for (Node* n = form->objects.next; n != &form->objects; n = n->next) {
        FormObject* o = reinterpret_cast<FormObject*>(n);
        if (o->kind != FCC("FELD") || !(o->flags & objSelected)) continue;
        if (o->textCount < 1 || !o->texts[0] || !o->texts[0][0]) continue;
        // Value 3 selects the whole text; value 1 only gives the field the
        // text focus with its selection as it is.
        GUI_ControlSetValue(o, (o->flags & objSelectAll) ? 3 : 1);
    }
}

// Toggles the caret once each time the host's tick count passes into a new second.
void blink_caret(FormsGlobals* g, Form* form) {
    if (form->textFocus == kGuiNoFocus) return;
    FormObject* field = formman_object(form, form->textFocus);
    if (!field) return;
    // Whole seconds, so a call within the same second changes nothing.
    const uint32_t now = HOST().ticks() / 1000;
    if (now == g->caretTick) return;
    g->caretTick = now;
    // The phase toggles even when nothing is drawn, such as a hidden field or one with a
    // selection.
    form->caretVisible ^= 1;
    // The caret is drawn only in a shown FELD that has an edit state and an empty selection.
    if (field->kind == FCC("FELD") && formman_shown(field) && field->edit &&
        field->edit->selLength == 0)
        GUI_FieldDrawCaret(field, form->caretVisible != 0);
}

// The key-map tag set through GUI_FormSetFocus(which 2); the form's own tag while none is set.
FourCC form_key_map_tag(const Form* form) {
    return form->keyMapTag ? form->keyMapTag : form->tag;
}

// Each pass runs in order: a resize notice, a pending redraw, one pump, an idle pause, the caret
// blink and one event. It then checks whether the form ends.
void run_loop(FormsGlobals* g, Form* form) {
    select_initial_fields(form);
    GUI_FormSendMessage(form, formMsgEnterLoop);
    // Timer 1 is re-armed with this form's interval each time a loop starts.
    formman_arm_timer(form);
    for (;;) {
        if (form->flags & formNeedsRedraw) {
            form->flags &= ~formNeedsRedraw;
            GUI_FormSendMessage(form, formMsgResized);
        }
        if (form->redrawRequest) {
            // A value of 2, set by GUI_FormSetTitle, redraws with the frame; 1 redraws the
            // contents only.
            const bool withFrame = form->redrawRequest == 2;
            // Cleared first so that a handler asking for another redraw
            // while it answers message 3 is not lost.
            form->redrawRequest = 0;
            GUI_FormDraw(form, withFrame);
            // Only the top form's handler hears formMsgDrawn.
            if (form == formman_top(g)) GUI_FormSendMessage(form, formMsgDrawn);
        }
        const bool pending = GUI_PumpMessages();
        // Waiting events and a result already set need no idle pause.
        if (!pending && KEY_EventCount() == 0 && form->result == 0) HOST().sleep(kIdleSleepMs);
        blink_caret(g, form);
        // While tracking is raised, the tracking loop owns the events.
        if (!g->tracking) {
            uint32_t event = 0;
            // One event per pass. An empty queue or an event translated to nothing is skipped
            // without dispatch.
            if (GUI_EventGet(&event, nullptr, 0, form_key_map_tag(form)) == 0)
                GUI_FormDispatchEvent(form, &form->result, event, true, true);
        }
        // An exit request or a pending goto ends the form with STOP unless a result is already
        // set.
        if ((g->exitFlag || g->nextForm) && form->result == 0) form->result = kStop;
        if (form->result == 0) continue;
        // A non-zero answer to formMsgClosing vetoes the close: the result is cleared and the loop
        // goes on.
        if (GUI_FormSendMessage(form, formMsgClosing) != 0) {
            form->result = 0;
            continue;
        }
        break;
    }
}

// Error wins over confirm, confirm over info or warn; other forms play no sound.
void play_entry_sound(const Form* form) {
    if (form->flags & formErrr)
        SYS_PlaySound(soundError);
    else if (form->flags & formConf)
        SYS_PlaySound(soundQuestion);
    else if (form->flags & (formInfo | formWarn))
        SYS_PlaySound(soundInformation);
}

// Declared inside the namespace so GUI_FormLoad and GUI_FormRun can call it; defined after them.
FourCC run_form(FormsGlobals* g, Form* form, const RunTags& t);

} // namespace

// ---- Shared helpers ------------------------------------------------------

FormsGlobals* formman_globals() {
    // Null when the module is not started or its record cannot be fetched.
    FormsGlobals* g = nullptr;
    return MEM_GlobalsGet(&g, keyForms) == 0 ? g : nullptr;
}

// A null form or a negative interval gives kFormDefaultInterval. Host timer 1 is the one
// GUI_FormsStop kills.
void formman_arm_timer(const Form* form) {
    const int32_t interval = form && form->timerInterval >= 0 ? form->timerInterval
                                                              : kFormDefaultInterval;
    HOST().set_timer(1, static_cast<uint32_t>(interval), nullptr);
}

// forms.next is the top form. Opened forms become the top, so next runs top to bottom and prev
// bottom to top.
Form* formman_top(FormsGlobals* g) {
    if (!g || NODE_ListEmpty(&g->forms)) return nullptr;
    return reinterpret_cast<Form*>(g->forms.next);
}

// kGuiNoFocus is never looked up, so an empty focus slot yields null.
FormObject* formman_object(Form* form, uint32_t key) {
    if (!form || key == kGuiNoFocus) return nullptr;
    return GUI_ObjectFind(form, key);
}

// ---- Module --------------------------------------------------------------

Err GUI_FormsStart() {
    // Starting again while the record exists does nothing.
    if (formman_globals()) return 0;
    FormsGlobals* g = nullptr;
    if (Err err = MEM_GlobalsNew(&g, keyForms)) return err;
    NODE_ListInit(&g->forms);
    // Depth starts at 1, so the first form opened never saves its background.
    g->depthCounter = 1;
    g->scale = kGuiDisplayScale;
    int32_t x = 0, y = 0, ow = 0, oh = 0, cw = 0, ch = 0;
    Host& host = HOST();
    // The frame size is the outer size minus the client size, clamped at 0. Without a window rect,
    // frame and screen stay zero.
    if (host.window_rect(&x, &y, &ow, &oh)) {
        host.client_size(&cw, &ch);
        g->frameWidth = static_cast<int16_t>(std::max(0, ow - cw));
        g->frameHeight = static_cast<int16_t>(std::max(0, oh - ch));
        g->screen = Rect{0, 0, static_cast<int16_t>(cw), static_cast<int16_t>(ch)};
    }
    host.set_window_handler(formman_window_message, nullptr);
    GUI_SetObjectDrawer(GUI_ControlDrawAt);
    KEY_SetFormsLink(&kLink);
    formman_notify_register();
    return 0;
}

void GUI_FormsStop() {
    FormsGlobals* g = formman_globals();
    if (!g) return;
    while (Form* top = formman_top(g)) GUI_FormClose(&top);
    formman_notify_unregister();
    KEY_SetFormsLink(nullptr);
    GUI_SetObjectDrawer(nullptr);
    HOST().kill_timer(1);
    HOST().set_window_handler(nullptr, nullptr);
    // The record is deleted last, after every callback that reads it is withdrawn.
    MEM_GlobalsDelete(keyForms);
}

// ---- Forms ---------------------------------------------------------------

FourCC GUI_FormLoad(uint32_t id, TagList tags) {
    FormsGlobals* g = formman_globals();
    if (!g) return kStop;
    RunTags t;
    // Tag errors do not stop the load; the tags read before the error still apply.
    read_tags(tags, &t);
    Form* form = nullptr;
    if (GUI_FormOpen(&form, id, 0, FCC("FORM")) != 0) return kStop;
    FourCC result = kStop;
    for (;;) {
        // The outer loading form is saved and put back, so a load nested in a handler leaves it as
        // it was.
        Form* outer = g->loading;
        g->loading = form;
        result = run_form(g, form, t);
        // Each form is closed before the next one opens.
        GUI_FormClose(&form);
        g->loading = outer;
        // GUI_FormGoto sets nextForm. If form A runs and goes to B, A ends with STOP, B opens and
        // runs, and B's result is returned.
        if (!g->nextForm) break;
        const uint32_t next = g->nextForm;
        // Cleared before opening, so a failed open ends the chain and keeps the last result.
        g->nextForm = 0;
        if (GUI_FormOpen(&form, next, 0, FCC("FORM")) != 0) break;
    }
    return result;
}

Err GUI_FormOpen(Form** out, uint32_t id, int16_t argMode, FourCC type, const uintptr_t args[8]) {
    *out = nullptr;
    FormsGlobals* g = formman_globals();
    if (!g) return errGuiBadParams;
    ResEntry* handle = nullptr;
    // The resource is read only for its checksum and released before the form is built.
    const auto* bytes = static_cast<const uint8_t*>(RES_Get(&handle, type, id));
    if (!bytes) return 0xFFFF;
    const uint32_t checksum = GUI_FormChecksum(bytes, RES_Size(handle));
    RES_Release(&handle);

    Form* form = nullptr;
    if (Err err = GUI_FormAlloc(&form)) return err;
    // Parks the current top form's text focus before the new form is inserted above it.
    if (Form* below = formman_top(g)) park_text_focus(below, form);
    NODE_Insert(&g->forms, &form->node, false);
    client_size(&form->screenWidth, &form->screenHeight);
    form->screenDepth = 24;
    form->resourceId = id;
    form->resourceType = type;
    form->focus = kGuiNoFocus;
    // Each open takes the counter's value and raises it; closing a listed form lowers it again.
    form->depth = g->depthCounter++;

    // Waits for the window's first paint, up to kReadyWaitMs, before layout reads the client size.
    wait_window_ready(g);
    GUI_FormDefaultColours(form->colours);
    form->checksum = checksum;
    // A negative argMode turns on message-formatting mode for lay_out.
    if (argMode < 0) form->flags |= formMessageMode;
    // Alerts save their background, so closing them needs no redraw below.
    if (type == FCC("ALRT")) form->flags |= formSave;

    Err err = lay_out(g, form, id, type, args);
    if (err == 0) {
        // A defaultControl of -1 means none, and the focus stays kGuiNoFocus.
        if (form->defaultControl != -1) form->focus = static_cast<uint32_t>(form->defaultControl);
        err = show_form(form);
    }
    // Any failure closes the half-built form, which unlinks it and gives back the text focus, so
    // *out stays null.
    if (err) {
        GUI_FormClose(&form);
        return err;
    }
    *out = form;
    return 0;
}

FourCC GUI_FormRun(Form* form, TagList tags) {
    FormsGlobals* g = formman_globals();
    // Also returned for a null form.
    if (!form || !g) return FCC("ERR!");
    RunTags t;
    read_tags(tags, &t);
    return run_form(g, form, t);
}

namespace {

FourCC run_form(FormsGlobals* g, Form* form, const RunTags& t) {
    // Cleared so that a result left from an earlier run does not end this one at once.
    form->result = 0;
    // Run flags are ORed in and persist on the form across runs.
    form->runFlags |= t.runFlags;
    if (t.haveHandler) form->handler = t.handler;
    if (t.haveContext) form->handlerContext = t.context;
    if (t.haveInterval) form->timerInterval = t.interval;
    play_entry_sound(form);
    // A form with a timeout runs at the default interval and counts elapsed time from now.
    // lastTick keeps the low 16 bits of the host tick.
    if (form->timeoutLength > 0) {
        form->timerInterval = kFormDefaultInterval;
        form->elapsed = 0;
        form->lastTick = static_cast<int16_t>(HOST().ticks());
    }
    form->running = 1;
    run_loop(g, form);
    form->running = 0;
    return form->result;
}

} // namespace

Err GUI_FormClose(Form** var) {
    if (!var || !*var) return 0;
    Form* form = *var;
    FormsGlobals* g = formman_globals();
    bool restored = false;
    // The restored area matches the one save_background took, 4 pixels larger on each side.
    if (form->savedBackground) {
        const Rect& r = form->rect;
        SURF_RestoreArea(&form->savedBackground, static_cast<int16_t>(r.left - 4),
                         static_cast<int16_t>(r.top - 4));
        HOST().present(r.left - 4, r.top - 4, r.width + 8, r.height + 8);
        restored = true;
    }
    if (form->surface) SURF_Free(&form->surface);
    const uint32_t savedFocus = form->savedTextFocus;
    // A non-null next link means the form sits in the stack, and only listed forms give back a
    // depth.
    const bool listed = form->node.next != nullptr;
    // Clears the loading pointer so it cannot refer to the freed form.
    if (g && g->loading == form) g->loading = nullptr;
    GUI_FormFree(var);
    if (!g) return 0;
    // Lowered, but never below 1.
    if (listed) g->depthCounter = static_cast<int16_t>(std::max(1, g->depthCounter - 1));
    // Without a saved background, the forms left below are redrawn.
    if (!restored) GUI_FormRedrawBelow();
    Form* top = formman_top(g);
    // The saved text focus goes back only to a new top form that has none of its own.
    if (top && savedFocus != kGuiNoFocus && top->textFocus == kGuiNoFocus)
        GUI_FormSetFocus(top, 1, savedFocus);
    return 0;
}

Err GUI_FormGoto(uint32_t id) {
    FormsGlobals* g = formman_globals();
    if (!g) return errGuiBadParams;
    g->nextForm = id;
    return 0;
}

Form* GUI_FormFind(int32_t idOrTag) {
    FormsGlobals* g = formman_globals();
    if (!g) return nullptr;
    if (idOrTag == 0) return formman_top(g);
    // Minus one searches from the bottom of the stack upward for the first drawn form.
    if (idOrTag == -1) {
        for (Node* n = g->forms.prev; n != &g->forms; n = n->prev)
            if (reinterpret_cast<Form*>(n)->drawn) return reinterpret_cast<Form*>(n);
        return nullptr;
    }
    const uint32_t key = static_cast<uint32_t>(idOrTag);
    // From the top down, the first form whose tag, resource id or sign-extended id equals the key.
    for (Node* n = g->forms.next; n != &g->forms; n = n->next) {
        Form* f = reinterpret_cast<Form*>(n);
        if (f->tag == key || f->resourceId == key ||
            static_cast<uint32_t>(static_cast<int32_t>(f->id)) == key)
            return f;
    }
    return nullptr;
}

uint32_t GUI_FormGetActive() {
    Form* top = formman_top(formman_globals());
    if (!top) return 0;
    // The id is sign-extended to 32 bits; when the id is 0, the tag is returned instead.
    return top->id ? static_cast<uint32_t>(static_cast<int32_t>(top->id)) : top->tag;
}

Rect GUI_FormGetBounds(Form* form) {
    if (!form) form = formman_top(formman_globals());
    return form ? form->rect : Rect{};
}

const char* GUI_FormGetTitle(Form* form) {
    if (!form) form = formman_top(formman_globals());
    return form && form->title ? form->title : "";
}

void GUI_FormSetTitle(Form* form, const char* title, int32_t length) {
    if (!form || !title) return;
    // A negative length copies up to the NUL.
    if (length < 0) length = STR_Length(title);
    char* copy = nullptr;
    // When memory is short, the old title stays.
    if (MEM_Alloc(&copy, length + 1, 0, false, 0, kSrc, __LINE__) != 0) return;
    std::memcpy(copy, title, static_cast<size_t>(length));
    copy[length] = 0;
    if (form->title) MEM_Free(&form->title, 0, kSrc, __LINE__);
    form->title = copy;
    // Two tells the loop to redraw with the frame, which shows the new title.
    form->redrawRequest = 2;
}

// ---- Events --------------------------------------------------------------

Err GUI_EventPost(uint32_t type, uint32_t param1, uint32_t param2, int16_t source) {
    return KEY_EventPost(type, param1, param2, source);
}

// The mode argument is ignored.
Err GUI_EventGet(uint32_t* type, uint32_t* params, int16_t, FourCC keyMapTag) {
    Event ev{};
    // $RAW peeks at the last posted event; the queue is left unchanged.
    if (keyMapTag == FCC("$RAW")) {
        // The last posted event, whole and untranslated; the queue stays.
        if (Err err = KEY_EventLast(&ev)) return err;
    } else {
        if (Err err = KEY_EventTake(&ev)) return err;
    }
    if (params) {
        params[0] = ev.param1;
        params[1] = ev.param2;
    }
    if (keyMapTag == FCC("$RAW")) {
        if (type) *type = ev.type;
        return 0;
    }
    // Zero means the key-map tag of the current top form, or 0 when no form is open.
    if (keyMapTag == 0) {
        Form* top = formman_top(formman_globals());
        keyMapTag = top ? form_key_map_tag(top) : 0;
    }
    const uint32_t translated = KEY_TranslateEvent(KEY_CurrentMap(), ev, keyMapTag);
    if (type) *type = translated;
    // An event translated to nothing has still been taken from the queue.
    return translated ? 0 : errKeyTranslatedAway;
}

int16_t GUI_AppState() {
    FormsGlobals* g = formman_globals();
    // The exit flag is set by the EXIT menu command.
    return g && g->exitFlag ? 5 : 1;
}

// ---- Services ------------------------------------------------------------

int16_t GUI_FormSendMessage(Form* form, int16_t message, intptr_t a, intptr_t b, intptr_t c,
                            intptr_t d, intptr_t e) {
    // Without a handler the answer is 0: not handled, and for formMsgClosing no veto.
    if (!form || !form->handler) return 0;
    // The handler gets the address of the form's result, so it can end the form by setting it.
    return formman_handler(form)(form->tag, form, form->handlerContext, &form->result, message,
                                 a, b, c, d, e);
}

bool GUI_PumpMessages() { return HOST().pump(); }

void GUI_TrackingBegin() { link_adjust_tracking(1); }
void GUI_TrackingEnd() { link_adjust_tracking(-1); }

bool GUI_PenState(int16_t* x, int16_t* y) {
    FormsGlobals* g = formman_globals();
    if (x) *x = g ? g->penX : 0;
    if (y) *y = g ? g->penY : 0;
    return g && g->penDown;
}

void GUI_PlayClick(bool silent) {
    FormsGlobals* g = formman_globals();
    // Silent controls and a module-wide noSound flag both suppress the click.
    if (silent || (g && g->noSound)) return;
    SYS_PlaySound(soundClick);
}

void GUI_FormPresent(Form* form, const Rect& area) {
    if (!form) return;
    FormsGlobals* g = formman_globals();
    // Form coordinates are shifted by the form's corner and the global origin. With the form at
    // 10,20, origin 5,0 and area at 3,4, the area shows at 18,24.
    const int32_t ox = g ? g->originX : 0, oy = g ? g->originY : 0;
    HOST().present(form->rect.left + area.left + ox, form->rect.top + area.top + oy, area.width,
                   area.height);
}

void GUI_FormRedrawBelow() {
    FormsGlobals* g = formman_globals();
    if (!g || NODE_ListEmpty(&g->forms)) return;
    int16_t w = 0, h = 0;
    client_size(&w, &h);
    // From the top down, the first drawn form that covers the window; the
    // stack is redrawn from there up (or from the bottom when none does).
    Node* start = g->forms.prev;
    // Top down, the first drawn form whose rect, widened by its margins, covers the client area.
    // Without one, start stays at the bottom form.
    for (Node* n = g->forms.next; n != &g->forms; n = n->next) {
        const Form* f = reinterpret_cast<Form*>(n);
        const Rect& r = f->rect;
        if (f->drawn && r.left - f->marginX <= 0 && r.top - f->marginY <= 0 &&
            r.left + r.width + f->marginX >= w && r.top + r.height + f->marginY >= h) {
            start = n;
            break;
        }
    }
    // Walks prev from start, that is up the stack, redrawing each drawn form with its frame.
    for (Node* n = start; n != &g->forms; n = n->prev) {
        Form* f = reinterpret_cast<Form*>(n);
        if (!f->drawn) continue;
        GUI_FormDraw(f, true);
        // A pending frame redraw (2) is kept; otherwise a contents redraw is queued so the loop
        // also sends formMsgDrawn.
        if (f->redrawRequest == 0) f->redrawRequest = 1;
    }
}

FormObject* GUI_CaretReset(Form* form) {
    FormsGlobals* g = formman_globals();
    if (!form || !g) return nullptr;
    // Restarts the blink clock at the current second, so the next toggle waits for the following
    // one.
    g->caretTick = HOST().ticks() / 1000;
    form->caretVisible = 1;
    FormObject* field = formman_object(form, form->textFocus);
    // caretVisible is set even when null is returned because no shown FELD holds the text focus.
    if (!field || field->kind != FCC("FELD") || !formman_shown(field)) return nullptr;
    GUI_FieldDrawCaret(field, true);
    return field;
}

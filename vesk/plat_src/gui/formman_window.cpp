// The main window's messages as the form manager sees them: keys and
// characters become queued events, the pen is handled at once, timers
// drive ticks, the time-out countdown and alarms, and size, paint and close
// reach the open forms. Also the notifications the forms subscribe to and
// the key tracing switch.
#include "vesk/common/debug.h"
#include "vesk/plat_src/controls/keymap.h"
#include "vesk/plat_src/controls/notify.h"
#include "vesk/plat_src/graphics/primitives.h"
#include "vesk/plat_src/graphics/surface.h"
#include "vesk/plat_src/gui/controls.h"
#include "vesk/plat_src/gui/formman_internal.h"
#include "vesk/plat_src/gui/gui_draw_util.h"
#include "vesk/plat_src/gui/menus.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr uint32_t kScreenChannel = FCC("scrn");
constexpr uint32_t kTraceDelayMs = 500;
// The form whose "K" switches key tracing: a developer's form tagged KTRC.
constexpr FourCC kKeyTraceForm = FCC("KTRC");
constexpr uint16_t kAlarmMark = 0x544D; // "TM" in a timer id's high 16 bits
constexpr uint32_t kMaxTickStep = 100;
constexpr uint32_t kCountdownFill = 0x0080FF;

// Windows virtual-key numbers.
enum : uint32_t {
    vkRightButton = 2,
    vkCancel = 3,
    vkBack = 8,
    vkTab = 9,
    vkReturn = 13,
    vkShift = 16,
    vkControl = 17,
    vkAlt = 18,
    vkCapital = 20,
    vkEscape = 27,
    vkPageUp = 33,
    vkEnd = 35,
    vkLeft = 37,
    vkDown = 40,
    vkSelect = 41,
    vkDelete = 46,
    vkApps = 93,
    vkF1 = 112,
    vkF5 = 116,
    vkLeftShift = 160,
    vkRightShift = 161,
    vkLeftControl = 162,
    vkRightControl = 163,
    vkLeftAlt = 164,
    vkRightAlt = 165,
};

bool is_shift(uint32_t vk) { return vk == vkShift || vk == vkLeftShift || vk == vkRightShift; }
bool is_control(uint32_t vk) {
    return vk == vkControl || vk == vkLeftControl || vk == vkRightControl;
}

// Keys that travel as raw keys through the key map.
bool posts_raw(uint32_t vk) {
    return vk == vkCancel || vk == vkEscape || (vk >= vkPageUp && vk <= vkSelect) ||
           vk == vkDelete || vk == vkApps || (vk >= vkF1 && vk <= vkF5) || vk == vkAlt ||
           vk == vkLeftAlt || vk == vkRightAlt || vk == vkRightButton;
}

bool shift_held(const FormsGlobals* g) { return g->shiftDown || g->capsLockCount != 0; }

// ---- Keys ----------------------------------------------------------------

void key_down(FormsGlobals* g, uint32_t vk, uint32_t flags) {
    if (g->keyTracing) {
        DBG_Print(kScreenChannel, 0, 0, -1, "Down Key ($%lx, $%lx)", vk, flags);
        HOST().sleep(kTraceDelayMs);
    }
    const bool repeat = flags & hostKeyRepeat;
    if (is_shift(vk)) g->shiftDown = 1;
    if (is_control(vk)) g->ctrlDown = 1;
    if (vk == vkCapital && !repeat) ++g->capsLockCount;
    if (vk == vkBack && g->ctrlDown) g->exitFlag = 1;
    if (vk == vkTab && shift_held(g))
        GUI_EventPost(FCC("TPRV"), vk, flags, eventSourceCode);
    else if (vk == vkTab && g->ctrlDown)
        GUI_EventPost(FCC("TNXT"), vk, flags, eventSourceCode);
    // A held Alt or Apps key would open the menu again with every repeat.
    const bool menuKey = vk == vkAlt || vk == vkLeftAlt || vk == vkRightAlt || vk == vkApps;
    if (posts_raw(vk) && !(menuKey && repeat)) {
        // The host reports Alt without its side; the key map knows the
        // sided numbers, so it travels as the left Alt.
        const uint32_t raw = vk == vkAlt ? vkLeftAlt : vk;
        GUI_EventPost(raw, raw, flags, eventSourceRawKey);
    }
}

void key_up(FormsGlobals* g, uint32_t vk, uint32_t flags) {
    if (g->keyTracing) DBG_Print(kScreenChannel, 0, 0, -1, "Up Key ($%lx, $%lx)", vk, flags);
    if (vk == vkEscape || vk == vkCancel || (vk >= vkF1 && vk <= vkF5)) g->capsLockCount = 0;
    if (is_shift(vk)) g->shiftDown = 0;
    if (is_control(vk)) g->ctrlDown = 0;
    // Caps Lock used as a modifier is not replayed to restore its light:
    // the host cannot send keys, and the counter is right either way.
    if (vk == vkCapital && g->capsLockCount) --g->capsLockCount;
}

void switch_tracing(FormsGlobals* g, bool on) {
    if (g->keyTracing == on) return;
    g->keyTracing = on;
    DBG_Print(kScreenChannel, 0, 0, -1,
              on ? "(K) Key tracing enabled...   " : "(K) Key tracing disabled...   ");
}

// A shortcut typed while a tracking loop (a menu, a popup list) is up
// belongs to that loop, not to the form below it.
bool run_shortcut(FormsGlobals* g, uint32_t code) {
    Form* top = formman_top(g);
    if (!top || g->tracking) return false;
    const int32_t id = GUI_MenuRun(top, static_cast<int16_t>('A' + code - 1), menuByShortcut);
    if (!id) return false;
    GUI_FormMenuCommand(top, GUI_MenuCommandName(id));
    return true;
}

void character(FormsGlobals* g, uint32_t code, uint32_t flags) {
    // Ctrl with Tab or Enter sends the codes of Ctrl+I and Ctrl+J; those are
    // keys, not shortcuts.
    const bool namedKey = HOST().key_down(vkTab) || HOST().key_down(vkReturn);
    if (g->ctrlDown && code >= 1 && code <= 26 && !namedKey && run_shortcut(g, code)) return;
    Form* top = formman_top(g);
    if (top && top->tag == kKeyTraceForm && code == 'K') {
        switch_tracing(g, !g->keyTracing);
        return;
    }
    if (g->keyTracing) {
        DBG_Print(kScreenChannel, 0, 0, -1, "Char ($%lx, $%lx)", code, flags);
        switch_tracing(g, false);
    }
    if (code < 1 || code > 255) return;
    if (code == vkTab && (shift_held(g) || g->ctrlDown)) return;
    // Escape reached the queue as a raw key when it went down.
    if (code == vkEscape) return;
    GUI_EventPost(code, code, flags, eventSourceFinal);
}

// ---- Pen -----------------------------------------------------------------

bool over_title(const Form* form, int32_t wx, int32_t wy) {
    return (form->title || (form->flags & formHasTitle)) && form->titleRect.height > 0 &&
           gui_inside(form->titleRect, wx, wy);
}

void pen_message(FormsGlobals* g, const HostWindowMessage& msg) {
    Form* top = formman_top(g);
    // A form still opening has no live controls to press yet.
    if (top && !top->drawn) top = nullptr;
    const int32_t x = msg.x - g->originX - (top ? top->rect.left : 0);
    const int32_t y = msg.y - g->originY - (top ? top->rect.top : 0);
    g->penX = static_cast<int16_t>(std::clamp<int32_t>(x, INT16_MIN, INT16_MAX));
    g->penY = static_cast<int16_t>(std::clamp<int32_t>(y, INT16_MIN, INT16_MAX));
    switch (msg.kind) {
    case HostMsg::PointerMove:
        if (!g->tracking && top) GUI_FormSendMessage(top, formMsgPenMove, g->penX, g->penY);
        break;
    case HostMsg::LeftDown:
    case HostMsg::LeftDoubleClick:
        g->penDown = 1;
        if (!g->tracking && top) formman_pen_down(g, g->penX, g->penY);
        break;
    case HostMsg::LeftUp:
        g->penDown = 0;
        if (g->tracking) {
            g->penUpKept = 1;
            g->keptPenX = g->penX;
            g->keptPenY = g->penY;
        } else if (top && over_title(top, msg.x - g->originX, msg.y - g->originY)) {
            GUI_FormDispatchEvent(top, &top->result, FCC("MENU"), true, false);
        } else if (top) {
            GUI_FormSendMessage(top, formMsgPenUp, g->penX, g->penY);
        }
        break;
    case HostMsg::RightUp:
        GUI_EventPost(vkRightButton, vkRightButton, 0, eventSourceRawKey);
        break;
    default: break;
    }
}

// The mouse wheel becomes WUP1..WUP9 or WDN1..WDN9, one event for up to
// nine lines and as many as it takes for more.
void wheel(uint32_t code) {
    int32_t lines = static_cast<int32_t>(code);
    const FourCC head = lines < 0 ? FCC("WUP0") : FCC("WDN0");
    for (int32_t left = std::abs(lines); left > 0; left -= 9)
        GUI_EventPost(head + static_cast<uint32_t>(std::min<int32_t>(left, 9)), 0, 0,
                      eventSourceFinal);
}

// ---- Timers --------------------------------------------------------------

void draw_countdown(Form* form) {
    const int16_t s = static_cast<int16_t>(gui_scaled(1));
    Rect bar{static_cast<int16_t>(form->rect.width - 29 * s),
             static_cast<int16_t>(form->rect.height - 15 * s), static_cast<int16_t>(25 * s),
             static_cast<int16_t>(11 * s)};
    if (FormObject* o = GUI_ObjectFind(form, FCC("TMBR"))) bar = o->rect;
    if (!form->surface || bar.width < 3 || bar.height < 3 || form->timeoutLength <= 0) return;
    const int32_t innerW = bar.width - 2;
    const uint32_t length = static_cast<uint32_t>(form->timeoutLength);
    const int32_t remaining =
        static_cast<int32_t>(innerW * static_cast<int64_t>(length - form->elapsed) / length);
    GFX_FrameRect(form->surface, nullptr, bar.left, bar.top, bar.width, bar.height, 0x000000);
    if (remaining > 0)
        GFX_FillRect(form->surface, nullptr, static_cast<int16_t>(bar.left + 1),
                     static_cast<int16_t>(bar.top + 1), static_cast<int16_t>(remaining),
                     static_cast<int16_t>(bar.height - 2), kCountdownFill, 0);
    if (remaining < innerW)
        GFX_FillRect(form->surface, nullptr, static_cast<int16_t>(bar.left + 1 + remaining),
                     static_cast<int16_t>(bar.top + 1), static_cast<int16_t>(innerW - remaining),
                     static_cast<int16_t>(bar.height - 2),
                     static_cast<int32_t>(form->colours[2]), 0);
    GUI_FormPresent(form, bar);
}

void countdown(Form* form) {
    const uint16_t now = static_cast<uint16_t>(HOST().ticks());
    const uint16_t step = static_cast<uint16_t>(now - static_cast<uint16_t>(form->lastTick));
    form->lastTick = static_cast<int16_t>(now);
    const uint32_t length = static_cast<uint32_t>(form->timeoutLength);
    form->elapsed = std::min(length, form->elapsed + std::min<uint32_t>(step, kMaxTickStep));
    draw_countdown(form);
    if (form->elapsed >= length && form->result == 0)
        form->result = form->timeoutResult ? form->timeoutResult : form->focus;
}

void timer(FormsGlobals* g, uint32_t id) {
    HOST().kill_timer(id);
    Form* top = formman_top(g);
    if (g->penUpKept && !g->tracking) {
        g->penUpKept = 0;
        if (top) GUI_FormSendMessage(top, formMsgPenUp, g->keptPenX, g->keptPenY);
    }
    if ((id >> 16) == kAlarmMark) {
        HOST().raise_window();
        SYS_NotifyTimerFired(static_cast<uint16_t>(id & 0xFFFF));
        if ((top = formman_top(g))) top->redrawRequest = std::max<uint8_t>(top->redrawRequest, 1);
        return;
    }
    if (id != 1) return;
    top = formman_top(g);
    if (top && top->timerInterval >= 0 && !g->tracking && KEY_EventCount() == 0)
        formman_tick(g, top);
    formman_arm_timer(formman_top(g));
}

// ---- Notifications -------------------------------------------------------

int32_t on_display(FourCC, uint32_t, void*, uintptr_t) {
    FormsGlobals* g = formman_globals();
    if (!g) return 0;
    int32_t w = 0, h = 0;
    HOST().client_size(&w, &h);
    if (w != g->screen.width || h != g->screen.height) formman_resize_all(g);
    return 0;
}

// The file system rebuilds its volume table first (it registered
// earlier); the forms then hear that the set of volumes changed.
int32_t on_volumes(FourCC, uint32_t, void*, uintptr_t) {
    FormsGlobals* g = formman_globals();
    if (!g) return 0;
    for (Node* n = g->forms.next; n != &g->forms; n = n->next)
        GUI_FormSendMessage(reinterpret_cast<Form*>(n), formMsgVolumes);
    return 0;
}

int32_t on_power(FourCC key, uint32_t, void*, uintptr_t) {
    if (FormsGlobals* g = formman_globals()) g->suspended = key == notifySuspend;
    return 0;
}

// Shows the tab page of the form's focused object when it is hidden there.
void show_focus_page(Form* form) {
    FormObject* f = formman_object(form, form->focus);
    if (!f || !f->tabPage || !(f->flags & objHiddenByLayout)) return;
    for (Node* n = form->objects.next; n != &form->objects; n = n->next) {
        FormObject* o = reinterpret_cast<FormObject*>(n);
        if (o->kind == FCC("TABL")) GUI_TabShow(form, o->tag, 0, 0, f, false);
    }
}

void refit(Form* form) {
    // What a dialog saved under itself no longer matches the window.
    if (form->savedBackground) SURF_Free(&form->savedBackground);
    if (form->surface) SURF_Free(&form->surface);
    SURF_GetScreen(&form->surface);
    GUI_FormRefit(form);
    if (form->surface) SURF_SetClip(form->surface, &form->rect);
    for (Node* n = form->objects.next; n != &form->objects; n = n->next) {
        FormObject* o = reinterpret_cast<FormObject*>(n);
        if (o->kind == FCC("TABL")) GUI_TabShow(form, o->tag, 0, o->value, nullptr, false);
    }
    show_focus_page(form);
    if (form->drawn) form->redrawRequest = 2;
    form->flags |= formNeedsRedraw;
}

} // namespace

void formman_resize_all(FormsGlobals* g) {
    int32_t w = 0, h = 0;
    HOST().client_size(&w, &h);
    g->screen = Rect{0, 0, static_cast<int16_t>(w), static_cast<int16_t>(h)};
    for (Node* n = g->forms.prev; n != &g->forms; n = n->prev) refit(reinterpret_cast<Form*>(n));
}

void formman_tick(FormsGlobals* g, Form* form) {
    if (form->timeoutLength > 0) countdown(form);
    GUI_FormSendMessage(form, formMsgTick, g->penX, g->penY);
}

void formman_pen_down(FormsGlobals* g, int16_t x, int16_t y) {
    Form* form = formman_top(g);
    if (!form) return;
    for (Node* n = form->objects.prev; n != &form->objects; n = n->prev) {
        FormObject* o = reinterpret_cast<FormObject*>(n);
        if (formman_shown(o) && gui_inside(o->rect, x, y) &&
            (GUI_ControlTakesPen(o) || GUI_ControlBarAt(o, x, y))) {
            GUI_ControlPenDown(form, o, x, y);
            return;
        }
    }
    if (GUI_FormSendMessage(form, formMsgPenDown, x, y)) return;
    const bool outside = x < 0 || y < 0 || x >= form->rect.width || y >= form->rect.height;
    if ((form->runFlags & runOutsideEnds) && outside && form->result == 0)
        form->result = form->escapeControl != -1 ? static_cast<FourCC>(form->escapeControl)
                                                 : FCC("OUTS");
}

void formman_window_message(const HostWindowMessage& msg, void*) {
    FormsGlobals* g = formman_globals();
    if (!g) return;
    switch (msg.kind) {
    case HostMsg::KeyDown: key_down(g, msg.code, msg.flags); break;
    case HostMsg::KeyUp: key_up(g, msg.code, msg.flags); break;
    case HostMsg::Char: character(g, msg.code, msg.flags); break;
    case HostMsg::PointerMove:
    case HostMsg::LeftDown:
    case HostMsg::LeftDoubleClick:
    case HostMsg::LeftUp:
    case HostMsg::RightUp: pen_message(g, msg); break;
    case HostMsg::Timer: timer(g, msg.code); break;
    case HostMsg::Size: formman_resize_all(g); break;
    case HostMsg::Paint:
        g->windowReady = 1;
        GUI_FormRedrawBelow();
        break;
    case HostMsg::Close: g->exitFlag = 1; break;
    case HostMsg::Wheel:
        wheel(msg.code);
        break;
    }
}

void formman_notify_register() {
    SYS_NotifyRegister(notifyDisplay, on_display, nullptr);
    SYS_NotifyRegister(notifyInsert, on_volumes, nullptr);
    SYS_NotifyRegister(notifyEject, on_volumes, nullptr);
    SYS_NotifyRegister(notifySuspend, on_power, nullptr);
    SYS_NotifyRegister(notifyResume, on_power, nullptr);
}

void formman_notify_unregister() {
    SYS_NotifyUnregister(notifyDisplay, on_display);
    SYS_NotifyUnregister(notifyInsert, on_volumes);
    SYS_NotifyUnregister(notifyEject, on_volumes);
    SYS_NotifyUnregister(notifySuspend, on_power);
    SYS_NotifyUnregister(notifyResume, on_power);
}

// The pen on controls (press, tracking, release), drag bars, tab pages and
// the actions a control carries.
#include "vesk/plat_src/gui/controls_internal.h"

#include "vesk/common/timeutil.h"
#include "vesk/plat_src/controls/event.h"
#include "vesk/plat_src/graphics/surface.h"
#include "vesk/plat_src/gui/formman.h"
#include "vesk/plat_src/gui/gui_draw_util.h"
#include "vesk/plat_src/host/host.h"
#include "vesk/vesk_src/gui/pickers.h"

#include <algorithm>
#include <vector>

namespace {

// How long the tracking loops wait when nothing is pending, and how long a
// drag bar's arrow stays lit after a step.
constexpr uint32_t kIdleMs = 10;
// A single arrow step stays lit this long; holding the pen afterwards does not repeat the step.
constexpr uint32_t kArrowLitMs = 100;

// Controls that stay pressed when the pen leaves them.
bool keeps_press(const FormObject* obj) {
    // Leaving these controls while the pen is held does not cancel their press.
    return gui_is_kind(obj, "CHEK") || gui_is_kind(obj, "PUSH") || ctl_is_list(obj) || ctl_is_field(obj);
}

// Controls whose value is their pressed state.
bool value_is_press(const FormObject* obj) { return !keeps_press(obj) && !gui_is_kind(obj, "TABL"); }

// Sends formMsgControl with the tag, the object, its kind and two values (the pen position, -1 and
// -1 when not from the pen, or a drag bar's result); the form's reply goes to handled, and a
// nonzero reply stops the control's own action.
void send_control(Form* form, FormObject* obj, intptr_t x, intptr_t y, int16_t* handled = nullptr) {
    const int16_t r = GUI_FormSendMessage(form, formMsgControl, static_cast<intptr_t>(obj->tag),
                                          reinterpret_cast<intptr_t>(obj),
                                          static_cast<intptr_t>(obj->kind), x, y);
    if (handled) *handled = r;
}

// PUSH and CHEK: in a group the control becomes selected and the others of
// its kind and group are cleared; otherwise it toggles.
void toggle_or_select(Form* form, FormObject* obj) {
    // maximum serves as the group number: 0 means the control toggles on its own.
    if (obj->maximum == 0) {
        (void)GUI_ControlSetValue(obj, obj->value ? 0 : 1);
        return;
    }
    // Others of the same kind and group are cleared before the pressed one is set, so pressing an
    // already selected control keeps it selected instead of toggling it off.
    for (Node* n = form->objects.next; n != &form->objects; n = n->next) {
        FormObject* o = reinterpret_cast<FormObject*>(n);
        if (o != obj && o->kind == obj->kind && o->maximum == obj->maximum && o->value != 0)
            (void)GUI_ControlSetValue(o, 0);
    }
    (void)GUI_ControlSetValue(obj, 1);
}

// Lights part 1 or 2 of obj, or clears the light when part is 0, redrawing the object that lost
// the light and obj; asking for the current state draws nothing.
void set_highlight(FormObject* obj, int16_t part) {
    CtlHighlight& h = ctl_highlight();
    if (h.obj == obj && h.part == part) return;
    FormObject* old = const_cast<FormObject*>(h.obj);
    h = CtlHighlight{part ? obj : nullptr, part};
    if (old && old != obj) ctl_redraw(old);
    ctl_redraw(obj);
}

// Follows the pen until it is released; move(x, y) sees every position.
// The last position is left in x, y.
template <class Move> void track(int16_t* x, int16_t* y, Move move) {
    // Each pass reads the pen and stops on release or when GUI_AppState reports 5 before calling
    // move, so the release position reaches x and y but never move.
    GUI_TrackingBegin();
    for (;;) {
        const bool pending = GUI_PumpMessages();
        int16_t px = *x, py = *y;
        const bool down = GUI_PenState(&px, &py);
        *x = px;
        *y = py;
        if (!down || GUI_AppState() == 5) break;
        move(px, py);
        if (!pending) HOST().sleep(kIdleMs);
    }
    GUI_TrackingEnd();
}

// ---- Lists ----------------------------------------------------------------

struct ListPress {
    bool onArrow = false;
};

// An arrow press lights the arrow and scrolls one row, and onArrow then makes the tracking loop
// ignore movement and skip the message and action at release; a press below the items does
// nothing.
ListPress list_pen_down(FormObject* list, int16_t x, int16_t y) {
    ListPress press;
    const int16_t item = ctl_list_hit(list, x, y);
    if (item == ctlListArrowUp || item == ctlListArrowDown) {
        const bool up = item == ctlListArrowUp;
        set_highlight(list, up ? 1 : 2);
        (void)GUI_ControlScroll(list, false, up ? -1 : 1, true);
        press.onArrow = true;
        return press;
    }
    if (item < 0) return press;
    (void)GUI_ControlSetValue(list, item);
    // A CLST toggles the item's check mark when the press lands in the check column, or anywhere
    // in the row without objSelectOnDown; with 10-pixel rows the column is 20 pixels wide.
    if (gui_is_kind(list, "CLST") && list->itemFlags &&
        (x < list->rect.left + ctl_list_check_width(list) || !(list->flags & objSelectOnDown))) {
        list->itemFlags[item] = list->itemFlags[item] ? 0 : 1;
        ctl_redraw(list);
    }
    return press;
}

// ---- Drag bars ----------------------------------------------------------------

void bar_changed(Form* form, FormObject* bar, int16_t x, int16_t y) {
    // The bar is redrawn with its new value before the form hears of it through formMsgDragValue.
    ctl_redraw(bar);
    GUI_FormSendMessage(form, formMsgDragValue, static_cast<intptr_t>(bar->tag),
                        reinterpret_cast<intptr_t>(bar), static_cast<intptr_t>(bar->kind), x, y);
}

// Steps or drags the bar; the result for message 8 (1 up, 2 down, 3 left,
// 4 right, 5 vertical drag, 6 horizontal drag), 0 for nothing.
int16_t dragbar_pen(Form* form, FormObject* bar, int16_t* x, int16_t* y) {
    const bool vertical = gui_is_kind(bar, "VDRG");
    const int16_t maximum = ctl_dragbar_maximum(bar);
    ctl_dragbar_geometry(bar);
    const int16_t* g = bar->knobGeometry;
    auto along = [&](int16_t px, int16_t py) {
        return static_cast<int32_t>(vertical ? py - bar->rect.top : px - bar->rect.left);
    };
    // The press measured along the bar from its left or top, in the same frame as the knob start
    // g[2] + g[0].
    const int32_t p0 = along(*x, *y);
    const int32_t knobStart = g[2] + g[0];
    const int32_t knobEnd = knobStart + g[1];
    // A press on an arrow or the trough steps one page toward the press, at least 1. Example:
    // value 10, page 4, maximum 12, press after the knob: 14 clamps to 12.
    if (p0 < knobStart || p0 >= knobEnd) {
        const bool before = p0 < knobStart;
        const int32_t page = std::max<int32_t>(1, ctl_dragbar_page(bar));
        const int32_t pos = std::clamp<int32_t>(bar->value + (before ? -page : page), 0, maximum);
        set_highlight(bar, before ? 1 : 2);
        if (pos != bar->value) {
            bar->value = static_cast<int16_t>(pos);
            bar_changed(form, bar, *x, *y);
        }
        HOST().sleep(kArrowLitMs);
        set_highlight(bar, 0);
        track(x, y, [](int16_t, int16_t) {});
        // Reports the step direction even when the value was already at its limit and did not
        // change.
        return static_cast<int16_t>(vertical ? (before ? 1 : 2) : (before ? 3 : 4));
    }
    // span is the knob's travel less two pixels; when the knob fills the trough nothing can be
    // dragged and the result is 0.
    const int32_t span = g[3] - g[1] - 2;
    if (g[1] >= g[3] - 2 || span <= 0) {
        track(x, y, [](int16_t, int16_t) {});
        return 0;
    }
    const int32_t start = bar->value;
    // Maps the pen's distance from the press onto the value from its starting point, so the knob
    // keeps the point where it was grabbed. Example: maximum 100, span 50, pen 10 pixels on: start
    // + 20. Geometry is recomputed before the redraw so the knob is drawn in its new place.
    track(x, y, [&](int16_t px, int16_t py) {
        const int32_t moved = along(px, py) - p0;
        const int32_t pos = std::clamp<int32_t>(start + moved * maximum / span, 0, maximum);
        if (pos == bar->value) return;
        bar->value = static_cast<int16_t>(pos);
        ctl_dragbar_geometry(bar);
        bar_changed(form, bar, px, py);
    });
    return static_cast<int16_t>(vertical ? 5 : 6);
}

// ---- A field's scroll bar ------------------------------------------------------

// The pen on a field's scroll bar: an arrow scrolls by a line, the trough
// beside the knob by a page, and the knob follows the pen.
void field_bar_pen(FormObject* field, int16_t* x, int16_t* y) {
    // The layout and bar geometry are taken once at the press and used for the whole drag.
    CtlFieldLayout layout;
    ctl_field_layout(field, &layout);
    CtlFieldBar bar;
    if (!field->edit || !ctl_field_bar(field, layout, &bar)) return;
    // Clamps a step to the int16 range; the field is redrawn only when ctl_field_scroll reports
    // that it moved.
    auto scroll_by = [field](int32_t lines) {
        if (lines != 0 && ctl_field_scroll(field, static_cast<int16_t>(
                                                      std::clamp<int32_t>(lines, -32768, 32767))))
            ctl_redraw(field);
    };
    const int32_t p0 = *y - bar.rect.top;
    if (p0 < bar.arrow || p0 >= bar.rect.height - bar.arrow) {
        const bool up = p0 < bar.arrow;
        set_highlight(field, up ? 1 : 2);
        scroll_by(up ? -1 : 1);
        HOST().sleep(kArrowLitMs);
        set_highlight(field, 0);
        track(x, y, [](int16_t, int16_t) {});
        return;
    }
    // A press in the trough pages by the whole visible lines toward the press; with no knob the
    // press falls through to the drag, which then does nothing.
    if (bar.knobLength > 0 && (p0 < bar.knobTop || p0 >= bar.knobTop + bar.knobLength)) {
        scroll_by((p0 < bar.knobTop ? -1 : 1) * ctl_field_visible_lines(field, layout));
        track(x, y, [](int16_t, int16_t) {});
        return;
    }
    const int32_t span = bar.rect.height - 2 * bar.arrow - bar.knobLength;
    const int32_t start = field->edit->firstLine;
    track(x, y, [&](int16_t, int16_t py) {
        if (bar.knobLength <= 0 || span <= 0) return;
        const int32_t moved = py - bar.rect.top - p0;
        const int32_t target =
            std::clamp<int32_t>(start + moved * bar.lastFirst / span, 0, bar.lastFirst);
        scroll_by(target - field->edit->firstLine);
    });
}

// ---- Actions ----------------------------------------------------------------------

FormObject* named(Form* form, uint32_t arg) { return form ? GUI_ObjectFind(form, arg) : nullptr; }

// Pops up the list named by actionArg; on a choice the list keeps it, a STRG or PTRG trigger takes
// the chosen text as its label, the form is told about the list rather than the trigger, and a
// dismissed popup changes nothing.
void list_trigger(Form* form, FormObject* trigger) {
    FormObject* list = named(form, trigger->actionArg);
    if (!ctl_is_list(list)) return;
    const int16_t chosen = GUI_ListPopup(list);
    if (chosen < 0) return;
    list->value = chosen;
    if ((gui_is_kind(trigger, "STRG") || gui_is_kind(trigger, "PTRG")) && list->texts[chosen])
        (void)GUI_ControlSetText(trigger, 0, list->texts[chosen]);
    send_control(form, list, -1, -1);
    ctl_redraw(trigger);
}

void change_value(Form* form, FormObject* target, int16_t delta) {
    if (!target) return;
    // The last index is at least 0, so an empty control clamps to 0; the form is told even when
    // the value did not move.
    const int32_t last = std::max<int32_t>(0, GUI_ControlItemCount(target) - 1);
    (void)GUI_ControlSetValue(target, std::clamp<int32_t>(target->value + delta, 0, last));
    send_control(form, target, -1, -1);
}

void pick_colour(Form* form, FormObject* obj) {
    // A negative reply is read as colour 0.
    const intptr_t current = GUI_ControlCommand(obj, ctlGetColour);
    const uint32_t colour = current < 0 ? 0 : static_cast<uint32_t>(current);
    int16_t depth = form ? form->screenDepth : 0;
    if (depth <= 0) SURF_GetInfo(nullptr, nullptr, nullptr, &depth, nullptr, nullptr, nullptr);
    if (depth <= 1) {
        // One bit per pixel: only black and white exist; flip by brightness.
        const uint32_t r = colour >> 16 & 0xFF, g = colour >> 8 & 0xFF, b = colour & 0xFF;
        // Weighted brightness in thousandths: 0x808080 gives 128 * 1000, counts as bright and
        // becomes black, while 0x7F7F7F becomes white.
        const bool bright = r * 299 + g * 587 + b * 114 >= 128 * 1000;
        (void)GUI_ControlCommand(obj, ctlSetColour, bright ? 0x000000 : 0xFFFFFF);
        return;
    }
    int16_t index = -1;
    uint32_t chosen = colour;
    // The picked colour is stored only when the picker succeeds with a nonnegative index, and only
    // its low 24 bits.
    if (GUI_PickColor(&index, &chosen) == 0 && index >= 0)
        (void)GUI_ControlCommand(obj, ctlSetColour, static_cast<intptr_t>(chosen & 0xFFFFFF));
}

void pick_date(FormObject* obj) {
    int16_t month = 1, day = 1, year = 2000, hour = 0, minute = 0, second = 0;
    // Only the date changes: the hour, minute and second read from the control's seconds are
    // written back with the picked day.
    TIM_SecondsToDate(obj->extra, nullptr, &month, &day, &year, &hour, &minute, &second);
    if (GUI_PickDate(&day, &month, &year) != 0) return;
    (void)GUI_ControlCommand(obj, ctlSetDate,
                             static_cast<intptr_t>(TIM_DateToSeconds(month, day, year, hour, minute, second)));
}

void pick_time(FormObject* obj) {
    int16_t month = 1, day = 1, year = 2000, hour = 0, minute = 0;
    TIM_SecondsToDate(obj->extra, nullptr, &month, &day, &year, &hour, &minute, nullptr);
    const int16_t oldHour = hour, oldMinute = minute;
    // A cancelled picker, or the same hour and minute, leaves the control alone; otherwise the
    // seconds become 0 and the date is kept.
    if (GUI_PickTime(&hour, &minute) != 0 || (hour == oldHour && minute == oldMinute)) return;
    (void)GUI_ControlCommand(obj, ctlSetTime,
                             static_cast<intptr_t>(TIM_DateToSeconds(month, day, year, hour, minute, 0)));
}

// The text commands of the actions, run on the form's text-focus field.
void text_command(Form* form, int16_t command) {
    FormObject* field = ctl_focus_field(form);
    if (field) (void)GUI_ControlCommand(field, command);
}

// Walks from the TABL to the next TABL or the end of the objects, keeping each nonzero page tag
// once; it rescans on every call, as ctl_tab_count and ctl_tab_rect do through it.
std::vector<FourCC> tab_pages(const FormObject* tab) {
    std::vector<FourCC> pages;
    const Form* form = tab->owner;
    if (!form) return pages;
    for (const Node* n = tab->node.next; n != &form->objects; n = n->next) {
        const FormObject* o = reinterpret_cast<const FormObject*>(n);
        if (o->kind == FCC("TABL")) break;
        if (o->tabPage && std::find(pages.begin(), pages.end(), o->tabPage) == pages.end())
            pages.push_back(o->tabPage);
    }
    return pages;
}

// The TABL known by this tag (or id); a tag of 0 names the first untagged one.
FormObject* find_tab(Form* form, uint32_t tagOrId) {
    // Matches by tag; an untagged TABL also matches by the id ctl_ref gives it, and a lookup of 0
    // takes the first untagged TABL in form order.
    for (Node* n = form->objects.next; n != &form->objects; n = n->next) {
        FormObject* o = reinterpret_cast<FormObject*>(n);
        if (o->kind == FCC("TABL") &&
            (o->tag == tagOrId || (o->tag == 0 && ctl_ref(o) == tagOrId) || (tagOrId == 0 && o->tag == 0)))
            return o;
    }
    return nullptr;
}

// Switches to the tab under the pen unless it is already shown; a press on the current tab does
// nothing.
void tab_pen(Form* form, FormObject* tab, int16_t x, int16_t y) {
    const int16_t count = ctl_tab_count(tab);
    for (int16_t i = 0; i < count; ++i) {
        if (gui_inside(ctl_tab_rect(tab, i), x, y)) {
            if (i != tab->value) (void)GUI_TabShow(form, tab->tag, 0, i, nullptr, true);
            return;
        }
    }
}

} // namespace

int16_t ctl_tab_count(const FormObject* tab) {
    return static_cast<int16_t>(std::max<size_t>(tab->textCount, tab_pages(tab).size()));
}

FourCC ctl_tab_page_tag(const FormObject* tab, int16_t page) {
    const std::vector<FourCC> pages = tab_pages(tab);
    return page >= 0 && static_cast<size_t>(page) < pages.size() ? pages[static_cast<size_t>(page)] : 0;
}

Rect ctl_tab_rect(const FormObject* tab, int16_t index) {
    // Integer division makes the column widths add up to the rectangle. Example: width 100, 3
    // tabs: edges at 0, 33, 66 and 100, widths 33, 33 and 34.
    const int32_t count = std::max<int32_t>(1, ctl_tab_count(tab));
    const int32_t left = tab->rect.left + tab->rect.width * index / count;
    const int32_t right = tab->rect.left + tab->rect.width * (index + 1) / count;
    return Rect{static_cast<int16_t>(left), tab->rect.top, static_cast<int16_t>(right - left),
                tab->rect.height};
}

// Handles a press through to the release: a field's scroll bar first, then hotspots, tabs and drag
// bars each on their own path, and for other controls a press, a tracking loop and a release that
// may send formMsgControl and run the control's action.
void GUI_ControlPenDown(Form* form, FormObject* obj, int16_t x, int16_t y) {
    if (!form || !obj) return;
    if (GUI_ControlBarAt(obj, x, y)) {
        GUI_PlayClick(obj->flags & objSilent);
        field_bar_pen(obj, &x, &y);
        GUI_FormSendMessage(form, formMsgPenUp, x, y);
        return;
    }
    if (!GUI_ControlTakesPen(obj)) return;
    const bool isBar = gui_is_kind(obj, "HDRG") || gui_is_kind(obj, "VDRG");
    // A drag bar with no range takes no press and plays no click.
    if (isBar && ctl_dragbar_maximum(obj) <= 0) return;
    GUI_PlayClick(obj->flags & objSilent);

    if (gui_is_kind(obj, "HOTS")) {
        // A hotspot acts on the press itself, with no tracking and no formMsgPenUp.
        int16_t handled = 0;
        send_control(form, obj, x, y, &handled);
        if (!handled) GUI_ControlAction(obj, form, x, y);
        return;
    }
    if (gui_is_kind(obj, "TABL")) {
        tab_pen(form, obj, x, y);
        track(&x, &y, [](int16_t, int16_t) {});
        GUI_FormSendMessage(form, formMsgPenUp, x, y);
        return;
    }
    if (isBar) {
        const int16_t result = dragbar_pen(form, obj, &x, &y);
        GUI_FormSendMessage(form, formMsgPenUp, x, y);
        // The form hears of the bar only when a step or a drag happened; a press on a knob that
        // cannot move sends nothing.
        if (result) send_control(form, obj, result, 0);
        return;
    }

    // pressed drops to false when the pen leaves a control whose value is its press, which cancels
    // the message and the action at release.
    bool pressed = true;
    bool onArrow = false;
    bool dragging = false;
    if (ctl_is_field(obj)) dragging = ctl_field_pen_down(obj, x, y);
    else if (ctl_is_list(obj)) onArrow = list_pen_down(obj, x, y).onArrow;
    else if (gui_is_kind(obj, "PUSH") || gui_is_kind(obj, "CHEK")) toggle_or_select(form, obj);
    else (void)GUI_ControlSetValue(obj, 1);

    track(&x, &y, [&](int16_t px, int16_t py) {
        if (dragging) {
            ctl_field_pen_drag(obj, px, py);
        } else if (ctl_is_list(obj) && !onArrow && gui_inside(obj->rect, px, py)) {
            // Holding the pen over rows moves the selection to the row under it; rows past the
            // last item are ignored.
            const int16_t row = static_cast<int16_t>((py - obj->rect.top) / ctl_list_line_height(obj));
            const int16_t item = static_cast<int16_t>(ctl_list_top(obj) + row);
            if (item < obj->textCount && item != obj->value) (void)GUI_ControlSetValue(obj, item);
        } else if (pressed && !keeps_press(obj) && !gui_inside(obj->rect, px, py)) {
            pressed = false;
            obj->value = 0;
            if (!(obj->flags & objInverted)) ctl_redraw(obj);
        }
    });
    // Ends the field's drag selection now that the pen is up.
    if (obj->edit) obj->edit->dragSelect = 0;

    GUI_FormSendMessage(form, formMsgPenUp, x, y);
    if (ctl_highlight().obj == obj) set_highlight(obj, 0);
    // A press on a list arrow, or one cancelled by leaving the control, sends no message and runs
    // no action.
    if (!pressed || onArrow) return;
    // Controls whose value is their press pop back to 0 before the form is told.
    if (value_is_press(obj)) {
        obj->value = 0;
        ctl_redraw(obj);
    }
    int16_t handled = 0;
    send_control(form, obj, x, y, &handled);
    if (!handled) GUI_ControlAction(obj, form, x, y);
}

// Runs the action the control carries, with actionArg naming its form, object, result or
// character; the pen position is not used.
void GUI_ControlAction(FormObject* obj, Form* form, int16_t x, int16_t y) {
    (void)x;
    (void)y;
    if (!obj) return;
    if (!form) form = obj->owner;
    const uint32_t arg = obj->actionArg;
    switch (obj->action) {
    case FCC("Rtrn"):
        if (form) form->result = arg;
        return;
    case FCC("Goto"): (void)GUI_FormGoto(arg); return;
    case FCC("Popu"): (void)GUI_FormLoad(arg); return;
    case FCC("Lstg"): list_trigger(form, obj); return;
    case FCC("KDwn"): {
        uint32_t ch = arg;
        // KDwn without a character posts the first byte of the control's first text; nothing is
        // posted when that is 0 too.
        if (ch == 0 && obj->textCount > 0 && obj->texts[0]) ch = static_cast<uint8_t>(obj->texts[0][0]);
        if (ch != 0) (void)GUI_EventPost(ch, ch, 0, eventSourceFinal);
        return;
    }
    case FCC("Scup"):
    case FCC("Scdn"): {
        FormObject* target = named(form, arg);
        if (!target) return;
        (void)GUI_ControlScroll(target, false, obj->action == FCC("Scup") ? -1 : 1, true);
        // The form is told about the target, not about the control that scrolled it.
        send_control(form, target, -1, -1);
        return;
    }
    case FCC("Vlup"): change_value(form, named(form, arg), -1); return;
    case FCC("Vldn"): change_value(form, named(form, arg), 1); return;
    case FCC("CpTx"): text_command(form, ctlCopy); return;
    case FCC("CtTx"): text_command(form, ctlCut); return;
    case FCC("PsTx"): text_command(form, ctlPaste); return;
    case FCC("UnTx"): text_command(form, ctlUndo); return;
    case FCC("SlTx"): text_command(form, ctlSelectAll); return;
    case FCC("HpTx"):
    case FCC("Keyb"): return; // no help or on-screen keyboard on the desktop
    case FCC("CPck"): pick_colour(form, obj); return;
    case FCC("DPck"): pick_date(obj); return;
    case FCC("TPck"): pick_time(obj); return;
    // With no action, a BUTN or BTNS in a modal form sets the form's result to its tag, or to its
    // id sign-extended when untagged.
    case 0:
        if (form && (form->flags & formModal) && (gui_is_kind(obj, "BUTN") || gui_is_kind(obj, "BTNS")))
            form->result = obj->tag ? obj->tag : static_cast<uint32_t>(static_cast<int32_t>(obj->id));
        return;
    default: return;
    }
}

// Takes obj's page when given, else steps by direction with wrap-around, else uses page, clamped
// to the tabs; then hides or shows each object with a page tag up to the next TABL.
Err GUI_TabShow(Form* form, FourCC tabTag, int16_t direction, int16_t page, FormObject* obj,
                bool redraw) {
    if (!form) return errCtlNullObject;
    FormObject* tab = find_tab(form, tabTag);
    if (!tab) return 0xF001;
    const std::vector<FourCC> pages = tab_pages(tab);
    const int16_t count = ctl_tab_count(tab);
    // A TABL with no labels and no pages succeeds without changing anything.
    if (count == 0) return 0;
    if (obj && obj->tabPage) {
        const auto it = std::find(pages.begin(), pages.end(), obj->tabPage);
        // An obj whose page tag is none of this TABL's pages is an error and nothing changes.
        if (it == pages.end()) return 0xF001;
        page = static_cast<int16_t>(it - pages.begin());
    } else if (direction != 0) {
        // Example: 4 tabs, current 0, direction -1: (-1 % 4 + 4) % 4 = 3, the last tab; the double
        // modulus keeps a negative step in range.
        page = static_cast<int16_t>(((tab->value + direction) % count + count) % count);
    }
    page = std::clamp<int16_t>(page, 0, static_cast<int16_t>(count - 1));
    // A tab beyond the page tags shows page tag 0, so every object with a page tag is hidden.
    const FourCC shown = static_cast<size_t>(page) < pages.size() ? pages[static_cast<size_t>(page)] : 0;
    tab->value = page;
    for (Node* n = tab->node.next; n != &form->objects; n = n->next) {
        FormObject* o = reinterpret_cast<FormObject*>(n);
        if (o->kind == FCC("TABL")) break;
        if (!o->tabPage) continue;
        const bool wasHidden = o->flags & objHiddenByLayout;
        const bool hide = o->tabPage != shown;
        if (hide) o->flags |= objHiddenByLayout;
        else o->flags &= ~objHiddenByLayout;
        // The flags change even when nothing is drawn; objects are drawn or erased only when their
        // state changed and the form is on screen.
        if (!redraw || !form->drawn || !form->surface || wasHidden == hide) continue;
        if (hide) GUI_ControlErase(o);
        else GUI_ControlDraw(o);
    }
    if (redraw) ctl_redraw(tab);
    return 0;
}

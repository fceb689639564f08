// Dispatching one event through a form's built-in processing: the menu,
// the handler, text editing, scrolling, accelerators, activation, the
// escape control, typeahead and keyboard focus movement; menu commands and
// setting the focus.
#include "vesk/plat_src/gui/formman.h"

#include "vesk/plat_src/gui/controls.h"
#include "vesk/plat_src/gui/controls_internal.h"
#include "vesk/plat_src/gui/formman_internal.h"
#include "vesk/plat_src/gui/menus.h"

#include <cstdlib>

namespace {

// Link value that means searching for the next object in reading order instead of following a
// named link.
constexpr FourCC kAuto = FCC("AUTO");
// Bound on hops past unreachable objects, so links that cycle among hidden objects still end.
constexpr int kMaxHiddenHops = 100;

enum class Search { Next, Previous, Down, Up };
// Indices into focusLinks.
enum LinkIndex { linkUp = 0, linkDown = 1, linkLeft = 2, linkRight = 3 };

// Objects without any link are never auto-search targets, and scrolling skips them only when they
// are not the focused object.
bool has_links(const FormObject* o) {
    return o->focusLinks[0] || o->focusLinks[1] || o->focusLinks[2] || o->focusLinks[3];
}

// Tells the handler the control was used; true when the handler took it.
bool send_used(Form* form, FormObject* o) {
    // formMsgControl passes tag, object and kind, with -1 for the two extra arguments.
    return GUI_FormSendMessage(form, formMsgControl, static_cast<intptr_t>(o->tag),
                               reinterpret_cast<intptr_t>(o), static_cast<intptr_t>(o->kind), -1,
                               -1) != 0;
}

// Draws an object as one the keyboard focus moved onto or away from.
void draw_focus_change(FormObject* o) {
    // The flag is set only for this one draw.
    o->flags |= objFocusChange;
    GUI_ControlDraw(o);
    o->flags &= ~objFocusChange;
}

// ---- Steps before the object walk ----------------------------------------

void run_menu(Form* form) {
    // Zero means no command was chosen.
    const int32_t id = GUI_MenuRun(form, 0, 0);
    if (id) GUI_FormMenuCommand(form, GUI_MenuCommandName(id));
}

bool edit_text(Form* form, uint32_t event) {
    FormObject* f = formman_object(form, form->textFocus);
    // Text events go only to a shown, editable FELD that holds the text focus.
    if (!f || !gui_is_kind(f, "FELD") || !formman_shown(f) || (f->flags & objNoEdit)) return false;
    const bool multi = f->flags & objMultiLine;
    // Left, right and codes 8 to 255 always count. Up, down and wheel events count only in a
    // multi-line field.
    const bool takes = event == FCC("MVLF") || event == FCC("MVRT") || (event >= 8 && event <= 255) ||
                       (multi && (event == FCC("MVUP") || event == FCC("MVDN") || GUI_WheelLines(event)));
    // The event is consumed only when the field handles it.
    return takes && GUI_FieldHandleEvent(f, event);
}

bool select_without_focus(Form* form) {
    // With a shown focus that is not FSTR, SLCT goes on to the object walk. Otherwise the focus is
    // cleared and the default control, if any, takes it.
    FormObject* f = formman_object(form, form->focus);
    if (f && formman_shown(f) && !gui_is_kind(f, "FSTR")) return false;
    form->focus = kGuiNoFocus;
    if (form->defaultControl == -1) return false;
    GUI_FormSetFocus(form, 0, static_cast<uint32_t>(form->defaultControl));
    return true;
}

bool scroll_objects(Form* form, uint32_t event) {
    const bool page = event == FCC("SCUP") || event == FCC("SCDN");
    // Wheel events give their line count, such as -3 for WUP3. Move and scroll keys then override
    // this with -1 or +1.
    int16_t delta = GUI_WheelLines(event);
    if (event == FCC("MVUP") || event == FCC("SCUP")) delta = -1;
    if (event == FCC("MVDN") || event == FCC("SCDN")) delta = 1;
    if (delta == 0) return false;
    FormObject* focused = formman_object(form, form->focus);
    bool moved = false;
    for (Node* n = form->objects.next; n != &form->objects; n = n->next) {
        FormObject* o = reinterpret_cast<FormObject*>(n);
        // While an object is focused, other linked objects are left alone; the focused object and
        // unlinked ones scroll.
        if (!formman_shown(o) || (focused && o != focused && has_links(o))) continue;
        const bool selectable = (o->flags & objSelectOnDown) && !gui_is_kind(o, "FELD");
        // A list with nothing selected scrolls instead of moving a selection.
        const bool noSelection = ctl_is_list(o) && o->value < 0;
        if (selectable && !noSelection) {
            // Selection moves get the full delta, such as 3 for WDN3.
            if (GUI_ControlMoveSelection(o, delta, page)) {
                moved = true;
                send_used(form, o);
            }
        } else if ((o->flags & objScrollBar) || (selectable && noSelection)) {
            // Scrolling goes one step in the delta's direction: WDN3 scrolls +1.
            if (GUI_ControlScroll(o, true, delta < 0 ? -1 : 1, true) == 0) moved = true;
        }
    }
    return moved;
}

// ---- Focus movement ------------------------------------------------------

struct ReadKey {
    // Key of an object in reading order.
    int16_t top, left;
    int32_t index;
};

// Orders by top, then left, then list index, so objects at the same corner still compare.
bool before(const ReadKey& a, const ReadKey& b) {
    if (a.top != b.top) return a.top < b.top;
    if (a.left != b.left) return a.left < b.left;
    return a.index < b.index;
}

// Objects on tab pages count even while hidden by layout. Others must be laid out and lie inside
// the form, allowing one pixel of slack at the left and top.
bool auto_candidate(const Form* form, const FormObject* o, const FormObject* from) {
    if (o == from || !has_links(o) || (o->flags & objNotUsable)) return false;
    if (o->tabPage) return true;
    if (o->flags & objHiddenByLayout) return false;
    const Rect& r = o->rect;
    return r.left >= -1 && r.top >= -1 && r.left + r.width <= form->rect.width &&
           r.top + r.height <= form->rect.height;
}

FormObject* auto_search(Form* form, FormObject* from, Search mode) {
    // The list index of from, found by a first walk.
    ReadKey self{from->rect.top, from->rect.left, 0};
    int32_t index = 0;
    for (Node* n = form->objects.next; n != &form->objects; n = n->next, ++index)
        if (reinterpret_cast<FormObject*>(n) == from) self.index = index;
    FormObject* best = nullptr;
    FormObject* wrap = nullptr;
    ReadKey bestKey{}, wrapKey{};
    index = 0;
    for (Node* n = form->objects.next; n != &form->objects; n = n->next, ++index) {
        FormObject* o = reinterpret_cast<FormObject*>(n);
        if (!auto_candidate(form, o, from)) continue;
        const ReadKey k{o->rect.top, o->rect.left, index};
        switch (mode) {
        case Search::Next:
            // Next takes the smallest key after from. Wrap is the smallest key overall, so Tab
            // past the last object reaches the first.
            if (before(self, k) && (!best || before(k, bestKey))) best = o, bestKey = k;
            if (!wrap || before(k, wrapKey)) wrap = o, wrapKey = k;
            break;
        case Search::Previous:
            // Previous takes the largest key before from and wraps to the largest overall.
            if (before(k, self) && (!best || before(bestKey, k))) best = o, bestKey = k;
            if (!wrap || before(wrapKey, k)) wrap = o, wrapKey = k;
            break;
        case Search::Down:
        case Search::Up: {
            // Down and up take the nearest row beyond from, then within it the left closest to
            // from's. From at top 40, left 100, with candidates at (60,10), (60,90) and (80,100),
            // down picks (60,90).
            const bool beyond = mode == Search::Down ? k.top > self.top : k.top < self.top;
            if (!beyond) break;
            const bool closerRow = !best || (mode == Search::Down ? k.top < bestKey.top
                                                                  : k.top > bestKey.top);
            const bool sameRowCloser =
                best && k.top == bestKey.top &&
                std::abs(k.left - self.left) < std::abs(bestKey.left - self.left);
            if (closerRow || sameRowCloser) best = o, bestKey = k;
            break;
        }
        }
    }
    if (best) return best;
    // Only Next and Previous wrap; vertical searches at the edge find nothing.
    return mode == Search::Next || mode == Search::Previous ? wrap : nullptr;
}

FormObject* find_target(Form* form, FormObject* from, FourCC link, Search mode) {
    for (Node* n = form->objects.next; n != &form->objects; n = n->next) {
        FormObject* o = reinterpret_cast<FormObject*>(n);
        // An object stacked at exactly the same corner comes first: taken when it is shown, or
        // whenever from itself is hidden.
        if (o != from && has_links(o) && o->rect.left == from->rect.left &&
            o->rect.top == from->rect.top && (formman_shown(o) || !formman_shown(from)))
            return o;
    }
    if (link == 0) return nullptr;
    // A named link is looked up as an object key.
    if (link != kAuto) return GUI_ObjectFind(form, link);
    return auto_search(form, from, mode);
}

// Hidden for focus purposes: objects on a hidden tab page can be shown.
bool unreachable(const FormObject* o) {
    return (o->flags & objNotUsable) || ((o->flags & objHiddenByLayout) && !o->tabPage);
}

FormObject* search(Form* form, FormObject* from, int link, bool autoLink, Search mode) {
    FormObject* target = find_target(form, from, autoLink ? kAuto : from->focusLinks[link], mode);
    // An unreachable target is passed by following its own link in the same direction. The search
    // gives up after kMaxHiddenHops or on coming back to from.
    for (int hop = 0; target && unreachable(target); ++hop) {
        if (hop == kMaxHiddenHops || target == from) return nullptr;
        target = find_target(form, target, autoLink ? kAuto : target->focusLinks[link], mode);
    }
    return target == from ? nullptr : target;
}

// Link index, whether to search in reading order instead of following links, search mode, and
// whether a failed left move tries right.
struct FocusPlan {
    int link;
    bool autoLink;
    Search mode;
    bool leftFallback;
};

// Maps an event to its focus search; false for events that do not move focus.
bool plan_for(Form* form, uint32_t event, FocusPlan* plan) {
    if (event == 9) {
        // A multi-line field keeps the Tab for itself.
        FormObject* f = formman_object(form, form->textFocus);
        if (f && gui_is_kind(f, "FELD") && (f->flags & objMultiLine)) return false;
        *plan = {0, true, Search::Next, false};
    } else if (event == FCC("TNXT")) {
        *plan = {0, true, Search::Next, false};
    } else if (event == FCC("TPRV")) {
        *plan = {0, true, Search::Previous, false};
    } else if (event == FCC("MVDN") || event == FCC("SDWN")) {
        *plan = {linkDown, false, Search::Down, false};
    } else if (event == FCC("MVUP") || event == FCC("SCUP")) {
        *plan = {linkUp, false, Search::Up, false};
    } else if (event == FCC("MVRT")) {
        *plan = {linkRight, false, Search::Next, false};
    } else if (event == FCC("MVLF")) {
        *plan = {linkLeft, false, Search::Previous, true};
    } else {
        return false;
    }
    return true;
}

// Asks every TABL object to show the page holding the hidden target.
void show_tab_page(Form* form, FormObject* target) {
    for (Node* n = form->objects.next; n != &form->objects; n = n->next) {
        FormObject* o = reinterpret_cast<FormObject*>(n);
        if (gui_is_kind(o, "TABL") && (target->flags & objHiddenByLayout))
            GUI_TabShow(form, o->tag, 0, 0, target, true);
    }
}

bool move_focus(Form* form, uint32_t event) {
    FormObject* focused = formman_object(form, form->focus);
    FocusPlan plan{};
    if (!focused || !plan_for(form, event, &plan)) return false;
    FormObject* target = search(form, focused, plan.link, plan.autoLink, plan.mode);
    // A failed left move falls back to the right link.
    if (!target && plan.leftFallback) target = search(form, focused, linkRight, false, Search::Next);
    // With no target, the handler hears formMsgFocusNone. A focus it sets becomes the target, but
    // the old focus is put back first so the move below draws both objects.
    if (!target) {
        const uint32_t before = form->focus;
        GUI_FormSendMessage(form, formMsgFocusNone, static_cast<intptr_t>(event),
                            static_cast<intptr_t>(formman_object_key(focused)));
        if (form->focus == before) return false;
        target = formman_object(form, form->focus);
        form->focus = before;
        // The handler cleared the focus or kept the same one; the event still counts as handled.
        if (!target || target == focused) return true;
    }
    if (target->tabPage && (target->flags & objHiddenByLayout)) show_tab_page(form, target);
    const uint32_t oldKey = formman_object_key(focused), newKey = formman_object_key(target);
    // A non-zero answer vetoes the move but still consumes the event.
    if (GUI_FormSendMessage(form, formMsgFocusMove, static_cast<intptr_t>(event),
                            static_cast<intptr_t>(oldKey), static_cast<intptr_t>(newKey)))
        return true;
    form->focus = newKey;
    GUI_PlayClick(false);
    draw_focus_change(focused);
    draw_focus_change(target);
    // A FELD that selects on down also takes the text focus.
    if (gui_is_kind(target, "FELD") && (target->flags & objSelectOnDown))
        GUI_FormSetFocus(form, 1, newKey);
    return true;
}

// ---- The object walk -----------------------------------------------------

bool typeahead(Form* form, FormObject* o, uint32_t event) {
    // Lists of fewer than two items have no typeahead.
    const int16_t count = GUI_ControlItemCount(o);
    if (count < 2 || !o->texts) return false;
    // Folds only ASCII lowercase.
    auto upper = [](uint32_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
    const int16_t current = o->value < 0 ? -1 : o->value;
    for (int16_t step = 1; step <= count; ++step) {
        // Searches from the item after the current one, wrapping. With 4 items and value 2 it
        // checks 3, 0, 1, 2; with no selection (-1) it starts at 0.
        const int16_t i = static_cast<int16_t>((current + step) % count);
        if (i >= o->textCount || !o->texts[i]) continue;
        if (upper(static_cast<uint8_t>(o->texts[i][0])) != upper(event)) continue;
        GUI_ControlSetValue(o, i);
        send_used(form, o);
        return true;
    }
    return false;
}

bool walk_objects(Form* form, FourCC* result, uint32_t event, bool enterActivates) {
    FormObject* focused = formman_object(form, form->focus);
    FormObject* escape = formman_object(form, static_cast<uint32_t>(form->escapeControl));
    FormObject* textField = formman_object(form, form->textFocus);
    const bool fieldHasText = textField && gui_is_kind(textField, "FELD");
    // Walks from the last object to the first, so later objects win on shared accelerators.
    for (Node* n = form->objects.prev; n != &form->objects; n = n->prev) {
        FormObject* o = reinterpret_cast<FormObject*>(n);
        if (!formman_shown(o)) continue;
        // Accelerators match single-byte events, already case-folded by GUI_FormDispatchEvent.
        if (event < 256 && o->acceleratorPos != kGuiNoAccelerator && o->accelerator &&
            o->accelerator == event) {
            formman_activate(form, result, o);
            return true;
        }
        // Codes 10 and 13 activate only when enterActivates is set.
        if (o == focused &&
            (event == FCC("SLCT") || (enterActivates && (event == 10 || event == 13)))) {
            formman_activate(form, result, o);
            return true;
        }
        if (o == escape && (event == FCC("BACK") || event == 27)) {
            formman_activate(form, result, o);
            return true;
        }
        // Control codes and four-letter events can move focus, and only once the walk reaches the
        // focused object.
        if (o == focused && (event < 32 || event >= 256) && move_focus(form, event)) return true;
        // Printable codes 32 to 122 search items only while no FELD holds the text focus.
        if (event >= 32 && event <= 122 && !fieldHasText && (o->flags & objSelectAll) &&
            !gui_is_kind(o, "FELD") && typeahead(form, o, event))
            return true;
    }
    return false;
}

void press_grouped(FormObject* o) {
    // Maximum 0 toggles alone. Otherwise objects of the same kind and maximum form a group: the
    // others are cleared and this one set.
    if (o->maximum == 0) {
        GUI_ControlSetValue(o, o->value ? 0 : 1);
        return;
    }
    Form* form = o->owner;
    for (Node* n = form->objects.next; n != &form->objects; n = n->next) {
        FormObject* other = reinterpret_cast<FormObject*>(n);
        if (other != o && other->kind == o->kind && other->maximum == o->maximum && other->value)
            GUI_ControlSetValue(other, 0);
    }
    GUI_ControlSetValue(o, 1);
}

} // namespace

void formman_activate(Form* form, FourCC* result, FormObject* o) {
    GUI_PlayClick((o->flags & objSilent) != 0);
    const uint32_t key = formman_object_key(o);
    if (gui_is_kind(o, "PUSH") || gui_is_kind(o, "CHEK")) {
        press_grouped(o);
    } else if (gui_is_kind(o, "CLST")) {
        // Toggles bit 0 of the current item's flags when there is a current item.
        if (o->itemFlags && o->value >= 0 && o->value < o->textCount) {
            o->itemFlags[o->value] ^= 1;
            GUI_ControlDraw(o);
        }
    } else if (gui_is_kind(o, "FELD")) {
        // A field that already holds the text focus gets value 2; otherwise it takes the text
        // focus.
        if (form->textFocus == key)
            GUI_ControlSetValue(o, 2);
        else
            GUI_FormSetFocus(form, 1, key);
    }
    if (form->focus != key) GUI_FormSetFocus(form, 0, key);
    // When the handler took the control, no action runs and no result is set.
    if (send_used(form, o)) return;
    // A select-on-down list with no selection gets item 0 before its action runs.
    if (ctl_is_list(o) && (o->flags & objSelectOnDown) && o->value < 0) GUI_ControlSetValue(o, 0);
    GUI_ControlAction(o, form, -1, -1);
    // In a modal form, a button without an action ends it with its key unless a result is already
    // set.
    if ((form->flags & formModal) && (gui_is_kind(o, "BUTN") || gui_is_kind(o, "BTNS")) && o->action == 0 &&
        *result == 0)
        *result = key;
}

bool GUI_FormDispatchEvent(Form* form, FourCC* result, uint32_t event, bool enterActivates,
                           bool handlerFirst) {
    if (!form) return false;
    // A null result pointer means the form's own result.
    if (!result) result = &form->result;
    // MENU always runs the menu and counts as handled.
    if (event == FCC("MENU")) {
        run_menu(form);
        return true;
    }
    // A zero event is never offered to the handler.
    if (handlerFirst && event && form->handler &&
        GUI_FormSendMessage(form, formMsgEvent, static_cast<intptr_t>(event)))
        return true;
    if (edit_text(form, event)) return true;
    if (event == FCC("SLCT") && select_without_focus(form)) return true;
    if (scroll_objects(form, event)) return true;
    // Single-byte events are case-folded before the walk; one that folds to 0 is not handled.
    if (event < 256) event = gui_fold_case(static_cast<uint8_t>(event));
    if (event == 0) return false;
    return walk_objects(form, result, event, enterActivates);
}

void GUI_FormMenuCommand(Form* form, FourCC command) {
    // A non-zero answer from the handler replaces the built-in command.
    if (form && GUI_FormSendMessage(form, formMsgMenu, static_cast<intptr_t>(command))) return;
    switch (command) {
    case FCC("COPY"): GUI_ControlCommand(nullptr, ctlCopy); break;
    case FCC("CUTT"): GUI_ControlCommand(nullptr, ctlCut); break;
    case FCC("PSTE"): GUI_ControlCommand(nullptr, ctlPaste); break;
    case FCC("SLCT"): GUI_ControlCommand(nullptr, ctlSelectAll); break;
    case FCC("UNDO"): {
        // Undo names its field: the text-focus field of the form.
        Form* target = form ? form : GUI_FormFind(0);
        if (FormObject* f = target ? formman_object(target, target->textFocus) : nullptr)
            GUI_ControlCommand(f, ctlUndo);
        break;
    }
    case FCC("EXIT"):
        // The loop then ends forms with STOP, and GUI_AppState reports 5.
        if (FormsGlobals* g = formman_globals()) g->exitFlag = 1;
        break;
    default:
        // Help and keyboard have no effect in this program.
        break;
    }
}

void GUI_FormSetFocus(Form* form, int16_t which, uint32_t tagOrId) {
    if (!form) return;
    // Which 2 only stores the key-map tag and draws nothing.
    if (which == 2) {
        form->keyMapTag = tagOrId;
        return;
    }
    // Other values of which are ignored.
    if (which != 0 && which != 1) return;
    uint32_t& slot = which == 0 ? form->focus : form->textFocus;
    FormObject* old = formman_object(form, slot);
    // The caret is erased from the old text field before the focus leaves it.
    if (which == 1 && old && form->caretVisible) GUI_FieldDrawCaret(old, false);
    slot = tagOrId;
    FormObject* now = formman_object(form, tagOrId);
    // Drawn after the slot changed, so the old object draws without the focus.
    if (old) GUI_ControlDraw(old);
    if (now && now != old) GUI_ControlDraw(now);
    // Clearing caretVisible before GUI_CaretReset makes the caret show at once in the new field.
    if (which == 1) {
        form->caretVisible = 0;
        if (now) GUI_CaretReset(form);
    }
}

int16_t GUI_WheelLines(uint32_t event) {
    // The low byte is the digit. WDN3 gives 3 and WUP7 gives -7; a low byte outside 1 to 9 gives
    // 0.
    const int16_t n = static_cast<int16_t>((event & 0xFF) - '0');
    if (n < 1 || n > 9) return 0;
    const uint32_t head = event & 0xFFFFFF00u;
    if (head == (FCC("WUP1") & 0xFFFFFF00u)) return static_cast<int16_t>(-n);
    if (head == (FCC("WDN1") & 0xFFFFFF00u)) return n;
    return 0;
}

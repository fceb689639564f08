// Lists: sorting items and the popup list with its own event loop.
#include "vesk/plat_src/gui/controls_internal.h"

#include "vesk/common/strings.h"
#include "vesk/plat_src/graphics/surface.h"
#include "vesk/plat_src/gui/formman.h"
#include "vesk/plat_src/gui/gui_draw_util.h"
#include "vesk/plat_src/host/host.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

// Keys compared against the raw event type next to the four-character codes: Enter and line feed
// choose, Escape dismisses.
constexpr uint32_t kEnter = 13;
constexpr uint32_t kLineFeed = 10;
constexpr uint32_t kEscape = 27;
// How long the popup loop waits when nothing is pending.
constexpr uint32_t kIdleMs = 10;

int16_t compare_no_case(const char* a, const char* b, intptr_t) {
    return STR_CompareNoCase(a ? a : "", b ? b : "");
}

// Upper-cases ASCII letters only, so type-ahead matches 'a' against "Apple"; other bytes compare
// unchanged.
char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The popup's place over its form: the list's own position, at most the
// form's width - 2 wide, whole rows up to the item count within the form's
// height - 2, moved inside the form.
Rect popup_rect(const FormObject* list, const Form* form) {
    // Example: rows of 11 pixels, 20 items, list 100 high, form 80 high: rows is 20, then min(20,
    // 100/11 = 9) = 9, then min(9, 78/11 = 7) = 7, so the popup is 77 pixels high.
    const int16_t lh = ctl_list_line_height(list);
    int32_t rows = std::max<int32_t>(1, list->textCount);
    if (list->rect.height >= lh) rows = std::min<int32_t>(rows, list->rect.height / lh);
    rows = std::max<int32_t>(1, std::min<int32_t>(rows, (form->rect.height - 2) / lh));
    Rect r = list->rect;
    r.width = static_cast<int16_t>(std::min<int32_t>(r.width, form->rect.width - 2));
    r.height = static_cast<int16_t>(rows * lh);
    // Pulls the far edges back one pixel inside the form; the two max calls below then keep the
    // near edges at least one pixel in.
    if (r.left + r.width > form->rect.width - 1) r.left = static_cast<int16_t>(form->rect.width - 1 - r.width);
    if (r.top + r.height > form->rect.height - 1) r.top = static_cast<int16_t>(form->rect.height - 1 - r.height);
    r.left = std::max<int16_t>(r.left, 1);
    r.top = std::max<int16_t>(r.top, 1);
    return r;
}

// The state of one popup while it is up.
struct Popup {
    FormObject* list;
    Form* form;
    bool drawn;
    // Stays -1 until choose() takes a valid item, and GUI_ListPopup restores the old selection
    // while it is -1.
    int16_t chosen = -1;
    bool done = false;
};

void show(Popup& p) {
    if (p.drawn) {
        GUI_ControlDraw(p.list);
        GUI_FormPresent(p.form, p.list->rect);
    }
}

// Moves the selection by one with wrap-around and keeps it in view.
void step(Popup& p, int16_t delta) {
    FormObject* list = p.list;
    const int16_t n = list->textCount;
    if (n == 0) return;
    // Example with 5 items and no selection: delta +1 turns v into 4 and steps to 0, the first
    // item; delta -1 turns v into 0 and steps to 4, the last. Adding n keeps the modulus positive.
    int16_t v = list->value;
    if (v < 0 || v >= n) v = delta > 0 ? static_cast<int16_t>(n - 1) : 0;
    list->value = static_cast<int16_t>((v + delta + n) % n);
    ctl_list_show_selection(list);
    show(p);
}

// Selects the next item after the current one whose first character matches ignoring ASCII case,
// wrapping round and ending at the current item itself; with no selection the search starts at
// item 0, and nothing changes when no item matches.
void typeahead(Popup& p, char c) {
    FormObject* list = p.list;
    const int16_t n = list->textCount;
    for (int16_t i = 1; i <= n; ++i) {
        const int16_t k = static_cast<int16_t>(((list->value < 0 ? -1 : list->value) + i + n) % n);
        const char* t = list->texts[k];
        if (t && t[0] && fold(t[0]) == fold(c)) {
            list->value = k;
            ctl_list_show_selection(list);
            show(p);
            return;
        }
    }
}

void choose(Popup& p) {
    // An out-of-range value still ends the popup but leaves chosen at -1, so it counts as
    // dismissed.
    if (p.list->value >= 0 && p.list->value < p.list->textCount) {
        GUI_PlayClick(p.list->flags & objSilent);
        p.chosen = p.list->value;
    }
    p.done = true;
}

void handle_event(Popup& p, uint32_t type) {
    switch (type) {
    case FCC("MVUP"):
    case FCC("SCUP"): step(p, -1); return;
    case FCC("MVDN"):
    case FCC("SCDN"): step(p, 1); return;
    case FCC("SLCT"):
    case kEnter:
    case kLineFeed: choose(p); return;
    case FCC("BACK"):
    case FCC("MENU"):
    case kEscape:
    case FCC("MVLF"):
    case FCC("MVRT"): p.done = true; return;
    default: break;
    }
    const int16_t wheel = GUI_WheelLines(type);
    if (wheel != 0) step(p, wheel < 0 ? -1 : 1);
    else if (type >= 32 && type <= 255) typeahead(p, static_cast<char>(type));
}

// A new press outside the popup dismisses it; inside, a press on a usable arrow scrolls one row,
// holding the pen over rows moves the selection unless objNoTap is set, and releasing over a row
// chooses it even with objNoTap.
void handle_pen(Popup& p, bool down, bool wasDown, int16_t x, int16_t y) {
    FormObject* list = p.list;
    const bool in = gui_inside(list->rect, x, y);
    if (down && !wasDown && !in) {
        p.done = true;
        return;
    }
    if (!in) return;
    const int16_t row = ctl_list_hit(list, x, y);
    if (down && !wasDown && (row == ctlListArrowUp || row == ctlListArrowDown)) {
        (void)GUI_ControlScroll(list, false, row == ctlListArrowUp ? -1 : 1, false);
        ctl_list_selection_to_view(list);
        show(p);
        return;
    }
    if (down && row >= 0 && !(list->flags & objNoTap) && row != list->value) {
        list->value = row;
        show(p);
    }
    if (!down && wasDown && row >= 0) {
        list->value = row;
        choose(p);
    }
}

void run_popup(Popup& p) {
    int16_t x = 0, y = 0;
    // Starts from the pen's current state, so a press still held from opening the popup is not
    // taken as a new press, while its release over a row chooses that row.
    bool wasDown = GUI_PenState(&x, &y);
    while (!p.done) {
        const bool pending = GUI_PumpMessages();
        if (GUI_AppState() == 5) break;
        uint32_t type = 0;
        if (GUI_EventGet(&type, nullptr, 0, 0) == 0) handle_event(p, type);
        if (p.done) break;
        const bool down = GUI_PenState(&x, &y);
        if (down || wasDown) handle_pen(p, down, wasDown, x, y);
        wasDown = down;
        // Sleeps only when the pump had nothing pending, so bursts of messages are handled without
        // delay.
        if (!pending) HOST().sleep(kIdleMs);
    }
}

} // namespace

// Example: 6 items, first 2, count 0: count becomes 4 and items 2 to 5 are sorted; first 6 with
// count 0 is an empty range that still succeeds and redraws.
intptr_t ctl_list_sort(FormObject* list, int16_t first, int16_t count, CtlItemCompare compare,
                       intptr_t context) {
    if (first < 0 || first > list->textCount) return -1;
    if (count <= 0) count = static_cast<int16_t>(list->textCount - first);
    if (first + count > list->textCount) return -1;
    if (!compare) compare = compare_no_case;
    std::vector<int16_t> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), first);
    // Sorts indexes rather than texts, so each item's check mark and selection can follow its
    // text; stable_sort keeps equal items in their old order.
    std::stable_sort(order.begin(), order.end(), [&](int16_t a, int16_t b) {
        return compare(list->texts[a], list->texts[b], context) < 0;
    });
    std::vector<char*> texts(order.size());
    std::vector<uint16_t> marks(order.size());
    int16_t selected = list->value;
    for (size_t i = 0; i < order.size(); ++i) {
        texts[i] = list->texts[order[i]];
        if (list->itemFlags) marks[i] = list->itemFlags[order[i]];
        // A selection outside the sorted range matches no index and stays where it was.
        if (order[i] == list->value) selected = static_cast<int16_t>(first + i);
    }
    for (size_t i = 0; i < order.size(); ++i) {
        list->texts[first + i] = texts[i];
        if (list->itemFlags) list->itemFlags[first + i] = marks[i];
    }
    list->value = selected;
    ctl_redraw(list);
    return 0;
}

// Borrows the list's rectangle and flags for the popup and restores both afterwards; the return
// value is the chosen item, or -1 when the popup was dismissed or the list is not a list, has no
// form or has no items.
int16_t GUI_ListPopup(FormObject* list) {
    if (!ctl_is_list(list) || !list->owner || list->textCount == 0) return -1;
    Form* form = list->owner;
    const Rect oldRect = list->rect;
    const uint32_t oldFlags = list->flags;
    const int16_t oldValue = list->value;
    list->rect = popup_rect(list, form);
    list->flags &= ~(objNotUsable | objHiddenByLayout);
    ctl_list_show_selection(list);

    Popup p{list, form, form->drawn && form->surface};
    Surface* saved = nullptr;
    if (p.drawn) {
        const Rect screen{static_cast<int16_t>(form->rect.left + list->rect.left),
                          static_cast<int16_t>(form->rect.top + list->rect.top), list->rect.width,
                          list->rect.height};
        // When saving the screen area fails, the popup still runs, but the area under it is
        // neither restored nor presented afterwards.
        if (SURF_SaveArea(&saved, &screen) != 0) saved = nullptr;
    }
    show(p);
    GUI_TrackingBegin();
    run_popup(p);
    GUI_TrackingEnd();
    if (saved) {
        SURF_RestoreArea(&saved, static_cast<int16_t>(form->rect.left + list->rect.left),
                         static_cast<int16_t>(form->rect.top + list->rect.top));
        GUI_FormPresent(form, list->rect);
    }
    list->rect = oldRect;
    list->flags = oldFlags;
    // Only a dismissed popup restores the old selection; a choice stays in list->value.
    if (p.chosen < 0) list->value = oldValue;
    return p.chosen;
}

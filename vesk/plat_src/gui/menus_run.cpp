// The interactive menu: the bar of titles across the top of the window with
// the current menu's pull-down below it, driven by the pen and the keys in
// its own tracking loop, over a saved copy of the screen that is put back
// when the menu closes.
#include "vesk/plat_src/gui/menus.h"

#include "vesk/plat_src/graphics/graphics.h"
#include "vesk/plat_src/graphics/primitives.h"
#include "vesk/plat_src/graphics/surface.h"
#include "vesk/plat_src/gui/formman.h"
#include "vesk/plat_src/gui/gui_draw_util.h"
#include "vesk/plat_src/host/host.h"
#include "vesk/plat_src/text/fonts.h"

#include <algorithm>
#include <string>

namespace {

// Indices into Form::colours.
enum Colour { cFocus, cTitle, cBackground, cForeground, cFrame, cFill, cText };

constexpr uint32_t kHighlightText = 0xFFFFFF;
constexpr uint32_t kShadow = 0x808080;
constexpr int16_t kMenuFont = 1;
constexpr int16_t kNoItem = -1;
// Idle wait between two looks at the input when nothing happened.
constexpr uint32_t kIdleSleepMs = 10;
// The label before a shortcut letter: the letter is typed with Ctrl ("Strg").
constexpr const char* kShortcutPrefix = "Strg+";

// Turns a resource rectangle in layout units into window pixels by scaling each of its four fields
// on its own and narrowing each to 16 bits.
Rect scaled(const Rect& r) {
    return Rect{s16(gui_scaled(r.left)), s16(gui_scaled(r.top)), s16(gui_scaled(r.width)),
                s16(gui_scaled(r.height))};
}

int32_t text_width(const char* text) { return gui_text_width(text, kMenuFont); }

// The right-hand label of a row with a shortcut, the prefix followed by the stored letter.
// measure_pulldown and draw_row both measure this same string, so the width reserved for it
// matches the width drawn.
std::string shortcut_label(uint8_t letter) {
    return std::string(kShortcutPrefix) + static_cast<char>(letter);
}

// One interactive run of the bar. run measures all geometry once, draws the bar and the current
// pull-down, then feeds pen and event input to on_pen and on_event until one of them reports done.
// set_menu and set_item repaint only the titles and rows whose highlight changed. menus_ is a
// reference, so the vector passed to GUI_MenuTrack must outlive the session.
class MenuSession {
  public:
    MenuSession(Form* form, const std::vector<MenuView>& menus) : form_(form), menus_(menus) {}
    int32_t run();

  private:
    // Geometry in window pixels.
    void measure();
    void measure_titles(std::vector<int32_t>* shifts);
    Rect measure_pulldown(const MenuView& m, int32_t shift) const;
    Rect pulldown_frame(int16_t m) const; // the pull-down with its shadow
    Rect row_rect(int16_t m, int16_t i) const;
    int16_t row_at(int16_t m, int32_t x, int32_t y) const;
    int16_t title_at(int32_t x, int32_t y) const;

    // Drawing on the screen surface; each part is presented at once.
    void present(const Rect& r) const;
    void draw_bar() const;
    void draw_title(int16_t m) const;
    void draw_row(int16_t m, int16_t i) const;
    void draw_pulldown(int16_t m) const;
    void hide_pulldown(int16_t m) const;
    void draw_text(const char* text, int32_t x, int32_t y, int32_t width, uint32_t colour) const;

    // State changes with their redraws.
    void set_menu(int16_t m);
    void set_item(int16_t i);
    int16_t step_item(int16_t from, int16_t delta) const;
    bool usable(int16_t m, int16_t i) const;

    // Input: true when the menu is done (chosen_ holds the result).
    bool on_pen(bool down, int32_t x, int32_t y);
    bool on_event(uint32_t type);
    bool choose(int16_t i);

    Form* form_;
    const std::vector<MenuView>& menus_;
    Surface* screen_ = nullptr;
    // The copy of the screen taken before anything is drawn. hide_pulldown blits from it and run
    // restores it when the menu closes.
    Surface* saved_ = nullptr;
    int32_t winW_ = 0, winH_ = 0;
    Rect bar_{};
    // titles_ and pulls_ get one rectangle per menu in window pixels, pushed in menu order by
    // measure, so index m in them matches menus_[m].
    std::vector<Rect> titles_;
    std::vector<Rect> pulls_;
    int16_t rowHeight_ = 0, sepHeight_ = 0, pad_ = 0, inset_ = 0;
    // Once run has clamped it, menu_ is a valid menu index. item_ is a row of that menu or
    // kNoItem.
    int16_t menu_ = 0, item_ = kNoItem;
    // The pen state at the previous look, so on_pen can tell a press and a release from a held or
    // resting pen.
    bool wasDown_ = false;
    // Stays 0 unless choose succeeds, so every other way out of the loop returns 0.
    int32_t chosen_ = 0;
};

// The window size comes first because titles span to winW_ and pull-downs are clamped to the
// window. Titles must be measured before pull-downs, since measure_pulldown reads bar_.height and
// each title's shift. Example: with gui_scaled(1) equal to 2, a separator is 10 pixels high, the
// frame padding 2 and the text inset 8.
void MenuSession::measure() {
    HOST().client_size(&winW_, &winH_);
    const int32_t s = gui_scaled(1);
    rowHeight_ = TXT_LineHeight(kMenuFont);
    sepHeight_ = s16(5 * s);
    pad_ = s16(s);
    inset_ = s16(4 * s);
    std::vector<int32_t> shifts;
    measure_titles(&shifts);
    for (size_t k = 0; k < menus_.size(); ++k) pulls_.push_back(measure_pulldown(menus_[k], shifts[k]));
}

// Each title at its rectangle, unless the one before it had to grow; a
// title grows itself when the fonts in force need more room than it has.
// shifts receives how far each title moved to the right.
void MenuSession::measure_titles(std::vector<int32_t>* shifts) {
    int32_t barBottom = rowHeight_;
    int32_t prevRight = 0;
    for (const MenuView& m : menus_) {
        Rect t = scaled(m.title);
        // Example: a title grown to width 40 at left 0 gives prevRight 40. The next title, stored
        // at left 30, gets shift 10 and moves to left 40, and its pull-down later moves by the
        // same 10.
        const int32_t shift = std::max<int32_t>(prevRight - t.left, 0);
        t.left = s16(t.left + shift);
        t.width = s16(std::max<int32_t>(t.width, text_width(m.text) + 2 * inset_));
        t.height = s16(std::max<int32_t>(t.height, rowHeight_));
        prevRight = t.left + t.width;
        shifts->push_back(shift);
        titles_.push_back(t);
        barBottom = std::max<int32_t>(barBottom, t.top + t.height);
    }
    // The bar spans the whole window width and reaches down to the lowest title bottom, at least
    // one text line.
    bar_ = Rect{0, 0, s16(winW_), s16(barBottom)};
}

// The pull-down at its rectangle, moved with its title. The resource sized
// it for the standard text size; rows follow the fonts in force, so it
// takes the height of its rows and grows wider when its texts need it,
// staying inside the window.
Rect MenuSession::measure_pulldown(const MenuView& m, int32_t shift) const {
    Rect p = scaled(m.pulldown);
    p.left = s16(p.left + shift);
    // A pull-down never starts above the bar's bottom, so it cannot cover the titles.
    p.top = s16(std::max<int32_t>(p.top, bar_.height));
    int32_t textW = 0, keyW = 0, height = 2 * pad_;
    for (const MenuItemView& item : m.items) {
        height += item.separator ? sepHeight_ : rowHeight_;
        if (item.separator) continue;
        textW = std::max(textW, text_width(item.text));
        if (item.shortcut) keyW = std::max(keyW, text_width(shortcut_label(item.shortcut).c_str()));
    }
    // Example: inset 4, widest text 60 and widest shortcut label 30 give 4 + 60 + 12 + 30 + 4 =
    // 110 pixels. Without any shortcut the middle term drops and it is 68.
    const int32_t needW = inset_ + textW + (keyW ? 3 * inset_ + keyW : 0) + inset_;
    // Both limits leave 2 pixels for the shadow. Capping the height at the window bottom can cut
    // off lower rows; draw_row and row_at then skip those rows.
    p.width = s16(std::min<int32_t>(std::max<int32_t>(p.width, needW), winW_ - 2));
    p.height = s16(std::min<int32_t>(height, std::max<int32_t>(winH_ - p.top - 2, 0)));
    // A pull-down that would stick out on the right moves left until it and its shadow fit, but
    // never past the left edge.
    if (p.left + p.width + 2 > winW_) p.left = s16(std::max<int32_t>(winW_ - p.width - 2, 0));
    return p;
}

// The pull-down plus its 2-pixel shadow on the right and below. This is the area presented when
// the pull-down is drawn and restored when it is hidden.
Rect MenuSession::pulldown_frame(int16_t m) const {
    const Rect& p = pulls_[m];
    return Rect{p.left, p.top, s16(p.width + 2), s16(p.height + 2)};
}

// Rows stack down from the top padding, a separator taking sepHeight_ and any other item
// rowHeight_. So a row's top is the sum of the heights before it. The row is inset one pixel on
// each side so the frame stays visible.
Rect MenuSession::row_rect(int16_t m, int16_t i) const {
    const Rect& p = pulls_[m];
    int32_t y = p.top + pad_;
    for (int16_t k = 0; k < i; ++k) y += menus_[m].items[k].separator ? sepHeight_ : rowHeight_;
    const int16_t h = menus_[m].items[i].separator ? sepHeight_ : rowHeight_;
    return Rect{s16(p.left + 1), s16(y), s16(p.width - 2), h};
}

int16_t MenuSession::row_at(int16_t m, int32_t x, int32_t y) const {
    if (!gui_inside(pulls_[m], x, y)) return kNoItem;
    for (int16_t i = 0; i < static_cast<int16_t>(menus_[m].items.size()); ++i) {
        const Rect r = row_rect(m, i);
        // Only a row lying wholly inside the possibly shortened pull-down counts. A separator
        // under the pen gives kNoItem, so the pen can never highlight or choose one.
        if (y >= r.top && y < r.top + r.height && r.top + r.height <= pulls_[m].top + pulls_[m].height)
            return menus_[m].items[i].separator ? kNoItem : i;
    }
    return kNoItem;
}

int16_t MenuSession::title_at(int32_t x, int32_t y) const {
    for (int16_t m = 0; m < static_cast<int16_t>(titles_.size()); ++m)
        if (gui_inside(titles_[m], x, y)) return m;
    return kNoItem;
}

void MenuSession::present(const Rect& r) const {
    // Clips to the window and presents nothing when the clipped area is empty, so callers may pass
    // rectangles reaching past the window edges.
    const int32_t x = std::max<int32_t>(r.left, 0), y = std::max<int32_t>(r.top, 0);
    const int32_t w = std::min<int32_t>(r.left + r.width, winW_) - x;
    const int32_t h = std::min<int32_t>(r.top + r.height, winH_) - y;
    if (w > 0 && h > 0) HOST().present(x, y, w, h);
}

void MenuSession::draw_text(const char* text, int32_t x, int32_t y, int32_t width,
                            uint32_t colour) const {
    DrawState st = gui_text_state(kMenuFont, colour);
    // The width tag gets at least 1 even when the room is zero or negative. The ellipsis flag
    // shortens texts that don't fit that width.
    TXT_DrawText(screen_, &st, text, 0, s16(x), s16(y),
                 {{txtTagWidth, static_cast<uintptr_t>(std::max<int32_t>(width, 1))},
                  {txtTagFlags, txtEllipsis}});
}

// Fills the background, then draws the bottom line and every title over it, and presents the whole
// bar last.
void MenuSession::draw_bar() const {
    if (!screen_) return;
    GFX_FillRect(screen_, nullptr, bar_.left, bar_.top, bar_.width, bar_.height,
                 static_cast<int32_t>(form_->colours[cBackground]), 0);
    GFX_DrawLine(screen_, nullptr, 0, s16(bar_.height - 1), s16(bar_.width - 1),
                 s16(bar_.height - 1), static_cast<int32_t>(form_->colours[cFrame]));
    for (int16_t m = 0; m < static_cast<int16_t>(titles_.size()); ++m) draw_title(m);
    present(bar_);
}

void MenuSession::draw_title(int16_t m) const {
    if (!screen_) return;
    const Rect& t = titles_[m];
    const bool current = m == menu_;
    const uint32_t back = current ? form_->colours[cTitle] : form_->colours[cBackground];
    // The bar's bottom line stays visible under every title.
    const int16_t h = s16(std::min<int32_t>(t.height, bar_.height - 1 - t.top));
    GFX_FillRect(screen_, nullptr, t.left, t.top, t.width, h, static_cast<int32_t>(back), 0);
    const char* text = menus_[m].text;
    const int32_t w = text_width(text);
    // Centres the text in its title. A text wider than the title starts at the title's left edge
    // and is limited by the width passed to draw_text.
    const int32_t x = t.left + std::max<int32_t>((t.width - w) / 2, 0);
    const int32_t y = t.top + (t.height - rowHeight_) / 2;
    draw_text(text, x, y, t.width, current ? kHighlightText : form_->colours[cForeground]);
    present(t);
}

void MenuSession::draw_row(int16_t m, int16_t i) const {
    if (!screen_) return;
    const Rect r = row_rect(m, i);
    const Rect& p = pulls_[m];
    // A row cut off by a shortened pull-down is not drawn at all.
    if (r.top + r.height > p.top + p.height) return;
    const MenuItemView& item = menus_[m].items[i];
    const bool current = m == menu_ && i == item_;
    GFX_FillRect(screen_, nullptr, r.left, r.top, r.width, r.height,
                 static_cast<int32_t>(current ? form_->colours[cTitle] : form_->colours[cFocus]), 0);
    if (item.separator) {
        const int16_t y = s16(r.top + r.height / 2);
        GFX_DrawLine(screen_, nullptr, s16(r.left + inset_ / 2), y,
                     s16(r.left + r.width - 1 - inset_ / 2), y,
                     static_cast<int32_t>(form_->colours[cFrame]));
    } else {
        const uint32_t ink = current ? kHighlightText : form_->colours[cForeground];
        int32_t keyW = 0;
        if (item.shortcut) {
            const std::string key = shortcut_label(item.shortcut);
            keyW = text_width(key.c_str());
            // The label is right-aligned, inset_ in from the row's right end.
            draw_text(key.c_str(), r.left + r.width - inset_ - keyW, r.top, keyW + 1, ink);
        }
        // The item text gets the row less both insets and, when there is a label, the label's
        // width plus two more insets as a gap. Example: row 110, inset 4, label 30 gives 110 - 8 -
        // 38 = 64.
        const int32_t room = r.width - 2 * inset_ - (keyW ? keyW + 2 * inset_ : 0);
        draw_text(item.text, r.left + inset_, r.top, room, ink);
    }
    present(r);
}

void MenuSession::draw_pulldown(int16_t m) const {
    if (!screen_) return;
    const Rect& p = pulls_[m];
    // The shadow goes down first, as two strips offset 2 pixels right and down. The pull-down fill
    // then covers the part of them under itself.
    GFX_FillRect(screen_, nullptr, s16(p.left + 2), s16(p.top + p.height), p.width, 2,
                 static_cast<int32_t>(kShadow), 0);
    GFX_FillRect(screen_, nullptr, s16(p.left + p.width), s16(p.top + 2), 2, p.height,
                 static_cast<int32_t>(kShadow), 0);
    GFX_FillRect(screen_, nullptr, p.left, p.top, p.width, p.height,
                 static_cast<int32_t>(form_->colours[cFocus]), 0);
    GFX_FrameRect(screen_, nullptr, p.left, p.top, p.width, p.height,
                  static_cast<int32_t>(form_->colours[cFrame]));
    for (int16_t i = 0; i < static_cast<int16_t>(menus_[m].items.size()); ++i) draw_row(m, i);
    present(pulldown_frame(m));
}

void MenuSession::hide_pulldown(int16_t m) const {
    if (!screen_) return;
    const Rect r = pulldown_frame(m);
    // Without a saved copy the area is only presented again, and the old pull-down stays on the
    // screen.
    if (saved_)
        SURF_Blit(screen_, nullptr, r.left, r.top, r.left, r.top, r.width, r.height, saved_, nullptr, 0);
    present(r);
}

bool MenuSession::usable(int16_t m, int16_t i) const {
    return i >= 0 && i < static_cast<int16_t>(menus_[m].items.size()) && !menus_[m].items[i].separator;
}

// menu_ and item_ change before the titles are redrawn, so the old title comes out unhighlighted
// and the new pull-down has no highlighted row. The old pull-down is hidden first so the new one
// is drawn over restored pixels.
void MenuSession::set_menu(int16_t m) {
    if (m == menu_) return;
    const int16_t old = menu_;
    hide_pulldown(old);
    menu_ = m;
    item_ = kNoItem;
    draw_title(old);
    draw_title(m);
    draw_pulldown(m);
}

// item_ is updated before drawing because draw_row reads it. Only the old and the new row are
// repainted.
void MenuSession::set_item(int16_t i) {
    if (i == item_) return;
    const int16_t old = item_;
    item_ = i;
    if (old != kNoItem) draw_row(menu_, old);
    if (i != kNoItem) draw_row(menu_, i);
}

// The next usable item in the direction of delta, wrapping at either end;
// from kNoItem downwards the first, upwards the last.
int16_t MenuSession::step_item(int16_t from, int16_t delta) const {
    const int16_t n = static_cast<int16_t>(menus_[menu_].items.size());
    // The tries are limited to n, so a menu holding only separators gives kNoItem instead of
    // looping. Example with 4 items from kNoItem: delta 1 starts at 3 and steps to 0, delta -1
    // starts at 0 and steps to 3.
    if (n == 0) return kNoItem;
    int16_t i = from;
    if (i == kNoItem) i = delta > 0 ? s16(n - 1) : 0;
    for (int16_t tries = 0; tries < n; ++tries) {
        i = s16((i + delta + n) % n);
        if (usable(menu_, i)) return i;
    }
    return kNoItem;
}

bool MenuSession::choose(int16_t i) {
    // Fails on kNoItem or a separator, so a select with nothing highlighted keeps the menu open.
    if (!usable(menu_, i)) return false;
    set_item(i);
    chosen_ = menus_[menu_].items[i].id;
    return true;
}

bool MenuSession::on_pen(bool down, int32_t x, int32_t y) {
    // A press is the pen going down since the last look, a release its coming up. A pen that was
    // and stays up changes nothing.
    const bool pressed = down && !wasDown_;
    const bool released = !down && wasDown_;
    wasDown_ = down;
    if (!down && !released) return false;
    const int16_t title = title_at(x, y);
    const bool overPull = gui_inside(pulls_[menu_], x, y);
    // A fresh press outside the titles, the bar and the current pull-down ends the menu with
    // nothing chosen.
    if (pressed && title == kNoItem && !overPull && !gui_inside(bar_, x, y)) return true;
    // Touching a title, held or released, switches to that menu and clears the highlight, and the
    // menu stays open.
    if (title != kNoItem) {
        set_menu(title);
        set_item(kNoItem);
        return false;
    }
    const int16_t row = row_at(menu_, x, y);
    // While the pen is held, the row under it is highlighted, or nothing when it is off the rows.
    // A release over a usable row chooses it.
    if (down) {
        set_item(row);
        return false;
    }
    return row != kNoItem && choose(row);
}

bool MenuSession::on_event(uint32_t type) {
    const int16_t count = static_cast<int16_t>(menus_.size());
    // These event types end the menu with nothing chosen.
    if (type == 27 || type == 8 || type == FCC("BACK") || type == FCC("MENU")) return true;
    if (type == 9 || type == FCC("MVRT")) {
        // count is never 0 here because GUI_MenuTrack refuses an empty bar. Moving right from the
        // last menu wraps to the first, and left from the first to the last.
        set_menu(s16((menu_ + 1) % count));
        return false;
    }
    if (type == FCC("MVLF")) {
        set_menu(s16((menu_ + count - 1) % count));
        return false;
    }
    const bool wheelDown = GUI_WheelLines(type) > 0;
    const bool wheelUp = GUI_WheelLines(type) < 0;
    if (type == FCC("MVDN") || type == FCC("SCDN") || wheelDown) {
        set_item(step_item(item_, 1));
        return false;
    }
    if (type == FCC("MVUP") || type == FCC("SCUP") || wheelUp) {
        set_item(step_item(item_, -1));
        return false;
    }
    if (type == 13 || type == 10 || type == FCC("SLCT")) return choose(item_);
    // Any remaining type from 1 to 255 is taken as a letter and looked up by shortcut. A letter
    // with no item is ignored.
    if (type >= 1 && type <= 255) {
        const int32_t id = GUI_MenuFindShortcut(menus_, type);
        if (!id) return false;
        // Show the choice in its own menu before the menu closes.
        for (int16_t m = 0; m < count; ++m)
            for (int16_t i = 0; i < static_cast<int16_t>(menus_[m].items.size()); ++i)
                if (menus_[m].items[i].id == id && !menus_[m].items[i].separator) {
                    set_menu(m);
                    return choose(i);
                }
    }
    return false;
}

int32_t MenuSession::run() {
    measure();
    // The clamp keeps a stale remembered index inside this bar. A remembered item is kept only if
    // it is still usable in that menu.
    menu_ = s16(std::clamp<int32_t>(form_->menuIndex, 0, static_cast<int32_t>(menus_.size()) - 1));
    item_ = usable(menu_, form_->menuItem) ? form_->menuItem : kNoItem;

    GUI_TrackingBegin();
    // When the screen surface can't be had, nothing is saved or drawn. The loop still runs, so the
    // pen and keys can still pick an item.
    if (SURF_GetScreen(&screen_) == 0) {
        SURF_SetClip(screen_, nullptr);
        SURF_SaveArea(&saved_, nullptr);
    }
    GUI_PlayClick();
    if (screen_) {
        draw_bar();
        draw_pulldown(menu_);
    }

    Form* top = GUI_FormFind(0);
    int16_t px = 0, py = 0;
    wasDown_ = GUI_PenState(&px, &py);
    bool done = false;
    while (!done && GUI_AppState() != 5) {
        const bool pumped = GUI_PumpMessages();
        const bool down = GUI_PenState(&px, &py);
        // Pen positions come relative to the top form; the menu lies in the
        // window's coordinates.
        const int32_t ox = top ? top->rect.left : 0, oy = top ? top->rect.top : 0;
        // The pen is handled first on each turn, and an event is fetched only while the menu is
        // still open.
        done = on_pen(down, px + ox, py + oy);
        uint32_t type = 0;
        const bool got = !done && GUI_EventGet(&type, nullptr, 0, 0) == 0;
        if (got) done = on_event(type);
        // Sleeps only when neither a message nor an event arrived, so steady input is not slowed.
        if (!pumped && !got) HOST().sleep(kIdleSleepMs);
    }

    if (saved_) {
        // The whole saved screen goes back at the origin, and the whole window is presented.
        SURF_RestoreArea(&saved_, 0, 0);
        present(Rect{0, 0, s16(winW_), s16(winH_)});
    }
    SURF_Free(&screen_);
    GUI_TrackingEnd();
    // The last menu and item are stored in the form, so the next run opens where this one ended.
    form_->menuIndex = menu_;
    form_->menuItem = item_;
    return chosen_;
}

} // namespace

int32_t GUI_MenuTrack(Form* form, const std::vector<MenuView>& menus) {
    // A null form or an empty bar gives 0 without touching the screen.
    if (!form || menus.empty()) return 0;
    MenuSession session(form, menus);
    return session.run();
}

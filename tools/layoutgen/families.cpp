#include "families.h"

#include <cctype>
#include <numeric>
#include <vector>

namespace layoutgen {

namespace {

// ---- Measures shared by every family (layout programs) ----------------------
//
// Numbers are layout units (two pixels each); Parw, Parh and Fnth are
// pixels. Everything that holds text is sized from Fnth, the line height of
// the text font, so that the forms follow the text size; gaps and the share
// of the window follow the window.

// The gap between two rows: a little more room on taller windows.
const std::string kGap = "Parh 80 /";
// The lowest place a field may reach: above the row of buttons, whose
// height is a line and a little (and at least 11 units).
const std::string kBottom = "Parh Fnth - 10 -";
// The buttons' row along the bottom edge.
const std::string kButtonTop = "Bot@ Parh 3 -";
const std::string kButtonSize = "Auto 16 + Auto 2 +";

// min(a, b) in the layout language.
std::string min_of(const std::string& a, const std::string& b) {
    return a + " " + b + " < " + a + " ? " + b + " :";
}

// a × k for a count k: a 1 would multiply the unscaled value.
std::string times(const std::string& a, int k) {
    return k == 1 ? a : a + " " + std::to_string(k) + " *";
}

// ---- Objects ----------------------------------------------------------------

struct Writer {
    std::string text;

    void line(const std::string& l) { text += l + "\n"; }
    void object(const std::string& kind, const std::vector<std::string>& attrs) {
        line(kind);
        for (const std::string& a : attrs)
            if (!a.empty()) line("  " + a);
        line("end");
    }
};

// The tag of field or label n (1..10): Fld1 … Fld9, FldA.
std::string numbered(const char* stem, int n) {
    return std::string(stem) + (n == 10 ? 'A' : static_cast<char>('0' + n));
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// A field label: bold, underlined where it can be edited.
void label(Writer& w, int n, const std::string& rect, bool editable) {
    w.object("FELD", {"Tagg " + numbered("Lab", n), "Rect " + rect, "Maxc 30", "Font 1",
                      editable ? "Undr" : "Nedt", editable ? "" : "Nfrm"});
}

// A value field; a multi-line one may scroll by its own bar.
void field(Writer& w, int n, const std::string& rect, bool editable, bool multiLine,
           bool scrollBar = false) {
    w.object("FELD", {"Tagg " + numbered("Fld", n), "Rect " + rect, "Maxc 4000",
                      multiLine ? "Mlin" : "", scrollBar ? "Bscr" : "", editable ? "" : "Nedt"});
}

// The view-only switch in the title row, at the right.
void lock_button(Writer& w) {
    w.object("BUTN", {"Tagg Prot", "Rect Rgt@ Parw 3 - 1 16 13", "Imag @Lck", "Nprv"});
}

// Arrow buttons that scroll a multi-line field by pages, stacked at the
// right of it.
// They hide when the window leaves the field less than two lines: there
// is nothing to page through then, and no room for them.
void scroll_buttons(Writer& w, const std::string& target) {
    const std::string tooShort = "Tagh " + target + " Fnth 2 * < Hide ? ";
    w.object("REPT", {"Tagg ScUp",
                      "Rect Rgt@ Parw 4 - " + tooShort + "Tagt " + target + " : 12 10",
                      "Imag @SUp", "Scup " + target});
    w.object("REPT", {"Tagg ScDn",
                      "Rect Rgt@ Parw 4 - " + tooShort + "Bot@ Tagb " + target + " : 12 10",
                      "Imag @SDn", "Scdn " + target});
}

// The memo of list layouts: kept with the entry, edited in its own form.
void hidden_memo(Writer& w, bool editable) {
    w.object("FELD", {"Tagg FldA", "Rect 0 0 1 1", "Maxc 4000", "Mlin", editable ? "" : "Nedt",
                      "Nonu", "Ovlp", "Nprv"});
}

void button(Writer& w, const std::string& tag, const std::string& rect, const std::string& text,
            const std::string& extra = "") {
    w.object("BUTN", {"Tagg " + tag, "Rect " + rect, "Text " + quoted(text), extra});
}

// OK at the bottom right; it ends the view.
void ok_button(Writer& w) {
    button(w, "OKAY", "Rgt@ Parw 4 - " + kButtonTop + " " + kButtonSize, "OK", "Rtrn OKAY");
}

// New, details and delete at the bottom left: only where entries may change.
void entry_buttons(Writer& w) {
    button(w, "NewI", "4 " + kButtonTop + " " + kButtonSize, "Neu");
    button(w, "MovI", "Prvr 3 + Prvt " + kButtonSize, "Details");
    button(w, "DelI", "Prvr 3 + Prvt " + kButtonSize, "Löschen");
}

// The memo button, left of OK (its caption comes from the store).
void memo_button(Writer& w) {
    button(w, "Memo", "Rgt@ Tagl OKAY 3 - Tagt OKAY " + kButtonSize, "Memo");
}

// ---- Arrangements of the fields -----------------------------------------------

// `a` when the condition's value is not 0, else `b`.
std::string choose(const std::string& condition, const std::string& a, const std::string& b) {
    return condition + " " + a + " ? " + b + " :";
}

// How rows of a label and its field are laid out.
struct Rows {
    std::string left;       // the labels' left edge
    std::string firstTop;   // the first row's top
    std::string labelWidth; // the label column beside the fields
    // When not empty: the labels stand beside their fields only while this
    // is not 0, and above them (as wide as `fullWidth`) otherwise.
    std::string besideFits;
    std::string fullWidth;
    bool lastFills = false;   // the last field is multi-line down to the buttons
    bool lastScrolls = false; // ... with scroll buttons at its right
};

// Rows of a label beside (or above) its field, one per field.
void rows_beside(Writer& w, int count, const Rows& r, bool editable) {
    const bool flexible = !r.besideFits.empty();
    auto pick = [&](const std::string& beside, const std::string& above) {
        return flexible ? choose(r.besideFits, beside, above) : beside;
    };
    for (int n = 1; n <= count; ++n) {
        const std::string top = n == 1 ? r.firstTop : "Prvb " + kGap + " +";
        label(w, n, r.left + " " + top + " " + pick(r.labelWidth, r.fullWidth) + " Auto",
              editable);
        const bool fills = r.lastFills && n == count;
        const bool scrolls = fills && r.lastScrolls;
        const std::string rightRoom = scrolls ? " 14 -" : "";
        const std::string height =
            fills ? pick(kBottom + " Prvt -", kBottom + " Prvb - 2 -") : "Auto";
        field(w, n,
              pick("Prvr 3 +", "Prvl") + " " + pick("Prvt", "Prvb 2 +") + " " +
                  pick("Parw Prvr - 7 -", "Prvw") + rightRoom + " " + height,
              editable, fills);
        if (scrolls) scroll_buttons(w, numbered("Fld", n));
    }
}

// Labels above their fields, from `firstTop` down to the buttons. A weight
// of 1 is a single line; the multi-line fields share what is left by their
// weights and scroll by their bars.
void rows_stacked(Writer& w, const std::vector<int>& weights, const std::string& left,
                  const std::string& firstTop, const std::string& width, bool editable) {
    const int count = static_cast<int>(weights.size());
    int singles = 0, shared = 0;
    for (int weight : weights) (weight == 1 ? singles : shared) += weight;
    // The height the multi-line fields share: everything between the first
    // label and the bottom less the labels, the single lines and the gaps.
    std::string rest = kBottom + " " + firstTop + " - " + times("Fnth", count + singles) + " - " +
                       std::to_string(2 * count) + " -";
    if (count > 1) rest += " " + times(kGap, count - 1) + " -";
    for (int n = 1; n <= count; ++n) {
        const int weight = weights[static_cast<size_t>(n - 1)];
        const std::string top = n == 1 ? firstTop : "Prvb " + kGap + " +";
        label(w, n, left + " " + top + " " + width + " Auto", editable);
        const std::string height =
            weight == 1 ? "Auto" : times(rest, weight) + (shared > 1 ? " " + std::to_string(shared) + " /" : "");
        field(w, n, "Prvl Prvb 2 + Prvw " + height, editable, weight > 1, weight > 1);
    }
}

// ---- Families -------------------------------------------------------------------

enum class Family { Page, Pick, List, Wide, Multi, Pass, Address };

Family family_of(const std::string& tag) {
    std::string up;
    for (char c : tag) up += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string stem = up.substr(0, 3);
    if (up == "PASS") return Family::Pass;
    if (up == "ADDR") return Family::Address;
    if (stem == "!SF") return Family::Page;
    if (stem == "!PL") return Family::Pick;
    if (stem == "LST") return Family::List;
    if (stem == "WID") return Family::Wide;
    if (stem == "MUL") return Family::Multi;
    throw LayoutError("'" + tag + "' names no layout family");
}

// The label column of a page: nine lines' worth of text, at most two fifths
// of the window.
std::string page_label_width() { return min_of("Fnth 9 *", "Parw 2 * 5 /"); }

// The entry list of list layouts, at the left: eight lines' worth, at most
// three tenths of the window, from below the title to the buttons.
void entry_list_left(Writer& w) {
    w.object("LIST", {"Tagg List",
                      "Rect 4 Prvb " + kGap + " + " + min_of("Fnth 8 *", "Parw 3 * 10 /") + " " +
                          kBottom + " Prvb - " + kGap + " -"});
}

// Beside the entry list the labels stand beside their fields in a column
// of seven lines' worth while that is at most half of what the list leaves,
// and above them otherwise.
std::string beside_list_label_fits() { return "Fnth 7 * Parw Tagr List - 2 / <"; }

void page(Writer& w, int count, bool editable) {
    lock_button(w);
    Rows rows{"4", "Prvb " + kGap + " +", page_label_width(), "", "", true, true};
    rows_beside(w, count, rows, editable);
    ok_button(w);
}

void pick_page(Writer& w, int count, bool editable) {
    lock_button(w);
    // The entry's title with the arrow right after it: room for a long
    // title, not the whole width.
    w.object("PTRG", {"Iden 20", "Tagg Trig",
                      "Rect 4 Prvb " + kGap + " + " + min_of("Fnth 14 *", "Parw 8 -") + " Auto",
                      "Text \"Neuer Datensatz\""});
    w.object("LIST", {"Iden 21", "Tagg List",
                      "Rect Tagl Trig Tagb Trig Tagw Trig " + kBottom + " Tagb Trig -", "Nonu",
                      "Ovlp", "Nprv"});
    Rows rows{"4", "Prvb " + kGap + " +", page_label_width(), "", "", false, false};
    rows_beside(w, count, rows, editable);
    if (editable) entry_buttons(w);
    ok_button(w);
    w.line("PLST 20 to 21");
}

void list_layout(Writer& w, Family family, int count, bool editable) {
    lock_button(w);
    const std::string beside = "Tagr List 4 +";
    const std::string besideWidth = "Parw Tagr List - 8 -";
    switch (family) {
    case Family::List:
        entry_list_left(w);
        // A single field is a note: it takes the whole room beside the list.
        if (count == 1)
            rows_stacked(w, {2}, beside, "Tagt List", besideWidth, editable);
        else
            rows_beside(w, count,
                        Rows{beside, "Tagt List", "Fnth 7 *", beside_list_label_fits(),
                             besideWidth, false, false},
                        editable);
        break;
    case Family::Multi:
        entry_list_left(w);
        rows_stacked(w, std::vector<int>(static_cast<size_t>(count), 2), beside, "Tagt List",
                     besideWidth, editable);
        break;
    case Family::Pass:
        entry_list_left(w);
        rows_stacked(w, {2, 1, 1, 2}, beside, "Tagt List", besideWidth, editable);
        break;
    case Family::Address:
        entry_list_left(w);
        rows_stacked(w, {1, 1, 3, 2}, beside, "Tagt List", besideWidth, editable);
        break;
    case Family::Wide:
        // The list across the top third; the fields below it as wide as the
        // window.
        w.object("LIST", {"Tagg List", "Rect 4 Prvb " + kGap + " + Parw 8 - " + kBottom +
                                           " Prvb - 3 /"});
        rows_stacked(w, {1, 2}, "4", "Tagb List " + kGap + " +", "Parw 8 -", editable);
        break;
    default:
        break;
    }
    hidden_memo(w, editable);
    if (editable) entry_buttons(w);
    ok_button(w);
    memo_button(w);
}

} // namespace

int field_count(const std::string& tag) {
    if (tag.size() != 4) throw LayoutError("a layout tag has four characters: '" + tag + "'");
    const Family family = family_of(tag);
    if (family == Family::Pass || family == Family::Address) return 4;
    const char last = static_cast<char>(std::toupper(static_cast<unsigned char>(tag[3])));
    const int count = last == 'A' ? 10 : (last >= '1' && last <= '9') ? last - '0' : 0;
    const bool fits = (family == Family::Page && count >= 1) ||
                      (family == Family::Pick && count >= 2 && count <= 7) ||
                      (family == Family::List && count >= 1 && count <= 5) ||
                      (family == Family::Wide && count == 2) ||
                      (family == Family::Multi && count >= 2 && count <= 4);
    if (!fits) throw LayoutError("'" + tag + "' has a field count its family does not hold");
    return count;
}

std::string form_tag(const std::string& tag, bool editable) {
    std::string out;
    for (char c : tag)
        out += static_cast<char>(editable ? std::toupper(static_cast<unsigned char>(c))
                                          : std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string form_source(const std::string& tag, bool editable) {
    const int count = field_count(tag);
    const Family family = family_of(tag);
    const std::string own = form_tag(tag, editable);
    Writer w;
    w.line("Tagg " + own);
    if (!editable) w.line("Mntg View");
    else w.line(family == Family::Page ? "Mntg Entr" : "Mntg Entl");
    w.line(editable ? "Dflt Fld1" : "Dflt OKAY");
    // The view puts the store's name here. Empty until then: a narrow
    // window shows the title as a tab that a later, shorter title would not
    // cover.
    w.line("TITL \"\"");
    switch (family) {
    case Family::Page:
        page(w, count, editable);
        break;
    case Family::Pick:
        pick_page(w, count, editable);
        break;
    default:
        list_layout(w, family, count, editable);
        break;
    }
    return w.text;
}

} // namespace layoutgen

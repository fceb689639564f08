// The layout language (a postfix program over three parallel stacks) and
// the automatic placement and sizing rules per object kind.
#include "vesk/plat_src/gui/forms.h"

#include "vesk/plat_src/text/fonts.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

[[maybe_unused]] constexpr const char* kSrc = "../vesk/plat_src/gui/forms_layout";

// Stack depth. Evaluation stops once all slots are used, and only the first four slots become
// results.
constexpr int kSlots = 19;
// kShow and kHide are pushed by "Show" and "Hide". kNoValue marks a false '?' whose value was not
// Show. ':' treats scaled values of 10000 or more as missing.
constexpr int32_t kShow = 9999;
constexpr int32_t kHide = 9998;
constexpr int32_t kNoValue = 20000;

// Three parallel stacks: raw value, display-scaled value and flags. Anchor names collect bits in
// pendingAnchors until the next value is pushed.
struct Stacks {
    int32_t raw[kSlots] = {};
    int32_t scaled[kSlots] = {};
    uint32_t flags[kSlots] = {};
    int used = 0;
    uint32_t pendingAnchors = 0;

    // Has no bound check. GUI_LayoutEval tests used < kSlots before each token, and each token
    // pushes at most one value.
    void push(int32_t value, uint32_t flagWord) {
        raw[used] = value;
        scaled[used] = value;
        flags[used] = flagWord | pendingAnchors;
        pendingAnchors = 0;
        ++used;
    }
};

// Same big-endian read as in the form parser. The caller checks that 4 bytes remain.
uint32_t fourcc_at(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

bool is_operator(uint8_t c) {
    // The c != 0 test is needed because strchr also finds the string's terminating NUL.
    return std::strchr("+-&|<>*/%?:", c) != nullptr && c != 0;
}

// Layout arithmetic wraps around in 32 bits: a damaged resource may
// multiply any values, and its result is then merely useless, never
// undefined. The one quotient that does not fit (the
// smallest value by -1) wraps to itself, its remainder is 0.
int32_t wrap_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t wrap_sub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
int32_t wrap_mul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
// b is not 0.
int32_t wrap_div(int32_t a, int32_t b) {
    return b == -1 ? wrap_sub(0, a) : a / b;
}
int32_t wrap_rem(int32_t a, int32_t b) {
    return b == -1 ? 0 : a % b;
}

// Applies a binary operator to the top two slots. A zero divisor leaves
// both slots in place, so later values shift into the next slots.
void apply_operator(Stacks& st, uint8_t op) {
    // With fewer than two values, the operator is ignored.
    if (st.used < 2) return;
    const int t = st.used - 1, s = st.used - 2;
    int32_t& sr = st.raw[s];
    int32_t& ss = st.scaled[s];
    const int32_t tr = st.raw[t], ts = st.scaled[t];
    switch (op) {
    case '+': sr = wrap_add(sr, tr); ss = wrap_add(ss, ts); break;
    case '-': sr = wrap_sub(sr, tr); ss = wrap_sub(ss, ts); break;
    case '&': sr &= tr; ss &= ts; break;
    case '|': sr |= tr; ss |= ts; break;
    // Comparisons use the scaled values and store 0 or 1 in both stacks.
    case '<': sr = ss < ts; ss = sr; break;
    case '>': sr = ss > ts; ss = sr; break;
    case '*':
        // Only one factor may carry the scale, or a product of two lengths
        // would be scaled twice.
        ss = (tr == ts) ? wrap_mul(sr, ts) : wrap_mul(ss, tr);
        sr = wrap_mul(sr, tr);
        break;
    case '/':
        if (tr == 0) return; // the divisor stays on the stack
        sr = wrap_div(sr, tr);
        ss = wrap_div(ss, tr);
        break;
    case '%':
        // A zero divisor on either stack leaves the value, but the top slot is still popped.
        if (tr != 0 && ts != 0) {
            sr = wrap_rem(sr, tr);
            ss = wrap_rem(ss, ts);
        }
        break;
    // Rounds down to a multiple of the top value. For example, 23 and 5 give 20.
    case '#':
        if (ts != 0) ss = wrap_sub(ss, wrap_rem(ss, ts));
        if (tr != 0) sr = wrap_sub(sr, wrap_rem(sr, tr));
        break;
    // A nonzero low byte in the condition takes the top value: 1 and 40 give 40. A zero condition
    // gives Hide when the value was Show, and kNoValue otherwise.
    case '?':
        if ((ss & 0xFF) != 0) {
            sr = tr;
            ss = ts;
        } else {
            sr = ss = (ts == kShow) ? kHide : kNoValue;
        }
        break;
    default: break;
    }
    // The result keeps the flags of both operands.
    st.flags[s] |= st.flags[t];
    --st.used;
}

// ':' decides between a first choice and an alternative, then turns the
// show/hide markers into plain zeros. Returns true when Hide was selected.
bool apply_choice(Stacks& st) {
    // For example, "0 40 ? 60 :" turns the false condition into kNoValue, so the alternative 60 is
    // used. "1 Show ? Hide :" keeps Show and yields 0, not hidden.
    if (st.used < 2) return false;
    const int t = st.used - 1, s = st.used - 2;
    if (st.scaled[s] >= 10000) {
        st.raw[s] = st.raw[t];
        st.scaled[s] = st.scaled[t];
    }
    st.flags[s] |= st.flags[t];
    --st.used;
    bool hidden = false;
    if (st.raw[s] == kShow) st.raw[s] = 0;
    if (st.scaled[s] == kShow) st.scaled[s] = 0;
    if (st.scaled[s] == kHide) {
        st.scaled[s] = 0;
        hidden = true;
    }
    return hidden;
}

// known is false for names that mean nothing here. That ends the program at that token.
struct NameValue {
    bool known = false;
    bool pushes = false;
    int32_t value = 0;
    uint32_t flags = 0;
};

// The right and bottom edges are summed in int, and an unknown letter gives known false.
NameValue rect_edge(const Rect& r, char which) {
    NameValue v{true, true, 0, 0};
    switch (which) {
    case 'l': v.value = r.left; break;
    case 't': v.value = r.top; break;
    case 'w': v.value = r.width; break;
    case 'h': v.value = r.height; break;
    case 'r': v.value = r.left + r.width; break;
    case 'b': v.value = r.top + r.height; break;
    default: v.known = false; break;
    }
    return v;
}

// "Parr" and "Parb" give the parent's width and height, not its far edges. "Scle" is spacing minus
// 20, floored at 0, so 100 gives 80. Names starting with "Prv" use their last byte to pick an edge
// of the previous rectangle.
NameValue name_value(uint32_t name, const Rect& parent, const Rect& prev, int16_t spacing) {
    switch (name) {
    case FCC("Auto"): return {true, true, 0, layAuto};
    case FCC("AMin"): return {true, true, 0, layAuto | layMin};
    case FCC("AMax"): return {true, true, 0, layAuto | layMax};
    case FCC("AStd"): return {true, true, 0, layAuto | layStd};
    case FCC("Rght"): return {true, true, 0, layAuto | layRight};
    case FCC("Cntr"): return {true, true, 0, layAuto | layCentre};
    case FCC("Botm"): return {true, true, 0, layAuto | layBottom};
    case FCC("Midl"): return {true, true, 0, layAuto | layMiddle};
    case FCC("Parl"): return {true, true, parent.left, 0};
    case FCC("Part"): return {true, true, parent.top, 0};
    case FCC("Parw"):
    case FCC("Parr"): return {true, true, parent.width, 0};
    case FCC("Parh"):
    case FCC("Parb"): return {true, true, parent.height, 0};
    case FCC("Fnth"): return {true, true, TXT_LineHeight(0), 0};
    case FCC("Scle"): return {true, true, std::max(0, spacing - 20), 0};
    case FCC("Show"): return {true, true, kShow, 0};
    case FCC("Hide"): return {true, true, kHide, 0};
    default: break;
    }
    if ((name >> 8) == (FCC("Prvl") >> 8)) return rect_edge(prev, static_cast<char>(name & 0xFF));
    return {};
}

// These names push nothing. Their bit goes onto the next value pushed.
uint32_t pending_anchor(uint32_t name) {
    switch (name) {
    case FCC("Rgt@"): return layRight;
    case FCC("Cen@"): return layCentre;
    case FCC("Bot@"): return layBottom;
    case FCC("Mid@"): return layMiddle;
    default: return 0;
    }
}

// Takes one number or operator token; false when the token is neither.
bool take_symbol(Stacks& st, const uint8_t* p, bool scale, bool* hidden) {
    // A number token is '#', one ignored byte, then a 16-bit big-endian value from 0 to 65535.
    // When scale is set, values above 1 also get scaled = n * kGuiDisplayScale / 256. 0 and 1 stay
    // unscaled, so they work as flags and factors.
    if (p[0] == '#' && p[2] != '_') {
        const int32_t n = p[2] << 8 | p[3];
        st.push(n, 0);
        if (scale && n > 1) st.scaled[st.used - 1] = (n * kGuiDisplayScale) >> 8;
        return true;
    }
    // A '#' token with '_' as its third byte is the round-down operator, not a number.
    if (p[0] == '#') {
        apply_operator(st, '#');
        return true;
    }
    if (p[0] == ':') {
        if (apply_choice(st)) *hidden = true;
        return true;
    }
    if (is_operator(p[0])) {
        apply_operator(st, p[0]);
        return true;
    }
    return false;
}

// Size percentage: layMin gives 0, layMax gives 125, layStd gives 100, and otherwise the form's
// spacing applies.
int32_t percent_of(uint32_t flagWord, int16_t spacing) {
    if (flagWord & layMin) return 0;
    if (flagWord & layMax) return 125;
    if (flagWord & layStd) return 100;
    return spacing;
}

bool is_kind(FourCC kind, std::initializer_list<FourCC> kinds) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

int32_t text_length_to_lf(const char* text) {
    const char* lf = std::strchr(text, '\n');
    return lf ? static_cast<int32_t>(lf - text) : static_cast<int32_t>(std::strlen(text));
}

// Measures each text only up to its first line feed and skips empty ones. The result is at least
// 1.
int32_t widest_text(char* const* texts, int16_t count, int16_t font) {
    int32_t t = 1;
    for (int16_t i = 0; i < count; ++i) {
        if (!texts[i]) continue;
        const int32_t len = text_length_to_lf(texts[i]);
        if (len == 0) continue;
        t = std::max<int32_t>(t, TXT_TextWidth(nullptr, texts[i], len,
                                               {{txtTagFont, static_cast<uint32_t>(font)}}));
    }
    return t;
}

// Only the first text counts. Missing or empty texts give 0.
int32_t first_text_height(char* const* texts, int16_t count, int16_t font) {
    if (count == 0 || !texts[0] || texts[0][0] == 0) return 0;
    return TXT_TextHeight(nullptr, texts[0], 0, {{txtTagFont, static_cast<uint32_t>(font)}});
}

// Padding added to the widest text. For "BUTN" with t 50: u 50 gives 50 + 2 + 4 = 56, and u 100
// gives 60.
int32_t text_width_addition(FourCC kind, int32_t t, int32_t u) {
    const int32_t s10 = gui_scaled(10), s15 = gui_scaled(15), s36 = gui_scaled(36);
    if (kind == FCC("BTNS") || kind == FCC("BUTN")) {
        if (u < 100) return t + 2 + 8 * u / 100;
        return t + 10 + ((std::max(s10 + t, s36) - t - 10) * (u - 100)) / 100;
    }
    if (kind == FCC("CLST")) return t + s15 + 4;
    if (kind == FCC("LIST")) return t + 4;
    if (kind == FCC("PTRG")) return t + s15;
    if (kind == FCC("PUSH") || kind == FCC("REPT"))
        return u < 100 ? t + 2 * u / 100 : t + 2 + 5 * (u - 100) / 100;
    return u < 100 ? t + 2 + 4 * u / 100 : t + 6; // STRG
}

// List kinds take one line per text, each the measured height or gui_scaled(11) when that is 0.
// Other kinds get at least gui_scaled(11).
int32_t text_height_addition(FourCC kind, int32_t h, int16_t count, int32_t u) {
    const int32_t s11 = gui_scaled(11);
    if (kind == FCC("CLST") || kind == FCC("LIST")) return count * (h == 0 ? s11 : h);
    if (kind == FCC("STRG")) return h == 0 ? s11 : h;
    if (h < s11) return s11;
    return u >= 100 ? h + 1 : h;
}

// Kinds whose automatic size comes from their texts.
const FourCC kTextKinds[] = {FCC("BTNS"), FCC("BUTN"), FCC("CLST"), FCC("LIST"),
                             FCC("PTRG"), FCC("PUSH"), FCC("REPT"), FCC("STRG")};

bool is_text_kind(FourCC kind) {
    return std::find(std::begin(kTextKinds), std::end(kTextKinds), kind) != std::end(kTextKinds);
}

// Inputs shared by the placement helpers. r is the rectangle being built, p the previous rectangle
// (possibly null) and q the parent. mx/my are the object's margins, px/py the previous object's,
// and ex/ey the edge insets.
struct Auto {
    FourCC kind, prevKind;
    Rect* r;
    const Rect* p;
    const Rect& q;
    int32_t mx, my, px, py, ex, ey;
    uint32_t* f;
    char* const* texts;
    int16_t count;
    int16_t font;
    int16_t spacing;
    bool modal;
};

// Placement adds to r.left, so a program such as "Auto #5 +" offsets the automatic position by 5.
// Same-kind objects share a row when the top is automatic or matches the previous top.
void place_left(Auto& a) {
    Rect& r = *a.r;
    const uint32_t x = a.f[0], y = a.f[1];
    const int32_t u = percent_of(x, a.spacing);
    const bool sameRow = a.p && a.prevKind == a.kind && ((y & layAuto) || r.top == a.p->top);
    if (x & layRight) {
        r.left += a.q.width - a.mx - a.ex;
    } else if (x & layCentre) {
        r.left += a.q.width / 2;
    } else if (a.kind == FCC("MESS")) {
        r.left = gui_scaled(27);
        r.height = gui_scaled(3);
    } else if ((a.kind == FCC("BUTN") || a.kind == FCC("BTNS")) && sameRow) {
        const int32_t big = std::max(a.mx, a.px);
        int32_t gap;
        if (x & layMin)
            gap = big;
        else if ((x & layMax) || u >= 100)
            gap = a.mx + 4 + a.px;
        else
            gap = big + ((a.px + 4 + a.mx - big) * u) / 100;
        // With both margins 1 and u of at least 100, the gap is 6. If the button would pass the
        // parent width minus the inset, it goes back to the left margin.
        const int32_t xx = a.p->left + a.p->width + gap + r.left;
        if (a.mx + r.width + xx < a.q.width - a.ex)
            r.left = static_cast<int16_t>(std::max<int32_t>(xx, a.p->left + a.p->width));
        else
            r.left += a.mx + a.ex;
    } else if (a.kind == FCC("PUSH") && sameRow) {
        const int32_t xx = a.p->left + a.p->width + std::max(a.mx, a.px) + r.left;
        if (r.width + xx + a.mx < a.q.width - a.ex)
            r.left = static_cast<int16_t>(xx);
        else
            r.left += a.mx + a.ex;
    } else {
        r.left += a.mx + a.ex;
    }
}

void place_top(Auto& a) {
    Rect& r = *a.r;
    const uint32_t y = a.f[1];
    const int32_t u = percent_of(y, a.spacing);
    if (y & layBottom) {
        r.top += a.q.height - a.my - a.ey;
    } else if (y & layMiddle) {
        r.top += a.q.height / 2;
    } else if (a.kind == FCC("FORM") || a.kind == FCC("ALRT") || !a.p) {
        // Forms, alerts and objects with no previous rectangle start from the parent's top plus
        // margin and inset.
        r.top += a.q.top + a.my + a.ey;
    } else if (is_kind(a.kind, {FCC("BUTN"), FCC("BTNS"), FCC("PUSH")}) &&
               r.left >= a.p->left + a.p->width + std::max(a.mx, a.px)) {
        r.top += a.p->top;
    } else {
        const int32_t big = std::max(a.py, a.my);
        // Below 100 percent, the gap interpolates between max(py, my) and 2*(my+py): margins of 1
        // with u 50 give 1 + 3*50/100 = 2. Above 100, it grows only by (u-100)/100.
        const int32_t gap = u < 100 ? big + ((2 * (a.my + a.py) - big) * u) / 100
                                    : 2 * (a.my + a.py) + (u - 100) / 100;
        r.top += a.p->top + a.p->height + gap;
        // The first object under a title gets extra space when spacing exceeds 100.
        if (a.prevKind == FCC("TITL") && u >= 100)
            r.top += ((a.modal ? gui_scaled(6) : gui_scaled(5)) * (u - 100)) / 100;
    }
}

// A right anchor stretches back to the left margin. A centre anchor takes twice the smaller room
// to either side. Otherwise the width runs to the right margin.
void fill_width(Auto& a) {
    Rect& r = *a.r;
    const uint32_t x = a.f[0];
    if (x & layRight)
        r.width += r.left - a.mx - a.ex;
    else if (x & layCentre)
        r.width += 2 * std::min<int32_t>(a.q.width - r.left - a.ex - a.mx, r.left - a.ex - a.mx);
    else
        r.width += a.q.width - r.left - a.mx - a.ex;
}

// Wraps the first text to the width (minus the check box for "CHEK") and adds its height, at least
// 1. With an automatic width, the width then shrinks to the widest wrapped text.
void wrapped_text_heights(Auto& a, int32_t u) {
    Rect& r = *a.r;
    const bool chek = a.kind == FCC("CHEK");
    const int32_t box = chek ? gui_scaled(15) : 0;
    const uint32_t spacingOption = u > 50 ? 1 : 0;
    const uint32_t font = static_cast<uint32_t>(a.font);
    int32_t h = 0;
    if (a.count > 0 && a.texts[0] && a.texts[0][0]) {
        const int32_t wrap = std::max<int32_t>(1, r.width - box);
        h = TXT_TextHeight(nullptr, a.texts[0], 0,
                           {{txtTagFont, font}, {txtTagWrapWidth, wrap}, {txtTagSpacing, spacingOption}});
    }
    if (h == 0) h = 1;
    r.height += h;
    if (u >= 100) r.height += (u - 100) / 100;
    if (a.kind == FCC("MESS")) r.height = std::max<int16_t>(r.height, gui_scaled(20));
    if (chek) r.height = std::max<int16_t>(r.height, gui_scaled(11));
    if (!(a.f[2] & layAuto)) return;
    int32_t w = 1;
    for (int16_t i = 0; i < a.count; ++i) {
        if (!a.texts[i] || !a.texts[i][0]) continue;
        const int32_t tw = TXT_TextWidth(nullptr, a.texts[i], 0,
                                         {{txtTagFont, font},
                                          {txtTagWrapWidth, std::max<int32_t>(1, r.width)},
                                          {txtTagSpacing, spacingOption}});
        w = std::max(w, tw + box);
    }
    if (w < r.width) r.width = static_cast<int16_t>(w);
}

// Forms and alerts fill the parent's height toward their vertical anchor. Wrapped-text kinds use
// their text height, and "FELD" adds one line.
void fill_height(Auto& a) {
    Rect& r = *a.r;
    const uint32_t y = a.f[1];
    const int32_t u = percent_of(a.f[3], a.spacing);
    if (a.kind == FCC("FORM") || a.kind == FCC("ALRT")) {
        if (y & layBottom)
            r.height += r.top - a.my - a.ey;
        else if (y & layMiddle)
            r.height += 2 * (std::min<int32_t>(r.top, a.q.height - r.top) - a.my - a.ey);
        else
            r.height += a.q.height - r.top - a.my - a.ey;
    } else if (is_kind(a.kind, {FCC("CHEK"), FCC("LABL"), FCC("MESS")})) {
        wrapped_text_heights(a, u);
    } else if (a.kind == FCC("FELD")) {
        r.height += TXT_TextHeight(nullptr, "H", 1, {{txtTagFont, static_cast<uint32_t>(a.font)}});
    }
}

} // namespace

// Reads four-byte tokens until it meets the end, an unknown name or a full stack. *cursor then
// marks the first unread byte, so cursor movement gives a program's length. Missing slots produce
// 0 with no flags. The result is 0xFFFF when a ':' chose Hide, and 0 otherwise.
Err GUI_LayoutEval(Form* form, int16_t* const* values, uint32_t* const* flags,
                   const uint8_t** cursor, const uint8_t* end, const Rect* parent,
                   const Rect* prev, int16_t spacing, bool scale) {
    const Rect none{};
    const Rect& par = parent ? *parent : none;
    const Rect& prv = prev ? *prev : none;
    Stacks st;
    bool hidden = false;
    const uint8_t* p = *cursor;
    while (end - p >= 4 && st.used < kSlots) {
        if (take_symbol(st, p, scale, &hidden)) {
            p += 4;
            continue;
        }
        const uint32_t name = fourcc_at(p);
        if (const uint32_t anchor = pending_anchor(name)) {
            st.pendingAnchors |= anchor;
            p += 4;
            continue;
        }
        // Names starting with "Tag" take an 8-byte token whose second word is an object's tag or
        // id. If no object matches, nothing is pushed, and later values shift into earlier slots.
        if ((name >> 8) == (FCC("Tagl") >> 8)) {
            const NameValue probe = rect_edge(Rect{}, static_cast<char>(name & 0xFF));
            if (!probe.known || end - p < 8) break;
            FormObject* obj = form ? GUI_ObjectFind(form, fourcc_at(p + 4)) : nullptr;
            if (obj) st.push(rect_edge(obj->rect, static_cast<char>(name & 0xFF)).value, 0);
            p += 8;
            continue;
        }
        const NameValue v = name_value(name, par, prv, spacing);
        if (!v.known) break;
        st.push(v.value, v.flags);
        p += 4;
    }
    *cursor = p;
    for (int i = 0; i < 4; ++i) {
        // Results are truncated to int16_t, and the flags to their low 16 bits.
        if (values && values[i]) *values[i] = static_cast<int16_t>(i < st.used ? st.scaled[i] : 0);
        if (flags && flags[i]) *flags[i] = i < st.used ? (st.flags[i] & 0xFFFF) : 0;
    }
    return hidden ? 0xFFFF : 0;
}

// The order matters: dialog defaults first, then text-based sizes and fixed bitmap sizes, then
// placement and filling. Anchors are converted to a left/top edge last, because they need the
// final size.
Err GUI_LayoutAuto(Form* form, FourCC kind, FourCC prevKind, Rect* r, const Rect* prev,
                   const Rect* parent, int16_t mx, int16_t my, int16_t px, int16_t py,
                   int16_t ex, int16_t ey, uint32_t* flags, char* const* texts,
                   int16_t textCount, int16_t font, int16_t spacing) {
    const Rect none{};
    Auto a{kind, prevKind, r, prev, parent ? *parent : none, mx, my, px, py, ex, ey,
           flags, texts, textCount, font, spacing, form && (form->flags & formModal)};
    uint32_t* f = flags;
    // layMin on an axis drops that axis's edge inset.
    if (f[1] & layMin) a.ey = 0;
    if (f[0] & layMin) a.ex = 0;
    const bool dialog = kind == FCC("FORM") || kind == FCC("ALRT");
    // An automatic top on a dialog or "BTNS" starts at 0. A dialog with an automatic, unanchored
    // position in a parent wider than gui_scaled(240) is centred on both axes. Otherwise it is
    // anchored to the bottom.
    if ((dialog || kind == FCC("BTNS")) && (f[1] & layAuto)) {
        r->top = 0;
        if (dialog && a.q.width > gui_scaled(240) && (f[0] & layAuto) && !(f[0] & layRight) &&
            !(f[1] & layBottom)) {
            f[0] |= layCentre;
            f[1] |= layMiddle;
        } else {
            f[1] = (f[1] & ~layCentre) | layBottom;
        }
    }
    if (is_text_kind(kind) && (f[2] & layAuto))
        r->width += text_width_addition(kind, widest_text(texts, textCount, font),
                                        percent_of(f[2], spacing));
    if (is_text_kind(kind) && (f[3] & layAuto))
        r->height += text_height_addition(kind, first_text_height(texts, textCount, font),
                                          textCount, percent_of(f[3], spacing));
    if (kind == FCC("FBMP") || kind == FCC("GRAF")) {
        r->width = gui_scaled(11);
        r->height = gui_scaled(11);
    }
    if (f[0] & layAuto) place_left(a);
    if (f[1] & layAuto) place_top(a);
    if ((f[2] & layAuto) &&
        is_kind(kind, {FCC("ALRT"), FCC("CHEK"), FCC("FELD"), FCC("FORM"), FCC("LABL"), FCC("MESS")}))
        fill_width(a);
    if (f[3] & layAuto) fill_height(a);
    // Turns an anchor point into an edge. For example, right-anchored at 300 with width 80 gives
    // left 220, and centred gives 260.
    if (f[0] & layRight)
        r->left -= r->width;
    else if (f[0] & layCentre)
        r->left -= r->width / 2;
    if (f[1] & layBottom)
        r->top -= r->height;
    else if (f[1] & layMiddle)
        r->top -= r->height / 2;
    return 0;
}

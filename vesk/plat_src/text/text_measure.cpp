// Preparing a text operation (state and tags), measuring and fitting runs
// and lines, and the measuring operations.
#include "vesk/plat_src/host/host_fonts.h"
#include "vesk/plat_src/text/text_internal.h"

#include <cstring>

namespace {

// Ends a run: fitting counts nothing past NUL, newline or carriage return, so a fitted run never
// crosses a line end.
bool is_break(char ch) { return ch == '\0' || ch == '\n' || ch == '\r'; }
// Word boundaries for word_break; newline and carriage return are included, so a cut that lands
// exactly on a line end is kept as it is.
bool is_word_end(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; }

// Takes one of TXT_DrawText's own tags; false for an unknown tag.
bool own_tag(TextDrawTags& own, const Tag& t) {
    // Both casts read the same tag value: numeric tags use i32, and output tags use i16p as the
    // address the result is written to. The two reserved tags are accepted and ignored.
    auto i32 = static_cast<int32_t>(t.value);
    auto i16p = reinterpret_cast<int16_t*>(t.value);
    switch (t.tag) {
    case txtTagOutWidth: own.outWidth = i16p; return true;
    case txtTagOutHeight: own.outHeight = i16p; return true;
    case txtTagReservedColor:
    case txtTagReserved: return true;
    case txtTagSelStart: own.selStart = i32; return true;
    case txtTagSelLength: own.selLength = i32; return true;
    case txtTagHit: own.hit = i16p; return true;
    case txtTagHitX: own.hitX = i32; return true;
    case txtTagHitY: own.hitY = i32; return true;
    case txtTagRuleColor: own.ruleColor = static_cast<uint32_t>(t.value); return true;
    case txtTagSelColor: own.selColor = static_cast<uint32_t>(t.value); return true;
    case txtTagOutEnd: own.outEnd = i16p; return true;
    case txtTagCaretX: own.caretX = i16p; return true;
    case txtTagCaretY: own.caretY = i16p; return true;
    case txtTagDrawFrom: own.drawFrom = i32; return true;
    case txtTagDrawTo: own.drawTo = i32; return true;
    default: return false;
    }
}

// Applies a DrawState tag; false when the tag is not one.
bool state_tag(DrawState& s, const Tag& t) {
    // txtTagWrapWidth sets the limit and also turns on txtWrap, while txtTagWidth sets only the
    // limit. Flag tags are ORed in, so flags build up across tags and no tag clears one. Spacing 0
    // means tight, 2 means double, and any other value changes nothing.
    auto v = static_cast<int32_t>(t.value);
    switch (t.tag) {
    case txtTagFont: s.font = static_cast<uint32_t>(v); return true;
    case txtTagFore: GFX_SetForeColor(&s, static_cast<uint32_t>(v)); return true;
    case txtTagBack: GFX_SetBackColor(&s, static_cast<uint32_t>(v)); return true;
    case txtTagWrapWidth:
        s.widthLimit = static_cast<int16_t>(v);
        s.textFlags |= txtWrap;
        return true;
    case txtTagFlags: s.textFlags |= static_cast<uint32_t>(v); return true;
    case txtTagWidth: s.widthLimit = static_cast<int16_t>(v); return true;
    case txtTagSpacing:
        if (v == 0) s.textFlags |= txtTight;
        if (v == 2) s.textFlags |= txtDouble;
        return true;
    case txtTagTabWidth: s.tabWidth = static_cast<int16_t>(v); return true;
    default: return false;
    }
}

// A null text gives 0, and a length of 0 or less means the text runs to its NUL. For example
// ("abc", 0) gives 3 and ("abc", 2) gives 2.
int32_t text_length(const char* text, int32_t length) {
    if (!text) return 0;
    return length > 0 ? length : static_cast<int32_t>(std::strlen(text));
}

} // namespace

Err txt_prepare(TextContext& c, TextModule* module, const DrawState* state, TagList tags,
                TextDrawTags* own) {
    // Reset first so nothing from an earlier operation carries over. The state starts from
    // defaults, then takes the caller's state, then the tags override it.
    c = TextContext{};
    c.module = module;
    GFX_DrawStateInit(&c.state);
    if (state) GFX_DrawStateCopy(&c.state, state);
    // A zero tag ends the list, and state tags always apply. With no own (the measuring calls),
    // the first other tag quietly stops parsing, so txt_prepare can only fail when own is given
    // and a tag is unknown.
    for (const Tag& t : tags) {
        if (t.tag == 0) break;
        if (state_tag(c.state, t)) continue;
        if (!own) break;
        if (!own_tag(*own, t)) return TAG_BadParams("TXT_DrawText", errTextBadParams);
    }
    // These are derived from the font after all tags have been read, so a font tag anywhere in the
    // list decides all three.
    c.symbol = txt_is_symbol(c.state.font);
    c.font = txt_select_font(module, c.state.font);
    c.lineHeight = txt_line_height(module, c.state.font);
    return errNone;
}

// A marker is '<', b or B, m or M, '=', four name bytes and '>'. It is only recognised when a
// bitmap drawer exists, the font is not a symbol font and txtBitmaps is set.
bool txt_marker(const TextContext& c, const char* text, int32_t length, TextMarker* out) {
    TxtBitmapDrawer drawer = txt_bitmap_drawer();
    if (!drawer || c.symbol || !(c.state.textFlags & txtBitmaps) || length < txtMarkerLength)
        return false;
    if (text[0] != '<' || (text[1] | 0x20) != 'b' || (text[2] | 0x20) != 'm' || text[3] != '=' ||
        text[8] != '>')
        return false;
    FourCC name = 0;
    // The four name bytes are packed with text[4] in the top byte.
    for (int i = 4; i < 8; ++i) name = name << 8 | static_cast<uint8_t>(text[i]);
    int16_t w = 0, h = 0;
    // A null target asks only for the size. A false answer means the name is unknown, and the
    // bytes are then measured as plain text.
    if (!drawer(nullptr, name, 0, 0, 0, &w, &h)) return false;
    int32_t scale = c.module->displayScale;
    out->name = name;
    // Shown at the display scale when that still fits the line.
    if (h * scale / 256 <= c.lineHeight) {
        out->width = w * scale / 256;
        out->height = h * scale / 256;
        out->flags = 0x40000000;
    } else {
        out->width = w;
        out->height = h;
        out->flags = 0;
    }
    return true;
}

// Bytes 17 to 19 at the start of a run count as one tree glyph of txt_tree_width, but never in a
// symbol font.
bool txt_tree_glyph(const TextContext& c, const char* text, int32_t length) {
    return !c.symbol && length > 0 && text[0] >= 17 && text[0] <= 19;
}

// A symbol font measures only the first byte, whatever the length. Otherwise a leading marker and
// then a leading tree glyph are measured by this module, and the host font measures the rest.
// Neither prefix is recognised anywhere later in the run.
int32_t TXT_RunWidth(const TextContext& c, const char* text, int32_t length) {
    if (length <= 0) return 0;
    if (c.symbol) return txt_symbol_width(c, static_cast<uint8_t>(text[0]));
    int32_t w = 0;
    TextMarker mk;
    if (txt_marker(c, text, length, &mk)) {
        w += mk.width;
        text += txtMarkerLength;
        length -= txtMarkerLength;
    }
    if (txt_tree_glyph(c, text, length)) {
        w += txt_tree_width(c);
        ++text;
        --length;
    }
    return w + HOST_FontWidth(c.font, text, length);
}

// The same prefixes are counted first. The host then fits the bytes up to the first break into the
// width minus their width, and the count returned includes the prefix bytes.
int32_t TXT_RunFit(const TextContext& c, const char* text, int32_t length, int32_t width,
                   int32_t* outWidth) {
    int32_t lead = 0, count = 0;
    TextMarker mk;
    if (txt_marker(c, text, length, &mk)) {
        lead += mk.width;
        count += txtMarkerLength;
    }
    if (txt_tree_glyph(c, text + count, length - count)) {
        lead += txt_tree_width(c);
        ++count;
    }
    int32_t n = 0;
    while (count + n < length && !is_break(text[count + n])) ++n;
    int32_t fitWidth = 0;
    int32_t fit = HOST_FontFit(c.font, text + count, n, width - lead, &fitWidth);
    if (outWidth) *outWidth = lead + fitWidth;
    return count + fit;
}

// Stops fall on multiples of tabWidth, and a pen already on a stop moves to the next one: with tab
// 40, pen 40 gives 80 and pen 45 gives 80. A tabWidth of 0 or less leaves the pen where it is, so
// tabs then take no space.
int32_t txt_next_tab(const TextContext& c, int32_t pen) {
    int32_t tab = c.state.tabWidth;
    if (tab <= 0) return pen;
    return (pen / tab + 1) * tab;
}

// Splits the text at tabs and measures each segment with TXT_RunWidth, so a marker or tree glyph
// at the start of a segment is recognised. Each tab in a row advances one stop.
int32_t txt_tabbed_width(const TextContext& c, const char* text, int32_t n) {
    if (c.symbol) return TXT_RunWidth(c, text, n);
    int32_t pen = 0, i = 0;
    while (i < n) {
        int32_t j = i;
        while (j < n && text[j] != '\t') ++j;
        pen += TXT_RunWidth(c, text + i, j - i);
        for (; j < n && text[j] == '\t'; ++j) pen = txt_next_tab(c, pen);
        i = j;
    }
    return pen;
}

namespace {

// Moves a cut inside a word back to the spaces before that word, unless
// the word is the first thing on the line; the width is measured again.
int32_t word_break(const TextContext& c, const char* text, int32_t length, int32_t n,
                   int32_t* width) {
    // The cut is kept when it already falls between words, at a break, or at the end of the text.
    if (n >= length || is_break(text[n]) || is_word_end(text[n])) return n;
    // Scans back to the separator before the cut word. If there is none, or it is at index 0, the
    // word opens the line and the cut stays inside it.
    int32_t p = n - 1;
    while (p >= 0 && !is_word_end(text[p])) --p;
    if (p <= 0) return n;
    while (p > 0 && text[p - 1] == ' ') --p;
    if (p == 0) return n;
    *width = txt_tabbed_width(c, text, p);
    return p;
}

// Fits a run that holds tabs segment by segment, each tab moving the pen to
// its stop: the host would measure a tab as a glyph of its own width.
int32_t fit_tabbed(const TextContext& c, const char* text, int32_t length, int32_t width,
                   int32_t* outWidth) {
    // Each segment between tabs is fitted into the width left. A segment that fits only partly
    // ends the fit there. A tab is placed only while its stop is within the width; a tab whose
    // stop lies beyond the width ends the fit at that tab, which is left unplaced.
    int32_t end = 0;
    while (end < length && !is_break(text[end])) ++end;
    int32_t pen = 0, i = 0;
    while (i < end) {
        int32_t j = i;
        while (j < end && text[j] != '\t') ++j;
        int32_t w = 0;
        int32_t k = TXT_RunFit(c, text + i, j - i, width - pen, &w);
        if (k < j - i) {
            *outWidth = pen + w;
            return i + k;
        }
        pen += w;
        for (i = j; i < end && text[i] == '\t'; ++i) {
            int32_t next = txt_next_tab(c, pen);
            if (next > width) break;
            pen = next;
        }
        // The inner loop stopped on a tab that did not fit, so i points at that tab and becomes
        // the count.
        if (i < end && text[i] == '\t') break;
    }
    *outWidth = pen;
    return i;
}

// Looks only up to the first break, the same range the fitting uses.
bool has_tab(const char* text, int32_t length) {
    for (int32_t i = 0; i < length && !is_break(text[i]); ++i)
        if (text[i] == '\t') return true;
    return false;
}

} // namespace

// Runs without tabs, and every symbol-font run, take the plain host fit, and only non-symbol text
// gets word breaking. Tabbed runs go through fit_tabbed.
int32_t txt_fit(const TextContext& c, const char* text, int32_t length, int32_t width, bool words,
                int32_t* outWidth) {
    int32_t w = 0;
    if (c.symbol || !has_tab(text, length)) {
        int32_t n = TXT_RunFit(c, text, length, width, &w);
        if (!c.symbol && words) n = word_break(c, text, length, n, &w);
        if (outWidth) *outWidth = w;
        return n;
    }
    int32_t n = fit_tabbed(c, text, length, width, &w);
    // With txtCutAtTab the line is cut back to the last tab inside the fitted part and measured
    // again. For "ab\tcd" fitting 4 bytes, the cut moves to 2, giving "ab".
    if (c.state.textFlags & txtCutAtTab) {
        int32_t tab = n - 1;
        while (tab >= 0 && text[tab] != '\t') --tab;
        if (tab >= 0 && tab != n) {
            n = tab;
            w = txt_tabbed_width(c, text, n);
        }
    }
    if (words) n = word_break(c, text, length, n, &w);
    if (outWidth) *outWidth = w;
    return n;
}

// Lays out with no drawing target and with outWidth aimed at a local. No own tags are passed, so
// only state tags are read, and the prepare step cannot fail. Returns 0 when there is no text
// module.
int16_t TXT_TextWidth(const DrawState* state, const char* text, int32_t length, TagList tags) {
    TextModule* m = TXT_Module();
    if (!m) return 0;
    TextContext c;
    txt_prepare(c, m, state, tags, nullptr);
    int16_t width = 0;
    TextDrawTags own;
    own.outWidth = &width;
    txt_layout(c, own, nullptr, text, length, 0, 0);
    return width;
}

// Same as TXT_TextWidth, but collects the laid-out height.
int16_t TXT_TextHeight(const DrawState* state, const char* text, int32_t length, TagList tags) {
    TextModule* m = TXT_Module();
    if (!m) return 0;
    TextContext c;
    txt_prepare(c, m, state, tags, nullptr);
    int16_t height = 0;
    TextDrawTags own;
    own.outHeight = &height;
    txt_layout(c, own, nullptr, text, length, 0, 0);
    return height;
}

// Both outputs are zeroed first, so they are set even when there is no module. True means every
// byte fitted; null or empty text counts as fitted (0 of 0). Text holding a line break returns
// false, because fitting stops at the break.
bool TXT_FitText(const DrawState* state, const char* text, int32_t length, int32_t width,
                 bool words, int32_t* outCount, int32_t* outWidth, TagList tags) {
    if (outCount) *outCount = 0;
    if (outWidth) *outWidth = 0;
    TextModule* m = TXT_Module();
    if (!m) return false;
    TextContext c;
    txt_prepare(c, m, state, tags, nullptr);
    int32_t len = text_length(text, length);
    int32_t w = 0;
    int32_t n = len > 0 ? txt_fit(c, text, len, width, words, &w) : 0;
    if (outCount) *outCount = n;
    if (outWidth) *outWidth = w;
    return n == len;
}

/*
 * Keeps the text module's host fonts and line metrics in a globals block that TXT_Start creates
 * and TXT_Stop frees. Font numbers 0 to 7 have their own slots and all others share slot 8.
 * txt_select_font opens a slot's font lazily at the cell height scaled by textSizePercent, and
 * falls back to any open font when the host refuses. Changing the size option drops the fonts so
 * they reopen at the new height.
 */
#include "vesk/plat_src/text/fonts.h"

#include "vesk/common/memory.h"
#include "vesk/plat_src/host/host_fonts.h"
#include "vesk/plat_src/machine/machine.h"
#include "vesk/plat_src/text/text_internal.h"

namespace {

// Cell height at 100 % and weight of each used slot. Slots 3 to 5 belong to
// the symbol fonts; their host fonts serve only to fit text into a width.
struct SlotFont {
    int16_t cellHeight;
    int16_t weight;
};
constexpr SlotFont kSlotFonts[9] = {{16, 100}, {16, 700}, {21, 100}, {16, 100}, {16, 100},
                                    {16, 100}, {23, 700}, {23, 700}, {13, 100}};
constexpr int32_t kSmallSlot = 8;

// Held outside the module's globals, so it survives TXT_Stop and TXT_Start.
TxtBitmapDrawer bitmap_drawer = nullptr;

int32_t cell_height(const TextModule* m, int32_t slot) {
    // Example: at 150 %, slot 2 gets 150 * 21 / 100 = 31; a size of 0 or less would give no
    // height, hence the floor of 1.
    int32_t h = m->textSizePercent * kSlotFonts[slot].cellHeight / 100;
    return h < 1 ? 1 : h;
}

void drop_fonts(TextModule* m) {
    for (int32_t i = 0; i < txtFontSlots; ++i) {
        HOST_FontRelease(&m->fonts[i]);
        m->cellHeights[i] = 0;
    }
}

} // namespace

int32_t txt_slot(uint32_t font) { return font <= 7 ? static_cast<int32_t>(font) : kSmallSlot; }

bool txt_is_symbol(uint32_t font) { return font >= 3 && font <= 5; }

HostFont* txt_select_font(TextModule* m, uint32_t font) {
    int32_t slot = txt_slot(font);
    // Numbers above 0x7FFF are clamped to fit the field; they still use slot 8.
    m->currentFont = static_cast<int16_t>(font <= 0x7FFF ? font : 0x7FFF);
    if (!m->fonts[slot]) {
        int32_t cell = cell_height(m, slot);
        m->fonts[slot] = HOST_FontOpen(cell, kSlotFonts[slot].weight);
        if (m->fonts[slot]) m->cellHeights[slot] = static_cast<int16_t>(cell);
    }
    if (m->fonts[slot]) return m->fonts[slot];
    // A font the host refused leaves whatever font it already has in use,
    // so that text is still drawn.
    for (HostFont* f : m->fonts)
        if (f) return f;
    return nullptr;
}

int32_t txt_line_height(const TextModule* m, uint32_t font) {
    // With the default displayScale of 256, fonts 3 and 4 give 11 and font 5 gives 8, without
    // spacing.
    if (font == 3 || font == 4) return m->displayScale * 11 / 256;
    if (font == 5) return m->displayScale / 32;
    // e.g. font 0 at 100 % with default spacing: 16 + 3 + 3 = 22.
    return cell_height(m, txt_slot(font)) + m->spaceAbove + m->spaceBelow;
}

TxtBitmapDrawer txt_bitmap_drawer() { return bitmap_drawer; }

void TXT_SetBitmapDrawer(TxtBitmapDrawer fn) { bitmap_drawer = fn; }

TextModule* TXT_Module() {
    TextModule* m = nullptr;
    if (MEM_GlobalsGet(&m, keyText) != errNone) return nullptr;
    return m;
}

Err TXT_Start() {
    // A second start keeps the open fonts and options.
    if (TXT_Module()) return errNone;
    TextModule* m = nullptr;
    Err err = MEM_GlobalsNew(&m, keyText);
    if (err != errNone) return err;
    m->brush = -1;
    m->option1 = 1;
    m->textSizePercent = 100;
    m->displayScale = static_cast<int16_t>(SYS_GetFeature(sysFeatureTextScale));
    if (m->displayScale <= 0) m->displayScale = 256;
    txt_scale_symbols(m);
    m->spaceAbove = 3;
    m->spaceBelow = 3;
    return errNone;
}

void TXT_Stop() {
    TextModule* m = TXT_Module();
    if (!m) return;
    drop_fonts(m);
    MEM_GlobalsDelete(keyText);
}

int16_t TXT_LineHeight(uint32_t font) {
    TextModule* m = TXT_Module();
    if (!m) return 11;
    return static_cast<int16_t>(txt_line_height(m, font));
}

Err FNT_SetOption(int16_t option, int16_t value) {
    TextModule* m = TXT_Module();
    if (!m) return errFail;
    if (option == 1) {
        m->option1 = value;
    } else if (option == 2) {
        m->textSizePercent = value;
        // Fonts of the old size go; each reopens at the new height when next selected. Other
        // option numbers are ignored but succeed.
        drop_fonts(m);
    }
    return errNone;
}

int16_t FNT_GetOption(int16_t option) {
    TextModule* m = TXT_Module();
    if (!m) return 0;
    if (option == 1) return m->option1;
    if (option == 2) return m->textSizePercent;
    return 0;
}

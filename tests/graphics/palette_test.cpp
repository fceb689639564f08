/*
 * Checks the graphics module's default 256-entry palette and its 555 mirror. It also checks the
 * nearest-index lookup, the colour fields a DrawState derives when its fore and back colours are
 * set, and how a custom palette changes that derivation. Every test runs under GfxTest, so each
 * starts with the modules started anew.
 */
#include "gfx_fixture.h"

namespace {

// Samples cube entries from 0 to 215, greys from 216, a few fixed colours after them, and black
// from 230 to the end.
TEST_F(GfxTest, DefaultPaletteHasTheCubeTheGreysAndBlackTail) {
    const struct {
        int index;
        uint32_t color;
    } cases[] = {{0, 0xFFFFFF},   {1, 0xFFCCFF},   {6, 0xFFFFCC},   {18, 0xCCFFFF},
                 {108, 0xFFFF66}, {125, 0xFF1111}, {215, 0x111111}, {216, 0x222222},
                 {224, 0xEEEEEE}, {225, 0xCCCCCC}, {226, 0x880000}, {229, 0x008888},
                 {230, 0x000000}, {255, 0x000000}};
    GfxModule* m = GFX_Module();
    for (const auto& c : cases) {
        EXPECT_EQ(m->palette[c.index], c.color) << c.index;
        uint32_t v = c.color;
        // Each 555 entry keeps the top five bits of each channel. For example, 0xFF1111 gives
        // 31<<10 | 2<<5 | 2 = 0x7C42.
        EXPECT_EQ(m->palette555[c.index],
                  ((v >> 19) & 0x1F) << 10 | ((v >> 11) & 0x1F) << 5 | ((v >> 3) & 0x1F))
            << c.index;
    }
    // The default table counts as not custom; GFX_SetPalette(nullptr) brings this back in the last
    // test.
    EXPECT_EQ(m->customPalette, 0);
}

TEST_F(GfxTest, ColourToIndexFindsEveryCubeEntryAndTheListedColours) {
    // Every colour of the cube maps back to its own entry.
    for (int i = 0; i < 216; ++i)
        EXPECT_EQ(GFX_ColorToIndex(GFX_DefaultPaletteEntry(i)), i) << i;
    // Ties and near colours: black maps to 255 although entry 230 is also black, and 0xFF0000 and
    // 0x0A0A0A land on the nearest entries, 125 and 255.
    const struct {
        uint32_t color;
        uint16_t index;
    } cases[] = {{0x000000, 255}, {0xFF0000, 125}, {0xFFFFCC, 6},  {0x808080, 220},
                 {0xFFFFFF, 0},   {0x0A0A0A, 255}, {0x222222, 216}};
    for (const auto& c : cases)
        EXPECT_EQ(GFX_ColorToIndex(c.color), c.index) << std::hex << c.color;
}

TEST_F(GfxTest, ForeAndBackColoursSetEveryPixelValue) {
    const struct {
        uint32_t color;
        // The grey scales run from 0 for white up to their top value for black. The 8-bit grey is
        // the channel mean, so 0xFF0000 gives 255/3 = 85.
        int16_t grey4, grey2, grey1, grey;
        uint16_t index, v555;
    } cases[] = {
        {0x808080, 7, 1, 0, 128, 220, 0x4210},
        {0xFFFFFF, 0, 0, 0, 255, 0, 0x7FFF},
        {0x000000, 15, 3, 1, 0, 255, 0x0000},
        {0xFF0000, 10, 2, 1, 85, 125, 0x7C00},
    };
    DrawState s;
    // Initialises a stack object, so no free is needed, unlike GFX_DrawStateNew below.
    GFX_DrawStateInit(&s);
    for (const auto& c : cases) {
        GFX_SetForeColor(&s, c.color);
        // Fore and back are set to the same colour, so one row of expectations checks both sides.
        GFX_SetBackColor(&s, c.color);
        EXPECT_EQ(s.foreground, c.color);
        EXPECT_EQ(s.foreGrey4, c.grey4) << std::hex << c.color;
        EXPECT_EQ(s.foreGrey2, c.grey2) << std::hex << c.color;
        EXPECT_EQ(s.foreGrey1, c.grey1) << std::hex << c.color;
        EXPECT_EQ(s.foreGrey, c.grey) << std::hex << c.color;
        EXPECT_EQ(s.foreIndex, c.index) << std::hex << c.color;
        EXPECT_EQ(s.fore555, c.v555) << std::hex << c.color;
        EXPECT_EQ(s.backGrey4, c.grey4);
        EXPECT_EQ(s.backIndex, c.index);
        EXPECT_EQ(s.back555, c.v555);
    }
}

TEST_F(GfxTest, InitialStateIsBlackOnWhiteWithTabsOfForty) {
    DrawState* s = nullptr;
    // Allocates and fills a state; it must be released with GFX_DrawStateFree.
    ASSERT_EQ(GFX_DrawStateNew(&s), 0);
    EXPECT_EQ(s->foreground, 0u);
    EXPECT_EQ(s->background, 0xFFFFFFu);
    EXPECT_EQ(s->foreIndex, 255);
    EXPECT_EQ(s->backIndex, 0);
    EXPECT_EQ(s->foreGrey4, 15);
    EXPECT_EQ(s->backGrey, 255);
    EXPECT_EQ(s->back555, 0xFFFF);
    EXPECT_EQ(s->tabWidth, 40);
    GFX_DrawStateFree(&s);
    // Free clears the caller's pointer as well as releasing the state.
    EXPECT_EQ(s, nullptr);
}

TEST_F(GfxTest, CustomPaletteKeepsTheIndexAndDefaultRestoresTheRule) {
    uint32_t table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<uint32_t>(i * 0x010101);
    GFX_SetPalette(table);
    GfxModule* m = GFX_Module();
    EXPECT_EQ(m->customPalette, 1);
    EXPECT_EQ(m->palette555[255], 0x7FFF);
    DrawState s;
    GFX_DrawStateInit(&s);
    GFX_SetForeColor(&s, 0xFF0000);
    EXPECT_EQ(s.foreIndex, 255) << "the index keeps its value under a custom palette";
    // The 555 value is still derived from the colour itself, so 0xFF0000 gives 0x7C00.
    EXPECT_EQ(s.fore555, 0x7C00);
    // Null restores the default table and its lookup, so the same colour maps to 125 again.
    GFX_SetPalette(nullptr);
    EXPECT_EQ(m->customPalette, 0);
    GFX_SetForeColor(&s, 0xFF0000);
    EXPECT_EQ(s.foreIndex, 125);
}

} // namespace

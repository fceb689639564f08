// Sheets of text in every font, size and flag, saved as PNG files for a
// person to look at.
#include "text_fixture.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

class TextScreenshot : public TextTest {
  protected:
    // Shows the surface on the screen and saves the screen.
    void save(const char* name) {
        Surface* screen = nullptr;
        ASSERT_EQ(SURF_GetScreen(&screen), 0);
        ASSERT_EQ(SURF_Blit(screen, nullptr, 0, 0, 0, 0, surface->width, surface->height, surface,
                            nullptr, 0),
                  0);
        SURF_Free(&screen);
        std::filesystem::create_directories(VESK_SCREENS_DIR);
        std::string path = std::string(VESK_SCREENS_DIR) + "/" + name;
        ASSERT_TRUE(HEADLESS().save_png(path.c_str()));
        EXPECT_GT(std::filesystem::file_size(path), 2000u);
    }
    void text(const char* t, int32_t x, int32_t y, TagList tags = {}) {
        ASSERT_EQ(TXT_DrawText(surface, nullptr, t, 0, static_cast<int16_t>(x), static_cast<int16_t>(y), tags), 0);
    }
    void label(const char* t, int32_t x, int32_t y) { text(t, x, y, {{txtTagFont, 8}, {txtTagFore, 0x666666}}); }
    void symbol(uint32_t font, char code, int32_t x, int32_t y) {
        ASSERT_EQ(TXT_DrawText(surface, nullptr, &code, 1, static_cast<int16_t>(x), static_cast<int16_t>(y),
                               {{txtTagFont, font}}),
                  0);
    }
};

// Windows-1252: umlauts, sharp s and the euro sign.
constexpr const char* kSample = "\xC4rger \xFC" "ber Stra\xDF" "e: 10 \x80 f\xFCr \xD6l & Gr\xFC\xDF" "e";

TEST_F(TextScreenshot, FontsAndSizes) {
    int16_t w = 0, h = 0;
    int32_t cw = 0, ch = 0;
    HEADLESS().client_size(&cw, &ch);
    make_surface(static_cast<int16_t>(cw), static_cast<int16_t>(ch));
    int32_t y = 4;
    for (uint32_t font : {0u, 1u, 2u, 6u, 7u, 8u, 12u}) {
        char name[16];
        std::snprintf(name, sizeof name, "font %u", font);
        label(name, 4, y + 4);
        text(kSample, 60, y, {{txtTagFont, font}, {txtTagOutWidth, &w}});
        EXPECT_GT(w, 100);
        y += TXT_LineHeight(font);
    }
    ASSERT_EQ(FNT_SetOption(2, 150), 0);
    label("150 %", 4, y + 6);
    text(kSample, 60, y, {{txtTagFont, 0}});
    y += TXT_LineHeight(0);
    text("Bold at 150 %", 60, y, {{txtTagFont, 1}, {txtTagOutHeight, &h}});
    EXPECT_EQ(h, 30);
    y += TXT_LineHeight(1);
    ASSERT_EQ(FNT_SetOption(2, 75), 0);
    label("75 %", 4, y + 2);
    text(kSample, 60, y, {{txtTagFont, 0}});
    y += TXT_LineHeight(0);
    ASSERT_EQ(FNT_SetOption(2, 100), 0);
    EXPECT_LE(y, ch);
    save("text_fonts.png");
}

TEST_F(TextScreenshot, FlagsSymbolsAndTrees) {
    int32_t cw = 0, ch = 0;
    HEADLESS().client_size(&cw, &ch);
    make_surface(static_cast<int16_t>(cw), static_cast<int16_t>(ch), 0xF4F4F4);
    const char* para = "Kontoinhaber: Erika Mustermann. Die Bankleitzahl steht auf der R\xFC"
                       "ckseite der Karte; die PIN geh\xF6rt nie in die Notiz.";
    // Left column: wrapping with ruled lines, an ellipsis, alignment.
    label("wrap + ruled + fill", 8, 2);
    text(para, 8, 16, {{txtTagWrapWidth, 280}, {txtTagFlags, txtRuled | txtFillLines}});
    label("ellipsis", 8, 110);
    text(para, 8, 124, {{txtTagWidth, 280}, {txtTagFlags, txtEllipsis}});
    GFX_FrameRect(surface, nullptr, 8, 124, 281, 22, 0xCCCCCC);
    label("left / centre / right", 8, 150);
    GFX_DrawLine(surface, nullptr, 150, 164, 150, 232, 0xFF0000);
    text("Links", 150, 164);
    text("Zentriert", 150, 186, {{txtTagFlags, txtCentre}});
    text("Rechts", 150, 208, {{txtTagFlags, txtRight}});
    label("selection, caret, underline, inverse", 8, 236);
    text("Passwort \xE4ndern", 8, 250, {{txtTagSelStart, 3}, {txtTagSelLength, 5}});
    text("Karte\tNummer", 150, 250, {{txtTagSelStart, 2}});
    text("Unterstrichen", 8, 274, {{txtTagFlags, txtUnderline}, {txtTagFore, 0x0000CC}});
    text("Invers", 150, 274, {{txtTagFlags, txtInverse}, {txtTagFont, 1}});
    text("Transparent", 8, 298, {{txtTagFlags, txtTransparent}, {txtTagFore, 0x880000}});
    text("Gro\xDF und fett", 150, 298, {{txtTagFont, 6}, {txtTagFore, 0x008800}});
    label("tabs", 8, 324);
    text("Name\tWert\tNotiz", 8, 338, {{txtTagTabWidth, 90}, {txtTagFlags, txtRuled}, {txtTagWidth, 280}});

    // Right column: symbols and a tree.
    int32_t x = 330;
    label("font 3: 7 8 9", x, 2);
    for (char code : {7, 8, 9}) symbol(3, code, x + (code - 7) * 30, 16);
    label("font 4: 0 1 2 3 5 6", x, 44);
    int32_t sx = x;
    for (char code : {0, 1, 2, 3, 5, 6}) {
        symbol(4, code, sx, 58);
        sx += TXT_TextWidth(nullptr, &code, 1, {{txtTagFont, 4}}) + 6;
    }
    label("font 5: 1 2 3 4", x, 86);
    for (char code : {1, 2, 3, 4}) symbol(5, code, x + (code - 1) * 30, 100);
    ASSERT_EQ(TXT_DrawText(surface, nullptr, "\x01", 1, static_cast<int16_t>(x + 130), 100,
                           {{txtTagFont, 5}, {txtTagFlags, txtInverse}}),
              0);
    label("tree glyphs", x, 124);
    const char* tree[] = {"Datenbanken", "\x11" "Bank", "\x11" "Kreditkarten", "\x13" "Web-Zug\xE4nge"};
    for (int i = 0; i < 4; ++i) text(tree[i], x + (i ? 8 : 0), 138 + i * 22);
    label("small text, wrapped and centred", x, 232);
    text(para, x + 140, 246, {{txtTagWrapWidth, 280}, {txtTagFont, 8}, {txtTagFlags, txtCentre}});
    save("text_flags.png");

    // Probes at places worked out from the positions above; font 0 and the
    // small font lay out lines 22 pixels high, glyphs start 3 pixels below a
    // line's top, and the sheet is 0xF4F4F4 where nothing was drawn.
    constexpr uint32_t kSheet = 0xF4F4F4, kWhite = 0xFFFFFF, kBlack = 0;
    // Wrapped paragraph at (8, 16), 280 wide: the filled background runs the
    // whole width (one row short of the line), the ruled line lies on its
    // last row in the default ruling grey.
    EXPECT_EQ(pixel(8 + 279, 16 + 1), kWhite) << "line filled across the width limit";
    EXPECT_EQ(pixel(8 + 279, 16 + 21), 0xAAAAAAu) << "ruled line under line 1";
    EXPECT_EQ(pixel(8 + 279, 38 + 21), 0xAAAAAAu) << "ruled line under line 2";
    EXPECT_EQ(pixel(8 + 280, 16 + 1), kSheet) << "nothing beyond the width limit";
    // Alignment at x = 150: left starts there, right ends just before it,
    // centred covers both sides.
    EXPECT_EQ(pixel(149, 164), kSheet);
    EXPECT_EQ(pixel(151, 164), kWhite);
    EXPECT_EQ(pixel(149, 186), kWhite);
    EXPECT_EQ(pixel(151, 186), kWhite);
    EXPECT_EQ(pixel(149, 208), kWhite);
    EXPECT_EQ(pixel(151, 208), kSheet);
    // Selection "swort" of "Passwort ..." at (8, 250): on the line's top row
    // (above every glyph) one run of the selection yellow, after the
    // unselected "Pas".
    std::vector<int32_t> yellow;
    for (int32_t i = 8; i < 150; ++i)
        if (pixel(i, 250) == 0xFFFF00) yellow.push_back(i);
    ASSERT_FALSE(yellow.empty());
    EXPECT_EQ(yellow.back() - yellow.front() + 1, static_cast<int32_t>(yellow.size()));
    EXPECT_GT(yellow.front(), 8 + 10);
    EXPECT_EQ(pixel(8, 250), kWhite);
    // Caret at index 2 of "Karte..." at (150, 250): two black columns on
    // the line's top row, from the top down to top + 20.
    std::vector<int32_t> caret;
    for (int32_t i = 150; i < 330; ++i)
        if (pixel(i, 250) == kBlack) caret.push_back(i);
    ASSERT_EQ(caret.size(), 2u);
    EXPECT_EQ(caret[1], caret[0] + 1);
    EXPECT_GT(caret[0], 150);
    EXPECT_EQ(pixel(caret[0], 270), kBlack);
    EXPECT_EQ(pixel(caret[1], 270), kBlack);
    // Underline at the line's last row in the text colour; inverse fills the
    // run's box in the foreground colour; transparent leaves the sheet.
    EXPECT_EQ(pixel(10, 274 + 21), 0x0000CCu) << "underline";
    EXPECT_EQ(pixel(10, 274 + 20), kWhite) << "above the underline, below the glyphs";
    EXPECT_EQ(pixel(151, 275), kBlack) << "inverse background";
    EXPECT_EQ(pixel(9, 299), kSheet) << "transparent text fills no box";
    EXPECT_EQ(pixel(150 + 1, 299), kWhite) << "opaque text beside it does";
    // Font 3 code 7 at (330, 16): a 22 x 22 white box with the down arrow's
    // shaft (units 3..6 across, 0..3 down, placed 1 and 2 units in) in black.
    EXPECT_EQ(pixel(330, 16), kWhite);
    EXPECT_EQ(pixel(330 + 21, 16 + 21), kWhite);
    EXPECT_EQ(pixel(330 + 22, 16 + 10), kSheet);
    EXPECT_EQ(pixel(330 + 11, 16 + 8), kBlack);
    // Font 4 codes 0 and 1, 24 pixels wide, 6 apart: the empty box's frame
    // (12 pixels square at 4, 4) and the checked box's inner square.
    EXPECT_EQ(pixel(330 + 10, 58 + 4), kBlack) << "frame of the empty box";
    EXPECT_EQ(pixel(330 + 10, 58 + 10), kWhite) << "inside of the empty box";
    EXPECT_EQ(pixel(360 + 10, 58 + 10), kBlack) << "inner square of the checked box";
    // Tree glyphs at x 338, half a cell (8 pixels) wide: the tee's upright
    // runs the whole line, its arm at mid-height; the elbow stops there.
    EXPECT_EQ(pixel(338, 160), kBlack);
    EXPECT_EQ(pixel(338, 181), kBlack);
    EXPECT_EQ(pixel(342, 160 + 11), kBlack);
    EXPECT_EQ(pixel(342, 160 + 5), kWhite);
    EXPECT_EQ(pixel(338, 204 + 11), kBlack);
    EXPECT_EQ(pixel(338, 204 + 18), kWhite) << "the elbow ends at mid-height";
}

} // namespace

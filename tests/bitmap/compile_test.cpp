/*
 * These tests check the resource compiler's XPM parser and BMAP family builder against the bitmap
 * drawing code. A parsed picture is built into a family body and drawn at 8 and 1 bits onto memory
 * surfaces, then probed pixel by pixel. The compiler's colour-to-index mapping is compared with
 * the graphics module's. Damaged XPM texts must throw CompileError, and the raw bytes of a
 * two-variant family are read back field by field.
 */
#include "bitmap_fixture.h"

#include "source.h"

#include "vesk/common/sysinfo.h"

namespace {

const rescomp::Location kHere{"test.xpm", 0};

// A 4 x 2 picture: transparent, red, black, light grey on top; all red below.
const char* const kSmallXpm = R"(/* XPM */
static char *small[] = {
/* values */
"4 2 4 1",
". c None",
"r c #FF0000",
"k c #000000",
"g c #EEEEEE",
".rkg",
"rrrr"
};
)";

// The picture is drawn at (1,1), so picture pixel (x,y) lands at surface pixel (x+1,y+1) on a
// green background.
TEST_F(BitmapTest, CompiledXpmDrawsItsColoursAndLeavesNoneTransparent) {
    rescomp::XpmPicture picture = rescomp::parse_xpm(kSmallXpm, kHere);
    ASSERT_EQ(picture.width, 4);
    ASSERT_EQ(picture.height, 2);
    const std::string body = family(4, 2, {rescomp::BitmapVariant{picture, 8}});
    Surface* s = nullptr;
    ASSERT_EQ(SURF_Create(&s, 10, 10, 24, 0), 0);
    fill(s, 0x00FF00);
    ASSERT_EQ(BMP_DrawData(s, nullptr, body.data(), 1, 1, 0), 0);
    // Red goes through the palette and is compared with what its index shows. Black and 0xEEEEEE
    // are expected exactly.
    EXPECT_EQ(pixel(s, 2, 1), shown(0xFF0000));
    EXPECT_EQ(pixel(s, 3, 1), 0u);
    EXPECT_EQ(pixel(s, 4, 1), 0xEEEEEEu);
    EXPECT_EQ(pixel(s, 1, 2), shown(0xFF0000));
    // The transparent pixel is checked only on hosts at or above this version, the same threshold
    // draw_test uses in host_is_transparent.
    if (SYS_HostFeature(sysFeatureOsVersion) >= 0x5000000) {
        EXPECT_EQ(pixel(s, 1, 1), 0x00FF00u);
    }
    SURF_Free(&s);
}

TEST_F(BitmapTest, MonoVariantSetsTheDarkPixels) {
    rescomp::XpmPicture picture = rescomp::parse_xpm(kSmallXpm, kHere);
    const std::string body = family(4, 2, {rescomp::BitmapVariant{picture, 1}});
    Surface* s = nullptr;
    ASSERT_EQ(SURF_Create(&s, 8, 4, 1, 0), 0);
    ASSERT_EQ(BMP_DrawData(s, nullptr, body.data(), 0, 0, 0), 0);
    // Red and black count as dark and become set bits, while None and light grey stay 0. Row 0 is
    // ".rkg", giving 0 1 1 0.
    const uint32_t expected[2][4] = {{0, 1, 1, 0}, {1, 1, 1, 1}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(value(s, x, y), expected[y][x]) << x << "," << y;
    SURF_Free(&s);
}

TEST(BitmapCompiler, ColourToIndexAgreesWithTheGraphicsModule) {
    // A spread of grey, primary and mixed colours. Each one must map to the same index in the
    // compiler and in the graphics module.
    for (uint32_t c :
         {0x000000u, 0xFFFFFFu, 0x808080u, 0xFF0000u, 0x3366CCu, 0x12ABEFu, 0xEEEEEEu, 0x010203u})
        EXPECT_EQ(rescomp::colour_to_index(c), GFX_ColorToIndex(c)) << std::hex << c;
}

TEST(BitmapCompiler, DamagedXpmIsACompileError) {
    const char* cases[] = {
        "",                                        // no texts at all
        "\"4 2 1\"",                               // values line incomplete
        "\"0 2 1 1\", \". c None\", \"\", \"\"",   // zero width
        "\"2 1 1 1\", \". c None\"",               // a row missing
        "\"2 1 1 1\", \". c None\", \"...\"",      // row too long
        "\"2 1 1 1\", \". c None\", \".x\"",       // colour not defined
        "\"2 1 1 1\", \". c #12345\", \"..\"",     // colour too short
        "\"2 1 1 1\", \". c red\", \"..\"",        // colour name unknown
        "\"2 1 1 1\", \". s None\", \"..\"",       // no 'c' key
        "/* open comment \"2 1 1 1\"",             // comment without end
        "\"2 1 1 3\", \"... c None\", \"......\"", // three characters per pixel
        "\"1 1 2147483647 1\", \". c None\", \".\"", // colour count at the int limit
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_THROW(rescomp::parse_xpm(text, kHere), rescomp::CompileError);
    }
}

TEST(BitmapCompiler, FamilyLayoutNamesSizesAndVariants) {
    rescomp::XpmPicture p1 = BitmapTest::solid(3, 2, 0xFF0000);
    rescomp::XpmPicture p2 = BitmapTest::solid(6, 4, 0xFF0000);
    const std::string body = rescomp::build_bitmap(
        7, FCC("@abc"), 3, 2, {rescomp::BitmapVariant{p1, 8}, rescomp::BitmapVariant{p2, 1}});
    // The body starts with the magic "BMAP" and a 4-byte big-endian length that counts every byte
    // after the 8-byte header. Its total size is padded to a multiple of 4.
    ASSERT_EQ(body.compare(0, 4, "BMAP"), 0);
    const auto* u = reinterpret_cast<const uint8_t*>(body.data());
    EXPECT_EQ(static_cast<size_t>(u[4] << 24 | u[5] << 16 | u[6] << 8 | u[7]) + 8, body.size());
    EXPECT_EQ(body.size() % 4, 0u);
    // The first item is Iden, and its last two bytes hold the id 7 passed to build_bitmap.
    EXPECT_EQ(body.substr(8, 8), std::string("Iden#_\0\7", 8));
    EXPECT_NE(body.find("Tagg@abc"), std::string::npos);
    // The 1-bit record: 6 pixels in a 2-byte row, version 2, all bits set.
    const size_t second = body.rfind("Edat");
    EXPECT_EQ(body.substr(second + 8, 10), std::string("\0\6\0\4\0\2\0\0\1\2", 10));
    // The first data byte comes 16 bytes into the record. 0xFC sets the top six bits for six solid
    // pixels, read most significant bit first, and leaves two padding bits clear.
    EXPECT_EQ(static_cast<uint8_t>(body[second + 8 + 16]), 0xFC);
}

} // namespace

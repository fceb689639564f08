// The desktop icon maker: XPM transparency, area-averaging scaling against
// hand-worked values, PNG files read back by an independent reader
// (ImageMagick), and the program's refusals.
#include "icon_image.h"

#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace {

using iconpng::RgbaImage;

// Checks the desktop icon maker's image steps and its command-line program. Parameterised cases
// feed hand-built RGBA images to scale_area and compare every output pixel, while plain tests
// cover empty or mismatched input, XPM conversion and the choice of source picture. write_png
// output is read back through ImageMagick's convert, and those checks are skipped or cut short
// when convert is not on the PATH. IconProgram runs the built program through a shell inside a
// fresh temporary home and judges it by exit status, printed messages and the files it leaves.
struct ScaleCase {
    const char* what;
    RgbaImage source;
    int width, height;
    std::vector<uint32_t> expected;
};

// gtest calls this to print a parameter, so a failing case is shown by its description instead of
// a raw byte dump of the struct.
void PrintTo(const ScaleCase& c, std::ostream* os) {
    *os << c.what;
}

class ScaleArea : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleArea, GivesTheHandWorkedPixels) {
    const ScaleCase& c = GetParam();
    RgbaImage out = iconpng::scale_area(c.source, c.width, c.height);
    EXPECT_EQ(out.width, c.width);
    EXPECT_EQ(out.height, c.height);
    // Whole vectors are compared, so the pixels must match in row-major order, top row first, not
    // just in content.
    EXPECT_EQ(out.pixels, c.expected) << c.what;
}

// Pixels are 0xAARRGGBB with alpha in the top byte, so both colours are fully opaque; the
// write_png test below turns 0xFFFF0000 into "#FF0000FF".
constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF;

INSTANTIATE_TEST_SUITE_P(
    Cases, ScaleArea,
    ::testing::Values(
        // (0x00 + 0x40 + 0x80 + 0xC0) / 4 = 0x60 in every channel.
        ScaleCase{"box of four opaque greys",
                  {2, 2, {0xFF000000, 0xFF404040, 0xFF808080, 0xFFC0C0C0}},
                  1,
                  1,
                  {0xFF606060}},
        // Half the box is clear: alpha 255 / 2 rounds to 128, and the
        // colour stays white instead of being darkened by the clear pixels.
        ScaleCase{"half-clear box keeps its colour",
                  {2, 2, {0x00000000, 0xFFFFFFFF, 0xFFFFFFFF, 0x00000000}},
                  1,
                  1,
                  {0x80FFFFFF}},
        ScaleCase{"wholly clear box stays clear", {2, 2, {0, 0, 0, 0}}, 1, 1, {0}},
        // Each new pixel covers 1.5 old ones: (0 * 1 + 90 * 0.5) / 1.5 = 30
        // and (90 * 0.5 + 180 * 1) / 1.5 = 150.
        ScaleCase{"three to two weighs the shared pixel by half",
                  {3, 1, {0xFF000000, 0xFF5A5A5A, 0xFFB4B4B4}},
                  2,
                  1,
                  {0xFF1E1E1E, 0xFF969696}},
        ScaleCase{"doubling repeats every pixel",
                  {2, 1, {kRed, kBlue}},
                  4,
                  2,
                  {kRed, kRed, kBlue, kBlue, kRed, kRed, kBlue, kBlue}},
        ScaleCase{"same size is a copy",
                  {2, 2, {kRed, 0x40123456, kBlue, 0}},
                  2,
                  2,
                  {kRed, 0x40123456, kBlue, 0}}),
    [](const ::testing::TestParamInfo<ScaleCase>& info) {
        // gtest allows only letters, digits and underscores in test names, so cases are named by
        // index and the description reaches failures through PrintTo.
        return "Case" + std::to_string(info.index);
    });

TEST(ScaleAreaLimits, EmptyOrMismatchedSourceGivesNothing) {
    EXPECT_TRUE(iconpng::scale_area({}, 16, 16).pixels.empty());
    // A 2 by 2 size with only one pixel in the list counts as mismatched and must give an empty
    // result rather than read past the list.
    EXPECT_TRUE(iconpng::scale_area({2, 2, {kRed}}, 16, 16).pixels.empty());
    // A zero target width gives an empty result as well.
    EXPECT_TRUE(iconpng::scale_area({1, 1, {kRed}}, 0, 16).pixels.empty());
}

TEST(RgbaFromXpm, NonePixelsAreClearAndColoursOpaque) {
    const std::string xpm = "/* XPM */\n"
                            "static char *t[] = {\n"
                            "\"3 1 3 1\",\n"
                            "\". c None\",\n"
                            "\"r c #FF0000\",\n"
                            "\"w c #FFFFFF\",\n"
                            "\".rw\"};\n";
    RgbaImage image = iconpng::rgba_from_xpm(rescomp::parse_xpm(xpm, {"t.xpm", 0}));
    // White drawn on purpose stays opaque; only "None" is see-through.
    EXPECT_EQ(image.pixels, (std::vector<uint32_t>{0x00000000, 0xFFFF0000, 0xFFFFFFFF}));
}

TEST(PickSource, TakesTheSmallestLargeEnoughPictureElseTheLargest) {
    // With pictures of 64 and 32, the rule traces as: 16 and 22 take 32 as the smallest large
    // enough, 33 and 48 need 64, and 256 finds none large enough and falls back to the largest,
    // 64.
    const std::vector<RgbaImage> pictures = {{64, 64, {}}, {32, 32, {}}};
    const struct {
        int side;
        int expectedWidth;
    } cases[] = {{16, 32}, {22, 32}, {32, 32}, {33, 64}, {48, 64}, {64, 64}, {256, 64}};
    for (const auto& c : cases) {
        const RgbaImage* picked = iconpng::pick_source(pictures, c.side);
        ASSERT_NE(picked, nullptr);
        EXPECT_EQ(picked->width, c.expectedWidth) << "side " << c.side;
    }
    // With no pictures at all there is nothing to pick, and a null pointer comes back.
    EXPECT_EQ(iconpng::pick_source({}, 16), nullptr);
}

// Runs a command and returns what it printed on standard output.
std::string capture(const std::string& command, int* status) {
    // If popen fails, the loop reads nothing and the status is -1; otherwise pclose gives the wait
    // status, which callers decode with WIFEXITED.
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char chunk[512];
    while (pipe && std::fgets(chunk, sizeof chunk, pipe)) out += chunk;
    *status = pipe ? pclose(pipe) : -1;
    return out;
}

bool have_imagemagick() {
    // command -v succeeds only when convert is found on the PATH, and system then returns 0.
    return std::system("command -v convert >/dev/null 2>&1") == 0;
}

TEST(WritePng, ImageMagickReadsBackEveryPixelAndAlpha) {
    if (!have_imagemagick()) GTEST_SKIP() << "ImageMagick's convert is missing";
    TempHome home;
    const std::string path = home.path() + "/t.png";
    const RgbaImage image{3, 2, {0xFFFF0000, 0x80102030, 0x00000000, 0xFF00FF00, 0x40FFFFFF,
                                 0xFF0000FF}};
    std::string error;
    ASSERT_TRUE(iconpng::write_png(image, path, &error)) << error;
    // A successful write leaves no ".part" file beside the target.
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    int status = 0;
    // One line per pixel: "x,y: (r,g,b,a)  #RRGGBBAA  ...".
    std::string text = capture("convert '" + path + "' -depth 8 txt:- 2>&1", &status);
    ASSERT_EQ(status, 0) << text;
    std::vector<std::string> seen;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // convert's text listing opens with a header line starting with '#', which holds no pixel
        // and is skipped.
        if (line.empty() || line[0] == '#') continue;
        size_t hash = line.find('#');
        ASSERT_NE(hash, std::string::npos) << line;
        // Keeps the "x,y" before the colon and the nine characters "#RRGGBBAA" from the first '#';
        // for example, 0x80102030 at (1,0) becomes "1,0 #10203080", with alpha moved to the end.
        seen.push_back(line.substr(0, line.find(':')) + " " + line.substr(hash, 9));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"0,0 #FF0000FF", "1,0 #10203080", "2,0 #00000000",
                                              "0,1 #00FF00FF", "1,1 #FFFFFF40", "2,1 #0000FFFF"}));
}

TEST(WritePng, RefusesAnEmptyImageAndAnUnwritablePathLeavingNothing) {
    TempHome home;
    std::string error;
    EXPECT_FALSE(iconpng::write_png({}, home.path() + "/empty.png", &error));
    EXPECT_FALSE(std::filesystem::exists(home.path() + "/empty.png"));
    const std::string missing = home.path() + "/no/such/folder/t.png";
    error.clear();
    EXPECT_FALSE(iconpng::write_png({1, 1, {kRed}}, missing, &error));
    // The error text must name the folder that does not exist.
    EXPECT_NE(error.find("no/such/folder"), std::string::npos) << error;
}

// The program, run on a small picture written into a fresh folder.
class IconProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        write_host_file(home_.path() + "/good.xpm", "/* XPM */\n"
                                                    "static char *g[] = {\n"
                                                    "\"2 2 2 1\",\n"
                                                    "\". c None\",\n"
                                                    "\"b c #336699\",\n"
                                                    "\".b\",\n"
                                                    "\"b.\"};\n");
    }
    int run(const std::string& arguments) {
        // The output folder always comes first and the test's arguments follow; 2>&1 merges error
        // messages into the captured output.
        const std::string command =
            std::string(VESK_ICONPNG) + " " + home_.path() + "/out " + arguments + " 2>&1";
        output_ = capture(command, &status_);
        // -1 when the program did not exit normally, for example when a signal stopped it.
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }
    std::string icon(int side) const {
        const std::string s = std::to_string(side);
        return home_.path() + "/out/" + s + "x" + s + "/apps/app.png";
    }
    TempHome home_;
    std::string output_;
    int status_ = 0;
};

TEST_F(IconProgram, WritesEverySizeInTheIconThemeLayout) {
    // The arguments are the icon name, a comma-separated list of sides, and the source picture;
    // each side is written as out/NxN/apps/app.png.
    ASSERT_EQ(run("app 1,2,8 " + home_.path() + "/good.xpm"), 0) << output_;
    for (int side : {1, 2, 8}) EXPECT_TRUE(std::filesystem::exists(icon(side))) << side;
    if (!have_imagemagick()) return;
    int status = 0;
    // The 8-pixel icon: the top-left quarter is clear, the top-right blue.
    std::string corners =
        capture("convert '" + icon(8) + "' -format '%[pixel:p{0,0}] %[pixel:p{7,0}]' info:",
                &status);
    // The source's top row ".b" is clear then #336699, so after scaling to 8 the corner (0,0)
    // stays clear and (7,0) is opaque (51,102,153); convert reports alpha from 0 to 1.
    EXPECT_EQ(corners, "srgba(0,0,0,0) srgba(51,102,153,1)");
}

TEST_F(IconProgram, RefusesBadInputWithAMessageAndWritesNothing) {
    // bad.xpm declares a 2 by 2 picture with one colour but gives no colour or pixel rows;
    // wide.xpm is complete but 2 by 1, so it is not square.
    write_host_file(home_.path() + "/bad.xpm", "/* XPM */\nstatic char *b[] = {\"2 2 1 1\"};\n");
    write_host_file(home_.path() + "/wide.xpm", "/* XPM */\n"
                                                "static char *w[] = {\"2 1 1 1\",\n"
                                                "\"x c #000000\",\n\"xx\"};\n");
    const std::string good = home_.path() + "/good.xpm";
    const struct {
        std::string arguments;
        const char* message;
    } cases[] = {
        {"app 16 " + home_.path() + "/bad.xpm", "bad.xpm"},
        {"app 16 " + home_.path() + "/missing.xpm", "missing.xpm"},
        {"app 16 " + home_.path() + "/wide.xpm", "square"},
        {"app 0 " + good, "sizes"},
        {"app 16,,32 " + good, "sizes"},
        {"app 16,x " + good, "sizes"},
        {"app 2000 " + good, "sizes"},
        {"../app 16 " + good, "plain file name"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.arguments), 1) << c.arguments << "\n" << output_;
        EXPECT_NE(output_.find(c.message), std::string::npos) << c.arguments << "\n" << output_;
        // Each refusal must leave no out folder at all, not just no icon.
        EXPECT_FALSE(std::filesystem::exists(home_.path() + "/out")) << c.arguments;
    }
    // Exit status 2 marks a usage error, kept apart from 1 for bad input.
    EXPECT_EQ(run("app 16"), 2) << "too few arguments is a usage error";
}

} // namespace

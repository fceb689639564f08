// The layout cache file: lookup rules, storing in place, damaged files, and
// a cache hit reproducing the fitted layout.
#include "fitting_fixture.h"

#include <cstring>

namespace fittest {
namespace {

// Every helper reads and writes this one file in the documents volume, so the tests in this file
// all share the same cache file.
constexpr const char kCacheFile[] = "Cached_Forms_Data_VxRb_100.dat";

// Builds one 22-byte cache record in the layout the cache file uses: the 32-bit id, checksum and
// type, then the 16-bit window width, window height, percent, height and width, each written
// lowest byte first (3 × 4 + 5 × 2 = 22).
std::string record(uint32_t id, uint32_t sum, FourCC type, int16_t ww, int16_t wh, int16_t pc,
                   int16_t h, int16_t w) {
    std::string r;
    for (uint32_t v : {id, sum, type})
        for (int i = 0; i < 4; i++) r.push_back(static_cast<char>(v >> (8 * i)));
    for (int16_t v : {ww, wh, pc, h, w}) {
        r.push_back(static_cast<char>(v & 0xFF));
        // The cast to uint16_t before shifting makes a negative value give its two's-complement
        // high byte, so -1 is written as 0xFF 0xFF.
        r.push_back(static_cast<char>((static_cast<uint16_t>(v) >> 8) & 0xFF));
    }
    return r;
}

class Cache : public FittingTest {
  protected:
    void write_file(const std::string& bytes) {
        // Deleting first means each test sees only the bytes it writes, even when they are fewer
        // than an earlier test left.
        FILE_Delete(volDocuments, "!", kCacheFile);
        FileRef* f = nullptr;
        ASSERT_EQ(FILE_Open(&f, volDocuments, "!", kCacheFile, fileModeWrite), 0);
        ASSERT_EQ(FILE_Write(f, bytes.data(), static_cast<int32_t>(bytes.size())),
                  static_cast<int32_t>(bytes.size()));
        FILE_Close(&f);
    }
    // Returns an empty string when the file cannot be opened or the read fails; 4096 bytes is far
    // more than the one or two 22-byte records these tests expect.
    std::string read_file() {
        FileRef* f = nullptr;
        if (FILE_Open(&f, volDocuments, "!", kCacheFile, fileModeRead) != 0) return {};
        std::string out(4096, '\0');
        const int32_t n = FILE_Read(f, out.data(), static_cast<int32_t>(out.size()));
        FILE_Close(&f);
        out.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return out;
    }
    // Fills pc, h and w from the record found; they start at -1 and are only meaningful after a
    // hit.
    bool lookup(int16_t ww, int16_t wh) {
        return GUI_FormCacheLookup(form, ww, wh, &pc, &h, &w);
    }
    int16_t pc = -1, h = -1, w = -1;
};

TEST_F(Cache, ChecksumOfResourceBytes) {
    const uint8_t bytes[] = {0x01, 0xFF, 0x80, 0x7F};
    // 4 * 65536 + (1 - 1 - 128 + 127) = 0x3FFFF, then XOR 0xAAAA.
    EXPECT_EQ(GUI_FormChecksum(bytes, 4), 0x3FFFFu ^ 0xAAAAu);
    // With zero bytes the sum is zero, so only the XOR constant remains.
    EXPECT_EQ(GUI_FormChecksum(bytes, 0), 0xAAAAu);
}

TEST_F(Cache, LookupTakesTheFirstUsableMatchingRecord) {
    ASSERT_EQ(load("TfDl"), 0);
    const uint32_t id = form->resourceId, sum = form->checksum;
    const FourCC t = FCC("FORM");
    write_file(record(id, sum, t, 640, 480, 50, 10, 300) +      // height too small
               record(id, sum, t, 640, 480, 50, 200, 10) +      // width too small
               record(id, sum + 1, t, 640, 480, 60, 200, 300) + // other contents
               record(id, sum, FCC("ALRT"), 640, 480, 70, 200, 300) +
               record(id, sum, t, 640, 400, 80, 200, 300) +     // other window
               record(id + 1, sum, t, 640, 480, 90, 200, 300) + // other form
               record(id, sum, t, 640, 480, 125, 11, 11) +
               record(id, sum, t, 640, 480, 150, 222, 333));
    // Records one and two fail on size, and three to six each differ in checksum, type, window or
    // id. So the seventh, with percent 125, is taken, and the eighth, which would also match, is
    // never reached.
    ASSERT_TRUE(lookup(640, 480));
    EXPECT_EQ(pc, 125);
    EXPECT_EQ(h, 11);
    EXPECT_EQ(w, 11);
    // No record names an 800 × 600 window, so the lookup misses.
    EXPECT_FALSE(lookup(800, 600));
}

TEST_F(Cache, RecordsOfTenPixelsOrLessAreNeverUsed) {
    ASSERT_EQ(load("TfDl"), 0);
    // Height and width of exactly 10 are still too small, so even an otherwise matching record is
    // skipped.
    write_file(record(form->resourceId, form->checksum, FCC("FORM"), 640, 480, 50, 10, 10));
    EXPECT_FALSE(lookup(640, 480));
}

TEST_F(Cache, DamagedOrMissingFileIsAMiss) {
    ASSERT_EQ(load("TfDl"), 0);
    // Nothing has been written yet, so the absent file is a miss.
    EXPECT_FALSE(lookup(640, 480));
    // A record cut short at the end is not read past the file's bytes.
    const std::string full = record(form->resourceId, form->checksum, FCC("FORM"), 640, 480, 50, 100, 100);
    // Fifteen bytes are less than one 22-byte record, so no record is read.
    write_file(full.substr(0, 15));
    EXPECT_FALSE(lookup(640, 480));
    // One whole record followed by seven stray bytes: the whole record still matches, and the
    // remnant is ignored.
    write_file(full + full.substr(0, 7));
    EXPECT_TRUE(lookup(640, 480));
}

TEST_F(Cache, StoreReplacesTheRecordOfTheSameFormAndWindow) {
    ASSERT_EQ(load("TfDl"), 0);
    form->spacing = 75;
    GUI_FormCacheStore(form, 640, 480);
    GUI_FormCacheStore(form, 320, 480);
    // Two window sizes give two records of 22 bytes each.
    EXPECT_EQ(read_file().size(), 44u);
    // New resource contents: the record is updated in place, not added.
    const uint32_t oldSum = form->checksum;
    // A changed checksum stands for changed resource contents; storing for the same form and
    // window overwrites the first record rather than adding a third.
    form->checksum ^= 0x1234;
    form->spacing = 25;
    GUI_FormCacheStore(form, 640, 480);
    const std::string bytes = read_file();
    ASSERT_EQ(bytes.size(), 44u);
    EXPECT_EQ(bytes.substr(0, 22), record(form->resourceId, form->checksum, FCC("FORM"), 640, 480,
                                          25, form->rect.height, form->rect.width));
    ASSERT_TRUE(lookup(640, 480));
    EXPECT_EQ(pc, 25);
    // The 320 × 480 record still holds the old checksum, so it only matches once the form's
    // checksum is restored.
    EXPECT_FALSE(lookup(320, 480));
    form->checksum = oldSum;
    ASSERT_TRUE(lookup(320, 480));
    EXPECT_EQ(pc, 75);
}

TEST_F(Cache, HitReproducesTheFittedLayout) {
    window(640, 400);
    ASSERT_EQ(load("TfTw"), 0);
    ASSERT_EQ(GUI_FormFit(form), 0);
    GUI_FormCacheStore(form, 640, 400);
    const Rect fittedForm = form->rect;
    const int16_t fittedSpacing = form->spacing;
    std::vector<Rect> fitted;
    for (FormObject* o : objects()) fitted.push_back(o->rect);

    // Loading again parses the form afresh at spacing 100, so the layout below comes only from the
    // cached percent and size.
    ASSERT_EQ(load("TfTw"), 0);
    ASSERT_TRUE(lookup(640, 400));
    // Lookup yields height before width, while GUI_FormRelayout takes width before height, hence
    // the crossed order of h and w here.
    ASSERT_EQ(GUI_FormRelayout(form, client, pc, w, h), 0);
    EXPECT_EQ(form->spacing, fittedSpacing);
    EXPECT_EQ(std::memcmp(&form->rect, &fittedForm, sizeof(Rect)), 0);
    const std::vector<FormObject*> objs = objects();
    ASSERT_EQ(objs.size(), fitted.size());
    for (size_t i = 0; i < objs.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(objs[i]->rect.left, fitted[i].left);
        EXPECT_EQ(objs[i]->rect.top, fitted[i].top);
        EXPECT_EQ(objs[i]->rect.width, fitted[i].width);
        EXPECT_EQ(objs[i]->rect.height, fitted[i].height);
    }
    EXPECT_EQ(GUI_FormCheckCollisions(form, false), 0);
}

TEST_F(Cache, RefitAfterResizeStoresPerWindowSizeAndReusesIt) {
    window(640, 400);
    ASSERT_EQ(load("TfTw"), 0);
    ASSERT_EQ(GUI_FormRefit(form), 0);
    // The first refit at 640 × 400 writes exactly one record.
    EXPECT_EQ(read_file().size(), 22u);
    const Rect small = form->rect;
    const int16_t smallSpacing = form->spacing;

    window(1024, 768);
    ASSERT_EQ(GUI_FormRefit(form), 0);
    EXPECT_EQ(form->screenWidth, 1024);
    EXPECT_EQ(read_file().size(), 44u);
    EXPECT_EQ(GUI_FormCheckCollisions(form, false), 0);

    window(640, 400);
    ASSERT_EQ(GUI_FormRefit(form), 0);
    // Going back to 640 × 400 adds no record, and the form gets back the spacing and rectangle of
    // the first refit.
    EXPECT_EQ(read_file().size(), 44u);
    EXPECT_EQ(form->spacing, smallSpacing);
    EXPECT_EQ(std::memcmp(&form->rect, &small, sizeof(Rect)), 0);

    // Forms laid out for message formatting are fitted but not remembered.
    window(320, 480);
    // With formMessageMode set, a refit at a new window size still succeeds, but the file stays at
    // two records.
    form->flags |= formMessageMode;
    ASSERT_EQ(GUI_FormRefit(form), 0);
    EXPECT_EQ(read_file().size(), 44u);
}

} // namespace
} // namespace fittest

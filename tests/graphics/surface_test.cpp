/*
 * Tests surface handling in the graphics module against the headless host. Creation needs a
 * started module; while a window exists 24-bit surfaces are window-backed with a memory context,
 * and without one every surface is a plain memory surface. Surfaces join the module's list newest
 * first and may still be freed after the module stops. Further tests cover the screen surface,
 * lock counting, clipping, saving and restoring a screen area, sharing a held window context, and
 * blits between plain surfaces: cutting to both surfaces, partial bytes at 1 bit, scale checks and
 * depth conversion. Tests that stop the module or destroy the window start it again or rely on the
 * fixture.
 */
#include "gfx_fixture.h"

#include "vesk/plat_src/graphics/hostdraw.h"
#include "vesk/plat_src/graphics/primitives.h"
#include "tests/support/test_env.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A plain TEST, not the fixture, so only the memory module is started and the graphics module
// never is.
TEST(GfxModuleTest, SurfacesNeedTheModule) {
    ASSERT_EQ(MEM_Init(), 0);
    // A non-null value lets the test see the failing call reset the out pointer to nullptr.
    Surface* s = reinterpret_cast<Surface*>(1);
    EXPECT_EQ(SURF_Create(&s, 10, 10, 8, 0), errGfxNotStarted);
    EXPECT_EQ(s, nullptr);
    s = reinterpret_cast<Surface*>(1);
    EXPECT_EQ(SURF_GetScreen(&s), errGfxNotStarted);
    EXPECT_EQ(s, nullptr);
    // SaveArea reports errGfxFail here, a different code from the two calls above.
    EXPECT_EQ(SURF_SaveArea(&s, nullptr), errGfxFail);
    MEM_Shutdown();
}

TEST_F(GfxTest, StartMakesAHiddenTitledWindowWithAnIcon) {
    HeadlessHost& h = HEADLESS();
    EXPECT_TRUE(h.has_window());
    EXPECT_FALSE(h.window_visible());
    EXPECT_FALSE(h.window_title().empty());
    EXPECT_EQ(h.icon_pixels().size(), 32u * 32u * 3u);
    int32_t w = 0, hgt = 0;
    h.client_size(&w, &hgt);
    EXPECT_GT(w, 0);
    EXPECT_GT(hgt, 0);
    // After stopping, the window is gone; the start at the end leaves the module running as the
    // fixture expects.
    GFX_Stop();
    EXPECT_FALSE(h.has_window());
    EXPECT_EQ(GFX_Start(), 0);
}

TEST_F(GfxTest, StartFailsWhileAnotherInstanceRuns) {
    // Stopped first so the next start goes through the instance check in the test's own folder.
    GFX_Stop();
    TempHome home;
    const std::string folder = home.path();
    // Another instance holds the lock and listens for raise requests.
    int lock = open((folder + "/Instance.lock").c_str(), O_RDWR | O_CREAT, 0600);
    // flock locks belong to each open file description, so this lock conflicts with the module's
    // later attempt even inside the same process.
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(mkfifo((folder + "/Instance.fifo").c_str(), 0600), 0);
    // The read end is opened nonblocking so the open does not wait for a writer, and so the
    // refused start has a reader to send its request to.
    int reader = open((folder + "/Instance.fifo").c_str(), O_RDONLY | O_NONBLOCK);
    GFX_SetInstanceFolder(folder.c_str());
    EXPECT_EQ(GFX_Start(), errFail);
    EXPECT_EQ(GFX_Module(), nullptr) << "a failed start leaves no record";
    EXPECT_FALSE(HEADLESS().has_window());
    char request = 0;
    EXPECT_EQ(read(reader, &request, 1), 1) << "the running instance was asked to come forward";
    close(reader);
    close(lock);
    // With the other instance gone the start succeeds and holds the lock.
    EXPECT_EQ(GFX_Start(), 0);
    int probe = open((folder + "/Instance.lock").c_str(), O_RDWR);
    // The module now holds the lock, so a second exclusive flock through a fresh open fails.
    EXPECT_NE(flock(probe, LOCK_EX | LOCK_NB), 0);
    close(probe);
    GFX_Stop();
    // Clears the test folder before the final start, so later tests do not use this temporary
    // folder.
    GFX_SetInstanceFolder(nullptr);
    ASSERT_EQ(GFX_Start(), 0);
}

TEST_F(GfxTest, RowBytesOfWindowBackedAndPlainSurfaces) {
    Surface* backed = nullptr;
    ASSERT_EQ(SURF_Create(&backed, 10, 4, 24, 0), 0);
    // Ten pixels at 24 bits take 30 bytes, rounded up to 32 for a window-backed row.
    EXPECT_EQ(backed->rowBytes, 32);
    EXPECT_EQ(backed->flags, surfHostLayout);
    EXPECT_EQ(backed->window, &HEADLESS());
    EXPECT_NE(backed->memoryContext, nullptr);

    // Without a window every surface is a plain memory surface.
    HEADLESS().destroy_window();
    const struct {
        int16_t depth, rowBytes;
    } cases[] = {{1, 2}, {2, 4}, {4, 6}, {8, 10}, {16, 20}, {24, 30}};
    for (const auto& c : cases) {
        Surface* s = nullptr;
        // A scale of -1 still yields scale 256, and colour is set only for depths of 8 and above.
        ASSERT_EQ(SURF_Create(&s, 10, 4, c.depth, -1), 0);
        EXPECT_EQ(s->rowBytes, c.rowBytes) << c.depth;
        EXPECT_EQ(s->flags, 0u);
        EXPECT_EQ(s->scale, 256);
        EXPECT_EQ(s->colour, c.depth > 7);
        EXPECT_EQ(s->window, nullptr);
        EXPECT_NE(s->ownBuffer, nullptr);
        SURF_Free(&s);
        EXPECT_EQ(s, nullptr);
    }
    SURF_Free(&backed);
}

TEST_F(GfxTest, CreateRefusesSizesAndDepthsNoSurfaceCanHave) {
    const struct {
        int16_t w, h, depth;
    } cases[] = {{-1, 10, 8}, {10, -1, 8}, {10, 10, 3}, {10, 10, 32}, {20000, 1, 24}};
    for (const auto& c : cases) {
        Surface* s = reinterpret_cast<Surface*>(1);
        EXPECT_EQ(SURF_Create(&s, c.w, c.h, c.depth, 0), errGfxNoMemory);
        EXPECT_EQ(s, nullptr);
    }
    EXPECT_TRUE(NODE_ListEmpty(&GFX_Module()->surfaces));
}

TEST_F(GfxTest, SurfacesMayBeFreedAfterTheModuleStopped) {
    Surface *backed = nullptr, *plain = nullptr;
    ASSERT_EQ(SURF_Create(&backed, 8, 8, 24, 0), 0);
    ASSERT_EQ(SURF_Create(&plain, 8, 8, 8, 0), 0);
    GFX_Stop();
    // After the stop, locking a plain surface returns null, yet freeing both kinds still succeeds.
    EXPECT_EQ(SURF_Lock(plain), nullptr);
    EXPECT_EQ(SURF_Free(&backed), 0);
    EXPECT_EQ(SURF_Free(&plain), 0);
    ASSERT_EQ(GFX_Start(), 0);
}

TEST_F(GfxTest, SurfacesJoinTheModuleListNewestFirst) {
    Surface *a = nullptr, *b = nullptr;
    ASSERT_EQ(SURF_Create(&a, 4, 4, 8, 0), 0);
    ASSERT_EQ(SURF_Create(&b, 4, 4, 8, 0), 0);
    Node* head = &GFX_Module()->surfaces;
    // The newest surface sits right after the list head, the older one behind it.
    EXPECT_EQ(head->next, &b->node);
    EXPECT_EQ(head->next->next, &a->node);
    SURF_Free(&b);
    SURF_Free(&a);
    EXPECT_TRUE(NODE_ListEmpty(head));
}

TEST_F(GfxTest, ScreenSurfaceStandsForTheWindow) {
    Surface* screen = nullptr;
    ASSERT_EQ(SURF_GetScreen(&screen), 0);
    int32_t w = 0, h = 0;
    HEADLESS().window_rect(nullptr, nullptr, &w, &h);
    EXPECT_EQ(screen->width, w);
    EXPECT_EQ(screen->height, h);
    EXPECT_EQ(screen->depth, 24);
    EXPECT_EQ(screen->rowBytes, w * 3);
    EXPECT_EQ(screen->flags, surfScreen | surfHostLayout);
    EXPECT_EQ(screen->borrowed, 1);
    // The screen surface is borrowed and gives no pixel pointer through SURF_Lock.
    EXPECT_EQ(SURF_Lock(screen), nullptr);
    int16_t iw = 0, depth = 0;
    uint32_t flags = 0;
    // A null surface asks about the screen, and null out pointers are skipped.
    EXPECT_EQ(SURF_GetInfo(nullptr, &iw, nullptr, &depth, nullptr, &flags, nullptr), 0);
    EXPECT_EQ(iw, w);
    EXPECT_EQ(depth, 24);
    EXPECT_EQ(flags, surfScreen | surfHostLayout);
    SURF_Free(&screen);
}

TEST_F(GfxTest, LockCountsAndUnlockStopsAtZero) {
    Surface* s = nullptr;
    ASSERT_EQ(SURF_Create(&s, 4, 4, 8, 0), 0);
    // Unlocking an unlocked surface returns 0 and leaves the count at 0; each lock returns the
    // pixel pointer and each unlock returns the count left.
    EXPECT_EQ(SURF_Unlock(s), 0);
    EXPECT_EQ(s->lockCount, 0);
    EXPECT_EQ(SURF_Lock(s), s->pixels);
    EXPECT_EQ(SURF_Lock(s), s->pixels);
    EXPECT_EQ(SURF_Unlock(s), 1);
    EXPECT_EQ(SURF_Unlock(s), 0);
    EXPECT_EQ(SURF_Lock(nullptr), nullptr);
    SURF_Free(&s);
}

TEST_F(GfxTest, SetClipWithNullResetsToTheWholeSurface) {
    Surface* s = nullptr;
    ASSERT_EQ(SURF_Create(&s, 30, 20, 8, 0), 0);
    Rect r{3, 4, 5, 6};
    SURF_SetClip(s, &r);
    Rect out{};
    SURF_GetClip(s, &out);
    EXPECT_EQ(out.left, 3);
    EXPECT_EQ(out.height, 6);
    SURF_SetClip(s, nullptr);
    SURF_GetClip(s, &out);
    EXPECT_EQ(out.left, 0);
    EXPECT_EQ(out.top, 0);
    EXPECT_EQ(out.width, 30);
    EXPECT_EQ(out.height, 20);
    SURF_Free(&s);
}

TEST_F(GfxTest, WindowBackedSurfaceReachesTheScreenTheRightWayUp) {
    Surface* s = nullptr;
    Surface* screen = nullptr;
    ASSERT_EQ(SURF_Create(&s, 20, 10, 24, 0), 0);
    ASSERT_EQ(SURF_GetScreen(&screen), 0);
    // Only the surface's top row is red, so red at screen y 50 and white at y 51 show row 0
    // landing at the top of the copy.
    ASSERT_EQ(GFX_FillRect(s, nullptr, 0, 0, 20, 10, 0xFFFFFF, 0), 0);
    ASSERT_EQ(GFX_FillRect(s, nullptr, 0, 0, 20, 1, 0xFF0000, 0), 0);
    int before = HEADLESS().presents;
    EXPECT_EQ(SURF_Blit(screen, nullptr, 100, 50, 0, 0, 20, 10, s, nullptr, 0), 0);
    EXPECT_GT(HEADLESS().presents, before) << "a copy onto the screen is shown";
    EXPECT_EQ(screen_pixel(100, 50), 0xFF0000u);
    EXPECT_EQ(screen_pixel(119, 50), 0xFF0000u);
    EXPECT_EQ(screen_pixel(100, 51), 0xFFFFFFu);
    EXPECT_EQ(screen_pixel(100, 59), 0xFFFFFFu);
    SURF_Free(&screen);
    SURF_Free(&s);
}

TEST_F(GfxTest, SavedAreaRestoresTheSamePixels) {
    Surface* screen = nullptr;
    ASSERT_EQ(SURF_GetScreen(&screen), 0);
    // Eight 5-pixel stripes of colour 0x123456 times (i + 1), cut to 24 bits; for i = 1 that is
    // 0x2468AC.
    for (int i = 0; i < 8; ++i)
        GFX_FillRect(screen, nullptr, static_cast<int16_t>(10 + i * 5), 10, 5, 30,
                     static_cast<int32_t>(0x123456 * (i + 1) & 0xFFFFFF), 0);
    // The area 8..58 by 8..48 holds all stripes (x 10..50, y 10..40) plus a border of ground.
    Rect area{8, 8, 50, 40};
    Surface* saved = nullptr;
    ASSERT_EQ(SURF_SaveArea(&saved, &area), 0);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->width, 50);
    EXPECT_EQ(saved->depth, 24);
    std::vector<uint32_t> before;
    for (int y = 8; y < 48; ++y)
        for (int x = 8; x < 58; ++x)
            before.push_back(screen_pixel(x, y));
    GFX_FillRect(screen, nullptr, 0, 0, 100, 100, 0x00FF00, 0);
    // Restoring frees the saved surface and clears the pointer; the point (5, 5) outside the area
    // keeps the green.
    EXPECT_EQ(SURF_RestoreArea(&saved, 8, 8), 0);
    EXPECT_EQ(saved, nullptr);
    std::vector<uint32_t> after;
    for (int y = 8; y < 48; ++y)
        for (int x = 8; x < 58; ++x)
            after.push_back(screen_pixel(x, y));
    EXPECT_EQ(before, after);
    EXPECT_EQ(screen_pixel(5, 5), 0x00FF00u);
    SURF_Free(&screen);
}

TEST_F(GfxTest, HeldWindowContextIsSharedUntilTheLastDrop) {
    Surface* screen = nullptr;
    ASSERT_EQ(SURF_GetScreen(&screen), 0);
    HostCanvas* a = SURF_GetDC(screen);
    HostCanvas* b = SURF_GetDC(screen);
    EXPECT_NE(a, b) << "without a hold every request gets its own context";
    SURF_ReleaseDC(screen, a);
    SURF_ReleaseDC(screen, b);

    // Holds are counted: two holds need two drops before SURF_GetDC hands out separate contexts
    // again.
    SURF_HoldWindowDC(screen);
    SURF_HoldWindowDC(screen);
    HostCanvas* held = SURF_GetDC(screen);
    EXPECT_EQ(SURF_GetDC(screen), held);
    // While held, a null surface also gets the shared context.
    EXPECT_EQ(SURF_GetDC(nullptr), held);
    SURF_ReleaseDC(screen, held);
    SURF_DropWindowDC(screen);
    EXPECT_EQ(SURF_GetDC(screen), held) << "still held once";
    SURF_DropWindowDC(screen);
    SURF_DropWindowDC(screen); // one drop too many changes nothing

    Surface* backed = nullptr;
    ASSERT_EQ(SURF_Create(&backed, 4, 4, 24, 0), 0);
    // A window-backed memory surface always answers with its own memory context.
    EXPECT_EQ(SURF_GetDC(backed), backed->memoryContext);
    SURF_Free(&backed);
    SURF_Free(&screen);
}

// Plain memory surfaces: made while no window exists.
class PlainBlitTest : public GfxTest {
  protected:
    // Destroying the window after the fixture starts makes every surface created in these tests a
    // plain memory surface.
    void SetUp() override {
        GfxTest::SetUp();
        HEADLESS().destroy_window();
    }
    // Fills through the fixture's clear only when creation succeeded; a failure is recorded and
    // null is returned.
    Surface* make(int16_t w, int16_t h, int16_t depth, uint8_t fill, int16_t scale = 0) {
        Surface* s = nullptr;
        EXPECT_EQ(SURF_Create(&s, w, h, depth, scale), 0);
        if (s) clear(s, fill);
        return s;
    }
};

TEST_F(PlainBlitTest, OneBitCopyKeepsTheBitsPastTheLastWholeByte) {
    Surface* src = make(16, 2, 1, 0xFF);
    Surface* dst = make(16, 2, 1, 0x00);
    dst->pixels[1] = 0x0F;
    // Ten 1-bit pixels: byte 0 is copied whole, and only the top two bits of byte 1 come from the
    // source, so 0x0F keeps its low six bits and gains 0xC0, giving 0xCF.
    ASSERT_EQ(SURF_Blit(dst, nullptr, 0, 0, 0, 0, 10, 1, src, nullptr, 0), 0);
    EXPECT_EQ(dst->pixels[0], 0xFF);
    EXPECT_EQ(dst->pixels[1], 0xCF) << "the two leftover bits come from the source";
    EXPECT_EQ(dst->pixels[dst->rowBytes], 0x00) << "only one row";
    SURF_Free(&src);
    SURF_Free(&dst);
}

TEST_F(PlainBlitTest, DepthMasksForEveryLeftoverBitCount) {
    for (int k = 1; k < 8; ++k) {
        Surface* src = make(16, 1, 1, 0xFF);
        Surface* dst = make(16, 1, 1, 0x00);
        ASSERT_EQ(
            SURF_Blit(dst, nullptr, 0, 0, 0, 0, static_cast<int16_t>(8 + k), 1, src, nullptr, 0),
            0);
        // With k leftover pixels the top k bits of byte 1 are set; for k = 3, 0xFF00 >> 3 is
        // 0x1FE0, whose low byte is 0xE0.
        EXPECT_EQ(dst->pixels[1], static_cast<uint8_t>(0xFF00 >> k)) << k;
        SURF_Free(&src);
        SURF_Free(&dst);
    }
}

TEST_F(PlainBlitTest, CopyIsCutToBothSurfaces) {
    Surface* src = make(8, 8, 8, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            src->pixels[y * src->rowBytes + x] = static_cast<uint8_t>(y * 8 + x);
    Surface* dst = make(8, 8, 8, 0xEE);
    // A negative destination origin moves the source origin along.
    ASSERT_EQ(SURF_Blit(dst, nullptr, -2, -3, 0, 0, 8, 8, src, nullptr, 0), 0);
    // The origin (-2, -3) is cut to (0, 0) and the source moves to (2, 3), value 26; dst (5, 4)
    // takes source (7, 7), value 63, and dst (6, 0) would need source x 8, so it stays 0xEE.
    EXPECT_EQ(pixel(dst, 0, 0), 3u * 8 + 2);
    EXPECT_EQ(pixel(dst, 5, 4), 7u * 8 + 7);
    EXPECT_EQ(pixel(dst, 6, 0), 0xEEu);
    EXPECT_EQ(pixel(dst, 0, 5), 0xEEu);
    // A source rectangle reaching past the source copies only what exists.
    clear(dst, 0xEE);
    // From source origin (6, 6) only a 2 by 2 block exists, landing at dst 0..1.
    ASSERT_EQ(SURF_Blit(dst, nullptr, 0, 0, 6, 6, 8, 8, src, nullptr, 0), 0);
    EXPECT_EQ(pixel(dst, 1, 1), 7u * 8 + 7);
    EXPECT_EQ(pixel(dst, 2, 0), 0xEEu);
    EXPECT_EQ(pixel(dst, 0, 2), 0xEEu);
    // Nothing left after cutting.
    clear(dst, 0xEE);
    // A destination x of 8 on an 8-wide surface leaves nothing to copy, and the call still
    // succeeds.
    ASSERT_EQ(SURF_Blit(dst, nullptr, 8, 0, 0, 0, 8, 8, src, nullptr, 0), 0);
    EXPECT_EQ(count_not(dst, 0xEE), 0);
    SURF_Free(&src);
    SURF_Free(&dst);
}

TEST_F(PlainBlitTest, DifferentScalesNeedTheUnscaledOption) {
    Surface* src = make(8, 8, 8, 7, 512);
    Surface* dst = make(8, 8, 8, 0, 256);
    // Surfaces of scale 512 and 256 refuse a plain copy and write nothing; surfBlitUnscaled copies
    // 4 by 4 pixels one to one.
    EXPECT_EQ(SURF_Blit(dst, nullptr, 0, 0, 0, 0, 4, 4, src, nullptr, 0), errGfxBadSurface);
    EXPECT_EQ(count_not(dst, 0), 0);
    EXPECT_EQ(SURF_Blit(dst, nullptr, 0, 0, 0, 0, 4, 4, src, nullptr, surfBlitUnscaled), 0);
    EXPECT_EQ(pixel(dst, 3, 3), 7u);
    EXPECT_EQ(pixel(dst, 4, 4), 0u);
    SURF_Free(&src);
    SURF_Free(&dst);
}

TEST_F(PlainBlitTest, DepthsConvertThroughTheRowConverter) {
    Surface* src = make(4, 1, 8, 0);
    src->pixels[0] = 0;
    src->pixels[1] = 255;
    src->pixels[2] = 125;
    src->pixels[3] = 220;
    Surface* dst = make(4, 1, 16, 0);
    ASSERT_EQ(SURF_Blit(dst, nullptr, 0, 0, 0, 0, 4, 1, src, nullptr, 0), 0);
    // A plain 16-bit surface keeps the handheld's order, high byte first.
    EXPECT_EQ(pixel(dst, 0, 0), 0x7FFFu);
    EXPECT_EQ(pixel(dst, 1, 0), 0x0000u);
    EXPECT_EQ(pixel(dst, 2, 0), GFX_ColorTo555(0xFF1111));
    EXPECT_EQ(dst->pixels[0], 0x7F);
    SURF_Free(&src);
    SURF_Free(&dst);
}

} // namespace

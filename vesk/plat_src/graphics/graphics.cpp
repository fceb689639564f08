/*
 * Keeps the graphics module's record in the module globals. GFX_Start creates it, installs the
 * default palette, optionally takes the single-instance lock, builds the icon, opens the host
 * window and registers the window-size callback; GFX_Stop undoes these in reverse, and GFX_Module
 * returns null outside that span. The colour functions map 0x00RRGGBB colours to 8-bit indices and
 * RGB555. The DrawState functions store each colour together with its precomputed value for every
 * depth. GFX_SetInstanceFolder only takes effect if it is called before GFX_Start.
 */
#include "vesk/plat_src/graphics/graphics.h"

#include "vesk/plat_src/graphics/surface.h"
#include "vesk/plat_src/graphics/bitmap.h"

#include "vesk/common/memory.h"
#include "vesk/common/strings.h"
#include "vesk/plat_src/file/resource.h"
#include "vesk/plat_src/host/host.h"
#include "vesk/plat_src/machine/machine.h"

#include <cstring>
#include <string>

namespace {
constexpr const char* kSrc = "../vesk/plat_src/graphics/graphics";

// Component levels of the colour cube, level 0 to 5.
constexpr uint32_t kCubeLevel[6] = {0xFF, 0xCC, 0x99, 0x66, 0x33, 0x11};
// Entries 216 to 229 of the default palette, in order.
constexpr uint32_t kExtra[14] = {0x222222, 0x444444, 0x555555, 0x777777, 0x888888,
                                 0xAAAAAA, 0xBBBBBB, 0xDDDDDD, 0xEEEEEE, 0xCCCCCC,
                                 0x880000, 0x880088, 0x008800, 0x008888};
// Indexed by a grey component divided by 16; gives the palette index GFX_ColorToIndex uses for
// exact greys.
constexpr uint16_t kGreyIndex[16] = {255, 215, 216, 190, 217, 218, 165, 219,
                                     220, 50,  221, 222, 25,  223, 224, 0};
// The index offset a blue level adds in GFX_DefaultPaletteEntry's layout: 6 per level within a
// half, plus 108 for levels 3 to 5.
constexpr uint16_t kBlueStep[6] = {0, 6, 12, 108, 114, 120};

// The window's size when the resources name none.
constexpr int32_t kDefaultWidth = 640;
constexpr int32_t kDefaultHeight = 400;
constexpr int32_t kIconSide = 32;
// The program's picture, a BMAP family of 32 x 32 units.
constexpr uint32_t kIconBitmap = 2200;

// Empty means GFX_Start skips the single-instance check.
std::string instance_folder;

// Callback for SYS_SetWindowSizeSource; it answers false whenever there is no module record or
// mainWindow is still null.
bool window_size_source(int32_t* width, int32_t* height) {
    GfxModule* m = GFX_Module();
    return m && m->mainWindow && m->mainWindow->window_rect(nullptr, nullptr, width, height);
}

// The icon drawn in code, a padlock on blue, for a program without its
// bitmap resources.
std::string make_icon() {
    std::string px(kIconSide * kIconSide * 3, '\0');
    for (int y = 0; y < kIconSide; ++y)
        for (int x = 0; x < kIconSide; ++x) {
            // The shackle is a ring of squared radius 36 to 81 around (16, 12), kept above row 16;
            // the body is 18 x 14 pixels, and the keyhole is 2 x 6 pixels inside it.
            int dx = x - 16, dy = y - 12;
            bool shackle = y < 16 && dx * dx + dy * dy <= 81 && dx * dx + dy * dy >= 36;
            bool body = x >= 7 && x < 25 && y >= 14 && y < 28;
            bool hole = x >= 15 && x < 17 && y >= 18 && y < 24;
            uint32_t c = hole ? 0x202020 : (body || shackle) ? 0xE8C040 : 0x1E3C8C;
            // Host byte order: blue, green, red.
            char* p = &px[(y * kIconSide + x) * 3];
            p[0] = static_cast<char>(c & 0xFF);
            p[1] = static_cast<char>((c >> 8) & 0xFF);
            p[2] = static_cast<char>(c >> 16);
        }
    return px;
}

// The window icon: the program's bitmap on white, which shows where the
// bitmap lets the background through; the drawn icon when the bitmap is
// missing or cannot be drawn. Host layout (blue, green, red).
std::string program_icon() {
    GfxModule* m = GFX_Module();
    Surface* s = nullptr;
    // No window exists yet, so this is a plain memory surface at one pixel
    // per unit; its palette indices become colours afterwards (the bitmap
    // drawer converts rows to palette depths, not to 24 bits).
    if (!m || SURF_Create(&s, kIconSide, kIconSide, 8, 256) != 0) return make_icon();
    // White under the bitmap means the parts it leaves undrawn read as white afterwards.
    const uint8_t white = static_cast<uint8_t>(GFX_ColorToIndex(0xFFFFFF));
    for (int y = 0; y < kIconSide; ++y) std::memset(s->pixels + y * s->rowBytes, white, kIconSide);
    Err err = BMP_Draw(s, nullptr, kIconBitmap, 0, 0, 0);
    std::string px;
    if (err == 0) {
        px.resize(kIconSide * kIconSide * 3);
        for (int y = 0; y < kIconSide; ++y)
            for (int x = 0; x < kIconSide; ++x) {
                // Reads m->palette, so GFX_Start must set the palette before building the icon.
                uint32_t c = m->palette[s->pixels[y * s->rowBytes + x]];
                char* to = &px[(y * kIconSide + x) * 3];
                to[0] = static_cast<char>(c & 0xFF);
                to[1] = static_cast<char>((c >> 8) & 0xFF);
                to[2] = static_cast<char>(c >> 16);
            }
    }
    SURF_Free(&s);
    return err == 0 ? px : make_icon();
}

// A decimal text resource; 0 when it is missing.
int32_t read_number(FourCC name) {
    char buffer[50] = "";
    RES_GetString(buffer, sizeof buffer, name);
    return STR_ToInt(buffer);
}

void fill_pixel_values(uint32_t color, uint16_t* index, int16_t* g4, int16_t* g2, int16_t* g1,
                       int16_t* grey, uint16_t* v555) {
    GfxModule* m = GFX_Module();
    // Under a custom palette the index output is left as the caller's previous value.
    if (!m || !m->customPalette) *index = GFX_ColorToIndex(color);
    *v555 = GFX_ColorTo555(color);
    // s runs from 0 to 765 and the grey levels are inverted: white gives g4 = 15 - 16 * 765 / 768
    // = 0 and black gives 15. Mid grey (s = 384) gives g1 = 1 - 1 = 0. grey itself is not
    // inverted.
    int32_t s =
        static_cast<int32_t>(((color >> 16) & 0xFF) + ((color >> 8) & 0xFF) + (color & 0xFF));
    *g4 = static_cast<int16_t>(15 - 16 * s / 768);
    *g2 = static_cast<int16_t>(3 - 4 * s / 768);
    *g1 = static_cast<int16_t>(1 - 2 * s / 768);
    *grey = static_cast<int16_t>(s / 3);
}
} // namespace

// The cube index is 108 * blueHigh + 18 * red + 6 * (blue % 3) + green. Index 0 is 0xFFFFFF, and
// index 215 gives red, green and blue all at level 5, 0x111111. Indices 230 to 255 and
// out-of-range values give 0.
uint32_t GFX_DefaultPaletteEntry(int index) {
    if (index < 0 || index > 255) return 0;
    if (index < 216) {
        int blueHigh = index >= 108;
        int rest = index - 108 * blueHigh;
        int red = rest / 18, blue = (rest % 18) / 6 + 3 * blueHigh, green = rest % 6;
        return kCubeLevel[red] << 16 | kCubeLevel[green] << 8 | kCubeLevel[blue];
    }
    if (index < 230) return kExtra[index - 216];
    return 0;
}

uint16_t GFX_ColorToIndex(uint32_t color) {
    uint32_t r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
    // Pure black is caught before the grey test.
    if ((color & 0xFFFFFF) == 0) return 255;
    if (r == g && g == b) return kGreyIndex[r / 16];
    // Each component is quantised by 45 into levels 0 to 5, and the result is subtracted from 215
    // because level 0 of the cube is 0xFF; 0xFF0000 gives 215 - 90 = 125, which is 0xFF1111.
    return static_cast<uint16_t>(215 - 18 * (r / 45) - kBlueStep[b / 45] - g / 45);
}

uint16_t GFX_ColorTo555(uint32_t color) {
    uint32_t r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
    return static_cast<uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
}

GfxModule* GFX_Module() {
    GfxModule* m = nullptr;
    // Null whenever the globals lookup fails, which callers use as "not started".
    return MEM_GlobalsGet(&m, keyGraphics) == 0 ? m : nullptr;
}

void GFX_SetInstanceFolder(const char* hostFolder) {
    instance_folder = hostFolder ? hostFolder : "";
}

void GFX_SetPalette(const uint32_t* table) {
    GfxModule* m = GFX_Module();
    if (!m) return;
    for (int i = 0; i < 256; ++i)
        m->palette[i] = table ? table[i] : GFX_DefaultPaletteEntry(i);
    m->customPalette = table ? 1 : 0;
    for (int i = 0; i < 256; ++i) {
        uint32_t c = m->palette[i];
        // The same top five bits per component as GFX_ColorTo555: 0xFF8000 gives 0x7C00 | 0x200 =
        // 0x7E00.
        m->palette555[i] =
            static_cast<uint16_t>(((c >> 9) & 0x7C00) | ((c >> 6) & 0x3E0) | ((c >> 3) & 0x1F));
    }
    // Window-backed surfaces are always 24 bits deep here, so no surface
    // carries a colour table that would need the new palette.
}

Err GFX_Start() {
    GfxModule* m = nullptr;
    // The record and its empty surface list come first, because the palette and program_icon read
    // it.
    if (Err err = MEM_GlobalsNew(&m, keyGraphics)) return err;
    NODE_ListInit(&m->surfaces);
    GFX_SetPalette(nullptr);

    char title[50] = "Brightfen";
    RES_GetString(title, sizeof title, FCC("NAME"));

    // The check runs before any window exists; failing it deletes the record, so GFX_Module is
    // null again.
    if (!instance_folder.empty() && !HOST_SingleInstance(instance_folder.c_str())) {
        MEM_GlobalsDelete(keyGraphics);
        return errFail;
    }
    std::string icon = program_icon();
    // Rows of 32 pixels at 3 bytes each are 96 bytes.
    HostPixels iconPixels{reinterpret_cast<uint8_t*>(icon.data()), kIconSide * 3, kIconSide,
                          kIconSide};
    Host& host = HOST();
    char appId[64] = "";
    // The application id is set only when the WMCL resource gives a non-empty string.
    if (RES_GetString(appId, sizeof appId, FCC("WMCL")) > 0) host.set_app_id(appId);
    if (!host.create_window(title, kDefaultWidth, kDefaultHeight, &iconPixels)) {
        // A failed window gives up the instance lock and the record, so no failure path leaves
        // either behind.
        HOST_ReleaseInstance();
        MEM_GlobalsDelete(keyGraphics);
        return errGfxFail;
    }
    // Set only after the window exists, so window_size_source reports false until now.
    m->mainWindow = &host;
    int32_t width = read_number(FCC("SWID")), height = read_number(FCC("SHEI"));
    // The resource size is applied only when both values are positive.
    if (width > 0 && height > 0) host.move_window(0, 0, width, height);
    host.set_window_title(title);
    SYS_SetWindowSizeSource(window_size_source);
    return errNone;
}

void GFX_Stop() {
    GfxModule* m = GFX_Module();
    if (!m) return;
    // The callback is unregistered first, so nothing asks for the window size while it is torn
    // down.
    SYS_SetWindowSizeSource(nullptr);
    // Surfaces outlive the module; taking them off its list lets a later
    // SURF_Free run without touching the deleted record.
    while (!NODE_ListEmpty(&m->surfaces)) {
        // Relies on each surface's list node sitting at its start, so the list's next pointer is
        // the surface itself.
        Surface* s = reinterpret_cast<Surface*>(m->surfaces.next);
        s->module = nullptr;
        NODE_Unlink(&s->node);
    }
    if (m->mainWindow) m->mainWindow->destroy_window();
    HOST_ReleaseInstance();
    MEM_GlobalsDelete(keyGraphics);
}

Err GFX_DrawStateNew(DrawState** out) {
    DrawState* s = nullptr;
    *out = nullptr;
    // On failure *out stays null and the allocator's error is returned.
    if (Err err = MEM_Alloc(&s, sizeof(DrawState), 0, true, 0, kSrc, __LINE__)) return err;
    GFX_DrawStateInit(s);
    *out = s;
    return errNone;
}

void GFX_DrawStateFree(DrawState** var) {
    if (var && *var) MEM_Free(var, 0, kSrc, __LINE__);
}

void GFX_DrawStateInit(DrawState* s) {
    *s = DrawState{};
    // The values are what the colour setters give black on white; the back 4-, 2- and 1-bit greys
    // keep their 0 from the reset above.
    s->foreground = 0;
    s->background = 0xFFFFFF;
    s->foreIndex = 255;
    s->backIndex = 0;
    s->foreGrey4 = 15;
    s->foreGrey2 = 3;
    s->foreGrey1 = 1;
    s->foreGrey = 0;
    s->backGrey = 255;
    s->fore555 = 0x0000;
    s->back555 = 0xFFFF;
    // Tab stops every 20 layout units at the display scale.
    s->tabWidth = static_cast<int16_t>(SYS_GetFeature(sysFeatureTextScale) * 20 / 256);
}

void GFX_DrawStateCopy(DrawState* dst, const DrawState* src) {
    if (dst && src) *dst = *src;
}

void GFX_SetForeColor(DrawState* s, uint32_t color) {
    // Drops the top byte, so colours are stored as 0x00RRGGBB.
    color &= 0xFFFFFF;
    fill_pixel_values(color, &s->foreIndex, &s->foreGrey4, &s->foreGrey2, &s->foreGrey1,
                      &s->foreGrey, &s->fore555);
    s->foreground = color;
}

void GFX_SetBackColor(DrawState* s, uint32_t color) {
    color &= 0xFFFFFF;
    fill_pixel_values(color, &s->backIndex, &s->backGrey4, &s->backGrey2, &s->backGrey1,
                      &s->backGrey, &s->back555);
    s->background = color;
}

uint32_t GFX_GetForeColor(const DrawState* s) {
    return s->foreground;
}
uint32_t GFX_GetBackColor(const DrawState* s) {
    return s->background;
}
uint32_t GFX_GetFont(const DrawState* s) {
    return s->font;
}
void GFX_SetFont(DrawState* s, uint32_t font) {
    s->font = font;
}
int16_t GFX_GetWidthLimit(const DrawState* s) {
    return s->widthLimit;
}
void GFX_SetWidthLimit(DrawState* s, int16_t limit) {
    s->widthLimit = limit;
}
int16_t GFX_GetLineWidth(const DrawState* s) {
    return s->lineWidth;
}

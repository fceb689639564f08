/*
 * Opens sans-serif faces through fontconfig and SDL_ttf, then measures and draws text with them
 * after converting it to UTF-8. HOST_FontOpen first looks in a cache keyed by cell height and
 * weight. On a miss it starts SDL_ttf, finds the face file once per weight class, and opens that
 * file at the largest size that fits. Each cached HostFont counts its references, and
 * HOST_FontRelease erases the entry when the count reaches zero, which closes the face. Drawing
 * renders the text white and uses each glyph pixel's alpha as coverage to blend the caller's
 * colour into a blue-green-red buffer.
 */
#include "vesk/plat_src/host/host_fonts.h"

#include "vesk/plat_src/host/text_convert.h"

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// One cache entry. cellHeight (at least 1) and weight are the cache key exactly as asked for,
// boxHeight is the line height the face actually has, and references counts opens not yet
// released.
struct HostFont {
    TTF_Font* ttf = nullptr;
    int32_t cellHeight = 0;
    int32_t weight = 0;
    int32_t boxHeight = 0;
    int32_t references = 0;
};

namespace {

// Families tried in turn; the last is fontconfig's generic name, which
// matches whatever sans-serif face the machine has.
constexpr const char* kFamilies[] = {"Liberation Sans", "DejaVu Sans", "sans-serif"};
// Only two faces exist, but weights stay separate cache keys: 600 and 700 both use the bold face
// yet get two entries.
constexpr int32_t kBoldWeight = 600;

// Deleter for the cache entries, so erasing an entry closes its face before freeing it.
struct FontCloser {
    void operator()(HostFont* f) const {
        if (f->ttf) TTF_CloseFont(f->ttf);
        delete f;
    }
};

// The HostFont objects live on the heap, so the pointers handed out stay valid when the vector
// grows or other entries are erased.
std::vector<std::unique_ptr<HostFont, FontCloser>>& cache() {
    static std::vector<std::unique_ptr<HostFont, FontCloser>> fonts;
    return fonts;
}

// SDL_ttf is started on the first font that misses the cache.
bool ttf_ready() {
    if (TTF_WasInit()) return true;
    return TTF_Init() == 0;
}

// The file of the face fontconfig picks for a family; empty when the match
// is some other family (fontconfig always answers with something).
std::string match_face(const char* family, bool bold) {
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return {};
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Fontconfig requires configuration substitution and defaults before matching, to fill in the
    // fields the pattern leaves open.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return {};
    std::string path;
    FcChar8* matchedFamily = nullptr;
    FcChar8* file = nullptr;
    // The generic name never equals a real family name, so for it any matched file is accepted.
    bool generic = std::strcmp(family, "sans-serif") == 0;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
        (generic || (FcPatternGetString(match, FC_FAMILY, 0, &matchedFamily) == FcResultMatch &&
                     FcStrCmpIgnoreCase(matchedFamily,
                                        reinterpret_cast<const FcChar8*>(family)) == 0)))
        path = reinterpret_cast<const char*>(file);
    // file and matchedFamily point into match, so the path is copied before match is destroyed.
    FcPatternDestroy(match);
    return path;
}

// The face file for a weight, looked up once per weight class.
const std::string& face_path(bool bold) {
    static std::string paths[2];
    static bool looked[2] = {false, false};
    // Index 0 is regular and 1 is bold. looked is set before the search, so a weight whose search
    // found nothing keeps its empty path and is not searched again.
    if (!looked[bold]) {
        // Fontconfig keeps its parsed configuration until FcFini.
        if (!looked[0] && !looked[1]) std::atexit(FcFini);
        looked[bold] = true;
        for (const char* family : kFamilies) {
            paths[bold] = match_face(family, bold);
            if (!paths[bold].empty()) break;
        }
    }
    return paths[bold];
}

// Opens the face at the largest size whose line box fits the cell height
// (size 1 when even that is taller).
TTF_Font* open_sized(const std::string& path, int32_t cellHeight, int32_t* boxHeight) {
    // The first guess is 7/8 of the cell, e.g. cell 16 gives size 14. The loop below shrinks the
    // size while the line is too tall, and the one after grows it while size + 1 still fits.
    int size = std::max(1, cellHeight * 7 / 8);
    TTF_Font* font = TTF_OpenFont(path.c_str(), size);
    if (!font) return nullptr;
    while (size > 1 && TTF_FontHeight(font) > cellHeight) TTF_SetFontSize(font, --size);
    for (;;) {
        // A failed resize also ends the growth at the current size.
        if (TTF_SetFontSize(font, size + 1) != 0 || TTF_FontHeight(font) > cellHeight) break;
        ++size;
    }
    // The last probe left the font at size + 1, which is too tall or failed, so the size is set
    // back.
    TTF_SetFontSize(font, size);
    *boxHeight = TTF_FontHeight(font);
    return font;
}

// Windows-1252 to UTF-8 for the first length characters, stopping at a NUL.
std::string to_utf8(const char* text, int32_t length) {
    if (!text || length <= 0) return {};
    // The length may run past a NUL; strnlen stops the text there.
    size_t n = strnlen(text, static_cast<size_t>(length));
    return cp1252_to_utf8(std::string_view(text, n));
}

// Rounds to nearest: alpha 255 gives exactly the source channel, since (src*255 + 127)/255 == src,
// and alpha 0 leaves the pixel unchanged. rgb[2 - i] reverses red-green-blue into the host order.
void blend(uint8_t* px, uint32_t alpha, const uint8_t rgb[3]) {
    // Host pixels are blue, green, red.
    for (int i = 0; i < 3; ++i) {
        uint32_t src = rgb[2 - i];
        px[i] = static_cast<uint8_t>((src * alpha + px[i] * (255 - alpha) + 127) / 255);
    }
}

} // namespace

// Clamping before the lookup makes heights 0 and 1 share one entry.
HostFont* HOST_FontOpen(int32_t cellHeight, int32_t weight) {
    if (cellHeight < 1) cellHeight = 1;
    for (auto& f : cache())
        if (f->cellHeight == cellHeight && f->weight == weight) {
            ++f->references;
            return f.get();
        }
    // A cache hit returns above without needing SDL_ttf or fontconfig.
    if (!ttf_ready()) return nullptr;
    bool bold = weight >= kBoldWeight;
    const std::string& path = face_path(bold);
    if (path.empty()) return nullptr;
    int32_t box = 0;
    TTF_Font* ttf = open_sized(path, cellHeight, &box);
    if (!ttf) return nullptr;
    // The new entry starts with the one reference this call returns.
    std::unique_ptr<HostFont, FontCloser> font(new HostFont{ttf, cellHeight, weight, box, 1});
    cache().push_back(std::move(font));
    return cache().back().get();
}

// The caller's variable is cleared even when other references remain.
void HOST_FontRelease(HostFont** var) {
    if (!var || !*var) return;
    HostFont* f = *var;
    *var = nullptr;
    if (--f->references > 0) return;
    auto& fonts = cache();
    // Erasing the entry runs FontCloser, which closes the face.
    fonts.erase(std::remove_if(fonts.begin(), fonts.end(),
                               [f](const auto& p) { return p.get() == f; }),
                fonts.end());
}

int32_t HOST_FontOpenCount() { return static_cast<int32_t>(cache().size()); }

int32_t HOST_FontCellHeight(const HostFont* font) { return font ? font->cellHeight : 0; }
int32_t HOST_FontBoxHeight(const HostFont* font) { return font ? font->boxHeight : 0; }

// Returns 0 for empty text or when SDL_ttf fails to measure.
int32_t HOST_FontWidth(HostFont* font, const char* text, int32_t length) {
    if (!font) return 0;
    std::string utf8 = to_utf8(text, length);
    if (utf8.empty()) return 0;
    int w = 0, h = 0;
    if (TTF_SizeUTF8(font->ttf, utf8.c_str(), &w, &h) != 0) return 0;
    return w;
}

int32_t HOST_FontFit(HostFont* font, const char* text, int32_t length, int32_t width,
                     int32_t* outWidth) {
    if (outWidth) *outWidth = 0;
    // outWidth is zeroed first so every early return leaves it at 0.
    if (!font || width <= 0) return 0;
    std::string utf8 = to_utf8(text, length);
    if (utf8.empty()) return 0;
    int extent = 0, count = 0;
    if (TTF_MeasureUTF8(font->ttf, utf8.c_str(), width, &extent, &count) != 0) return 0;
    // Every character is one code point, so the count indexes the original
    // text. Measure the prefix as one string: that is the width it is drawn
    // with, and the engine's estimate may differ from it by kerning.
    int32_t n = count;
    int32_t w = HOST_FontWidth(font, text, n);
    while (n > 0 && w > width) w = HOST_FontWidth(font, text, --n);
    if (outWidth) *outWidth = w;
    return n;
}

int32_t HOST_FontDraw(HostFont* font, const char* text, int32_t length, const HostPixels& dst,
                      int32_t x, int32_t y, int32_t clipLeft, int32_t clipTop, int32_t clipRight,
                      int32_t clipBottom, uint32_t color) {
    if (!font || !dst.pixels) return 0;
    std::string utf8 = to_utf8(text, length);
    if (utf8.empty()) return 0;
    // White text makes the surface's alpha the pure coverage; the colour is applied later in
    // blend.
    SDL_Surface* glyphs = TTF_RenderUTF8_Blended(font->ttf, utf8.c_str(), SDL_Color{255, 255, 255, 255});
    if (!glyphs) return 0;
    // The full text width is returned even when clipping leaves nothing visible or the lock fails.
    int32_t drawn = glyphs->w;
    // Intersects the clip rectangle, the text rectangle and the buffer. E.g. x = -5 with clipLeft
    // 0 gives left 0, which reads source column 5.
    int32_t left = std::max({clipLeft, x, 0}), top = std::max({clipTop, y, 0});
    int32_t right = std::min({clipRight, x + glyphs->w, dst.width});
    int32_t bottom = std::min({clipBottom, y + glyphs->h, dst.height});
    if (right > left && bottom > top && SDL_LockSurface(glyphs) == 0) {
        const uint8_t rgb[3] = {static_cast<uint8_t>(color >> 16), static_cast<uint8_t>(color >> 8),
                                static_cast<uint8_t>(color)};
        const SDL_PixelFormat* fmt = glyphs->format;
        for (int32_t row = top; row < bottom; ++row) {
            const uint32_t* src = reinterpret_cast<const uint32_t*>(
                static_cast<const uint8_t*>(glyphs->pixels) + (row - y) * glyphs->pitch);
            // Destination pixels are 3 bytes each, rows rowBytes apart; the source row is offset
            // by y.
            uint8_t* out = dst.pixels + row * dst.rowBytes;
            for (int32_t col = left; col < right; ++col) {
                // Masking and shifting with the surface's own format finds alpha whatever the byte
                // order.
                uint32_t alpha = (src[col - x] & fmt->Amask) >> fmt->Ashift;
                if (alpha) blend(out + col * 3, alpha, rgb);
            }
        }
        SDL_UnlockSurface(glyphs);
    }
    SDL_FreeSurface(glyphs);
    return drawn;
}

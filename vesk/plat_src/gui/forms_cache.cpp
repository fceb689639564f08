// The layout cache: what the fitting found for a form at a window size, so
// that the search runs once per form, resource contents and window size.
// Records are 22 bytes in the host's (little-endian) byte order, no header.
#include "vesk/plat_src/gui/forms.h"

#include "vesk/common/strings.h"
#include "vesk/plat_src/file/fileio.h"
#include "vesk/plat_src/text/fonts.h"

#include <cstring>
#include <vector>

namespace {

// Each record holds, at these byte offsets: resource id (0), checksum (4), resource type (8),
// window width (12) and height (14), then the spacing (16), form height (18) and form width (20)
// found for them.
constexpr size_t kRecordSize = 22;

// The file name carries the value of font option 2, or 100 when that is 0, so each value of that
// option keeps its own cache file.
void cache_name(char* out, int32_t size) {
    const int16_t textSize = FNT_GetOption(2) ? FNT_GetOption(2) : 100;
    STR_Printf(out, size, "Cached_Forms_Data_%t_%hd.dat", FCC("VxRb"), textSize);
}

// Builds the value least significant byte first, so the file reads the same whatever the host's
// byte order; get16 and the put helpers use the same order.
uint32_t get32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
// Bit 15 becomes the sign: the bytes 0xFE 0xFF read as -2.
int16_t get16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put16(uint8_t* p, int16_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>((static_cast<uint16_t>(v) >> 8) & 0xFF);
}

// The whole file, or nothing when it cannot be read; a trailing partial
// record is dropped.
std::vector<uint8_t> read_cache() {
    char name[64];
    cache_name(name, sizeof name);
    std::vector<uint8_t> data;
    FileRef* f = nullptr;
    // An unopenable file gives an empty vector, so a lookup misses and a store starts a new file
    // with a single record.
    if (FILE_Open(&f, volDocuments, "!", name, fileModeRead) != 0) return data;
    // The size comes from seeking to the end; a negative or zero size skips the read.
    FILE_Seek(f, 0, fileSeekEnd);
    const int32_t size = FILE_Tell(f);
    FILE_Seek(f, 0, fileSeekStart);
    if (size > 0) {
        data.resize(static_cast<size_t>(size));
        const int32_t got = FILE_Read(f, data.data(), size);
        // A failed read keeps nothing and a short read keeps only the bytes that arrived.
        data.resize(got > 0 ? static_cast<size_t>(got) : 0);
    }
    FILE_Close(&f);
    // Only whole records are kept: 50 bytes become 44, two records.
    data.resize(data.size() - data.size() % kRecordSize);
    return data;
}

// The checksum is not part of the key, so a store after the resource changed overwrites the old
// record instead of adding a second one.
bool same_key(const uint8_t* rec, const Form* form, int16_t winW, int16_t winH) {
    return get32(rec) == form->resourceId && get32(rec + 8) == form->resourceType &&
           get16(rec + 12) == winW && get16(rec + 14) == winH;
}

} // namespace

// Bytes are added as signed values on top of size × 65536. For example, two bytes 0x01 and 0xFF
// give 131072 + 1 - 1 = 0x20000, and the result is 0x20000 ^ 0xAAAA = 0x2AAAA.
uint32_t GUI_FormChecksum(const uint8_t* bytes, uint32_t size) {
    uint32_t sum = size * 65536u;
    for (uint32_t i = 0; i < size; i++)
        sum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(bytes[i])));
    return sum ^ 0xAAAAu;
}

bool GUI_FormCacheLookup(const Form* form, int16_t winW, int16_t winH, int16_t* spacing,
                         int16_t* height, int16_t* width) {
    const std::vector<uint8_t> data = read_cache();
    for (size_t pos = 0; pos + kRecordSize <= data.size(); pos += kRecordSize) {
        const uint8_t* rec = data.data() + pos;
        // A key match with another checksum means the resource changed since the store, so the
        // record is not used.
        if (!same_key(rec, form, winW, winH) || get32(rec + 4) != form->checksum) continue;
        const int16_t h = get16(rec + 18), w = get16(rec + 20);
        // Widths or heights of 10 or less are treated as unusable, and the scan goes on to later
        // records.
        if (w <= 10 || h <= 10) continue;
        *spacing = get16(rec + 16);
        *height = h;
        *width = w;
        return true;
    }
    return false;
}

void GUI_FormCacheStore(const Form* form, int16_t winW, int16_t winH) {
    std::vector<uint8_t> data = read_cache();
    uint8_t* rec = nullptr;
    for (size_t pos = 0; pos + kRecordSize <= data.size(); pos += kRecordSize) {
        if (same_key(data.data() + pos, form, winW, winH)) {
            rec = data.data() + pos;
            break;
        }
    }
    // A new record is appended with its key; an existing one keeps its key bytes and has
    // everything else rewritten below.
    if (!rec) {
        data.resize(data.size() + kRecordSize);
        rec = data.data() + data.size() - kRecordSize;
        put32(rec, form->resourceId);
        put32(rec + 8, form->resourceType);
        put16(rec + 12, winW);
        put16(rec + 14, winH);
    }
    put32(rec + 4, form->checksum);
    put16(rec + 16, form->spacing);
    put16(rec + 18, form->rect.height);
    put16(rec + 20, form->rect.width);

    char name[64];
    cache_name(name, sizeof name);
    // The whole file is deleted and written out again; open or write failures are not reported, so
    // the fit simply runs again next time.
    FILE_Delete(volDocuments, "!", name);
    FileRef* f = nullptr;
    if (FILE_Open(&f, volDocuments, "!", name, fileModeWrite) != 0) return;
    FILE_Write(f, data.data(), static_cast<int32_t>(data.size()));
    FILE_Close(&f);
}

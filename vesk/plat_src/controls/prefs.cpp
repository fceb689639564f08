/*
 * Keeps the main window's rectangle and the application's preference block in files of the
 * application's folder on volDocuments, both named from kAppCreator. The window file is text
 * written by FILE_Printf and read back with scan_short. The block file is a 12-byte header plus
 * the block, built in one allocated buffer and handed to PREF_ReplaceAppFile, which writes a
 * ".new" file and renames it over the old one. PREF_Load first calls PREF_DropReplacement, so a
 * ".new" left by a save cut short before its rename does not stay beside the file in force.
 */
#include "vesk/plat_src/controls/prefs.h"

#include "vesk/common/memory.h"
#include "vesk/common/strings.h"
#include "vesk/plat_src/file/fileio.h"

#include <cstring>
#include <strings.h>

namespace {

// Source tag passed with __LINE__ to MEM_Alloc and MEM_Free.
constexpr const char* kSrc = "../vesk/plat_src/controls/input";
constexpr const char* kAppDir = "!";
// Four bytes "PREF", u16 version, u16 reserved, u32 block size: 4 + 2 + 2 + 4 = 12.
constexpr int32_t kPrefHeader = 12;
// Holds either file name with its terminator; the ".new" name gets eight bytes more.
constexpr int32_t kNameMax = 64;

void window_file_name(char* name) {
    STR_Printf(name, kNameMax, "Window_Preferences_%t", kAppCreator);
}

void prefs_file_name(char* name) {
    STR_Printf(name, kNameMax, "Saved_Preferences_%t", kAppCreator);
}

// Reads a signed decimal number after optional blanks, as %hd would, and
// keeps its low 16 bits.
bool scan_short(const char*& p, int16_t* out) {
    // Overflow wraps instead of failing: "70000" gives 70000 & 0xFFFF = 4464.
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
        ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (*p < '0' || *p > '9') return false;
    uint32_t v = 0;
    while (*p >= '0' && *p <= '9')
        v = v * 10 + static_cast<uint32_t>(*p++ - '0');
    // Negation in unsigned arithmetic, so "-5" becomes 0xFFFFFFFB, whose low 16 bits 0xFFFB read
    // back as -5.
    if (negative) v = 0u - v;
    *out = static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF));
    return true;
}

// Little-endian, the order PREF_Load reads the version back in.
void put_le16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put_le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

bool PREF_WindowLoad(Rect* out) {
    char name[kNameMax];
    window_file_name(name);
    FileRef* file = nullptr;
    if (FILE_Open(&file, volDocuments, kAppDir, name, fileModeRead) != 0) return false;
    // One byte more than the read can fill, so text[got] below always lands inside the buffer.
    char text[kWindowPrefsMax + 1] = {};
    int32_t got = FILE_Read(file, text, kWindowPrefsMax);
    FILE_Close(&file);
    // An empty file and a failed read both leave *out alone.
    if (got <= 0) return false;
    text[got] = '\0';
    int16_t v[4];
    const char* p = text;
    for (int16_t& n : v)
        if (!scan_short(p, &n)) return false;
    // Width and height must exceed 50: 51 passes, 50 fails.
    if (v[0] < 0 || v[1] < 0 || v[2] <= 50 || v[3] <= 50) return false;
    // A null out only checks that a plausible rectangle is saved.
    if (out) *out = Rect{v[0], v[1], v[2], v[3]};
    return true;
}

Err PREF_WindowSave(const Rect& window) {
    char name[kNameMax];
    window_file_name(name);
    FileRef* file = nullptr;
    Err err = FILE_Open(&file, volDocuments, kAppDir, name, fileModeWrite);
    if (err != 0) return err;
    err = FILE_Printf(file, nullptr, 0, "%hd %hd %hd %hd ", window.left, window.top, window.width,
                      window.height);
    FILE_Close(&file);
    return err;
}

Err PREF_Load(void* block, int32_t size, uint16_t version) {
    char name[kNameMax];
    prefs_file_name(name);
    PREF_DropReplacement(name);
    FileRef* file = nullptr;
    // Any failure to open, whatever its cause, is reported as errPrefNotFound.
    if (FILE_Open(&file, volDocuments, kAppDir, name, fileModeRead) != 0) return errPrefNotFound;
    uint8_t header[kPrefHeader];
    Err err = 0;
    if (FILE_Read(file, header, kPrefHeader) != kPrefHeader ||
        std::memcmp(header, "PREF", 4) != 0) {
        err = errPrefNotFound;
    } else if ((header[4] | header[5] << 8) != version) {
        err = errPrefBadVersion;
    } else {
        uint32_t saved = static_cast<uint32_t>(header[8]) | static_cast<uint32_t>(header[9]) << 8 |
                         static_cast<uint32_t>(header[10]) << 16 |
                         static_cast<uint32_t>(header[11]) << 24;
        // Example: saved 40, size 64 reads 40 bytes and leaves the last 24 of block untouched; a
        // negative size reads nothing.
        int32_t want = size < 0 ? 0 : size;
        if (saved < static_cast<uint32_t>(want)) want = static_cast<int32_t>(saved);
        if (want > 0 && block) FILE_Read(file, block, want);
    }
    FILE_Close(&file);
    return err;
}

Err PREF_Save(const void* block, int32_t size, uint16_t version) {
    // Rejected before any file or memory is touched.
    if (size < 0 || (size > 0 && !block)) return errFileBadVolume;
    char name[kNameMax];
    prefs_file_name(name);
    // One buffer so that the file is written in one piece.
    uint8_t header[kPrefHeader] = {'P', 'R', 'E', 'F'};
    put_le16(header + 4, version);
    put_le16(header + 6, 0);
    put_le32(header + 8, static_cast<uint32_t>(size));
    void* whole = nullptr;
    // Header and block are copied into one buffer so PREF_ReplaceAppFile writes the file with a
    // single FILE_Write.
    Err err = MEM_Alloc(&whole, kPrefHeader + size, 0, false, 0, kSrc, __LINE__);
    if (err != 0) return err;
    std::memcpy(whole, header, kPrefHeader);
    if (size > 0)
        std::memcpy(static_cast<uint8_t*>(whole) + kPrefHeader, block, static_cast<size_t>(size));
    err = PREF_ReplaceAppFile(name, whole, kPrefHeader + size);
    // The copy of the settings is cleared before its memory goes back to the allocator.
    explicit_bzero(whole, static_cast<size_t>(kPrefHeader + size));
    MEM_Free(&whole, 0, kSrc, __LINE__);
    return err;
}

namespace {

void replacement_name(char* temp, int32_t size, const char* name) {
    STR_Printf(temp, size, "%s.new", name);
}

} // namespace

void PREF_DropReplacement(const char* name) {
    char temp[kNameMax + 8];
    replacement_name(temp, static_cast<int32_t>(sizeof temp), name);
    if (FILE_Exists(volDocuments, kAppDir, temp)) FILE_Delete(volDocuments, kAppDir, temp);
}

// Order matters: write, flush, close, then rename. The name keeps the old contents until the
// rename, and any failure removes the temporary file.
Err PREF_ReplaceAppFile(const char* name, const void* data, int32_t size) {
    char temp[kNameMax + 8];
    replacement_name(temp, static_cast<int32_t>(sizeof temp), name);
    // Clears a leftover of an earlier cut-short replacement; its result is ignored because usually
    // there is none.
    FILE_Delete(volDocuments, kAppDir, temp);
    FileRef* file = nullptr;
    Err err = FILE_Open(&file, volDocuments, kAppDir, temp, fileModeWrite);
    if (err != 0) return err;
    if (size > 0 && FILE_Write(file, data, size) != size) err = errFileWriteFailed;
    // Flushing comes after a complete write, so the rename only ever exposes data the file layer
    // has accepted.
    if (err == 0) err = FILE_Flush(file);
    FILE_Close(&file);
    // After a failed rename the old file stays in force.
    if (err == 0) err = FILE_Rename(volDocuments, kAppDir, temp, name);
    if (err != 0) FILE_Delete(volDocuments, kAppDir, temp);
    return err;
}

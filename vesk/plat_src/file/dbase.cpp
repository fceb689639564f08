// Palm database files: per-database state, recognising databases, the
// header fields, the record list and record attributes.
#include "vesk/plat_src/file/dbase_internal.h"

#include "vesk/common/memory.h"
#include "vesk/plat_src/host/text_convert.h"

#include <cstring>
#include <string>

namespace dbase {
namespace {

constexpr const char* kSrc = "../vesk/plat_src/file/dbase";
constexpr uint32_t kNewDbDate = 0x33B8BDA5;
// Zeros come from this one constant block, so write_zeros needs no buffer the size of its span.
constexpr int32_t kZeroPiece = 32768;
const uint8_t zero_piece[kZeroPiece] = {};

// Library attribute bit -> file attribute bit.
struct AttrPair {
    uint16_t lib;
    uint16_t file;
};
// One row per library attribute bit; file_to_lib and lib_to_file both walk this table.
constexpr AttrPair kAttrMap[] = {
    {dbAttrReadOnly, 0x0002},       {dbAttrBackup, 0x0008},     {dbAttrResetAfterInstall, 0x0020},
    {dbAttrCopyPrevention, 0x0040}, {dbAttrResource, 0x0001},   {dbAttrHidden, 0x0100},
    {dbAttrStream, 0x0080},         {dbAttrRecyclable, 0x0400}, {dbAttrBundle, 0x0800},
    {dbAttrLaunchableData, 0x0200}, {dbAttrOkToInstallNewer, 0x0010},
    {dbAttrAppInfoDirty, 0x0004},
};
// File bits that the library word never changes.
constexpr uint16_t kFileBitsKept = 0xF001;

// Big-endian, as the Palm header and record list store their numbers.
uint16_t get16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
uint32_t get32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
void put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// File bits without a row are dropped: file 0x0009 gives dbAttrResource | dbAttrBackup.
uint16_t file_to_lib(uint16_t file) {
    uint16_t lib = 0;
    for (const AttrPair& p : kAttrMap)
        if (file & p.file) lib |= p.lib;
    return lib;
}

// dbAttrResource is never written from the library word; file bit 0x0001 is among kFileBitsKept,
// so DB_SetInfo cannot switch a file between records and resources.
uint16_t lib_to_file(uint16_t lib) {
    uint16_t file = 0;
    for (const AttrPair& p : kAttrMap)
        if ((lib & p.lib) && p.lib != dbAttrResource) file |= p.file;
    return file;
}

// The name the file was opened under: the last part of its host path, or
// the name kept in the FileRef on the RAM disk.
const char* opened_name(const DbRef* db) {
    const char* path = FILE_HostPath(db);
    if (path != nullptr && path[0] != '\0') {
        const char* slash = std::strrchr(path, '/');
        return slash != nullptr ? slash + 1 : path;
    }
    return db->name;
}

// The file's name as the program spells it, for the header of a new
// database: host names are UTF-8, the program's text is Windows-1252.
std::string program_name(const DbRef* db) {
    const char* path = FILE_HostPath(db);
    if (path != nullptr && path[0] != '\0') return utf8_to_cp1252(opened_name(db));
    return db->name;
}

bool fold_eq(char c, char a, char b) { return c == a || c == b; }

// A data offset of a sound record list: not inside the list, not past the
// end of the file, not below the offset before it (prev; the list's end
// for the first record).
bool offset_sound(uint32_t offset, uint32_t prev, int32_t fileSize) {
    return offset >= prev && offset <= uint32_t(fileSize);
}

// The cached count, the list window and the structure verdict are read again on the next use;
// dbKind is left as it was.
void forget_structure(DbState* st) {
    st->countValid = false;
    st->winCount = 0;
    st->structureKnown = false;
}

// ".pdb", ".prc", ".pdc", ".prb" in any letter case.
bool has_database_extension(const char* name, bool* hasOther) {
    size_t len = std::strlen(name);
    *hasOther = len >= 4 && name[len - 4] == '.';
    if (!*hasOther) return false;
    const char* e = name + len - 3;
    // The extra '\0' tests are needed because strchr also finds a string's terminator.
    return fold_eq(e[0], 'p', 'P') && (std::strchr("rRdD", e[1]) != nullptr && e[1] != '\0') &&
           (std::strchr("cCbB", e[2]) != nullptr && e[2] != '\0');
}

void close_hook(FileRef* ref);

} // namespace

// A zero length succeeds without touching the file; a negative offset or length fails. When
// image_of gives an image it serves the read. The file position moves, so the public calls restore
// it afterwards.
bool read_at(DbRef* db, int32_t off, void* buf, int32_t len) {
    if (len <= 0) return len == 0;
    if (off < 0) return false;
    if (DbState* st = image_of(db)) return image_read(db, st, off, buf, len);
    FILE_Seek(db, off, fileSeekStart);
    return FILE_Read(db, buf, len) == len;
}

// Same rules as read_at, for writing.
bool write_at(DbRef* db, int32_t off, const void* buf, int32_t len) {
    if (len <= 0) return len == 0;
    if (off < 0) return false;
    if (DbState* st = image_of(db)) return image_write(db, st, off, buf, len);
    FILE_Seek(db, off, fileSeekStart);
    return FILE_Write(db, buf, len) == len;
}

// A negative cached size means unknown, and FILE_Size is asked instead.
int32_t file_size(DbRef* db) {
    if (DbState* st = image_of(db)) return st->imageSize;
    return db->size >= 0 ? db->size : FILE_Size(db);
}

// Every opener of the same file, this one included, forgets its structure; the others also forget
// their kind and refresh their size.
void drop_caches(DbState* st) {
    each_opener(st, [st](DbState* s) {
        forget_structure(s);
        if (s == st) return;
        // The header may have changed too (new attributes, a rollback), and
        // a change through another descriptor is not in this one's size.
        s->ref->dbKind = dbKindUnknown;
        FILE_Size(s->ref);
    });
}

// Attaches a DbState to the FileRef at its first use, links it to the file's other openers and
// installs the close hook that frees it. Before returning it runs recovery whenever needsRecovery
// is set. Returns null with *err set for a null db, a failed allocation or a failed recovery.
DbState* state_of(DbRef* db, Err* err) {
    if (db == nullptr) {
        *err = errFileBadVolume;
        return nullptr;
    }
    auto* st = static_cast<DbState*>(db->dbPrivate);
    if (st == nullptr) {
        Err e = MEM_Alloc(&st, int32_t(sizeof(DbState)), 0, true, 0, kSrc, __LINE__);
        if (e != errNone) {
            *err = e;
            return nullptr;
        }
        st->ref = db;
        db->dbPrivate = st;
        db->dbHeldIndex = -1;
        // Another opener may have changed the file since this one opened.
        FILE_Size(db);
        link_state(st);
        FILE_SetCloseHook(close_hook);
        st->needsRecovery = true;
    }
    if (st->needsRecovery) {
        Err e = recover(st);
        if (e != errNone) {
            *err = e;
            return nullptr;
        }
    }
    return st;
}

// The kind is cached once known. RIFF files and files shorter than kDbNewFileSize are never
// databases. A file with a four-character extension is judged by it; otherwise the eight bytes at
// 60 (type and creator) must all be nonzero and the word at 72 zero. Header bit 0x0001 picks
// resources over records. A failure caches nothing, so the next call looks again.
bool recognise(DbRef* db) {
    if (db->dbKind != dbKindUnknown) return true;
    uint8_t magic[4];
    if (read_at(db, 0, magic, 4) && std::memcmp(magic, "RIFF", 4) == 0) return false;
    if (file_size(db) < kDbNewFileSize) return false;
    uint8_t ids[16];
    uint8_t attr[2];
    if (!read_at(db, 60, ids, 16) || !read_at(db, 32, attr, 2)) return false;
    bool hasOther = false;
    bool isDb = has_database_extension(opened_name(db), &hasOther);
    if (!hasOther) {
        isDb = get32(ids + 12) == 0;
        for (int i = 0; i < 8; ++i) isDb = isDb && ids[i] != 0;
    }
    if (!isDb) return false;
    db->dbKind = (get16(attr) & 0x0001) ? dbKindResources : dbKindRecords;
    return true;
}

// Resource entries are 10 bytes: six bytes kept as they are in rest, then the offset. Record
// entries are 8: offset, attribute byte, then the three-byte unique id in rest.
Entry decode_entry(int32_t entrySize, const uint8_t* in) {
    Entry e{};
    if (entrySize == 10) {
        std::memcpy(e.rest, in, 6);
        e.offset = get32(in + 6);
    } else {
        e.offset = get32(in);
        e.attr = in[4];
        std::memcpy(e.rest, in + 5, 3);
    }
    return e;
}

void encode_entry(const Layout& lay, const Entry& e, uint8_t* out) {
    if (lay.entrySize == 10) {
        std::memcpy(out, e.rest, 6);
        put32(out + 6, e.offset);
    } else {
        put32(out, e.offset);
        out[4] = e.attr;
        std::memcpy(out + 5, e.rest, 3);
    }
}

// Unlike scan_structure, the whole list is decoded into lay.entries. errDbDamaged when the list
// passes the file end or an offset fails offset_sound; errFileReadShort when the list cannot be
// read.
Err load_layout(DbRef* db, Layout* out) {
    if (!recognise(db)) return errDbNotDatabase;
    Layout& lay = *out;
    lay.kind = db->dbKind;
    lay.entrySize = lay.kind == dbKindResources ? 10 : 8;
    lay.fileSize = file_size(db);
    uint8_t cnt[2];
    if (lay.fileSize < kDbHeaderSize || !read_at(db, 76, cnt, 2)) return errDbDamaged;
    lay.count = get16(cnt);
    // Example: 3 record entries end the list at kDbHeaderSize + 24.
    lay.listEnd = kDbHeaderSize + int32_t(lay.count) * lay.entrySize;
    if (lay.listEnd > lay.fileSize) return errDbDamaged;
    std::vector<uint8_t> raw(size_t(lay.count) * size_t(lay.entrySize));
    if (!read_at(db, kDbHeaderSize, raw.data(), int32_t(raw.size()))) return errFileReadShort;
    lay.entries.resize(lay.count);
    uint32_t prev = uint32_t(lay.listEnd);
    for (int32_t i = 0; i < lay.count; ++i) {
        Entry e = decode_entry(lay.entrySize, raw.data() + size_t(i) * size_t(lay.entrySize));
        if (!offset_sound(e.offset, prev, lay.fileSize)) return errDbDamaged;
        prev = e.offset;
        lay.entries[size_t(i)] = e;
    }
    return errNone;
}

// The callback sees total len + totalBase and done doneBase plus bytes written, once before the
// first piece and after each one: len 40000 reports 0, 32768 and 40000 over doneBase.
bool write_zeros(DbRef* db, int32_t off, int32_t len, const ProgressRecord* progress) {
    int32_t done = 0;
    if (progress != nullptr && progress->callback != nullptr)
        progress->callback(len + progress->totalBase, progress->doneBase, progress->user);
    while (done < len) {
        int32_t n = len - done < kZeroPiece ? len - done : kZeroPiece;
        if (!write_at(db, off + done, zero_piece, n)) return false;
        done += n;
        if (progress != nullptr && progress->callback != nullptr)
            progress->callback(len + progress->totalBase, done + progress->doneBase,
                               progress->user);
    }
    return true;
}

// The name field is the file's name in the program's spelling, without a ".pdb" of any case, cut
// to kDbNameSize - 1 bytes so the zeroed header keeps a terminator. Attribute 0x0008 maps to
// dbAttrBackup, and offsets 36, 40 and 44 are the creation, modification and backup dates as
// DB_GetInfo reads them. Type and creator are "Data" and "VxRb".
bool write_new_header(DbRef* db) {
    uint8_t h[kDbNewFileSize] = {};
    const std::string given = program_name(db);
    const char* name = given.c_str();
    size_t len = given.size();
    if (len >= 4 && name[len - 4] == '.' && fold_eq(name[len - 3], 'p', 'P') &&
        fold_eq(name[len - 2], 'd', 'D') && fold_eq(name[len - 1], 'b', 'B'))
        len -= 4;
    if (len > size_t(kDbNameSize - 1)) len = size_t(kDbNameSize - 1);
    std::memcpy(h, name, len);
    put16(h + 32, 0x0008);
    put32(h + 36, kNewDbDate);
    put32(h + 40, kNewDbDate);
    put32(h + 44, kNewDbDate);
    put32(h + 48, 1);
    put32(h + 60, FCC("Data"));
    put32(h + 64, FCC("VxRb"));
    return write_at(db, 0, h, kDbNewFileSize);
}

namespace {

// The record count, cached; 0 when the count does not fit the file.
uint16_t cached_count(DbState* st) {
    if (st->countValid) return st->count;
    DbRef* db = st->ref;
    uint16_t count = 0;
    uint8_t cnt[2];
    if (recognise(db) && read_at(db, 76, cnt, 2)) {
        count = get16(cnt);
        int32_t es = db->dbKind == dbKindResources ? 10 : 8;
        // A count whose list would pass the end of the file reads as 0, so no index is in range.
        if (kDbHeaderSize + int32_t(count) * es > file_size(db)) count = 0;
    }
    st->count = count;
    st->countValid = true;
    return count;
}

int32_t entry_size(const DbRef* db) { return db->dbKind == dbKindResources ? 10 : 8; }

// The list entry of index, through the window. False beyond the count.
bool window_entry(DbState* st, uint16_t index, bool needNext, Entry* e, Entry* next) {
    uint16_t count = cached_count(st);
    if (index >= count) return false;
    DbRef* db = st->ref;
    int32_t es = entry_size(db);
    bool haveNext = needNext && index + 1 < count;
    int32_t last = int32_t(index) + (haveNext ? 1 : 0);
    // The window caches up to kWindowEntries raw entries from winFirst. It is reloaded from index
    // when index, or the next entry when asked for, lies outside it: holding 10 through 41, asking
    // 41 with its next reloads from 41.
    if (st->winCount == 0 || index < st->winFirst || last >= st->winFirst + st->winCount) {
        int32_t n = count - index < kWindowEntries ? count - index : kWindowEntries;
        if (!read_at(db, kDbHeaderSize + int32_t(index) * es, st->win, n * es)) {
            // A failed read empties the window so stale entries are not used.
            st->winCount = 0;
            return false;
        }
        st->winFirst = index;
        st->winCount = n;
    }
    *e = decode_entry(es, st->win + (index - st->winFirst) * es);
    if (haveNext) *next = decode_entry(es, st->win + (index + 1 - st->winFirst) * es);
    return true;
}

} // namespace

// A record runs from its offset to the next entry's offset, or to the file end for the last
// record: offsets 100 and 160 make record 0 60 bytes. Fails for an offset inside the list or past
// the record's end.
bool record_span(DbState* st, uint16_t index, int32_t* offset, int32_t* size) {
    Entry e{}, next{};
    if (!window_entry(st, index, true, &e, &next)) return false;
    DbRef* db = st->ref;
    uint16_t count = cached_count(st);
    int32_t fs = file_size(db);
    uint32_t end = index + 1 < count ? next.offset : uint32_t(fs);
    uint32_t listEnd = uint32_t(kDbHeaderSize + int32_t(count) * entry_size(db));
    if (e.offset < listEnd || e.offset > end || end > uint32_t(fs)) return false;
    *offset = int32_t(e.offset);
    *size = int32_t(end - e.offset);
    return true;
}

namespace {

// The checks of load_layout without keeping the list: entries are read 256 at a time into a stack
// buffer. check_structure caches the verdict.
Err scan_structure(DbRef* db) {
    if (!recognise(db)) return errDbNotDatabase;
    const int32_t es = entry_size(db);
    const int32_t fs = file_size(db);
    uint8_t cnt[2];
    if (!read_at(db, 76, cnt, 2)) return errFileReadShort;
    const int32_t count = get16(cnt);
    const int32_t listEnd = kDbHeaderSize + count * es;
    if (listEnd > fs) return errDbDamaged;
    // In pieces, so that a long list is never held whole.
    constexpr int32_t kPiece = 256;
    uint8_t raw[kPiece * kMaxEntrySize];
    uint32_t prev = uint32_t(listEnd);
    for (int32_t first = 0; first < count; first += kPiece) {
        int32_t n = count - first < kPiece ? count - first : kPiece;
        if (!read_at(db, kDbHeaderSize + first * es, raw, n * es)) return errFileReadShort;
        for (int32_t i = 0; i < n; ++i) {
            uint32_t offset = decode_entry(es, raw + i * es).offset;
            if (!offset_sound(offset, prev, fs)) return errDbDamaged;
            prev = offset;
        }
    }
    return errNone;
}

} // namespace

// Only a damaged list counts; a file that is not a database is not damaged.
bool is_damaged(DbState* st) { return check_structure(st) == errDbDamaged; }

// The verdict holds until forget_structure clears structureKnown, as drop_caches does after a
// change.
Err check_structure(DbState* st) {
    if (st->structureKnown) return st->structure;
    Err err = scan_structure(st->ref);
    // A failed read says nothing about the file; the next use asks again.
    if (err != errFileReadShort) {
        st->structure = err;
        st->structureKnown = true;
    }
    return err;
}

namespace {

// After len bytes at offset at of record index's list entry were written,
// every opener's window that holds the entry gets them too.
void patch_windows(DbState* st, uint16_t index, int32_t at, const uint8_t* bytes, int32_t len) {
    // The stride of 8 fits only record lists; both callers first make sure the database holds
    // records.
    each_opener(st, [&](DbState* s) {
        if (s->winCount > 0 && index >= s->winFirst && index < s->winFirst + s->winCount)
            std::memcpy(&s->win[(index - s->winFirst) * 8 + at], bytes, size_t(len));
    });
}

// Runs when a FileRef closes. Unfinished changes are abandoned and the journal, image and held
// record released before the state is unlinked, so other openers' each_opener walks stop reaching
// it before it is freed.
void close_hook(FileRef* ref) {
    forget_journal(ref);
    auto* st = static_cast<DbState*>(ref->dbPrivate);
    if (st == nullptr) return;
    abandon_changes(st);
    release_journal(st);
    image_drop(st);
    detach_held(st);
    unlink_state(st);
    ref->dbPrivate = nullptr;
    MEM_Free(&st, 0, kSrc, __LINE__);
}

} // namespace
} // namespace dbase

using namespace dbase;

// Always errNone once a state exists, with the file position restored. RIFF files report kind
// kDbKindRiff, their bytes 8 to 11 as type and kDbKindRiff as creator; files that are not
// databases report kind 0 and zero fields.
Err DB_GetInfo(DbRef* db, FourCC* kind, char* name, uint16_t* attributes, uint16_t* version,
               uint32_t* modDate, uint32_t* createDate, uint32_t* backupDate, FourCC* type,
               FourCC* creator) {
    Err err = errNone;
    DbState* st = state_of(db, &err);
    if (st == nullptr) return err;
    int32_t keep = FILE_Tell(db);
    uint8_t h[kDbHeaderSize] = {};
    FourCC k = 0;
    uint8_t magic[12] = {};
    if (read_at(db, 0, magic, 4) && std::memcmp(magic, "RIFF", 4) == 0) {
        k = kDbKindRiff;
        if (read_at(db, 8, magic + 8, 4)) std::memcpy(h + 60, magic + 8, 4);
        put32(h + 64, kDbKindRiff);
    } else if (recognise(db) && read_at(db, 0, h, kDbHeaderSize)) {
        k = kDbKindPalm;
    } else {
        std::memset(h, 0, sizeof h);
    }
    if (keep >= 0) FILE_Seek(db, keep, fileSeekStart);
    if (kind != nullptr) *kind = k;
    if (name != nullptr) {
        std::memset(name, 0, kDbNameSize);
        // The output is zeroed and takes at most kDbNameSize - 1 bytes, so it is terminated even
        // when the header's field is not.
        if (k == kDbKindPalm) std::memcpy(name, h, kDbNameSize - 1);
    }
    if (attributes != nullptr) *attributes = k == kDbKindPalm ? file_to_lib(get16(h + 32)) : 0;
    if (version != nullptr) *version = get16(h + 34);
    if (createDate != nullptr) *createDate = get32(h + 36);
    if (modDate != nullptr) *modDate = get32(h + 40);
    if (backupDate != nullptr) *backupDate = get32(h + 44);
    if (type != nullptr) *type = get32(h + 60);
    if (creator != nullptr) *creator = get32(h + 64);
    return errNone;
}

// True when the header already holds every given field: setting them would
// change no byte, so no journal (and none of its disk flushes) is needed.
// Callers that set their identity on every open (the template database at
// each start) then cost no writes.
static bool header_holds(DbRef* db, const char* name, const uint16_t* attributes,
                  const uint16_t* version, const uint32_t* words[5]) {
    uint8_t h[kDbHeaderSize] = {};
    // A file opened for reading only keeps failing as before.
    if (db->mode == fileModeRead || file_size(db) < kDbHeaderSize || !recognise(db) ||
        !read_at(db, 0, h, kDbHeaderSize))
        return false;
    if (name != nullptr) {
        size_t len = std::strlen(name);
        if (len > size_t(kDbNameSize - 1)) len = size_t(kDbNameSize - 1);
        // h[len] must be zero, so a stored name that only starts with name does not match.
        if (std::memcmp(h, name, len) != 0 || h[len] != 0) return false;
    }
    if (attributes != nullptr &&
        get16(h + 32) != uint16_t((get16(h + 32) & kFileBitsKept) | lib_to_file(*attributes)))
        return false;
    if (version != nullptr && get16(h + 34) != *version) return false;
    static constexpr int32_t kWordAt[5] = {36, 40, 44, 60, 64};
    for (int i = 0; i < 5; ++i)
        if (words[i] != nullptr && get32(h + kWordAt[i]) != *words[i]) return false;
    return true;
}

// Journals the first 68 header bytes (or all of a shorter file), writes a new header into an empty
// file, then writes each given field and finishes the journal, or fails it so the saved bytes
// return. Each opener's caches are dropped afterwards and the file position restored.
Err DB_SetInfo(DbRef* db, uint32_t reserved, const char* name, const uint16_t* attributes,
               const uint16_t* version, const uint32_t* modDate, const uint32_t* createDate,
               const uint32_t* backupDate, const FourCC* type, const FourCC* creator) {
    (void)reserved;
    Err err = errNone;
    DbState* st = state_of(db, &err);
    if (st == nullptr) return err;
    int32_t keep = FILE_Tell(db);
    const uint32_t* given[5] = {createDate, modDate, backupDate, type, creator};
    if (header_holds(db, name, attributes, version, given)) {
        FILE_Seek(db, keep < 0 ? 0 : keep, fileSeekStart);
        return errNone;
    }
    // The fields change together or not at all; an empty file first gets
    // the header of a new database under the same journal.
    int32_t size = file_size(db);
    bool created = size == 0;
    if (!created && !recognise(db)) {
        FILE_Seek(db, keep < 0 ? 0 : keep, fileSeekStart);
        return errDbNotDatabase;
    }
    err = journal_begin(st, size);
    // Offsets 0 to 67 cover every field written here, from the name to the creator.
    if (err == errNone && size > 0) err = journal_save(st, 0, size < 68 ? size : 68, nullptr);
    if (err == errNone) err = journal_sync(st);
    if (err == errNone && created) {
        db->dbKind = dbKindUnknown;
        if (!write_new_header(db)) err = errFileWriteFailed;
    }
    if (err == errNone && !recognise(db)) {
        // A new header under a name that does not make a database stays.
        err = journal_finish(st);
        err = err != errNone ? err : errDbNotDatabase;
    } else if (err != errNone) {
        err = journal_fail(st, err);
    }
    if (err != errNone) {
        drop_caches(st);
        FILE_Seek(db, keep < 0 ? 0 : keep, fileSeekStart);
        return err;
    }
    bool ok = true;
    if (name != nullptr) {
        char field[kDbNameSize] = {};
        size_t len = std::strlen(name);
        if (len > size_t(kDbNameSize - 1)) len = size_t(kDbNameSize - 1);
        std::memcpy(field, name, len);
        // Writes the name and one zero only; bytes of the old name after that zero stay in the
        // field.
        ok = ok && write_at(db, 0, field, int32_t(len) + 1);
    }
    uint8_t b[4];
    if (attributes != nullptr) {
        ok = ok && read_at(db, 32, b, 2);
        uint16_t file = uint16_t((get16(b) & kFileBitsKept) | lib_to_file(*attributes));
        put16(b, file);
        ok = ok && write_at(db, 32, b, 2);
    }
    if (version != nullptr) {
        put16(b, *version);
        ok = ok && write_at(db, 34, b, 2);
    }
    const struct {
        const uint32_t* value;
        int32_t at;
    } words[] = {{createDate, 36}, {modDate, 40}, {backupDate, 44}, {type, 60}, {creator, 64}};
    for (const auto& w : words) {
        if (w.value == nullptr) continue;
        put32(b, *w.value);
        ok = ok && write_at(db, w.at, b, 4);
    }
    err = ok ? journal_finish(st) : journal_fail(st, errFileWriteFailed);
    drop_caches(st);
    FILE_Seek(db, keep < 0 ? 0 : keep, fileSeekStart);
    // These fields can change what recognise decides, so the kind is worked out again on the next
    // use.
    if (attributes != nullptr || type != nullptr || creator != nullptr) db->dbKind = dbKindUnknown;
    return err;
}

// 0 also when no state could be had, the same as an empty database.
uint16_t DB_RecordCount(DbRef* db) {
    Err err = errNone;
    DbState* st = state_of(db, &err);
    if (st == nullptr) return 0;
    return cached_count(st);
}

// 0 for an index beyond the count or a list that does not fit, as well as for an empty record.
int32_t DB_RecordSize(DbRef* db, uint16_t index) {
    Err err = errNone;
    DbState* st = state_of(db, &err);
    if (st == nullptr) return 0;
    int32_t offset = 0, size = 0;
    return record_span(st, index, &offset, &size) ? size : 0;
}

// Outputs are zeroed first. Resource databases succeed with zeros. Attribute bits map 0x80
// deleted, 0x40 dirty and 0x10 secret, the low nibble being the category: 0xC3 gives deleted and
// dirty, category 3. An index beyond the count gives errDbRun.
Err DB_RecordGetAttr(DbRef* db, uint16_t index, uint16_t* flags, uint16_t* category) {
    Err err = errNone;
    DbState* st = state_of(db, &err);
    if (st == nullptr) return err;
    if (flags != nullptr) *flags = 0;
    if (category != nullptr) *category = 0;
    if (is_damaged(st)) return errDbDamaged;
    Entry e{}, next{};
    if (!window_entry(st, index, false, &e, &next))
        return recognise(db) ? errDbRun : errDbNotDatabase;
    if (db->dbKind == dbKindResources) return errNone;
    if (flags != nullptr)
        *flags = uint16_t(((e.attr & 0x80) ? dbRecDeleted : 0) | ((e.attr & 0x10) ? dbRecSecret : 0) |
                          ((e.attr & 0x40) ? dbRecDirty : 0));
    if (category != nullptr) *category = e.attr & 0x0F;
    return errNone;
}

// Only the three flag bits and the category change: attr 0x23 with dbRecDeleted and category 5
// becomes 0xA5, keeping 0x20. The byte is written in place without a journal.
Err DB_RecordSetAttr(DbRef* db, uint16_t index, const uint16_t* flags, const uint16_t* category) {
    Err err = errNone;
    DbState* st = state_of(db, &err);
    if (st == nullptr) return err;
    int32_t keep = FILE_Tell(db);
    if (is_damaged(st)) {
        FILE_Seek(db, keep < 0 ? 0 : keep, fileSeekStart);
        return errDbDamaged;
    }
    Entry e{}, next{};
    bool found = window_entry(st, index, false, &e, &next);
    if (!found || db->dbKind == dbKindResources) {
        bool isDb = recognise(db);
        FILE_Seek(db, keep < 0 ? 0 : keep, fileSeekStart);
        return !found && isDb ? errDbRun : errDbNotDatabase;
    }
    uint8_t attr = e.attr;
    if (flags != nullptr) {
        attr &= uint8_t(~(0x80 | 0x10 | 0x40));
        if (*flags & dbRecDeleted) attr |= 0x80;
        if (*flags & dbRecSecret) attr |= 0x10;
        if (*flags & dbRecDirty) attr |= 0x40;
    }
    if (category != nullptr) attr = uint8_t((attr & 0xF0) | (*category & 0x0F));
    bool ok = write_at(db, kDbHeaderSize + int32_t(index) * 8 + 4, &attr, 1);
    // Other openers' windows get the new byte, so their cached entries agree with the file.
    if (ok) patch_windows(st, index, 4, &attr, 1);
    FILE_Seek(db, keep < 0 ? 0 : keep, fileSeekStart);
    return ok ? errNone : errFileWriteFailed;
}

namespace {

// Finds record index's list entry of a record database; on failure *err
// says why and the file position is back where it was.
bool record_entry(DbRef* db, DbState* st, uint16_t index, int32_t keep, Entry* e, Err* err) {
    if (is_damaged(st)) {
        FILE_Seek(db, keep < 0 ? 0 : keep, fileSeekStart);
        *err = errDbDamaged;
        return false;
    }
    Entry next{};
    bool found = window_entry(st, index, false, e, &next);
    if (found && db->dbKind == dbKindRecords) return true;
    bool isDb = recognise(db);
    FILE_Seek(db, keep < 0 ? 0 : keep, fileSeekStart);
    *err = !found && isDb ? errDbRun : errDbNotDatabase;
    return false;
}

} // namespace

// Fails like DB_RecordSetAttr for damaged lists, resource databases and indexes beyond the count.
Err DB_RecordGetUniqueId(DbRef* db, uint16_t index, uint8_t uid[3]) {
    Err err = errNone;
    DbState* st = state_of(db, &err);
    if (st == nullptr) return err;
    int32_t keep = FILE_Tell(db);
    Entry e{};
    if (!record_entry(db, st, index, keep, &e, &err)) return err;
    std::memcpy(uid, e.rest, 3);
    FILE_Seek(db, keep < 0 ? 0 : keep, fileSeekStart);
    return errNone;
}

Err DB_RecordSetUniqueId(DbRef* db, uint16_t index, const uint8_t uid[3]) {
    Err err = errNone;
    DbState* st = state_of(db, &err);
    if (st == nullptr) return err;
    int32_t keep = FILE_Tell(db);
    Entry e{};
    if (!record_entry(db, st, index, keep, &e, &err)) return err;
    // The id occupies bytes 5 to 7 of the record's 8-byte entry.
    bool ok = write_at(db, kDbHeaderSize + int32_t(index) * 8 + 5, uid, 3);
    if (ok) patch_windows(st, index, 5, uid, 3);
    FILE_Seek(db, keep < 0 ? 0 : keep, fileSeekStart);
    return ok ? errNone : errFileWriteFailed;
}

// errNone, errDbDamaged, errDbNotDatabase, or a read error that is not cached and is looked at
// again next time.
Err DB_CheckStructure(DbRef* db) {
    Err err = errNone;
    DbState* st = state_of(db, &err);
    if (st == nullptr) return err;
    int32_t keep = FILE_Tell(db);
    err = check_structure(st);
    FILE_Seek(db, keep < 0 ? 0 : keep, fileSeekStart);
    return err;
}

// Opening only confirms that the file can be read. name must hold kDbNameSize bytes; it receives
// fileName cut to kDbNameSize - 1 bytes, which FILE_CheckName then gets with checkVolume.
Err DB_NameFromFile(int16_t volume, const char* dir, const char* fileName, int16_t checkVolume,
                    char* name) {
    FileRef* f = nullptr;
    Err err = FILE_Open(&f, volume, dir, fileName, fileModeRead);
    if (err != errNone) return err;
    FILE_Close(&f);
    size_t len = std::strlen(fileName);
    if (len > size_t(kDbNameSize - 1)) len = size_t(kDbNameSize - 1);
    std::memcpy(name, fileName, len);
    name[len] = '\0';
    FILE_CheckName(checkVolume, name, true);
    return errNone;
}

// The engine's locations: role file names, folder derivation per other
// installation, sync-time files, replacing copies and stamping.
#include "vesk/common/sysinfo.h"
#include "vesk/vesk_src/utils/cardsync.h"
#include "vesk/vesk_src/utils/cardsync_internal.h"

#include <cstring>
#include <string>

namespace {

constexpr const char kPdb[] = ".PDB";
constexpr int32_t kPdbLength = 4;

const SyncProgressOps* gProgressOps = nullptr;

char fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

bool equal_no_case(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

// The name in the naming of volume to, coming from volume from: ".PDB" is
// added for volumes that keep databases as files and dropped for others.
std::string convert_name(const char* name, int16_t from, int16_t to) {
    std::string s = name ? name : "";
    if (from == to) return s;
    bool pdb = cardsync::has_pdb(s.c_str());
    if (cardsync::keeps_files(to) && !pdb) s += kPdb;
    if (!cardsync::keeps_files(to) && pdb) s.resize(s.size() - kPdbLength);
    return s;
}

bool put_name(const std::string& s, char* out) {
    if (s.size() >= static_cast<size_t>(kSyncNameMax)) {
        out[0] = 0;
        return false;
    }
    std::memcpy(out, s.c_str(), s.size() + 1);
    return true;
}

// Where the suffix stands in name when it ends the name or the part before
// a final ".PDB" (any case); npos otherwise.
size_t suffix_at_end(const std::string& name, const char* suffix) {
    size_t n = std::strlen(suffix);
    if (n == 0) return std::string::npos;
    size_t body = cardsync::has_pdb(name.c_str()) ? name.size() - kPdbLength : name.size();
    if (body < n || !equal_no_case(name.c_str() + body - n, suffix, n)) return std::string::npos;
    return body - n;
}

} // namespace

void SYNC_SetProgressOps(const SyncProgressOps* ops) { gProgressOps = ops; }

namespace cardsync {

const SyncProgressOps* progress_ops() { return gProgressOps; }

void pump() { SYS_DispatchMessages(); }

bool keeps_files(int16_t volume) { return volume >= volRamDisk; }

bool has_pdb(const char* name) {
    size_t n = name ? std::strlen(name) : 0;
    return n >= static_cast<size_t>(kPdbLength) &&
           equal_no_case(name + n - kPdbLength, kPdb, kPdbLength);
}

bool is_plain_name(const char* name) {
    if (name == nullptr || name[0] == 0) return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    if (name[0] == '!' || name[0] == '~' || name[0] == '^') return false;
    size_t n = std::strlen(name);
    if (n >= static_cast<size_t>(kSyncNameMax)) return false;
    for (size_t i = 0; i < n; ++i)
        if (static_cast<uint8_t>(name[i]) < 32) return false;
    char copy[kSyncNameMax];
    std::memcpy(copy, name, n + 1);
    return FILE_CheckName(0, copy, false);
}

void make_plain_name(char* name) {
    FILE_CheckName(0, name, true);
    for (char* p = name; *p; ++p)
        if (static_cast<uint8_t>(*p) < 32) *p = '_';
    if (name[0] == '!' || name[0] == '~' || name[0] == '^' || name[0] == '.') name[0] = '_';
}

bool join_folder(int16_t volume, const char* base, const char* name, char* dir) {
    char joined[kFileDirMax];
    STR_CopyN(joined, base, kFileDirMax);
    if (FILE_PathJoin(volume, joined, name) != errNone) {
        dir[0] = 0;
        return false;
    }
    STR_CopyN(dir, joined, kSyncFolderMax);
    return true;
}

bool make_folders(int16_t volume, const char* dir) {
    if (dir == nullptr || dir[0] == 0) return false;
    if (FILE_DirExists(volume, dir)) return true;
    std::string path = dir;
    if (path.back() != '/' && path.back() != '\\') path += '/';
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] != '/' && path[i] != '\\') continue;
        std::string prefix = path.substr(0, i + 1);
        if (FILE_DirExists(volume, prefix.c_str())) continue;
        char parent[kFileDirMax];
        char name[kFileDirMax];
        FILE_PathSplit(volume, prefix.c_str(), parent, name);
        FILE_MakeDir(volume, parent, name);
    }
    return FILE_DirExists(volume, dir);
}

bool derive_for(SyncContext* ctx, const char* other) {
    STR_CopyN(ctx->currentOther, other, kSyncNameMax);
    SyncLocation* loc = ctx->loc;
    bool ok = true;
    if (loc[syncRemote1].derived)
        ok &= join_folder(loc[syncRemote1].volume, loc[syncRoot].folder, other,
                          loc[syncRemote1].folder);
    if (loc[syncRemote2].derived)
        ok &= join_folder(loc[syncRemote2].volume, loc[syncLocal2].folder, other,
                          loc[syncRemote2].folder);
    if (loc[syncLocal3].derived)
        ok &= join_folder(loc[syncLocal3].volume, loc[syncRemote1].folder, ctx->identifier,
                          loc[syncLocal3].folder);
    return ok;
}

void read_sync_time(int16_t volume, const char* folder, const char* name, uint32_t* a,
                    uint32_t* b) {
    *a = 0;
    *b = 0;
    if (folder == nullptr || folder[0] == 0 || !FILE_Exists(volume, folder, name)) return;
    FileRef* f = nullptr;
    if (FILE_Open(&f, volume, folder, name, fileModeRead) != errNone) return;
    uint8_t bytes[8];
    if (DB_RecordCount(f) > 0 && DB_RecordSize(f, 0) >= 8 &&
        DB_ReadRecord(f, 0, 0, 8, bytes) == errNone) {
        *a = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) |
             bytes[3];
        *b = (uint32_t(bytes[4]) << 24) | (uint32_t(bytes[5]) << 16) | (uint32_t(bytes[6]) << 8) |
             bytes[7];
    }
    FILE_Close(&f);
}

// The new file is written under its work-file name ("<name>-copying") and
// then renamed over the old one, so that a sync-time file is never seen
// half written. Being a work file it keeps no journal: a sync writes one
// of these for every store, and a crash only leaves a work file behind.
bool write_sync_time(int16_t volume, const char* folder, const char* name, uint32_t a,
                     uint32_t b) {
    if (folder == nullptr || folder[0] == 0) return false;
    const std::string temp = std::string(name) + kFileCopyingSuffix;
    FILE_Delete(volume, folder, temp.c_str());
    FileRef* f = nullptr;
    if (FILE_Open(&f, volume, folder, temp.c_str(), fileModeReadWrite) != errNone) return false;
    const uint8_t bytes[8] = {uint8_t(a >> 24), uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a),
                              uint8_t(b >> 24), uint8_t(b >> 16), uint8_t(b >> 8), uint8_t(b)};
    char dbName[kSyncNameMax];
    STR_CopyN(dbName, name, kSyncNameMax);
    if (has_pdb(dbName)) dbName[std::strlen(dbName) - kPdbLength] = 0;
    const uint16_t attrs = dbAttrBackup;
    const FourCC type = kSyncTypeTime;
    // One atomic change instead of three: each change of its own would cost
    // a journal and its flushes, and this runs once per store in a sync.
    bool ok = DB_BeginAtomic(f) == errNone;
    ok = ok && DB_InsertRecords(f, 0, 8, 1, nullptr) == errNone &&
         DB_WriteRecord(f, 0, 0, 8, bytes) == errNone &&
         DB_SetInfo(f, 0, dbName, &attrs, nullptr, nullptr, nullptr, nullptr, &type, nullptr) ==
             errNone;
    if (ok)
        ok = DB_CommitAtomic(f) == errNone;
    else
        DB_RollbackAtomic(f);
    FILE_Close(&f);
    ok = ok && FILE_Rename(volume, folder, temp.c_str(), name) == errNone;
    if (!ok) FILE_Delete(volume, folder, temp.c_str());
    return ok;
}

namespace {

// The copy is written beside the destination and renamed over it, so a
// failed copy leaves the old destination whole: deleting it first would
// lose the old history or export copy whenever the copy fails.
Err copy_over(int16_t srcVolume, const char* srcFolder, const char* srcName, int16_t dstVolume,
              const char* dstFolder, const char* dstName, FileCopyFinish finish, void* user) {
    if (srcFolder == nullptr || dstFolder == nullptr || dstFolder[0] == 0) return errFileBadName;
    // Never delete the source by copying a file onto itself.
    if (srcVolume == dstVolume && std::strcmp(srcFolder, dstFolder) == 0 &&
        std::strcmp(srcName, dstName) == 0)
        return errFileCopyRefused;
    return FILE_CopyFileThen(srcVolume, srcFolder, srcName, dstVolume, dstFolder, dstName, nullptr,
                             finish, user);
}

} // namespace

Err replace_copy(int16_t srcVolume, const char* srcFolder, const char* srcName,
                 int16_t dstVolume, const char* dstFolder, const char* dstName) {
    return copy_over(srcVolume, srcFolder, srcName, dstVolume, dstFolder, dstName, nullptr,
                     nullptr);
}

namespace {

// What stamping an open copy came to.
enum class Stamped { yes, notDatabase, failed };

// Stamps the open database f, which will be renamed to name on volume.
Stamped stamp_open(FileRef* f, int16_t volume, const char* name, FourCC type) {
    FourCC kind = 0;
    uint16_t attrs = 0;
    if (DB_GetInfo(f, &kind, nullptr, &attrs, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr) != errNone ||
        kind != kDbKindPalm)
        return Stamped::notDatabase;
    attrs = static_cast<uint16_t>(attrs | dbAttrBackup);
    char dbName[kSyncNameMax];
    STR_CopyN(dbName, name, kSyncNameMax);
    if (keeps_files(volume) && has_pdb(dbName)) dbName[std::strlen(dbName) - kPdbLength] = 0;
    return DB_SetInfo(f, 0, keeps_files(volume) ? dbName : nullptr, &attrs, nullptr, nullptr,
                      nullptr, nullptr, &type, nullptr) == errNone
               ? Stamped::yes
               : Stamped::failed;
}

struct StampOrder {
    int16_t volume;
    const char* name;
    FourCC type;
    bool required;
};

// A copy that is no database may stay unstamped when that is allowed; a
// stamp cut short never may, since the copy keeps no journal that would
// undo half of it.
Err stamp_copy(FileRef* copy, void* user) {
    const auto* order = static_cast<const StampOrder*>(user);
    switch (stamp_open(copy, order->volume, order->name, order->type)) {
    case Stamped::yes:
        return errNone;
    case Stamped::notDatabase:
        return order->required ? errFail : errNone;
    case Stamped::failed:
        break;
    }
    return errFileWriteFailed;
}

} // namespace

Err stamped_copy(int16_t srcVolume, const char* srcFolder, const char* srcName,
                 int16_t dstVolume, const char* dstFolder, const char* dstName, FourCC type,
                 bool required) {
    StampOrder order{dstVolume, dstName, type, required};
    return copy_over(srcVolume, srcFolder, srcName, dstVolume, dstFolder, dstName, stamp_copy,
                     &order);
}

void copy_to_install(SyncContext* ctx, const SyncLocation& from, const char* name) {
    const SyncLocation& install = ctx->loc[syncInstall];
    if (install.folder[0] == 0) return;
    replace_copy(from.volume, from.folder, name, install.volume, install.folder, name);
}

bool read_type(int16_t volume, const char* folder, const char* name, FourCC* type,
               FourCC* creator) {
    if (!FILE_Exists(volume, folder, name)) return false;
    FileRef* f = nullptr;
    if (FILE_Open(&f, volume, folder, name, fileModeRead) != errNone) return false;
    FourCC kind = 0;
    bool ok = DB_GetInfo(f, &kind, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, type,
                         creator) == errNone &&
              kind == kDbKindPalm;
    FILE_Close(&f);
    return ok;
}

} // namespace cardsync

Err SYNC_ExportName(const SyncLocation* loc, int16_t localVolume, const char* localName,
                    char* out) {
    std::string s = convert_name(localName, localVolume, loc->volume);
    for (char& c : s)
        if (c == ' ') c = '_';
    if (loc->suffix[0] != 0) {
        if (cardsync::has_pdb(s.c_str()))
            s.insert(s.size() - kPdbLength, loc->suffix);
        else
            s += loc->suffix;
    }
    return put_name(s, out) ? errNone : errFileBadName;
}

Err SYNC_LocalName(const SyncLocation* loc, int16_t localVolume, const char* roleName,
                   char* out) {
    std::string s = convert_name(roleName, loc->volume, localVolume);
    size_t at = suffix_at_end(s, loc->suffix);
    if (at != std::string::npos) s.erase(at, std::strlen(loc->suffix));
    return put_name(s, out) ? errNone : errFileBadName;
}

bool SYNC_HasRoleSuffix(const char* name, const char* suffix) {
    if (name == nullptr || suffix == nullptr || suffix[0] == 0) return false;
    size_t n = std::strlen(name);
    size_t k = std::strlen(suffix);
    if (k > n) return false;
    for (size_t at = n - k + 1; at-- > 0;) {
        if (!equal_no_case(name + at, suffix, k)) continue;
        const char* rest = name + at + k;
        return rest[0] == 0 || (std::strlen(rest) == static_cast<size_t>(kPdbLength) &&
                                equal_no_case(rest, kPdb, kPdbLength));
    }
    return false;
}

int16_t SYNC_TargetVolume(const char* target) {
    const char* lf = target ? std::strchr(target, '\n') : nullptr;
    if (lf == nullptr) return kSyncVolIgnore;
    return static_cast<int16_t>(STR_ToInt(lf + 1));
}

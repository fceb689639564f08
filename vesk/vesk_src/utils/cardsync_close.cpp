// Closing a synchronisation: exports of locally deleted databases are
// archived, stale history copies dropped, databases that only another
// installation has are imported, and HotSync and ActiveSync targets are
// finished.
#include "vesk/common/memory.h"
#include "vesk/plat_src/machine/hotsync.h"
#include "vesk/plat_src/machine/rapi.h"
#include "vesk/vesk_src/utils/cardsync.h"
#include "vesk/vesk_src/utils/cardsync_internal.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kSrc = "../vesk/vesk_src/utils/cardsync";

using namespace cardsync;

constexpr const char kArchiveFolder[] = "ARCHIVE";
constexpr const char kActiveSyncFolder[] = "ActiveSync";

// A database found in a listing: its file name and the type it is to get.
struct Found {
    std::string name;
    FourCC type;
};

// The plain file names of a folder (no folders).
std::vector<std::string> list_files(int16_t volume, const char* folder) {
    std::vector<std::string> names;
    if (folder == nullptr || folder[0] == 0) return names;
    DirListing* dir = nullptr;
    if (FILE_DirOpen(&dir, volume, folder) != errNone) return names;
    char name[kFileListNameMax];
    uint32_t attrs = 0;
    while (FILE_DirNext(dir, name, nullptr, nullptr, &attrs, nullptr) == errNone)
        if ((attrs & fileAttrDirectory) == 0 && is_plain_name(name)) names.push_back(name);
    FILE_DirClose(&dir);
    return names;
}

// The databases of a role's folder with the given type and creator that
// carry none of the other roles' suffixes.
std::vector<std::string> role_files(const SyncContext* ctx, SyncRole role, FourCC type,
                                    FourCC creator, std::initializer_list<SyncRole> foreign) {
    std::vector<std::string> out;
    const SyncLocation& loc = ctx->loc[role];
    for (const std::string& name : list_files(loc.volume, loc.folder)) {
        bool skip = false;
        for (SyncRole f : foreign) skip |= SYNC_HasRoleSuffix(name.c_str(), ctx->loc[f].suffix);
        FourCC t = 0, c = 0;
        if (!skip && read_type(loc.volume, loc.folder, name.c_str(), &t, &c) && t == type &&
            c == creator)
            out.push_back(name);
    }
    return out;
}

std::string export_name(const SyncLocation& loc, int16_t volume, const std::string& local) {
    char out[kSyncNameMax];
    return SYNC_ExportName(&loc, volume, local.c_str(), out) == errNone ? out : "";
}

std::string local_name(const SyncLocation& loc, int16_t volume, const std::string& roleName) {
    char out[kSyncNameMax];
    return SYNC_LocalName(&loc, volume, roleName.c_str(), out) == errNone ? out : "";
}

// Keeps the first failure of the close step.
void note_failure(Err* first, Err err) {
    if (*first == errNone) *first = err;
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& n : names)
        if (n == name) return true;
    return false;
}

bool exported_by_any(const SyncLocation& loc, int16_t volume,
                     const std::vector<std::string>& localFiles, const std::string& name) {
    for (const std::string& local : localFiles)
        if (export_name(loc, volume, local) == name) return true;
    return false;
}

// Step 2: exports whose local database is gone. The names of the exports
// taken out of local2 go to gone. 0, or the first failure.
Err archive_orphans(SyncContext* ctx, int16_t volume, const std::vector<std::string>& localFiles,
                    FourCC dataType, FourCC creator, std::vector<std::string>* gone) {
    SyncLocation& l2 = ctx->loc[syncLocal2];
    SyncLocation& archive = ctx->loc[syncArchive];
    Err first = errNone;
    for (const std::string& name :
         role_files(ctx, syncLocal2, kSyncTypeExport, creator, {syncLocal3, syncRemote1, syncRemote2})) {
        if (exported_by_any(l2, volume, localFiles, name)) continue;
        if (archive.derived) {
            join_folder(archive.volume, l2.folder, kArchiveFolder, archive.folder);
            make_folders(archive.volume, archive.folder);
            trace("      Archive Local Orphan %s to %s\n", name.c_str(), archive.folder);
            // The export is the last copy of a database deleted here: it
            // leaves the export folder only once it is safe in the archive.
            Err err = stamped_copy(l2.volume, l2.folder, name.c_str(), archive.volume,
                                   archive.folder, name.c_str(), dataType, true);
            if (err != errNone) {
                trace("      Archive Local Orphan %s failed (error %hx)\n", name.c_str(), err);
                note_failure(&first, err);
                continue;
            }
        } else {
            trace("      Delete Local Orphan %s\n", name.c_str());
        }
        Err err = FILE_Delete(l2.volume, l2.folder, name.c_str());
        if (err != errNone) {
            trace("      Delete Local Orphan %s failed (error %hx)\n", name.c_str(), err);
            note_failure(&first, err);
            continue;
        }
        gone->push_back(name);
    }
    return first;
}

// Step 3.2: history copies of exports that the other installation no
// longer has.
void drop_stale_history(SyncContext* ctx, int16_t volume, FourCC creator) {
    const SyncLocation& r1 = ctx->loc[syncRemote1];
    const SyncLocation& r2 = ctx->loc[syncRemote2];
    for (const std::string& name :
         role_files(ctx, syncRemote2, kSyncTypeHistory, creator, {syncLocal2, syncLocal3, syncRemote1})) {
        std::string theirs = export_name(r1, volume, local_name(r2, volume, name));
        if (!theirs.empty() && r1.folder[0] != 0 && FILE_Exists(r1.volume, r1.folder, theirs.c_str()))
            continue;
        trace("      Delete %s from %s\n", name.c_str(), r2.folder);
        FILE_Delete(r2.volume, r2.folder, name.c_str());
    }
}

// Step 3.3: exports of the other installation that have no local database.
// A database whose export was archived (gone) in this synchronisation was
// deleted here just now and is not offered back.
std::vector<Found> find_new(SyncContext* ctx, int16_t volume, const char* folder,
                            const std::vector<std::string>& localFiles,
                            const std::vector<std::string>& gone, FourCC dataType,
                            FourCC creator, SyncNewFileFn newFile, uintptr_t data) {
    std::vector<Found> found;
    const SyncLocation& r1 = ctx->loc[syncRemote1];
    if (r1.folder[0] == 0 || !FILE_DirExists(r1.volume, r1.folder)) return found;
    trace("   Scanning for new %t files: [%s]\n", dataType, ctx->currentOther);
    pump();
    for (const std::string& name :
         role_files(ctx, syncRemote1, kSyncTypeExport, creator, {syncLocal2, syncLocal3, syncRemote2})) {
        if (exported_by_any(r1, volume, localFiles, name)) continue;
        std::string local = local_name(r1, volume, name);
        std::string ours = export_name(ctx->loc[syncLocal2], volume, local);
        if (!is_plain_name(local.c_str()) || ours.empty() || contains(gone, ours)) continue;
        if (FILE_Exists(ctx->loc[syncLocal2].volume, ctx->loc[syncLocal2].folder, ours.c_str()) ||
            FILE_Exists(volume, folder, local.c_str()) || newFile == nullptr)
            continue;
        FourCC type = dataType;
        if (newFile(r1.volume, r1.folder, name.c_str(), ctx->currentOther, 0, data, &type) == 0)
            found.push_back({name, type});
    }
    return found;
}

// Replaces a role's file by a stamped copy of remote1's file, and copies it
// on to the install folder. 0 or the copy's error.
Err copy_from_remote(SyncContext* ctx, SyncLocation& to, FourCC type) {
    const SyncLocation& r1 = ctx->loc[syncRemote1];
    make_folders(to.volume, to.folder);
    Err err = stamped_copy(r1.volume, r1.folder, r1.fileName, to.volume, to.folder, to.fileName,
                           type, true);
    if (err != errNone) {
        trace("            Copy to '%s' (in %hd:'%s') failed (error %hx)\n", to.fileName,
              to.volume, to.folder, err);
        return err;
    }
    copy_to_install(ctx, to, to.fileName);
    return errNone;
}

// Step 3.4: one import; all four copies end up equal. *done tells whether
// the database arrived in the local folder. 0, or the first failure.
Err import_file(SyncContext* ctx, int16_t volume, const char* folder, const Found& f, bool* done) {
    *done = false;
    SyncLocation* loc = ctx->loc;
    SyncLocation& r1 = loc[syncRemote1];
    STR_CopyN(r1.fileName, f.name.c_str(), kSyncNameMax);
    std::string local = local_name(r1, volume, f.name);
    for (SyncRole role : {syncLocal2, syncLocal3, syncRemote2})
        STR_CopyN(loc[role].fileName, export_name(loc[role], volume, local).c_str(), kSyncNameMax);
    trace("   Import %s to %s\n", f.name.c_str(), local.c_str());
    // Without its type the copy is no database of ours; it must not arrive.
    Err err = stamped_copy(r1.volume, r1.folder, r1.fileName, volume, folder, local.c_str(), f.type,
                           true);
    if (err != errNone) {
        trace("   Import %s failed (error %hx)\n", f.name.c_str(), err);
        return err;
    }
    *done = true;
    Err first = errNone;
    note_failure(&first, copy_from_remote(ctx, loc[syncRemote2], kSyncTypeHistory));
    note_failure(&first, copy_from_remote(ctx, loc[syncLocal2], kSyncTypeExport));
    trace("            Backed up '%s' (in %hd:'%s')\n", r1.fileName, r1.volume, r1.folder);
    trace("            (Loc3) to '%s' (in %hd:'%s')\n", loc[syncLocal3].fileName,
          loc[syncLocal3].volume, loc[syncLocal3].folder);
    if (loc[syncLocal3].folder[0] != 0)
        note_failure(&first, copy_from_remote(ctx, loc[syncLocal3], kSyncTypeHistory));
    return first;
}

// Step 5. 0, or errFail when HotSync could not be asked to install.
Err flag_hotsync(SyncContext* ctx) {
    const SyncLocation& install = ctx->loc[syncInstall];
    trace("            Installing files (in %hd:'%s')\n", install.volume, install.folder);
    HotSyncUserTable* table = nullptr;
    Err err = SYS_HotSyncUsersOpen(&table);
    if (err != errNone) {
        trace("            No HotSync users (error %hx)\n", err);
        return err;
    }
    err = errFail;
    int16_t k = table->count - 1;
    while (k >= 0 && std::strcmp(table->names[k], ctx->hotSyncUser) != 0) --k;
    if (k < 0) {
        trace("            No HotSync user [%s]\n", ctx->hotSyncUser);
    } else {
        err = SYS_HotSyncFlagInstall(table, k);
        if (err == errNone)
            trace("            Flag user %hd for HotSync\n", k);
        else
            trace("            Flag user %hd for HotSync failed (error %hx)\n", k, err);
    }
    SYS_HotSyncUsersClose(&table);
    return err;
}

// Step 6. 0, or the error of the connection or of the upload.
Err upload_activesync(SyncContext* ctx) {
    Err err = SYS_RapiConnect();
    if (err == errNone) {
        err = SYS_RapiUpload(ctx->deviceFolder, volDocuments, "!", kActiveSyncFolder, true, true);
        SYS_RapiDisconnect();
    }
    if (err != errNone) trace("   ActiveSync upload failed (error %hx)\n", err);
    return err;
}

} // namespace

Err SYNC_Close(SyncContext** var, int16_t volume, const char* folder, FourCC dataType,
               FourCC creator, SyncNewFileFn newFile, uintptr_t newFileData, uint16_t* imported) {
    if (imported) *imported = 0;
    if (var == nullptr || *var == nullptr) return errNone;
    SyncContext* ctx = *var;
    std::vector<std::string> localFiles;
    for (const std::string& name : list_files(volume, folder)) {
        FourCC c = 0;
        if (read_type(volume, folder, name.c_str(), nullptr, &c) && c == creator)
            localFiles.push_back(name);
    }
    trace("   Archiving deleted files in %s:\n", ctx->loc[syncLocal2].folder);
    pump();
    Err first = errNone;
    std::vector<std::string> gone;
    if (dataType != 0)
        note_failure(&first, archive_orphans(ctx, volume, localFiles, dataType, creator, &gone));

    uint16_t count = 0;
    const int16_t others = NL_Count(ctx->others);
    for (int16_t i = 0; i < others; ++i) {
        const char* other = nullptr;
        NL_Get(ctx->others, i, &other, nullptr);
        if (!derive_for(ctx, other)) continue;
        trace("   Scanning for orphaned files: [%s]\n", other);
        pump();
        drop_stale_history(ctx, volume, creator);
        if (dataType == 0) continue;
        for (const Found& f : find_new(ctx, volume, folder, localFiles, gone, dataType, creator,
                                       newFile, newFileData)) {
            bool done = false;
            note_failure(&first, import_file(ctx, volume, folder, f, &done));
            if (done) ++count;
        }
    }
    NL_Free(&ctx->others);
    trace("   SYNC COMPLETE\n");
    if (ctx->loc[syncInstall].folder[0] != 0) note_failure(&first, flag_hotsync(ctx));
    if (ctx->deviceFolder[0] != 0) note_failure(&first, upload_activesync(ctx));
    MEM_Free(var, 0, kSrc, __LINE__);
    if (imported) *imported = count;
    return first;
}

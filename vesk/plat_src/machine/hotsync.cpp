// The HotSync user table: Palm Desktop's folder from the registry store,
// the user folders in it, user names from users.dat, and the install
// request written back to the registry store.
#include "vesk/plat_src/machine/hotsync.h"

#include "vesk/common/memory.h"
#include "vesk/common/strings.h"
#include "vesk/plat_src/file/fileio.h"
#include "vesk/plat_src/machine/registry.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kSrc = "../vesk/plat_src/machine/hotsync";

constexpr const char* kPathValues[] = {"Software\\U.S. Robotics\\Pilot Desktop\\Core\\Path",
                                       "Software\\3Com\\Palm Desktop\\Core\\Path"};
constexpr const char* kConduitKeys[] = {
    "Software\\U.S. Robotics\\Pilot Desktop\\HotSync Manager\\InstallConduit1\\",
    "Software\\U.S. Robotics\\Pilot Desktop\\HotSync Manager\\InstallConduit2\\"};
constexpr const char kInstallFlag[] =
    "Software\\U.S. Robotics\\Pilot Desktop\\HotSync Manager\\Install%d";
constexpr const char kDefaultInstall[] = "Install";
constexpr const char kBackup[] = "backup";
constexpr const char kUsersDat[] = "users.dat";
constexpr const char kUnknown[] = "???";
constexpr int32_t kInstallNameMax = 40;
// users.dat is searched from this offset on (its first bytes are a header).
constexpr size_t kUsersDatSearchFrom = 5;

// Reads a registry text of at most size - 1 characters; empty on failure.
bool read_text(const char* path, char* out, int32_t size) {
    std::memset(out, 0, static_cast<size_t>(size));
    if (SYS_RegReadValue(path, out, size) != errNone) {
        out[0] = 0;
        return false;
    }
    out[size - 1] = 0;
    return out[0] != 0;
}

bool plain_component(const char* name) {
    if (name[0] == 0 || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    char copy[kInstallNameMax];
    STR_CopyN(copy, name, kInstallNameMax);
    return FILE_CheckName(volComputer, copy, false);
}

// The name of the per-user install folder: the Directory value of the first
// install conduit whose Module starts with "inscn".
void read_install_name(char* name) {
    STR_Copy(name, kDefaultInstall);
    for (const char* key : kConduitKeys) {
        char module[kInstallNameMax];
        std::string path = std::string(key) + "Module";
        if (!read_text(path.c_str(), module, kInstallNameMax) ||
            std::strncmp(module, "inscn", 5) != 0)
            continue;
        char dir[kInstallNameMax];
        path = std::string(key) + "Directory";
        // The name becomes a folder below each user's folder; one that could
        // point elsewhere is not taken.
        if (read_text(path.c_str(), dir, kInstallNameMax) && plain_component(dir))
            STR_CopyN(name, dir, kInstallNameMax);
        return;
    }
}

// users.dat, whole; empty when it cannot be read or is too big.
std::vector<uint8_t> read_users_dat(const char* palmFolder) {
    std::vector<uint8_t> bytes;
    char dir[kFileDirMax];
    if (!SYS_HotSyncComputerDir(palmFolder, dir, kFileDirMax)) return bytes;
    FileRef* f = nullptr;
    if (!FILE_Exists(volComputer, dir, kUsersDat) ||
        FILE_Open(&f, volComputer, dir, kUsersDat, fileModeRead) != errNone)
        return bytes;
    int32_t size = FILE_Size(f);
    if (size > 0 && size <= kHotSyncUsersDatMax) {
        bytes.resize(static_cast<size_t>(size));
        if (FILE_Read(f, bytes.data(), size) != size) bytes.clear();
    }
    FILE_Close(&f);
    return bytes;
}

// A length byte at p followed by the characters of text.
bool counted_text_at(const std::vector<uint8_t>& data, size_t p, const char* text, size_t n) {
    return data[p] == n && p + 1 + n <= data.size() && std::memcmp(&data[p + 1], text, n) == 0;
}

// The user name stored just before the user folder's name: the run of
// printable bytes that ends before the folder name's length byte, searched
// from the end of the file. Empty when the folder is not named there.
std::string user_name_of(const std::vector<uint8_t>& data, const char* folder) {
    size_t n = std::strlen(folder);
    if (n == 0 || n > 255 || data.size() < n + 1) return "";
    for (size_t p = data.size() - n - 1; p > kUsersDatSearchFrom; --p) {
        if (!counted_text_at(data, p, folder, n)) continue;
        size_t start = p;
        while (start > 0 && data[start - 1] >= 32 && p - start < size_t(kHotSyncNameSlot - 1))
            --start;
        return std::string(data.begin() + static_cast<std::ptrdiff_t>(start),
                           data.begin() + static_cast<std::ptrdiff_t>(p));
    }
    return "";
}

std::string join(const std::string& a, const std::string& b) {
    if (!a.empty() && (a.back() == '/' || a.back() == '\\')) return a + b;
    return a + "/" + b;
}

bool folder_exists(const std::string& hostPath) {
    char dir[kFileDirMax];
    return SYS_HotSyncComputerDir(hostPath.c_str(), dir, kFileDirMax) &&
           FILE_DirExists(volComputer, dir);
}

// Adds the folder entry as the next user when it is a user folder.
void add_user(HotSyncUserTable* t, const std::vector<uint8_t>& usersDat, const char* entry) {
    std::string userFolder = join(t->palmFolder, entry);
    std::string install = join(userFolder, t->installName);
    std::string backup = join(userFolder, kBackup);
    if (!folder_exists(install) && !folder_exists(backup)) return;
    // A path that does not fit its slot would name another folder when cut.
    if (install.size() >= size_t(kHotSyncFolderSlot) || backup.size() >= size_t(kHotSyncFolderSlot))
        return;
    int16_t k = t->count;
    STR_CopyN(t->install[k], install.c_str(), kHotSyncFolderSlot);
    STR_CopyN(t->backup[k], backup.c_str(), kHotSyncFolderSlot);
    std::string name = user_name_of(usersDat, entry);
    STR_CopyN(t->names[k], name.empty() ? entry : name.c_str(), kHotSyncNameSlot);
    ++t->count;
    if (!folder_exists(install)) {
        char dir[kFileDirMax];
        if (SYS_HotSyncComputerDir(userFolder.c_str(), dir, kFileDirMax))
            FILE_MakeDir(volComputer, dir, t->installName);
    }
}

} // namespace

bool SYS_HotSyncComputerDir(const char* hostPath, char* dir, int32_t size) {
    if (size > 0) dir[0] = 0;
    if (hostPath == nullptr || hostPath[0] == 0 || size <= 0) return false;
    std::string out;
    char letter = hostPath[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
    if (letter >= 'A' && letter <= 'Z' && hostPath[1] == ':')
        out = std::string("/") + letter + ":" + (hostPath + 2);
    else if (hostPath[0] == '/' || hostPath[0] == '\\')
        out = std::string("/C:") + hostPath;
    else
        return false;
    for (char& c : out)
        if (c == '\\') c = '/';
    if (out.back() != '/') out += '/';
    if (out.size() >= static_cast<size_t>(size)) return false;
    std::memcpy(dir, out.c_str(), out.size() + 1);
    return true;
}

Err SYS_HotSyncUsersOpen(HotSyncUserTable** out) {
    *out = nullptr;
    HotSyncUserTable* t = nullptr;
    Err err = MEM_Alloc(&t, static_cast<int32_t>(sizeof(HotSyncUserTable)), 0, true, 0, kSrc,
                        __LINE__);
    if (err != errNone) return err;
    if (!read_text(kPathValues[0], t->palmFolder, sizeof t->palmFolder) &&
        !read_text(kPathValues[1], t->palmFolder, sizeof t->palmFolder)) {
        MEM_Free(&t, 0, kSrc, __LINE__);
        return errFail;
    }
    read_install_name(t->installName);
    char dir[kFileDirMax];
    DirListing* listing = nullptr;
    if (SYS_HotSyncComputerDir(t->palmFolder, dir, kFileDirMax) &&
        FILE_DirOpen(&listing, volComputer, dir) == errNone) {
        std::vector<uint8_t> usersDat = read_users_dat(t->palmFolder);
        char name[kFileListNameMax];
        uint32_t attrs = 0;
        while (t->count < kHotSyncMaxUsers &&
               FILE_DirNext(listing, name, nullptr, nullptr, &attrs, nullptr) == errNone)
            if ((attrs & fileAttrDirectory) != 0) add_user(t, usersDat, name);
        FILE_DirClose(&listing);
    }
    *out = t;
    return errNone;
}

uintptr_t SYS_HotSyncUserField(HotSyncUserTable* table, int16_t user, int16_t field) {
    if (table == nullptr) return 0;
    if (field == hotSyncFieldCount) return static_cast<uintptr_t>(table->count);
    bool valid = user >= 0 && user < table->count;
    switch (field) {
    case hotSyncFieldBackup:
        STR_CopyN(table->scratchBackup, valid ? table->backup[user] : kUnknown, kHotSyncScratch);
        return reinterpret_cast<uintptr_t>(table->scratchBackup);
    case hotSyncFieldInstall:
        STR_CopyN(table->scratchInstall, valid ? table->install[user] : kUnknown, kHotSyncScratch);
        return reinterpret_cast<uintptr_t>(table->scratchInstall);
    case hotSyncFieldName:
        return reinterpret_cast<uintptr_t>(valid ? table->names[user] : kUnknown);
    default:
        return 0;
    }
}

void SYS_HotSyncUsersClose(HotSyncUserTable** var) {
    if (var == nullptr || *var == nullptr) return;
    MEM_Free(var, 0, kSrc, __LINE__);
}

Err SYS_HotSyncFlagInstall(const HotSyncUserTable* table, int16_t user) {
    if (table == nullptr || user < 0 || user >= table->count) return errFail;
    std::vector<uint8_t> data = read_users_dat(table->palmFolder);
    const char* name = table->names[user];
    size_t n = std::strlen(name);
    if (n == 0) return errFail;
    for (size_t p = kUsersDatSearchFrom; p + n < data.size(); ++p) {
        if (!counted_text_at(data, p, name, n)) continue;
        int32_t number = static_cast<int32_t>(uint32_t(data[p - 4]) | (uint32_t(data[p - 3]) << 8) |
                                              (uint32_t(data[p - 2]) << 16) |
                                              (uint32_t(data[p - 1]) << 24));
        char path[160];
        STR_Printf(path, sizeof path, kInstallFlag, number);
        const uint8_t one[4] = {1, 0, 0, 0};
        return SYS_RegWriteValue(path, one, 4, regTypeNumber) == errNone ? errNone : errFail;
    }
    return errFail;
}

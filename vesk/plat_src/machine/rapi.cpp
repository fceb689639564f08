/*
 * Maps the device link onto a host folder. SYS_RapiConnect reads that folder from the registry
 * store into deviceLink, and every later copy uses it as its root until SYS_RapiDisconnect clears
 * it. A device path is widened to UTF-8 and split on either slash by device_path, which refuses
 * dot parts, so each host path built from it stays under the root. Downloads list host folders
 * through list_device, which narrows each name back to 8 bits, and write local files through
 * fileio. Uploads read local files and write host files, creating any missing device folders
 * first.
 */
#include "vesk/plat_src/machine/rapi.h"

#include "vesk/common/strings.h"
#include "vesk/plat_src/file/fileio.h"
#include "vesk/plat_src/file/resource.h"
#include "vesk/plat_src/host/host.h"
#include "vesk/plat_src/host/text_convert.h"
#include "vesk/plat_src/machine/registry.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// kWidenMax is checked against the 8-bit length before widening; kNarrowMax caps the 16-bit units
// narrow takes from one host name.
constexpr size_t kWidenMax = 499;
constexpr size_t kNarrowMax = 1000;
constexpr int32_t kHostPathMax = 4096;

struct DeviceLink {
    bool connected = false;
    std::string root; // the device folder on the host, without a trailing "/"
};

// Shared by every call: connected gates both download and upload. root is "" when the device
// folder is "/", so appending "/" + part still gives an absolute path.
DeviceLink deviceLink;

// ---- Text crossing to and from the device -------------------------------

// 8-bit text as the device's 16-bit text, stored as UTF-8. The device
// takes at most kWidenMax characters.
std::string widen(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint8_t b = static_cast<uint8_t>(text[i]);
        // Every byte becomes one character: 0x41 stays the single byte 'A', 0xE9 becomes the two
        // bytes C3 A9, and 0x80 becomes the three UTF-8 bytes of U+20AC.
        utf8_append(out, b == 0x80 ? 0x20AC : b == 0x95 ? 0x2022 : b);
    }
    return out;
}

// Decodes one UTF-8 sequence at *i; a malformed byte stands for itself.
uint32_t next_code_point(const std::string& s, size_t* i) {
    uint8_t b = static_cast<uint8_t>(s[*i]);
    // The lead byte fixes how many continuation bytes follow; bytes 0x80..0xC1 and 0xF5..0xFF are
    // never leads and come back as themselves.
    size_t extra = b >= 0xC2 && b <= 0xDF   ? 1
                   : b >= 0xE0 && b <= 0xEF ? 2
                   : b >= 0xF0 && b <= 0xF4 ? 3
                                            : 0;
    // A sequence that would run past the end of the string is taken one byte at a time instead.
    if (extra == 0 || *i + extra >= s.size()) {
        ++*i;
        return b;
    }
    // Example: C3 A9 keeps the low five bits of C3 (3), then shifts in the low six bits of A9
    // (0x29), giving 0xE9.
    uint32_t cp = b & (0x3Fu >> extra);
    for (size_t k = 1; k <= extra; ++k) {
        uint8_t c = static_cast<uint8_t>(s[*i + k]);
        if ((c & 0xC0) != 0x80) {
            ++*i;
            return b;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    *i += extra + 1;
    return cp;
}

// A host (UTF-8) name as the 8-bit text the device's 16-bit text narrows
// to: the low byte of each 16-bit unit, up to the first zero byte.
std::string narrow(const std::string& name) {
    std::string out;
    size_t units = 0;
    for (size_t i = 0; i < name.size() && units < kNarrowMax;) {
        uint32_t cp = next_code_point(name, &i);
        uint32_t u[2] = {cp, 0};
        int n = 1;
        // Code points above U+FFFF become a surrogate pair. U+1F600 gives D83D DE00, which narrows
        // to the bytes 3D and 00, so the name ends after 3D.
        if (cp > 0xFFFF) {
            u[0] = 0xD800 + ((cp - 0x10000) >> 10);
            u[1] = 0xDC00 + ((cp - 0x10000) & 0x3FF);
            n = 2;
        }
        for (int k = 0; k < n && units < kNarrowMax; ++k, ++units) {
            char low = static_cast<char>(u[k] & 0xFF);
            // A unit whose low byte is zero, such as U+0100, ends the name there; later characters
            // are dropped.
            if (low == '\0') return out;
            out += low;
        }
    }
    return out;
}

// The host path of a device path; false when it would leave the device
// folder or is too long.
bool device_path(const std::string& devicePath, std::string* out) {
    // A longer path would be cut short and could name another file.
    if (devicePath.size() > kWidenMax) return false;
    std::string wide = widen(devicePath);
    std::string path = deviceLink.root;
    size_t start = 0;
    // Using start <= size lets a trailing empty part be seen and skipped. Empty parts from leading
    // or doubled separators are dropped, so "\a\\b" maps to root/a/b.
    while (start <= wide.size()) {
        size_t end = wide.find_first_of("\\/", start);
        if (end == std::string::npos) end = wide.size();
        std::string part = wide.substr(start, end - start);
        start = end + 1;
        if (part.empty()) continue;
        if (part == "." || part == "..") return false;
        path += "/" + part;
    }
    // The length check comes after joining, because both the root and the growth from UTF-8 count
    // toward kHostPathMax.
    if (path.size() >= static_cast<size_t>(kHostPathMax)) return false;
    *out = path;
    return true;
}

std::string join_device(const char* folder, const std::string& name) {
    return std::string(folder ? folder : "") + "\\" + name;
}

// out must hold kFileDirMax bytes; returns false when FILE_PathJoin reports an error.
bool local_join(int16_t volume, const char* parent, const char* name, char* out) {
    STR_CopyN(out, parent ? parent : "", kFileDirMax);
    return FILE_PathJoin(volume, out, name) == 0;
}

// ---- Copies --------------------------------------------------------------

// Copies the device file at hostPath into name of localDir. The partial
// local file is deleted when the copy fails.
bool download_file(const std::string& hostPath, int16_t volume, const char* localDir,
                   const char* name) {
    // O_NOFOLLOW and the regular-file check keep a link or special node in the device folder from
    // being read as a file.
    int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    // Any existing local file of that name is deleted first, so the copy replaces it.
    FILE_Delete(volume, localDir, name);
    FileRef* file = nullptr;
    if (FILE_Open(&file, volume, localDir, name, fileModeWrite) != 0) {
        close(fd);
        return false;
    }
    std::vector<char> buffer(kRapiChunk);
    bool ok = true;
    for (;;) {
        ssize_t n = read(fd, buffer.data(), buffer.size());
        // Interrupted reads are retried; any other read error marks the copy failed, and a read of
        // 0 bytes is end of file.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        if (FILE_Write(file, buffer.data(), static_cast<int32_t>(n)) != n) {
            ok = false;
            break;
        }
    }
    FILE_Close(&file);
    if (!ok) FILE_Delete(volume, localDir, name);
    close(fd);
    return ok;
}

struct DeviceEntry {
    std::string hostName; // as stored on the host
    std::string name;     // narrowed to 8 bits
    bool isFolder;
};

// The acceptable entries of a device folder (empty when it is missing).
std::vector<DeviceEntry> list_device(const std::string& hostPath) {
    std::vector<DeviceEntry> entries;
    DIR* dir = opendir(hostPath.c_str());
    if (!dir) return entries;
    while (struct dirent* e = readdir(dir)) {
        std::string hostName = e->d_name;
        if (hostName == "." || hostName == "..") continue;
        std::string name = narrow(hostName);
        // FILE_CheckName takes a NUL-terminated name, so the copy used for the check adds one.
        std::vector<char> check(name.begin(), name.end());
        check.push_back('\0');
        // Narrowing can produce separators or ".."; such names cannot be
        // given to the local side.
        if (name.empty() || name == "." || name == ".." ||
            name.size() >= static_cast<size_t>(kFileListNameMax) ||
            !FILE_CheckName(volDocuments, check.data(), false))
            continue;
        struct stat st {};
        std::string full = hostPath + "/" + hostName;
        // lstat is used rather than stat, so a symbolic link counts as neither a folder nor a
        // regular file and is passed over.
        if (lstat(full.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode))
            entries.push_back(DeviceEntry{hostName, name, S_ISDIR(st.st_mode)});
    }
    closedir(dir);
    return entries;
}

bool download_folder(const std::string& deviceFolder, const std::string& hostPath, int16_t volume,
                     const char* localParent, const char* name, bool withSubfolders) {
    std::vector<DeviceEntry> entries = list_device(hostPath);
    // An empty or missing device folder gives false before any local folder is created.
    if (entries.empty()) return false;
    char localDir[kFileDirMax];
    if (!local_join(volume, localParent, name, localDir)) return false;
    // An existing local folder is accepted: a failed FILE_MakeDir is an error only when the folder
    // is not already there.
    if (FILE_MakeDir(volume, localParent, name) != 0 && !FILE_DirExists(volume, localDir))
        return false;
    bool ok = true;
    // childFolder is this folder's device path and is handed down to subfolders; host paths grow
    // alongside from the listed host names rather than being mapped again.
    std::string childFolder = join_device(deviceFolder.c_str(), name);
    for (const DeviceEntry& e : entries) {
        std::string childHost = hostPath + "/" + e.hostName;
        if (e.isFolder) {
            if (withSubfolders)
                download_folder(childFolder, childHost, volume, localDir, e.name.c_str(), true);
        } else if (!download_file(childHost, volume, localDir, e.name.c_str())) {
            ok = false;
        }
    }
    return ok;
}

bool write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as failure, so the loop cannot spin forever.
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool upload_file(const std::string& deviceFolder, int16_t volume, const char* localDir,
                 const char* name) {
    std::string hostPath;
    if (!device_path(join_device(deviceFolder.c_str(), name), &hostPath)) return false;
    FileRef* file = nullptr;
    if (FILE_Open(&file, volume, localDir, name, fileModeRead) != 0) return false;
    // The old device file is removed and the new one is created with O_EXCL, so a link placed
    // there is never followed or written through.
    unlink(hostPath.c_str());
    int fd = open(hostPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        FILE_Close(&file);
        return false;
    }
    std::vector<char> buffer(kRapiChunk);
    bool ok = true;
    for (;;) {
        // A zero or negative FILE_Read result ends the loop; ok depends only on the writes and the
        // close.
        int32_t n = FILE_Read(file, buffer.data(), kRapiChunk);
        if (n <= 0) break;
        if (!write_all(fd, buffer.data(), static_cast<size_t>(n))) {
            ok = false;
            break;
        }
    }
    // close is checked because a write error can surface only there.
    ok = close(fd) == 0 && ok;
    FILE_Close(&file);
    return ok;
}

// Creates the host folder of a device folder and every missing folder above
// it inside the device folder, as a device that never held the program's
// files lacks its application folder.
bool make_device_folders(const std::string& hostPath) {
    struct stat st {};
    // Walks each "/" after the root, plus the end, creating each prefix in turn. With root /d and
    // path /d/A/B, it makes /d/A and then /d/A/B; the root itself is never created.
    for (size_t at = deviceLink.root.size() + 1; at <= hostPath.size(); ++at) {
        if (at < hostPath.size() && hostPath[at] != '/') continue;
        std::string part = hostPath.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    // The final lstat confirms a folder, since mkdir also reports EEXIST when a plain file has
    // that name.
    return lstat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool upload_folder(const std::string& deviceFolder, int16_t volume, const char* localParent,
                   const char* name, bool withSubfolders) {
    char localDir[kFileDirMax];
    if (!local_join(volume, localParent, name, localDir)) return false;
    DirListing* listing = nullptr;
    if (FILE_DirOpen(&listing, volume, localDir) != 0) return false;
    std::string childFolder = join_device(deviceFolder.c_str(), name);
    std::string hostPath;
    // The device folder is made before any entry is listed, so an empty local folder still appears
    // on the device.
    bool ok = device_path(childFolder, &hostPath) && make_device_folders(hostPath);
    char entry[kFileListNameMax];
    uint32_t attributes = 0;
    // The first failure stops the listing; files already uploaded stay.
    while (ok && FILE_DirNext(listing, entry, nullptr, nullptr, &attributes, nullptr) == 0) {
        if (attributes & fileAttrDirectory) {
            if (withSubfolders && !upload_folder(childFolder, volume, localDir, entry, true))
                ok = false;
        } else if (!upload_file(childFolder, volume, localDir, entry)) {
            ok = false;
        }
    }
    FILE_DirClose(&listing);
    return ok;
}

} // namespace

Err SYS_RapiConnect() {
    // A missing key or value, a type other than 1 or 2, or a folder that is not an existing
    // absolute directory all give 0xFFFF before deviceLink changes.
    if (!SYS_RegKeyExists(kRapiPresenceKey)) return 0xFFFF;
    char folder[kHostPathMax];
    int32_t size = 0;
    uint32_t type = 0;
    std::string value = std::string(kRapiPresenceKey) + "\\DeviceFolder";
    // At most kHostPathMax - 1 bytes are read, so the NUL written at folder[size] always fits.
    if (SYS_RegReadFullValue(value.c_str(), folder, kHostPathMax - 1, &size, &type) != 0 ||
        (type != 1 && type != 2))
        return 0xFFFF;
    folder[size] = '\0';
    std::string root = folder;
    // Trailing slashes are dropped, so "/a/b/" and "/a/b" give the same root; "/" alone is kept
    // and then stored as "" below.
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    struct stat st {};
    if (root.empty() || root[0] != '/' || stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return 0xFFFF;
    deviceLink.connected = true;
    deviceLink.root = root == "/" ? "" : root;
    return 0;
}

void SYS_RapiDisconnect() {
    deviceLink.connected = false;
    deviceLink.root.clear();
}

Err SYS_RapiDeviceFolder(char* buffer, int32_t size) {
    if (!buffer || size <= 0) return 0;
    char sync[256] = {};
    std::string folder = "\\Application Data\\";
    // With no SYNC resource, a program at /opt/x/Vault.EXE gives "\Application Data\Vault_ppc";
    // the ".exe" match ignores case and cuts at the first occurrence.
    if (RES_GetString(sync, static_cast<int32_t>(sizeof sync), FCC("SYNC")) > 0) {
        folder += sync;
    } else {
        std::string program = HOST().program_path();
        size_t slash = program.find_last_of('/');
        if (slash != std::string::npos) program.erase(0, slash + 1);
        for (size_t i = 0; i + 4 <= program.size(); ++i)
            if (STR_CompareNoCaseN(program.c_str() + i, ".exe", 4) == 0) {
                program.resize(i);
                break;
            }
        folder += program + "_ppc";
    }
    STR_CopyN(buffer, folder.c_str(), size);
    return 0;
}

Err SYS_RapiDownload(const char* deviceFolder, int16_t localVolume, const char* localParent,
                     const char* name, bool isFolder, bool withSubfolders) {
    // The device path is checked before anything local is touched, so a refused path creates no
    // local file or folder.
    if (!deviceLink.connected || !name) return 0xFFFF;
    std::string folder = deviceFolder ? deviceFolder : "";
    std::string hostPath;
    if (!device_path(join_device(folder.c_str(), name), &hostPath)) return 0xFFFF;
    bool ok =
        isFolder ? download_folder(folder, hostPath, localVolume, localParent, name, withSubfolders)
                 : download_file(hostPath, localVolume, localParent, name);
    return ok ? 0 : 0xFFFF;
}

Err SYS_RapiUpload(const char* deviceFolder, int16_t localVolume, const char* localParent,
                   const char* name, bool isFolder, bool withSubfolders) {
    if (!deviceLink.connected || !name) return 0xFFFF;
    std::string folder = deviceFolder ? deviceFolder : "";
    bool ok = isFolder ? upload_folder(folder, localVolume, localParent, name, withSubfolders)
                       : upload_file(folder, localVolume, localParent, name);
    return ok ? 0 : 0xFFFF;
}

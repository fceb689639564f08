// The volume table: where the documents and desktop folders are on this
// machine, the drive letters of the computer volume, and the volume
// queries (names, labels, space).
#include "vesk/plat_src/file/fileio_internal.h"

#include "vesk/common/memory.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

// Source tag passed with __LINE__ to each MEM_Alloc and MEM_Free in this file.
constexpr const char* kSrc = "../vesk/plat_src/file/fileio";

// Largest label file worth reading: the header, the skipped block and the
// longest label its 16-bit lengths can describe.
constexpr size_t kLabelFileMax = 4 + 2 + 0xFFFF + 2 + 0xFFFF;

// An empty path is rejected before stat; stat follows links, so a link to a folder counts as one.
bool is_dir(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// HOME is used only when absolute, then the password entry; "/" as a last resort means callers
// always get an absolute path.
std::string home_dir() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return home;
    const passwd* pw = getpwuid(getuid());
    if (pw && pw->pw_dir && pw->pw_dir[0] == '/') return pw->pw_dir;
    return "/";
}

// An empty result leaves drives_from_mounts scanning /mnt/ only.
std::string user_name() {
    const char* user = std::getenv("USER");
    if (user && user[0]) return user;
    const passwd* pw = getpwuid(getuid());
    return pw && pw->pw_name ? pw->pw_name : "";
}

// The value of one line of user-dirs.dirs: "$HOME/sub" or an absolute path,
// in double quotes with backslash escapes. Empty when it names neither.
std::string user_dirs_value(const std::string& raw, const std::string& home) {
    std::string value;
    // Quoted form: characters are copied up to the closing quote, and a backslash makes the next
    // character literal.
    if (!raw.empty() && raw[0] == '"') {
        for (size_t i = 1; i < raw.size() && raw[i] != '"'; ++i) {
            if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
            value += raw[i];
        }
    } else {
        value = raw;
    }
    // "$HOME" expands only when it is the whole value or followed by "/", so "$HOMEX" is not
    // expanded; with home "/home/u", "$HOME/Docs" gives "/home/u/Docs".
    if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/'))
        return home + value.substr(5);
    // A relative value yields "", which is_dir rejects, so xdg_folder falls through to its next
    // choice.
    return !value.empty() && value[0] == '/' ? value : std::string();
}

std::string user_dirs_lookup(const char* key, const std::string& home) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME counts only when absolute; an unreadable file just ends the loop and yields
    // "".
    std::string file = (config && config[0] == '/') ? std::string(config) : home + "/.config";
    std::ifstream in(file + "/user-dirs.dirs");
    std::string line;
    const std::string prefix = std::string(key) + "=";
    while (std::getline(in, line)) {
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        // The prefix includes "=", so a longer key that starts with this one does not match.
        if (line.compare(start, prefix.size(), prefix) != 0) continue;
        // The first matching line decides, even when its value is rejected.
        return user_dirs_value(line.substr(start + prefix.size()), home);
    }
    return {};
}

// An XDG user folder: the environment, then user-dirs.dirs, then the
// conventional folder under home, then home itself.
std::string xdg_folder(const char* key, const char* fallback) {
    const std::string home = home_dir();
    const char* env = std::getenv(key);
    // The environment variable carries the same name as the key and must be absolute and an
    // existing folder.
    if (env && env[0] == '/' && is_dir(env)) return env;
    std::string configured = user_dirs_lookup(key, home);
    if (is_dir(configured)) return configured;
    std::string conventional = home + "/" + fallback;
    if (is_dir(conventional)) return conventional;
    return home;
}

// The program file's name without its folder, cut at the first ".exe".
std::string program_name(const char* programPath) {
    std::string path = programPath ? programPath : "";
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t exe = name.find(".exe");
    if (exe != std::string::npos) name.resize(exe);
    return name;
}

// The application folder's name when a program other than the one that
// owns the folder works in it; empty means the program file's name.
std::string& app_folder_override() {
    static std::string name;
    return name;
}

// Creates a folder and its missing parents, owner-only; failures are left
// for the first use to report.
void make_folders(const std::string& path) {
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0700);
    }
}

// Copies text and its terminator into a MEM_Alloc block the caller must MEM_Free; null when
// allocation fails.
char* alloc_text(const std::string& text) {
    char* p = nullptr;
    if (MEM_Alloc(&p, static_cast<int32_t>(text.size() + 1), 0, false, 0, kSrc, __LINE__) != 0)
        return nullptr;
    std::memcpy(p, text.c_str(), text.size() + 1);
    return p;
}

// Volume roots end in "/" so file names such as "VOLUME.NAM" can be appended directly.
std::string with_slash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

// "/" becomes "", the form the drive table keeps for the root.
std::string without_slash(std::string path) {
    while (!path.empty() && path.back() == '/') path.pop_back();
    return path;
}

// Mount points in /proc/self/mounts escape blanks and backslashes as
// three octal digits.
std::string unescape_mount(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Requires all three digits to be present and the first to be 0–3, so the value fits a
        // byte; "\\040" becomes a blank.
        bool octal = text[i] == '\\' && i + 3 < text.size() && text[i + 1] >= '0' &&
                     text[i + 1] <= '3' && text[i + 2] >= '0' && text[i + 2] <= '7' &&
                     text[i + 3] >= '0' && text[i + 3] <= '7';
        if (octal) {
            out += static_cast<char>(((text[i + 1] - '0') << 6) | ((text[i + 2] - '0') << 3) |
                                     (text[i + 3] - '0'));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Strictly longer, so "/mnt/" itself never matches, only mount points below it.
bool under(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0;
}

struct DriveEntry {
    char letter;
    std::string path;
};

// "E:=/path;F:=/path": each letter once, C: left alone, only absolute paths.
std::vector<DriveEntry> drives_from_env(const char* table) {
    std::vector<DriveEntry> out;
    std::string text = table;
    size_t start = 0;
    // Using <= lets the last item, even an empty one after a trailing ";", be read; start then
    // passes the end and the loop stops.
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        std::string item = text.substr(start, end - start);
        start = end + 1;
        if (item.size() < 4 || item[1] != ':' || item[2] != '=' || item[3] != '/') continue;
        char letter = static_cast<char>(item[0] & ~0x20);
        if (letter < 'A' || letter > 'Z' || letter == 'C') continue;
        bool seen = std::any_of(out.begin(), out.end(),
                                [&](const DriveEntry& d) { return d.letter == letter; });
        if (!seen) out.push_back({letter, without_slash(item.substr(3))});
    }
    std::sort(out.begin(), out.end(),
              [](const DriveEntry& a, const DriveEntry& b) { return a.letter < b.letter; });
    return out;
}

// Removable and network volumes mounted for this user, from D: on, in
// mount-table order.
std::vector<DriveEntry> drives_from_mounts() {
    std::vector<DriveEntry> out;
    const std::string user = user_name();
    std::vector<std::string> folders = {"/mnt/"};
    if (!user.empty()) {
        folders.push_back("/media/" + user + "/");
        folders.push_back("/run/media/" + user + "/");
    }
    std::ifstream in("/proc/self/mounts");
    std::string line;
    char letter = 'D';
    while (letter <= 'Z' && std::getline(in, line)) {
        size_t a = line.find(' ');
        if (a == std::string::npos) continue;
        // With no second blank, b is npos and substr takes the rest of the line.
        size_t b = line.find(' ', a + 1);
        std::string point = unescape_mount(line.substr(a + 1, b - a - 1));
        bool wanted = std::any_of(folders.begin(), folders.end(),
                                  [&](const std::string& f) { return under(point, f); });
        // A mount point listed twice gets one letter.
        bool seen = std::any_of(out.begin(), out.end(),
                                [&](const DriveEntry& d) { return d.path == point; });
        if (wanted && !seen) out.push_back({letter++, without_slash(point)});
    }
    return out;
}

bool letter_in(const std::vector<DriveEntry>& list, char letter) {
    return std::any_of(list.begin(), list.end(),
                       [&](const DriveEntry& d) { return d.letter == letter; });
}

bool folder_letter_in(const FileGlobals* g, char letter) {
    for (int16_t i = 0; i < g->folderDriveCount; ++i)
        if (g->folderDrives[i].letter == letter) return true;
    return false;
}

// The first letter from D: on that neither the list nor a folder drive has;
// 0 when every one is taken.
char free_letter(const FileGlobals* g, const std::vector<DriveEntry>& list) {
    for (char letter = 'D'; letter <= 'Z'; ++letter)
        if (!letter_in(list, letter) && !folder_letter_in(g, letter)) return letter;
    return 0;
}

// Folder drives keep their letters. A drive table given in VESK_DRIVES
// names its letters itself and wins a clash (the folder moves on to a free
// letter); mounted volumes take the letters the folders leave.
void place_folder_drives(FileGlobals* g, std::vector<DriveEntry>& list, bool explicitTable) {
    if (explicitTable) {
        for (int16_t i = 0; i < g->folderDriveCount; ++i) {
            FileFolderDrive& f = g->folderDrives[i];
            if (!letter_in(list, f.letter)) continue;
            // Cleared first so that, when no letter is free, the folder keeps 0 and the loop below
            // leaves it out of the table.
            f.letter = 0;
            f.letter = free_letter(g, list);
        }
    } else {
        // Mounts are re-lettered in their original order; any that find no free letter are
        // dropped.
        std::vector<DriveEntry> mounts;
        mounts.swap(list);
        for (const DriveEntry& m : mounts) {
            const char letter = free_letter(g, list);
            if (letter != 0) list.push_back({letter, m.path});
        }
    }
    for (int16_t i = 0; i < g->folderDriveCount; ++i)
        if (g->folderDrives[i].letter != 0)
            list.push_back({g->folderDrives[i].letter, g->folderDrives[i].path});
}

void build_drives(FileGlobals* g) {
    const char* table = std::getenv("VESK_DRIVES");
    // Any VESK_DRIVES value, even an empty one, replaces the mount scan.
    std::vector<DriveEntry> list = table ? drives_from_env(table) : drives_from_mounts();
    place_folder_drives(g, list, table != nullptr);
    // C: is always present with an empty path and sorts to the front.
    list.insert(list.begin(), DriveEntry{'C', ""});
    std::sort(list.begin(), list.end(),
              [](const DriveEntry& a, const DriveEntry& b) { return a.letter < b.letter; });
    g->driveCount = 0;
    for (const DriveEntry& d : list) {
        // Entries past kFileMaxDrives are dropped; an entry whose path cannot be allocated is
        // skipped without stopping the rest.
        if (g->driveCount >= kFileMaxDrives) break;
        char* path = alloc_text(d.path);
        if (!path) continue;
        g->drives[g->driveCount++] = {d.letter, path};
    }
}

// Fills volume slot i (0 documents, 1 desktop, 2 computer) as the next
// numbered volume; false when its strings cannot be allocated.
bool build_volume(FileGlobals* g, int i, FileVolume& v) {
    static const char* const kNames[] = {"Documents", "Desktop", "Computer"};
    // Zeroing leaves root and appFolder null, so on false the caller frees only what was set.
    std::memset(&v, 0, sizeof v);
    v.displayName = kNames[i];
    if (i < 2) {
        std::string root = with_slash(i == 0 ? xdg_folder("XDG_DOCUMENTS_DIR", "Documents")
                                             : xdg_folder("XDG_DESKTOP_DIR", "Desktop"));
        v.root = alloc_text(root);
        if (!v.root) return false;
        // Only the documents volume gets an application folder; it is created on disk, and a
        // failed allocation leaves appFolder null without failing the volume.
        if (i == 0) {
            std::string app = app_folder_override().empty() ? program_name(g->programPath)
                                                            : app_folder_override();
            if (!app.empty()) {
                make_folders(root + app);
                v.appFolder = alloc_text(app + "/");
            }
        }
    }
    v.kind = VolumeKind::hostFolder;
    v.attributes = volAttrsHostFolder;
    return true;
}

// -1 when the two bytes run past the end; bytes 0x01 0x02 give 258.
int32_t read_be16(const std::vector<uint8_t>& bytes, size_t at) {
    if (at + 2 > bytes.size()) return -1;
    return (bytes[at] << 8) | bytes[at + 1];
}

// Reads until end of file or error, retrying reads cut short by signals, then trims to
// kLabelFileMax.
std::vector<uint8_t> read_small_file(int fd) {
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    while (bytes.size() < kLabelFileMax) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    if (bytes.size() > kLabelFileMax) bytes.resize(kLabelFileMax);
    return bytes;
}

// The label's characters (the low byte of each big-endian UTF-16 unit) up
// to size - 1 of them; false when the file ends before the label length.
bool parse_label(const std::vector<uint8_t>& bytes, char* buffer, int32_t size) {
    int32_t skip = read_be16(bytes, 4);
    if (skip < 0) return false;
    size_t at = 6 + static_cast<size_t>(skip);
    int32_t length = read_be16(bytes, at);
    if (length < 0) return false;
    at += 2;
    int32_t n = 0;
    // Stops at a zero character, at the end of the bytes or when size - 1 characters are stored;
    // size must be at least 1.
    for (int32_t k = 0; k < length / 2 && n < size - 1; ++k) {
        size_t pos = at + 2 * static_cast<size_t>(k);
        if (pos + 2 > bytes.size()) break;
        char c = static_cast<char>(bytes[pos + 1]);
        if (c == 0) break;
        buffer[n++] = c;
    }
    buffer[n] = 0;
    return true;
}

// Truncates to size - 1 characters; text must not be null.
void copy_bounded(char* buffer, int32_t size, const char* text) {
    if (!buffer || size <= 0) return;
    int32_t n = 0;
    while (n < size - 1 && text[n]) {
        buffer[n] = text[n];
        ++n;
    }
    buffer[n] = 0;
}

// Saturates instead of wrapping: 5 GB becomes 0xFFFFFFFF.
uint32_t clamp32(unsigned long long value) {
    return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

// Frees only the drive paths; folder drives keep their strings.
void free_drive_table(FileGlobals* g) {
    for (int16_t i = 0; i < g->driveCount; ++i) MEM_Free(&g->drives[i].path, 0, kSrc, __LINE__);
    g->driveCount = 0;
}

// A label is shown as the first line of a sync target: a line break or
// other control character in it would make lines of its own.
bool acceptable_label(const char* label) {
    // Control characters and DEL are refused; bytes above 127 are accepted, and the length must
    // stay below kFileFolderLabelMax.
    if (!label || !label[0]) return false;
    size_t n = 0;
    for (; label[n]; ++n)
        if (static_cast<unsigned char>(label[n]) < 32 || label[n] == 127) return false;
    return n < kFileFolderLabelMax;
}

} // namespace

// volRamDisk is matched before the range test; other numbers must lie below volumeCount.
FileVolume* file_volume(FileGlobals* g, int16_t volume) {
    if (!g) return nullptr;
    if (volume == volRamDisk) return &g->ram;
    if (volume < 0 || volume >= g->volumeCount) return nullptr;
    return &g->volumes[volume];
}

// Letters match in either case; C: yields "", and an unknown letter null.
const char* file_drive_path(FileGlobals* g, char letter) {
    char upper = static_cast<char>(letter & ~0x20);
    for (int16_t i = 0; i < g->driveCount; ++i)
        if (g->drives[i].letter == upper) return g->drives[i].path;
    return nullptr;
}

void file_free_volumes(FileGlobals* g) {
    // Walks every slot of the array, including those past volumeCount.
    for (FileVolume& v : g->volumes) {
        MEM_Free(&v.root, 0, kSrc, __LINE__);
        MEM_Free(&v.appFolder, 0, kSrc, __LINE__);
    }
    free_drive_table(g);
    g->volumeCount = 0;
}

void file_free_folder_drives(FileGlobals* g) {
    for (int16_t i = 0; i < g->folderDriveCount; ++i) {
        MEM_Free(&g->folderDrives[i].label, 0, kSrc, __LINE__);
        MEM_Free(&g->folderDrives[i].path, 0, kSrc, __LINE__);
    }
    g->folderDriveCount = 0;
}

// On success the folder gets a letter no current drive or folder drive uses, and the whole drive
// table is rebuilt around it.
Err FILE_AddFolderDrive(const char* label, const char* hostPath, char* letter) {
    FileGlobals* g = file_globals();
    if (!g) return errFileNotStarted;
    if (!acceptable_label(label) || !hostPath || hostPath[0] != '/') return errFileBadName;
    // realpath resolves links and "..", so one folder reached by different paths is found by the
    // duplicate check below.
    char* resolved = realpath(hostPath, nullptr);
    if (!resolved) return errFileDirNotFound;
    std::string path = resolved;
    std::free(resolved);
    if (!is_dir(path)) return errFileDirNotFound;
    // The drive table keeps folders without a trailing "/" ("" is "/").
    path = without_slash(path);
    // A folder already added returns its existing letter and keeps its first label.
    for (int16_t i = 0; i < g->folderDriveCount; ++i) {
        if (path != g->folderDrives[i].path) continue;
        if (letter) *letter = g->folderDrives[i].letter;
        return errNone;
    }
    std::vector<DriveEntry> taken;
    for (int16_t i = 0; i < g->driveCount; ++i) taken.push_back({g->drives[i].letter, ""});
    const char chosen = free_letter(g, taken);
    // No free letter, or a full folder-drive table, gives errFileHostRefused before anything is
    // allocated.
    if (chosen == 0 || g->folderDriveCount >= kFileMaxFolderDrives) return errFileHostRefused;
    FileFolderDrive f{chosen, alloc_text(label), alloc_text(path)};
    if (!f.label || !f.path) {
        MEM_Free(&f.label, 0, kSrc, __LINE__);
        MEM_Free(&f.path, 0, kSrc, __LINE__);
        return errMemNoMemory;
    }
    g->folderDrives[g->folderDriveCount++] = f;
    // Rebuilding rereads VESK_DRIVES or the mount table, so mounted volumes may change letters to
    // make room.
    free_drive_table(g);
    build_drives(g);
    if (letter) *letter = chosen;
    return errNone;
}

// Only folder drives carry labels; other letters give null.
const char* FILE_DriveLabel(char letter) {
    FileGlobals* g = file_globals();
    if (!g) return nullptr;
    const char upper = static_cast<char>(letter & ~0x20);
    for (int16_t i = 0; i < g->folderDriveCount; ++i)
        if (g->folderDrives[i].letter == upper) return g->folderDrives[i].label;
    return nullptr;
}

void file_build_volumes(FileGlobals* g) {
    // Resets volumeCount to 0 and frees old strings before any slot is rebuilt.
    file_free_volumes(g);
    std::memset(&g->ram, 0, sizeof g->ram);
    g->ram.kind = VolumeKind::ramDisk;
    g->ram.attributes = volAttrsRamDisk;
    g->ram.number = volRamDisk;
    g->ram.displayName = "RAMDISK";
    // A failed slot is reused by the next one, keeping numbers contiguous: if the desktop fails,
    // the computer becomes volume 1.
    for (int i = 0; i < kFileVolumeSlots; ++i) {
        FileVolume& v = g->volumes[g->volumeCount];
        if (!build_volume(g, i, v)) {
            MEM_Free(&v.root, 0, kSrc, __LINE__);
            MEM_Free(&v.appFolder, 0, kSrc, __LINE__);
            continue;
        }
        v.number = g->volumeCount++;
    }
    // Drives come last, after the folder drives' letters are final for this build.
    build_drives(g);
}

// Takes effect at the next volume build; null or "" returns to the program file's name.
void FILE_SetAppFolderName(const char* name) {
    app_folder_override() = name != nullptr ? name : "";
}

void FILE_RebuildVolumes() {
    if (FileGlobals* g = file_globals()) file_build_volumes(g);
}

int16_t FILE_VolumeCount() {
    FileGlobals* g = file_globals();
    return g ? g->volumeCount : 0;
}

uint32_t FILE_VolumeFlags(int16_t volume) {
    const FileVolume* v = file_volume(file_globals(), volume);
    return v ? v->attributes : 0;
}

Err FILE_VolumeName(int16_t volume, char* buffer, int32_t size) {
    FileGlobals* g = file_globals();
    if (!g) return errFileNotStarted;
    const FileVolume* v = file_volume(g, volume);
    if (!v) return errFileBadVolume;
    copy_bounded(buffer, size, v->displayName);
    return errNone;
}

Err FILE_VolumeLabel(int16_t volume, char* buffer, int32_t size) {
    FileGlobals* g = file_globals();
    if (!g) return errFileNotStarted;
    const FileVolume* v = file_volume(g, volume);
    if (!v) return errFileBadVolume;
    copy_bounded(buffer, size, "???");
    int fd = -1;
    if (v->root) fd = open((std::string(v->root) + "VOLUME.NAM").c_str(), O_RDONLY | O_CLOEXEC);
    // No root (the computer volume, the RAM disk) or no VOLUME.NAM gives the display name and
    // errFail.
    if (fd < 0) {
        copy_bounded(buffer, size, v->displayName);
        return errFail;
    }
    std::vector<uint8_t> bytes = read_small_file(fd);
    close(fd);
    if (buffer && size > 0) {
        std::vector<char> label(static_cast<size_t>(size));
        if (parse_label(bytes, label.data(), size)) copy_bounded(buffer, size, label.data());
    }
    return errNone;
}

// Each 64-bit figure saturates at 0xFFFFFFFF; null outputs are skipped.
Err FILE_VolumeSpace(int16_t volume, uint32_t* used, uint32_t* free, uint32_t* total) {
    uint64_t u = 0, f = 0, t = 0;
    const Err err = FILE_VolumeSpace64(volume, &u, &f, &t);
    if (err) return err;
    if (used) *used = clamp32(u);
    if (free) *free = clamp32(f);
    if (total) *total = clamp32(t);
    return errNone;
}

Err FILE_VolumeSpace64(int16_t volume, uint64_t* used, uint64_t* free, uint64_t* total) {
    FileGlobals* g = file_globals();
    if (!g) return errFileNotStarted;
    const FileVolume* v = file_volume(g, volume);
    if (!v) return errFileBadVolume;
    struct statvfs st;
    // Any host-folder volume is measured on the file system holding the current directory; the RAM
    // disk gets errFileHostRefused.
    if (v->kind != VolumeKind::hostFolder || statvfs(".", &st) != 0) return errFileHostRefused;
    // The fragment size is preferred; the block size serves when it is zero.
    unsigned long long unit = st.f_frsize ? st.f_frsize : st.f_bsize;
    unsigned long long all = static_cast<unsigned long long>(st.f_blocks) * unit;
    unsigned long long avail = static_cast<unsigned long long>(st.f_bavail) * unit;
    unsigned long long unused = static_cast<unsigned long long>(st.f_bfree) * unit;
    // Used counts every non-free block while free counts only blocks available to the caller, so
    // used + free can be below total: 100 blocks, 10 free, 5 available, unit 4096 give 368640,
    // 20480 and 409600.
    if (used) *used = all >= unused ? all - unused : 0;
    if (free) *free = avail;
    if (total) *total = all;
    return errNone;
}

// Directory strings, their special prefixes, name checks and the mapping
// of (volume, directory, name) onto host paths.
#include "vesk/plat_src/file/fileio_internal.h"

#include "vesk/plat_src/host/text_convert.h"

#include <cstring>

namespace {

bool is_sep(char c) { return c == '/' || c == '\\'; }

bool is_prefix_char(char c) { return c == '!' || c == ':' || c == '~' || c == '^'; }

size_t bounded_length(const char* text, size_t limit) {
    size_t n = 0;
    while (n < limit && text[n] != 0) ++n;
    return n;
}

void copy_out(char* dst, const std::string& src, size_t size) {
    size_t n = src.size() < size - 1 ? src.size() : size - 1;
    std::memcpy(dst, src.data(), n);
    dst[n] = 0;
}

// The directory string a special prefix stands for on this volume.
std::string special_folder(const FileVolume* vol, char prefix) {
    if (prefix == '!' && vol->appFolder) return std::string("/") + vol->appFolder;
    if (prefix == ':' && vol->root) return std::string(":") + vol->root;
    return "/";
}

// Joins rel onto d as FILE_PathJoin does, without a length limit.
Err join_into(const FileVolume* vol, std::string& d, const char* rel) {
    if (!rel) {
        if (d.size() <= 1) return errFail;
        if (is_sep(d.back())) d.pop_back();
        size_t cut = d.find_last_of("/\\");
        d.resize(cut == std::string::npos ? 0 : cut);
        d += '/';
        return errNone;
    }
    if (is_prefix_char(rel[0]) && (rel[1] == 0 || is_sep(rel[1]))) {
        d = special_folder(vol, rel[0]);
        if (rel[1] == 0) return errNone;
        rel += 2;
    } else if (is_sep(rel[0])) {
        d.assign(1, '/');
        ++rel;
    }
    if (file_has_dotdot(rel)) return errFileBadName;
    if (!d.empty() && !is_sep(d.back())) d += '/';
    for (const char* p = rel; *p; ++p) d += (*p == '\\') ? '/' : *p;
    if (d.empty() || !is_sep(d.back())) d += '/';
    return errNone;
}

// The relative part of a host path: the volume's current directory (unless
// dir is empty or starts at the root) with dir joined onto it.
bool relative_part(const FileVolume* vol, const char* dir, std::string& rel) {
    rel.assign(1, '/');
    if (dir[0] != 0 && !is_sep(dir[0])) {
        // A current directory that is a full host path is taken as it is:
        // joining it would read its ":/" as the volume-root prefix.
        if (vol->curDir[0] == ':') {
            rel = vol->curDir;
            if (!is_sep(rel.back())) rel += '/';
        } else if (join_into(vol, rel, vol->curDir) != errNone) {
            return false;
        }
    }
    if (join_into(vol, rel, dir) != errNone) return false;
    // A current directory starting with ":" is a full host path and may
    // hold anything; everything else must stay inside the volume.
    return rel[0] == ':' || !file_has_dotdot(rel.c_str());
}

void append_name(std::string& path, const char* name, bool keepLeadingSep) {
    if (!keepLeadingSep)
        while (is_sep(*name)) ++name;
    if (*name == 0) return;
    if (!path.empty() && !is_sep(path.back()) && !is_sep(*name)) path += '/';
    for (const char* p = name; *p; ++p) path += (*p == '\\') ? '/' : *p;
}

// "/X:" followed by a separator or the end, on the computer volume, becomes
// the host folder of drive X.
bool map_drive(FileGlobals* g, const std::string& combined, std::string& out) {
    if (combined.size() < 3 || combined[0] != '/' || combined[2] != ':') return false;
    if (combined.size() > 3 && !is_sep(combined[3])) return false;
    const char* root = file_drive_path(g, combined[1]);
    if (!root) return false;
    out = root;
    out += combined.size() > 3 ? combined.substr(3) : std::string("/");
    return true;
}

} // namespace

bool file_has_dotdot(const char* text) {
    const char* p = text;
    while (*p) {
        const char* start = p;
        while (*p && !is_sep(*p)) ++p;
        if (p - start == 2 && start[0] == '.' && start[1] == '.') return true;
        if (*p) ++p;
    }
    return false;
}

bool file_is_plain_name(const char* name) {
    if (!name || name[0] == 0) return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    for (const char* p = name; *p; ++p)
        if (is_sep(*p)) return false;
    return true;
}

bool file_host_path(FileGlobals* g, int16_t volume, const char* dir, const char* name,
                    std::string& out) {
    const FileVolume* vol = file_volume(g, volume);
    if (!vol || vol->kind != VolumeKind::hostFolder) return false;
    if (!dir) dir = "";
    if (!name) name = "";
    if (file_has_dotdot(name)) return false;
    if (dir[0] == ':') {
        out.clear();
        for (const char* p = dir + 1; *p; ++p) out += (*p == '\\') ? '/' : *p;
        append_name(out, name, true);
    } else {
        std::string rel;
        if (!relative_part(vol, dir, rel)) return false;
        if (rel[0] == ':') {
            out = rel.substr(1);
            append_name(out, name, false);
        } else {
            append_name(rel, name, false);
            // Names inside the program are Windows-1252; the host's are UTF-8.
            // Full host paths (":") already are host text and stay as they are.
            rel = cp1252_to_utf8(rel);
            if (vol->root) {
                out = vol->root;
                out += rel.substr(1);
            } else if (!map_drive(g, rel, out)) {
                return false;
            }
        }
    }
    return !out.empty() && out.size() < static_cast<size_t>(kFileHostPathMax);
}

bool file_is_drive_root(FileGlobals* g, int16_t volume, const char* dir) {
    const FileVolume* vol = file_volume(g, volume);
    if (!vol || vol->kind != VolumeKind::hostFolder || vol->root) return false;
    std::string rel;
    return relative_part(vol, dir ? dir : "", rel) && rel == "/";
}

Err FILE_PathJoin(int16_t volume, char* dir, const char* rel) {
    FileGlobals* g = file_globals();
    if (!g) return errFileNotStarted;
    const FileVolume* vol = file_volume(g, volume);
    if (volume < 0 || !vol || !dir) return errFileBadVolume;
    std::string d(dir, bounded_length(dir, kFileDirMax - 1));
    Err err = join_into(vol, d, rel);
    if (err != errNone) return err;
    if (d.size() >= static_cast<size_t>(kFileDirMax)) return errFileBadName;
    copy_out(dir, d, kFileDirMax);
    return errNone;
}

Err FILE_PathSplit(int16_t /*volume*/, const char* path, char* dir, char* name) {
    if (!file_globals()) return errFileNotStarted;
    std::string p(path ? path : "");
    std::string body = p;
    if (!body.empty() && is_sep(body.back())) body.pop_back();
    size_t cut = body.find_last_of("/\\");
    std::string d = cut == std::string::npos ? "/" : body.substr(0, cut + 1);
    std::string n = cut == std::string::npos ? body : body.substr(cut + 1);
    if (dir) copy_out(dir, d, kFileDirMax);
    if (name) copy_out(name, n, kFileDirMax);
    return errNone;
}

bool FILE_CheckName(int16_t /*volume*/, char* name, bool repair) {
    if (!file_globals() || !name) return false;
    static const char kForbidden[] = "\"*/:<>?\\`{|}";
    bool ok = true;
    for (char* p = name; *p; ++p) {
        bool bad = std::strchr(kForbidden, *p) != nullptr || (p == name && *p == ' ');
        if (!bad) continue;
        ok = false;
        if (repair) *p = '_';
    }
    return ok;
}

Err FILE_GetCurrentDir(int16_t volume, char* dir) {
    FileGlobals* g = file_globals();
    if (!g) return errFileNotStarted;
    FileVolume* vol = file_volume(g, volume);
    if (!vol || !dir) return errFileBadVolume;
    std::memcpy(dir, vol->curDir, kFileDirMax);
    return errNone;
}

Err FILE_SetCurrentDir(int16_t volume, const char* dir) {
    FileGlobals* g = file_globals();
    if (!g) return errFileNotStarted;
    FileVolume* vol = file_volume(g, volume);
    if (!vol || !dir) return errFileBadVolume;
    size_t n = bounded_length(dir, kFileDirMax);
    if (n >= static_cast<size_t>(kFileDirMax)) return errFileBadVolume;
    if (dir[0] != ':' && file_has_dotdot(dir)) return errFileBadVolume;
    std::memcpy(vol->curDir, dir, n);
    vol->curDir[n] = 0;
    return errNone;
}

Err FILE_RootDir(int16_t volume, char* out) {
    FileGlobals* g = file_globals();
    if (!g) return errFileNotStarted;
    if (!file_volume(g, volume) || !out) return errFileBadVolume;
    std::strcpy(out, "/");
    return errNone;
}

bool FILE_IsRootDir(int16_t /*volume*/, const char* dir) {
    if (!file_globals()) return false;
    return !dir || dir[0] == 0 || dir[1] == 0;
}

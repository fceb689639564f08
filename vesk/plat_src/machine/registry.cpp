/*
 * Keeps a small registry in the text file registry.ini under the user's config folder. load_store
 * reads the whole file into sections of lines, and save_store writes the whole file back. Each
 * public call loads the file afresh, so nothing is cached between calls and every write is a read,
 * change and rewrite. Lines that cannot be parsed are kept word for word and written back
 * unchanged. Names compare without regard to ASCII case, and a store read only in part is never
 * written back.
 */
#include "vesk/plat_src/machine/registry.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The only roots a path may start with; they are matched without regard to case and replaced by
// these spellings.
const char* const kRoots[] = {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};

struct RegValue {
    std::string name;
    uint32_t type;
    std::string data;
};

// One line of a section: a value, or a line we could not read, kept as is.
struct RegLine {
    // isValue selects which of value and raw is meaningful; raw keeps the line's untrimmed text.
    bool isValue;
    RegValue value;
    std::string raw;
};

struct RegSection {
    bool hasHeader;                // false for the lines before the first section
    std::vector<std::string> path; // root name first
    std::vector<RegLine> lines;
};

struct RegStore {
    std::vector<RegSection> sections;
    bool complete = true; // the whole file was read
};

// ---- Text helpers -------------------------------------------------------

char fold(char c) {
    // Only ASCII letters fold, so names with other bytes compare exactly.
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

const char kHex[] = "0123456789abcdef";

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool needs_escape(unsigned char c) {
    // Escaped bytes are control and non-ASCII bytes plus the characters that mean something in the
    // file: % for escapes, = to end a name, [ ] for sections, ; and # for comments, @ for the
    // empty name, quotes and backslashes.
    return c < 0x20 || c >= 0x7F || std::strchr("%=[];#@\"\\", c) != nullptr;
}

// Names are written so that they survive trimming and cannot be taken for
// a comment, a section or the empty name.
std::string escape_name(std::string_view name) {
    if (name.empty()) return "@";
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        // Inner spaces stay as they are; only a leading or trailing space becomes %20, since trim
        // would remove it when the name is read back.
        bool edgeSpace = c == ' ' && (i == 0 || i + 1 == name.size());
        if (needs_escape(c) || edgeSpace) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool unescape_name(std::string_view text, std::string* out) {
    out->clear();
    // "@" alone is the empty name; "%40" is a literal @.
    if (text == "@") return true;
    if (text.empty()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out->push_back(text[i]);
            continue;
        }
        // A % needs two hex digits after it; "%4" or "%zz" makes the name unreadable, so the line
        // is kept raw.
        if (i + 2 >= text.size()) return false;
        int hi = hex_digit(text[i + 1]);
        int lo = hex_digit(text[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out->push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    return true;
}

// ---- Values -------------------------------------------------------------

bool is_plain_text(const RegValue& v) {
    if (v.type != regTypeString && v.type != regTypeExpandString) return false;
    // Only text ending in exactly one NUL, with none before it, is written as a quoted string;
    // other string data falls to the hex(n) form so its bytes survive.
    if (v.data.empty() || v.data.back() != '\0') return false;
    return v.data.find('\0') == v.data.size() - 1;
}

std::string format_hex_bytes(std::string_view data) {
    std::string out;
    for (size_t i = 0; i < data.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(data[i]);
        if (i) out += ',';
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

std::string format_value(const RegValue& v) {
    std::string out = escape_name(v.name) + "=";
    if (is_plain_text(v)) {
        out += v.type == regTypeString ? "sz:\"" : "expand_sz:\"";
        // The stored trailing NUL is left out here; parse_quoted adds it back.
        for (size_t i = 0; i + 1 < v.data.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(v.data[i]);
            if (c == '\\' || c == '"') {
                out += '\\';
                out += static_cast<char>(c);
            } else if (c < 0x20 || c >= 0x7F) {
                out += "\\x";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
        out += '"';
    } else if (v.type == regTypeNumber && v.data.size() == 4) {
        uint32_t n = 0;
        // The four data bytes are little-endian: 78 56 34 12 is written as dword:12345678.
        for (int i = 3; i >= 0; --i)
            n = (n << 8) | static_cast<unsigned char>(v.data[i]);
        char buf[16];
        for (int i = 7; i >= 0; --i) {
            buf[i] = kHex[n & 15];
            n >>= 4;
        }
        out += "dword:";
        out.append(buf, 8);
    } else if (v.type == regTypeBinary) {
        out += "hex:" + format_hex_bytes(v.data);
    } else {
        out += "hex(" + std::to_string(v.type) + "):" + format_hex_bytes(v.data);
    }
    return out;
}

// Reverses format_value's quoting: only the \\, \" and \xHH escapes are accepted, and an unescaped
// quote inside is an error.
bool parse_quoted(std::string_view text, std::string* out) {
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
    text = text.substr(1, text.size() - 2);
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') return false;
        if (c != '\\') {
            out->push_back(c);
            continue;
        }
        if (i + 1 >= text.size()) return false;
        char e = text[++i];
        if (e == '\\' || e == '"') {
            out->push_back(e);
        } else if (e == 'x' && i + 2 < text.size()) {
            int hi = hex_digit(text[i + 1]);
            int lo = hex_digit(text[i + 2]);
            if (hi < 0 || lo < 0) return false;
            out->push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else {
            return false;
        }
    }
    // The NUL is added so parsed text has the form is_plain_text expects when it is written back.
    out->push_back('\0');
    return true;
}

bool parse_hex_bytes(std::string_view text, std::string* out) {
    out->clear();
    text = trim(text);
    if (text.empty()) return true;
    size_t i = 0;
    for (;;) {
        // Exactly two digits per byte with single commas between: "0a,ff" gives two bytes, while
        // "a,ff", "0aff" and a trailing comma fail.
        if (i + 2 > text.size()) return false;
        int hi = hex_digit(text[i]);
        int lo = hex_digit(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out->push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        if (i == text.size()) return true;
        if (text[i] != ',') return false;
        ++i;
    }
}

bool parse_number(std::string_view text, uint32_t* out, int base) {
    text = trim(text);
    // The digit limit (8 hex, 10 decimal) keeps n within 64 bits; the later check refuses decimal
    // values above 0xFFFFFFFF.
    if (text.empty() || text.size() > (base == 16 ? 8u : 10u)) return false;
    uint64_t n = 0;
    for (char c : text) {
        int d = base == 16 ? hex_digit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (d < 0) return false;
        n = n * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
    if (n > 0xFFFFFFFFu) return false;
    *out = static_cast<uint32_t>(n);
    return true;
}

bool parse_value(std::string_view line, RegValue* v) {
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    if (!unescape_name(trim(line.substr(0, eq)), &v->name)) return false;
    std::string_view rest = trim(line.substr(eq + 1));
    size_t colon = rest.find(':');
    if (colon == std::string_view::npos) return false;
    std::string_view kind = trim(rest.substr(0, colon));
    std::string_view body = trim(rest.substr(colon + 1));
    if (kind == "sz" || kind == "expand_sz") {
        v->type = kind == "sz" ? regTypeString : regTypeExpandString;
        return parse_quoted(body, &v->data);
    }
    if (kind == "dword") {
        uint32_t n = 0;
        if (!parse_number(body, &n, 16)) return false;
        v->type = regTypeNumber;
        v->data.clear();
        // Stored little-endian, the reverse of how format_value reads a dword.
        for (int i = 0; i < 4; ++i)
            v->data.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
        return true;
    }
    if (kind == "hex") {
        v->type = regTypeBinary;
        return parse_hex_bytes(body, &v->data);
    }
    // hex(n) carries the type number n in decimal: "hex(7):00" gives type 7 and one zero byte.
    if (kind.size() > 5 && kind.substr(0, 4) == "hex(" && kind.back() == ')') {
        if (!parse_number(kind.substr(4, kind.size() - 5), &v->type, 10)) return false;
        return parse_hex_bytes(body, &v->data);
    }
    return false;
}

// ---- Paths --------------------------------------------------------------

// Splits a backslash-separated path. Key parts must not be empty; the last
// part (a value name) may be.
bool split_path(std::string_view path, std::vector<std::string>* parts) {
    parts->clear();
    size_t start = 0;
    for (;;) {
        size_t end = path.find('\\', start);
        std::string_view part =
            path.substr(start, end == std::string_view::npos ? path.npos : end - start);
        parts->emplace_back(part);
        if (end == std::string_view::npos) break;
        // An empty part is refused only when a backslash follows it, so a doubled backslash fails,
        // while a trailing one leaves an empty last part, the empty value name.
        if (part.empty()) return false;
        start = end + 1;
    }
    return true;
}

// The root's canonical name for a path's first part, or null.
const char* root_name(std::string_view first) {
    for (const char* r : kRoots)
        if (same_name(first, r)) return r;
    return nullptr;
}

bool parse_section(std::string_view line, std::vector<std::string>* path) {
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') return false;
    std::vector<std::string> raw;
    if (!split_path(line.substr(1, line.size() - 2), &raw)) return false;
    const char* root = root_name(raw[0]);
    // A section header may not end in an empty part, and @ is refused as a key name in it, since @
    // stands for the empty value name.
    if (!root || (raw.size() > 1 && raw.back().empty())) return false;
    path->assign(1, root);
    for (size_t i = 1; i < raw.size(); ++i) {
        std::string name;
        if (raw[i] == "@" || !unescape_name(trim(raw[i]), &name)) return false;
        path->push_back(name);
    }
    return true;
}

std::string format_section(const std::vector<std::string>& path) {
    std::string out = "[" + path[0];
    for (size_t i = 1; i < path.size(); ++i) {
        out += '\\';
        out += escape_name(path[i]);
    }
    out += ']';
    return out;
}

bool same_path(const std::vector<std::string>& a, const std::vector<std::string>& b, size_t n) {
    // Compares only the first n parts: callers that also compare sizes get an exact match, and
    // SYS_RegKeyExists gets a prefix match.
    if (a.size() < n || b.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (!same_name(a[i], b[i])) return false;
    return true;
}

// ---- The store file -----------------------------------------------------

std::string home_folder() {
    const char* home = std::getenv("HOME");
    // A relative HOME is ignored in favour of the password database; an empty result makes
    // config_folder empty too.
    if (home && home[0] == '/') return home;
    struct passwd* pw = getpwuid(getuid());
    return pw && pw->pw_dir ? pw->pw_dir : "";
}

std::string config_folder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/vesk";
    std::string home = home_folder();
    return home.empty() ? "" : home + "/.config/vesk";
}

void parse_store(std::string_view text, RegStore* store) {
    // The first section has no header and collects every line before the first section line; all
    // its lines are kept raw, since values there are not parsed.
    store->sections.push_back(RegSection{false, {}, {}});
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view raw = text.substr(start, end - start);
        start = end + 1;
        std::string_view line = trim(raw);
        std::vector<std::string> path;
        RegValue value;
        // Comments, blank lines and unparsable lines stay raw in their section, in order, so
        // formatting the store reproduces them.
        if (!line.empty() && line.front() == '[' && parse_section(line, &path)) {
            store->sections.push_back(RegSection{true, std::move(path), {}});
        } else if (store->sections.back().hasHeader && !line.empty() && line.front() != ';' &&
                   line.front() != '#' && parse_value(line, &value)) {
            store->sections.back().lines.push_back(RegLine{true, std::move(value), {}});
        } else {
            store->sections.back().lines.push_back(RegLine{false, {}, std::string(raw)});
        }
    }
}

// Reads the store. A missing file is an empty, complete store; an
// unreadable or oversized one is read as far as it goes and marked
// incomplete so that it is never rewritten.
RegStore load_store() {
    RegStore store;
    std::string folder = config_folder();
    std::string text;
    if (!folder.empty()) {
        int fd = open((folder + "/registry.ini").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            // Only a missing file counts as an empty, complete store; any other open error blocks
            // writing.
            store.complete = errno == ENOENT;
        } else {
            char buf[8192];
            for (;;) {
                ssize_t n = read(fd, buf, sizeof buf);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) {
                    store.complete = false;
                    break;
                }
                if (n == 0) break;
                // Reading stops at kRegStoreMax bytes; the part read is still parsed so lookups
                // work, but complete becomes false.
                size_t room = static_cast<size_t>(kRegStoreMax) - text.size();
                if (static_cast<size_t>(n) > room) {
                    text.append(buf, room);
                    store.complete = false;
                    break;
                }
                text.append(buf, static_cast<size_t>(n));
            }
            close(fd);
        }
    } else {
        // With no config folder nothing is read, and writes are refused.
        store.complete = false;
    }
    parse_store(text, &store);
    return store;
}

std::string format_store(const RegStore& store) {
    std::string out;
    for (const RegSection& s : store.sections) {
        // Lines are joined with "\n"; a raw line read from CRLF text keeps its "\r", since raw is
        // untrimmed.
        if (s.hasHeader) out += format_section(s.path) + "\n";
        for (const RegLine& l : s.lines)
            out += (l.isValue ? format_value(l.value) : l.raw) + "\n";
    }
    return out;
}

bool make_folders(const std::string& folder) {
    for (size_t i = 1; i <= folder.size(); ++i) {
        // Creates each prefix that ends at a "/" and then the whole folder, starting at index 1 so
        // the leading "/" alone is never made.
        if (i < folder.size() && folder[i] != '/') continue;
        std::string part = folder.substr(0, i);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Replaces the store file so that a crash leaves either the old or the
// new content, never a mixture.
bool save_store(const RegStore& store) {
    std::string text = format_store(store);
    if (text.size() > static_cast<size_t>(kRegStoreMax)) return false;
    std::string folder = config_folder();
    if (folder.empty() || !make_folders(folder)) return false;
    std::string target = folder + "/registry.ini";
    // The temporary name carries the process id, so two processes do not write the same temporary
    // file; rename then replaces the target in one step.
    std::string temp = target + ".tmp" + std::to_string(getpid());
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    bool ok = write_all(fd, text) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok) ok = rename(temp.c_str(), target.c_str()) == 0;
    // On any failure the temporary file is removed and the old store stays as it was.
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    // Syncing the folder makes the rename itself durable; a failure here does not undo the write
    // that has already completed.
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

// ---- Lookups ------------------------------------------------------------

// Splits a full path into key parts (root first) and the value name.
bool split_full(const char* fullPath, std::vector<std::string>* key, std::string* valueName) {
    if (!fullPath) return false;
    std::vector<std::string> parts;
    // At least a root and a value name are needed: "HKEY_CURRENT_USER\Name" names a value directly
    // in the root.
    if (!split_path(fullPath, &parts) || parts.size() < 2) return false;
    const char* root = root_name(parts[0]);
    if (!root) return false;
    parts[0] = root;
    *valueName = parts.back();
    parts.pop_back();
    *key = std::move(parts);
    return true;
}

RegValue* find_value(RegStore& store, const std::vector<std::string>& key,
                     const std::string& name) {
    for (RegSection& s : store.sections) {
        // Every section with this path is searched in file order, so the first matching value
        // wins.
        if (!s.hasHeader || s.path.size() != key.size() || !same_path(s.path, key, key.size()))
            continue;
        for (RegLine& l : s.lines)
            if (l.isValue && same_name(l.value.name, name)) return &l.value;
    }
    return nullptr;
}

std::string under_current_user(const char* path) {
    // Relative paths are taken below HKEY_CURRENT_USER: "Software\X\Val" becomes
    // "HKEY_CURRENT_USER\Software\X\Val".
    return path ? std::string(kRoots[0]) + "\\" + path : std::string();
}

} // namespace

Err SYS_RegReadFullValue(const char* fullPath, void* buffer, int32_t size, int32_t* dataSize,
                         uint32_t* type) {
    std::vector<std::string> key;
    std::string name;
    if (!split_full(fullPath, &key, &name)) return 0xFFFF;
    RegStore store = load_store();
    const RegValue* v = find_value(store, key, name);
    if (!v) return 0xFFFF;
    // Size and type are reported before the buffer is checked, so a null buffer asks for the size
    // alone.
    if (dataSize) *dataSize = static_cast<int32_t>(v->data.size());
    if (type) *type = v->type;
    if (!buffer) return 0;
    // A buffer that is too small gives 0xFFFF and copies nothing, though dataSize already holds
    // the size needed.
    if (size < 0 || v->data.size() > static_cast<size_t>(size)) return 0xFFFF;
    std::memcpy(buffer, v->data.data(), v->data.size());
    return 0;
}

Err SYS_RegWriteFullValue(const char* fullPath, const void* data, int32_t size, uint32_t type) {
    std::vector<std::string> key;
    std::string name;
    if (!split_full(fullPath, &key, &name) || size < 0 || (size > 0 && !data) ||
        size >= kRegStoreMax)
        return 0xFFFF;
    RegStore store = load_store();
    // An incomplete store is never written back, so values beyond the read limit, or in a file
    // that could not be read, are not lost.
    if (!store.complete) return 0xFFFF;
    std::string bytes(static_cast<const char*>(data), static_cast<size_t>(size));
    if (RegValue* v = find_value(store, key, name)) {
        v->type = type;
        // The value keeps its place and the spelling of its name; only its type and data change.
        v->data = std::move(bytes);
    } else {
        RegSection* section = nullptr;
        for (RegSection& s : store.sections)
            if (s.hasHeader && s.path.size() == key.size() && same_path(s.path, key, key.size())) {
                section = &s;
                break;
            }
        if (!section) {
            store.sections.push_back(RegSection{true, key, {}});
            section = &store.sections.back();
        }
        section->lines.push_back(RegLine{true, RegValue{name, type, std::move(bytes)}, {}});
    }
    return save_store(store) ? 0 : 0xFFFF;
}

Err SYS_RegReadValue(const char* path, void* buffer, int32_t size) {
    if (!path || !*path) return 0xFFFF;
    return SYS_RegReadFullValue(under_current_user(path).c_str(), buffer, size, nullptr, nullptr);
}

Err SYS_RegWriteValue(const char* path, const void* data, int32_t size, uint32_t type) {
    if (!path || !*path) return 0xFFFF;
    return SYS_RegWriteFullValue(under_current_user(path).c_str(), data, size, type);
}

bool SYS_RegKeyExists(const char* fullKeyPath) {
    std::vector<std::string> key;
    if (!fullKeyPath || !split_path(fullKeyPath, &key)) return false;
    // A trailing backslash on a key path is allowed and dropped.
    if (key.back().empty()) key.pop_back();
    if (key.empty()) return false;
    const char* root = root_name(key[0]);
    if (!root) return false;
    // A root alone always exists; the store is not read.
    if (key.size() == 1) return true;
    key[0] = root;
    RegStore store = load_store();
    for (const RegSection& s : store.sections)
        if (s.hasHeader && same_path(s.path, key, key.size())) return true;
    return false;
}

const char* SYS_RegStorePath() {
    // The static string holds the returned text and is rebuilt on each call, so the pointer stays
    // valid only until the next call.
    static std::string path;
    std::string folder = config_folder();
    path = folder.empty() ? "" : folder + "/registry.ini";
    return path.c_str();
}

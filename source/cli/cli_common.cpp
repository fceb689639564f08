#include "source/cli/cli_common.h"

#include "source/dbase/store.h"
#include "source/safe/safe_main.h"
#include "source/safe/safe_settings.h"
#include "vesk/common/debug.h"
#include "vesk/common/memory.h"
#include "vesk/plat_src/controls/prefs.h"
#include "vesk/plat_src/file/fileio.h"
#include "vesk/plat_src/file/resource.h"
#include "vesk/plat_src/host/text_convert.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The window's default width decides only the default text size, which
// nothing here draws with.
constexpr int32_t kNoWindowWidth = 0;

// The tool works in the window program's application folder, which is
// named after that program's file.
constexpr char kAppFolder[] = "vaultrix";

// The longest password line read; the digest uses at most 64 characters
// and SecretText keeps 63.
constexpr size_t kPasswordLineMax = 256;

// The UTF-8 form of each Windows-1252 byte from 0x80 on, for reading
// command-line text back into the stored code page.
struct HighCodes {
    std::string utf8[128];
    HighCodes() {
        for (int b = 0x80; b <= 0xFF; ++b) utf8[b - 0x80] = cp1252_to_utf8(std::string(1, char(b)));
    }
};

const HighCodes& high_codes() {
    static const HighCodes codes;
    return codes;
}

// The Windows-1252 byte of the UTF-8 character at text (length bytes
// left), and its UTF-8 length in *used; false when it has no code.
bool decode_one(const char* text, size_t length, char* byte, size_t* used) {
    const unsigned char first = static_cast<unsigned char>(text[0]);
    if (first < 0x80) {
        *byte = text[0];
        *used = 1;
        return true;
    }
    const HighCodes& codes = high_codes();
    for (int b = 0; b < 128; ++b) {
        const std::string& code = codes.utf8[b];
        // Undefined code points (0x81, 0x8D, ...) map to a replacement that
        // must not be taken for a character typed.
        if (code == "?" || code.empty() || code.size() > length) continue;
        if (std::memcmp(text, code.data(), code.size()) == 0) {
            *byte = char(0x80 + b);
            *used = code.size();
            return true;
        }
    }
    return false;
}

// Folds a Windows-1252 letter to lower case: A-Z and the accented
// capitals 0xC0-0xDE except the multiplication sign.
char fold(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7)) return char(u + 0x20);
    return c;
}

std::string folded(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = fold(c);
    return out;
}

// Reads one line from fd into buf (at most size - 1 bytes kept; the rest
// of a longer line is read and dropped). False at the end of input before
// any byte.
bool read_line(int fd, char* buf, size_t size, bool* tooLong) {
    size_t n = 0;
    bool any = false;
    *tooLong = false;
    for (;;) {
        char c = 0;
        const ssize_t got = read(fd, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        any = true;
        if (c == '\n') break;
        if (n + 1 < size)
            buf[n++] = c;
        else
            *tooLong = true;
    }
    if (n > 0 && buf[n - 1] == '\r') --n;
    buf[n] = '\0';
    return any;
}

// Reads a line from the terminal with echo switched off.
bool read_tty(const std::string& prompt, char* buf, size_t size, bool* tooLong,
              std::string* error) {
    const int fd = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *error = "no terminal to ask for a password (use --password-stdin)";
        return false;
    }
    struct termios saved {};
    const bool isTerminal = tcgetattr(fd, &saved) == 0;
    if (isTerminal) {
        struct termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ICANON;
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    if (write(fd, prompt.data(), prompt.size()) < 0) {
        // The prompt is a courtesy; the password is read either way.
    }
    const bool got = read_line(fd, buf, size, tooLong);
    if (isTerminal) {
        tcsetattr(fd, TCSAFLUSH, &saved);
        if (write(fd, "\n", 1) < 0) {
            // Only the cursor's position depends on it.
        }
    }
    close(fd);
    if (!got) *error = "no password given";
    return got;
}

} // namespace

// ---- Start and stop ------------------------------------------------------

bool CliLibrary::start() {
    if (MEM_Init() != errNone) return false;
    started_ = 1;
    FILE_SetAppFolderName(kAppFolder);
    if (FILE_Init() != errNone) return false;
    started_ = 2;
    if (DBG_Start() != errNone) return false;
    started_ = 3;
    // The library's trace lines (a sync names every drive it tries) would
    // otherwise go to standard error, where scripts read only the one line
    // of a failure.
    DBG_SetReporterSink([](const char*) {});
    SafePrefs& prefs = SAFE_Prefs();
    std::memset(&SAFE_State(), 0, sizeof(SafeState));
    SAFE_PrefsDefaults(&prefs, kNoWindowWidth);
    if (PREF_Load(&prefs, sizeof prefs, kSafePrefsVersion) != errNone)
        SAFE_PrefsDefaults(&prefs, kNoWindowWidth);
    else
        SAFE_PrefsClamp(&prefs);
    SAFE_DefaultCategoryNames(prefs);
    SAFE_SettingsLoad();
    return true;
}

CliLibrary::~CliLibrary() {
    // SafePrefs is never saved: the tool changes no setting, and the
    // window may be running with its own copy.
    explicit_bzero(&SAFE_State(), sizeof(SafeState));
    if (started_ >= 3) DBG_Stop();
    if (started_ >= 2) FILE_Shutdown();
    if (started_ >= 1) MEM_Shutdown();
}

// ---- Reports -------------------------------------------------------------

int CLI_Fail(const char* verb, int status, const char* format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    // One line, whatever the message holds.
    for (char* p = message; *p != '\0'; ++p)
        if (*p == '\n' || *p == '\r') *p = ' ';
    std::fflush(stdout);
    std::fprintf(stderr, "vaultrix-cli %s: %s\n", verb, message);
    return status;
}

// ---- Options -------------------------------------------------------------

bool CliArgs::has(const char* name) const {
    return std::any_of(options.begin(), options.end(),
                       [name](const auto& o) { return o.first == name; });
}

const std::string* CliArgs::value(const char* name) const {
    const std::string* found = nullptr;
    for (const auto& o : options)
        if (o.first == name) found = &o.second;
    return found;
}

std::vector<std::string> CliArgs::values(const char* name) const {
    std::vector<std::string> out;
    for (const auto& o : options)
        if (o.first == name) out.push_back(o.second);
    return out;
}

bool CLI_ParseArgs(const char* verb, int argc, char** argv, const CliOption* known,
                   size_t knownCount, CliArgs* out) {
    bool optionsEnd = false;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
            out->positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnd = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            out->help = true;
            continue;
        }
        std::string name = arg, value;
        bool inlineValue = false;
        if (arg.rfind("--", 0) == 0) {
            const size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                name = arg.substr(0, eq);
                value = arg.substr(eq + 1);
                inlineValue = true;
            }
        }
        const CliOption* option = nullptr;
        for (size_t k = 0; k < knownCount; ++k)
            if (name == known[k].name || (known[k].shortName && name == known[k].shortName))
                option = &known[k];
        if (option == nullptr) {
            CLI_Fail(verb, kCliUsage, "unknown option '%s' (see vaultrix-cli %s --help)",
                     name.c_str(), verb);
            return false;
        }
        if (option->takesValue && !inlineValue) {
            if (i + 1 >= argc) {
                CLI_Fail(verb, kCliUsage, "option %s needs a value", option->name);
                return false;
            }
            value = argv[++i];
        } else if (!option->takesValue && inlineValue) {
            CLI_Fail(verb, kCliUsage, "option %s takes no value", option->name);
            return false;
        }
        out->options.emplace_back(option->name, value);
    }
    return true;
}

int CLI_Help(const char* text) {
    std::fputs(text, stdout);
    return kCliOk;
}

// ---- Text at the terminal's edge -------------------------------------------

std::string CLI_ToTerminal(std::string_view cp1252) { return cp1252_to_utf8(cp1252); }

bool CLI_FromTerminal(std::string_view utf8, std::string* out) {
    out->clear();
    for (size_t at = 0; at < utf8.size();) {
        char byte = 0;
        size_t used = 0;
        if (!decode_one(utf8.data() + at, utf8.size() - at, &byte, &used)) return false;
        out->push_back(byte);
        at += used;
    }
    return true;
}

bool CLI_FromTerminalInto(const char* utf8, char* out, size_t size) {
    const size_t length = std::strlen(utf8);
    size_t n = 0;
    for (size_t at = 0; at < length;) {
        char byte = 0;
        size_t used = 0;
        if (n + 1 >= size || !decode_one(utf8 + at, length - at, &byte, &used)) {
            explicit_bzero(out, size);
            return false;
        }
        out[n++] = byte;
        at += used;
    }
    out[n] = '\0';
    return true;
}

std::string CLI_Json(std::string_view utf8) {
    std::string out = "\"";
    for (const char c : utf8) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (u < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
    return out;
}

// ---- Passwords -----------------------------------------------------------

bool CliPasswords::read(const std::string& prompt, SecretText* out, std::string* error) {
    char line[kPasswordLineMax];
    bool tooLong = false;
    bool got = false;
    if (fromStdin_) {
        got = read_line(STDIN_FILENO, line, sizeof line, &tooLong);
        if (!got) *error = "standard input holds no further password";
    } else {
        got = read_tty(prompt, line, sizeof line, &tooLong, error);
    }
    if (got && (tooLong || !CLI_FromTerminalInto(line, out->text, SecretText::kSize))) {
        *error = "the password is too long or holds a character the program cannot store";
        got = false;
    }
    if (got && out->text[0] == '\0') {
        *error = "empty password";
        got = false;
    }
    explicit_bzero(line, sizeof line);
    if (!got) out->set(nullptr);
    return got;
}

// ---- Stores --------------------------------------------------------------

std::vector<CliStore> CLI_StoreList() {
    std::vector<CliStore> stores;
    for (const std::string& file : SAFE_StoreFiles(kStoreType)) {
        char name[kStoreInfoNameSize];
        const uint16_t result = SAFE_StoreInfo(volDocuments, kStoreDir, file.c_str(), name,
                                               nullptr, nullptr, nullptr, nullptr, nullptr);
        if (result != 0 && result != 1) continue;
        stores.push_back({file, name});
    }
    std::sort(stores.begin(), stores.end(),
              [](const CliStore& a, const CliStore& b) { return a.file < b.file; });
    return stores;
}

bool CLI_FindStore(const char* verb, const std::string& arg, CliStore* out) {
    std::string wanted;
    if (!CLI_FromTerminal(arg, &wanted)) {
        CLI_Fail(verb, kCliFailed, "no store '%s'", arg.c_str());
        return false;
    }
    const std::vector<CliStore> stores = CLI_StoreList();
    for (const CliStore& s : stores)
        if (s.file == wanted) {
            *out = s;
            return true;
        }
    std::vector<const CliStore*> exact, loose;
    const std::string key = folded(wanted);
    for (const CliStore& s : stores) {
        if (s.name == wanted) exact.push_back(&s);
        if (folded(s.name) == key) loose.push_back(&s);
    }
    const std::vector<const CliStore*>& found = !exact.empty() ? exact : loose;
    if (found.size() == 1) {
        *out = *found[0];
        return true;
    }
    if (found.empty()) {
        CLI_Fail(verb, kCliFailed, "no store '%s' (see vaultrix-cli ls)", arg.c_str());
        return false;
    }
    std::string candidates;
    for (const CliStore* s : found) {
        if (!candidates.empty()) candidates += ", ";
        candidates += s->file;
    }
    CLI_Fail(verb, kCliFailed, "store name '%s' is ambiguous: %s", arg.c_str(),
             candidates.c_str());
    return false;
}

bool CLI_LabelIsSecret(std::string_view label) {
    static const char* const kSecretWords[] = {"passwort", "password", "pin", "code",
                                               "schl\xfc"
                                               "ssel"};
    const std::string text = folded(label);
    return std::any_of(std::begin(kSecretWords), std::end(kSecretWords),
                       [&text](const char* word) { return text.find(word) != std::string::npos; });
}

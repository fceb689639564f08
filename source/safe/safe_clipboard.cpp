// Secrets on the clipboard and the fields text of "Alle Felder kopieren".
//
// The clearing runs on a host timer with a callback: the host fires those
// from every pump, so the delay passes in the record view, inside any modal
// dialog it opens and while the program waits for input alike.
#include "source/safe/safe_clipboard.h"

#include "source/safe/safe_settings.h"
#include "vesk/common/vesk_types.h"
#include "vesk/plat_src/gui/controls.h"
#include "vesk/plat_src/host/host.h"

#include <string.h>

#include <string_view>

namespace {

// Host timer ids share one space with the main window's timers, whose ids
// are small or begin with "TM".
constexpr uint32_t kClearTimer = FCC("CLIP");

constexpr std::string_view kSeparator = "\",\"";
constexpr int kFieldCount = 10;

// The last secret put on the clipboard, kept only to recognise it when the
// delay has passed; empty when nothing is armed.
std::string held;

void wipe(std::string* text) {
    explicit_bzero(text->data(), text->size());
    text->clear();
    text->shrink_to_fit();
}

void forget() {
    HOST().kill_timer(kClearTimer);
    wipe(&held);
}

void on_clear_timer(uint32_t) { SAFE_ClipboardClearNow(); }

// Remembers text as the clipboard's secret and starts the delay again. With
// the delay 0 the program leaves the clipboard alone, so nothing is kept.
void arm(const char* text) {
    forget();
    const uint32_t seconds = SAFE_SettingsClipboardClearSeconds();
    if (seconds == 0 || !text || !*text) return;
    held.assign(text);
    if (!HOST().set_timer(kClearTimer, seconds * 1000, on_clear_timer)) wipe(&held);
}

void field_copied(const char* text) { arm(text); }

} // namespace

bool SAFE_ClipboardPutSecret(const char* text) {
    if (!text) text = "";
    if (!HOST().set_clipboard_text(text)) return false;
    arm(text);
    return true;
}

void SAFE_ClipboardGuardFields(bool on) { GUI_SetClipboardWatch(on ? field_copied : nullptr); }

void SAFE_ClipboardClearNow() {
    if (held.empty()) {
        forget();
        return;
    }
    std::string now = HOST().clipboard_text();
    // Whatever the user copied since then is theirs: only our own text goes.
    const bool ours = now == held;
    wipe(&now);
    // When clearing fails the secret stays known, so that the clearing at
    // exit can try again.
    if (ours && !HOST().set_clipboard_text("")) {
        HOST().kill_timer(kClearTimer);
        return;
    }
    forget();
}

std::string SAFE_FieldsTextBuild(const char* const fields[10]) {
    std::string text = "\n\"";
    for (int i = 0; i < kFieldCount; ++i) {
        if (i > 0) text += kSeparator;
        if (fields[i]) text += fields[i];
    }
    text += '"';
    return text;
}

// The format cannot escape anything. A field holding the three characters
// "," (or ending in `",` so that they form with the separator) is split
// there when read back: the values after it move one field on and the
// tenth field's text is lost. Quotes elsewhere and line breaks come back
// unchanged.
int SAFE_FieldsTextParse(const std::string& text, std::string fields[10]) {
    for (int i = 0; i < kFieldCount; ++i) fields[i].clear();
    size_t start;
    if (!text.empty() && text[0] == '"') start = 1;
    else if (text.size() > 1 && text[1] == '"') start = 2;
    else return 0;
    // The last value runs up to the text's last character, which is the
    // closing quote of a well-formed text.
    const size_t last = text.size() - 1;
    int count = 0;
    while (count < kFieldCount) {
        const size_t end = text.find(kSeparator, start);
        if (end == std::string::npos) {
            fields[count++] = start < last ? text.substr(start, last - start) : std::string();
            break;
        }
        fields[count++] = text.substr(start, end - start);
        start = end + kSeparator.size();
    }
    return count;
}

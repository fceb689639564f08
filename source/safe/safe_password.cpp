#include "source/safe/safe_password.h"

#include "source/dbase/store_keys.h"
#include "source/safe/safe_main.h"
#include "vesk/common/errors.h"
#include "vesk/common/strings.h"
#include "vesk/plat_src/file/resource.h"
#include "vesk/plat_src/gui/alerts.h"
#include "vesk/plat_src/gui/controls.h"
#include "vesk/plat_src/security/encrypt.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace {

// The characters of random passwords: no g, i, j, l, o, q and no 0 or 1,
// which are easily mistaken for one another.
constexpr char kAlphabet[] = "abcdefhkmnprstuvwxyzABCDEFHKMNPRSTUVWXYZ23456789";
constexpr int kAlphabetSize = sizeof kAlphabet - 1;
static_assert(kAlphabetSize == 48);

// The last password entered in any dialog (59 characters and a NUL).
constexpr int kLastSize = kLastPasswordSize;
char lastPassword[kLastSize];

constexpr FourCC kPassField = FCC("Pass");

void set_last(const char* text) {
    explicit_bzero(lastPassword, sizeof lastPassword);
    STR_CopyN(lastPassword, text, kLastSize);
}

enum class Match { yes, no, failed };

// Whether the text's digest equals the record's four words; failed when
// the digest cannot be computed (there is no weaker digest to fall back on).
Match digest_matches(const char* text, const PasswordRecord* record) {
    uint32_t words[4];
    if (SAFE_PasswordDigest(text, words) != 0) return Match::failed;
    const bool same = std::memcmp(words, record->digest, sizeof words) == 0;
    explicit_bzero(words, sizeof words);
    return same ? Match::yes : Match::no;
}

// A password field's text, copied out (at most 63 characters).
struct FieldText {
    char text[64] = {};
    ~FieldText() { explicit_bzero(text, sizeof text); }
};

FormObject* password_field(Form* form) { return GUI_ObjectFind(form, kPassField); }

// Wipes the field's text where the control keeps it, and its undo copy,
// then leaves the field empty.
void wipe_field(FormObject* field) {
    if (field == nullptr) return;
    if (field->textCount > 0 && field->texts && field->texts[0])
        explicit_bzero(field->texts[0], std::strlen(field->texts[0]));
    Form* form = field->owner;
    if (form && form->undoText) explicit_bzero(form->undoText, std::strlen(form->undoText));
    GUI_ControlSetText(field, 0, "");
}

// Takes the field's text into out and wipes it from the form.
void take_field(Form* form, FieldText* out) {
    FormObject* field = password_field(form);
    if (field == nullptr) return;
    std::strncpy(out->text, GUI_ControlText(field), sizeof out->text - 1);
    wipe_field(field);
}

void focus_field(Form* form) {
    GUI_FormSetFocus(form, 1, kPassField);
    GUI_ControlSetValue(password_field(form), 5);
}

// The handler of the entry dialogs: typing is not idle time, so a wake
// timer armed before the dialog opened is forgotten.
int16_t ask_handler(FourCC, Form*, uintptr_t, void*, int16_t, intptr_t, intptr_t, intptr_t,
                    intptr_t, intptr_t) {
    SAFE_State().wakeTimerArmed = 0;
    return 0;
}

// Runs an open password dialog once with the dialog-open mark set.
FourCC run_password_form(Form* form, FormHandler handler) {
    SafeState& state = SAFE_State();
    const uint8_t wasOpen = state.passwordDialogOpen;
    state.passwordDialogOpen = 1;
    const FourCC result = GUI_FormRun(form, {{formTagHandler, handler}});
    state.passwordDialogOpen = wasOpen;
    return result;
}

// The verification dialog until the text matches the new password's
// length and digest (true) or the user gives up (false).
bool verify_new_password(uint16_t length, const uint32_t digest[4]) {
    for (;;) {
        Form* form = nullptr;
        if (GUI_FormOpen(&form, FCC("Veri"), 0, FCC("FORM")) != 0) return false;
        focus_field(form);
        const FourCC result = run_password_form(form, nullptr);
        FieldText again;
        take_field(form, &again);
        GUI_FormClose(&form);
        if (result != FCC("OKAY")) return false;
        uint32_t words[4];
        const bool same = std::strlen(again.text) == length &&
                          SAFE_PasswordDigest(again.text, words) == 0 &&
                          std::memcmp(words, digest, sizeof words) == 0;
        explicit_bzero(words, sizeof words);
        if (same) return true;
        GUI_Alert(FCC("pDif"));
    }
}

// Applies the text of the change dialog to record (see SAFE_PasswordChange).
void apply_new_password(PasswordRecord* record, const char* text) {
    int stars = 0, others = 0;
    for (const char* p = text; *p; ++p) (*p == '*' ? stars : others)++;
    // The asterisks stand for the old password: left alone, nothing changes.
    if (others == 0) return;
    if (stars > 0) {
        GUI_Alert(FCC("pAst"));
        return;
    }
    uint32_t digest[4];
    if (SAFE_PasswordDigest(text, digest) != 0) return;
    const uint16_t length = static_cast<uint16_t>(std::strlen(text));
    if (verify_new_password(length, digest)) {
        PasswordRecord next{};
        next.length = length;
        std::memcpy(next.digest, digest, sizeof digest);
        *record = next;
        set_last(text);
    }
    explicit_bzero(digest, sizeof digest);
}

} // namespace

// The digest is the one stored in SafePrefs and in every store header, so
// the text, the single round and the tag must stay exactly as they are.
Err SAFE_PasswordDigest(const char* password, uint32_t digest[4]) {
    if (password == nullptr) password = "";
    // At most 64 characters count; a longer text is cut, never read further.
    const int32_t length = static_cast<int32_t>(strnlen(password, 64));
    // An empty text makes the framework take the string length, which is 0
    // as well; the digest of the empty text is still well defined.
    return ENC_Digest(digest, password, length, 1, kPasswordVerifyTag);
}

// Bytes of 240 and above are drawn again, so every character is equally
// likely (240 = 5 x 48): taking every byte modulo 48 would favour the first
// 16 characters.
bool SAFE_RandomPasswordText(char* out, int16_t n) {
    int filled = 0;
    uint8_t pool[64];
    bool ok = true;
    while (filled < n && ok) {
        const ssize_t got = getrandom(pool, sizeof pool, 0);
        if (got < 0) {
            ok = errno == EINTR;
            continue;
        }
        for (ssize_t i = 0; i < got && filled < n; ++i)
            if (pool[i] < 5 * kAlphabetSize) out[filled++] = kAlphabet[pool[i] % kAlphabetSize];
    }
    explicit_bzero(pool, sizeof pool);
    out[filled] = '\0';
    if (!ok) explicit_bzero(out, static_cast<size_t>(n) + 1);
    return ok;
}

const char* SAFE_LastPassword() { return lastPassword; }

void SAFE_LastPasswordWipe() { explicit_bzero(lastPassword, sizeof lastPassword); }

int16_t SAFE_PasswordAsk(const PasswordRecord* record, const char* title, bool global) {
    if (record == nullptr) return -1;
    Form* form = nullptr;
    if (GUI_FormOpen(&form, global ? FCC("PGlo") : FCC("PEnt"), 0, FCC("FORM")) != 0) return -1;
    if (title != nullptr) GUI_FormSetTitle(form, title);
    if (SAFE_Prefs().maskPasswords) GUI_ObjectSetFlags(password_field(form), objMasked, 1);
    int16_t outcome = -1;
    for (;;) {
        focus_field(form);
        const FourCC result = run_password_form(form, ask_handler);
        FieldText entered;
        take_field(form, &entered);
        if (result != FCC("OKAY") || entered.text[0] == '\0') break;
        const Match match = digest_matches(entered.text, record);
        if (match == Match::failed) break;
        if (match == Match::yes) {
            set_last(entered.text);
            outcome = 0;
            break;
        }
        GUI_FormLoad(FCC("PBad"));
        GUI_FormDraw(form, true);
    }
    GUI_FormClose(&form);
    return outcome;
}

int16_t SAFE_PasswordChange(PasswordRecord* record) {
    if (record == nullptr) return 0;
    Form* form = nullptr;
    if (GUI_FormOpen(&form, FCC("Pass"), 0, FCC("FORM")) != 0) return 0;
    if (record->length > 0) {
        char stars[64];
        const int n = record->length < 63 ? record->length : 63;
        std::memset(stars, '*', static_cast<size_t>(n));
        stars[n] = '\0';
        GUI_ControlSetText(password_field(form), 0, stars);
    }
    focus_field(form);
    const FourCC result = run_password_form(form, SAFE_RandomPassword);
    FieldText entered;
    take_field(form, &entered);
    GUI_FormClose(&form);
    if (result == FCC("OKAY"))
        apply_new_password(record, entered.text);
    else if (result == FCC("Dele"))
        *record = PasswordRecord{};
    return 0;
}

int16_t SAFE_RandomPassword(FourCC, Form* form, uintptr_t, void*, int16_t message, intptr_t a,
                            intptr_t, intptr_t, intptr_t, intptr_t) {
    if (message != formMsgControl || static_cast<FourCC>(a) != FCC("Rand")) return 0;
    // Buttons 1 to 6 of the alert choose the lengths 5 to 10.
    const int32_t choice = GUI_Alert(FCC("Rand"));
    FormObject* field = password_field(form);
    if (choice >= 1 && choice <= 6 && field != nullptr) {
        char text[11];
        if (SAFE_RandomPasswordText(text, static_cast<int16_t>(choice + 4))) {
            wipe_field(field);
            GUI_ControlSetText(field, 0, text);
        }
        explicit_bzero(text, sizeof text);
    }
    focus_field(form);
    GUI_ControlDraw(field);
    return 1;
}

Err SAFE_SetPasswordLabel(Form* form, FourCC selector, const PasswordRecord* record) {
    FormObject* obj = form ? GUI_ObjectFind(form, selector) : nullptr;
    if (obj == nullptr) return errCtlNullObject;
    const bool set = record != nullptr && record->length != 0;
    char label[64];
    RES_GetString(label, sizeof label, RES_MapId(FCC("tSTR"), set ? FCC("$POn") : FCC("$POf")));
    const Err err = GUI_ControlSetText(obj, 0, label);
    GUI_ControlDraw(obj);
    return err;
}

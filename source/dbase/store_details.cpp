// The details dialog of a store: name, memo caption, icon, category,
// view-only, protection and the local password.
#include "source/dbase/record_store.h"
#include "source/dbase/store.h"
#include "source/safe/safe_category.h"
#include "source/safe/safe_main.h"
#include "source/safe/safe_password.h"
#include "source/safe/safe_secret.h"
#include "vesk/plat_src/gui/controls.h"
#include "vesk/plat_src/gui/formman.h"
#include "vesk/plat_src/security/encrypt.h"

#include <cstring>
#include <string.h>
#include <string>

namespace {

constexpr int32_t kReadMax = 50;          // name and caption: 49 characters read
constexpr int32_t kHeaderTextMax = 2048;

// What the dialog works on.
struct Details {
    StoreHeader head;
    int32_t entries;
    bool passwordSet; // a new local password was set in the dialog
};

FormObject* object(Form* form, const char (&tag)[5]) {
    return GUI_ObjectFind(form, FCC(tag));
}

void set_checked(Form* form, const char (&tag)[5], bool on) {
    if (FormObject* o = object(form, tag)) GUI_ControlSetValue(o, on ? 1 : 0);
}

bool checked(Form* form, const char (&tag)[5]) {
    FormObject* o = object(form, tag);
    return o != nullptr && GUI_ControlGetValue(o) != 0;
}

void clear_password(PasswordRecord* record) { std::memset(record, 0, sizeof *record); }

int16_t details_handler(FourCC, Form* form, uintptr_t context, void*, int16_t message, intptr_t a,
                        intptr_t, intptr_t, intptr_t, intptr_t) {
    if (message != formMsgControl) return 0;
    Details& d = *reinterpret_cast<Details*>(context);
    const FourCC tag = FourCC(a);
    if (tag == FCC("Icon")) {
        const FourCC chosen = GUI_FormLoad(FCC("Icon"));
        if ((chosen >> 24) == '@') d.head.icon = chosen;
        return 1;
    }
    if (tag == FCC("Pass")) {
        const PasswordRecord before = d.head.password;
        SAFE_PasswordChange(&d.head.password);
        if (std::memcmp(&before, &d.head.password, sizeof before) != 0)
            d.passwordSet = d.head.password.length != 0;
        SAFE_SetPasswordLabel(form, FCC("Pass"), &d.head.password);
        if (d.head.password.length != 0) set_checked(form, "UPas", true);
        return 1;
    }
    if (tag == FCC("UPas") && !checked(form, "UPas")) {
        clear_password(&d.head.password);
        d.passwordSet = false;
        SAFE_SetPasswordLabel(form, FCC("Pass"), nullptr);
    }
    return 0;
}

// The category list: the sixteen names in number order, so that item i is
// category i, each with its store count (as the main screen counted them)
// when it has stores.
void fill_categories(Form* form, uint16_t category) {
    SAFE_CategoryPopup(form, FCC("TCat"), FCC("LCat"), 0, 0, int16_t(category), kCategoryCount,
                       -1, SAFE_State().categoryCounts, SAFE_Prefs().categoryNames, nullptr);
}

void set_field(Form* form, const char (&tag)[5], const char* text) {
    if (FormObject* o = object(form, tag)) GUI_ControlSetText(o, 0, text);
}

std::string field_text(Form* form, const char (&tag)[5], int32_t max) {
    FormObject* o = object(form, tag);
    std::string text = o != nullptr ? GUI_ControlText(o) : "";
    if (text.size() > size_t(max)) text.resize(size_t(max));
    return text;
}

struct Values {
    std::string name, caption;
    uint16_t category;
    bool isPrivate;
};

// Runs form Rena on the details; the form's end tag is not examined:
// closing the dialog by any means applies what it shows.
bool run_dialog(Details& d, Values& v) {
    Form* form = nullptr;
    if (GUI_FormOpen(&form, FCC("Rena"), 0, FCC("FORM")) != errNone) return false;
    set_field(form, "NAME", v.name.c_str());
    set_field(form, "MEMO", v.caption.c_str());
    set_checked(form, "Prot", (d.head.flags & storeViewOnly) != 0);
    if (d.entries < 1)
        if (FormObject* prot = object(form, "Prot")) GUI_ObjectSetFlags(prot, objNotUsable, 1);
    set_checked(form, "UPas", (d.head.flags & storeNotProtected) == 0);
    set_checked(form, "Priv", v.isPrivate);
    SAFE_SetPasswordLabel(form, FCC("Pass"), &d.head.password);
    fill_categories(form, v.category);
    GUI_FormRun(form, {{formTagHandler, &details_handler}, {formTagContext, &d}});
    v.name = field_text(form, "NAME", kStoreNameEdit);
    v.caption = field_text(form, "MEMO", kCaptionEdit);
    d.head.flags &= ~(storeViewOnly | storeNotProtected);
    if (d.entries > 0 && checked(form, "Prot")) d.head.flags |= storeViewOnly;
    if (!checked(form, "UPas")) d.head.flags |= storeNotProtected;
    if (FormObject* list = object(form, "LCat")) {
        const int32_t chosen = GUI_ControlGetValue(list);
        if (chosen >= 0 && chosen < kCategoryCount) v.category = uint16_t(chosen);
    }
    v.isPrivate = checked(form, "Priv");
    GUI_FormClose(&form);
    return true;
}

// The cipher the user prefers: the framework's id at the SafePrefs cipher
// index, XOR when the index names none.
FourCC preferred_cipher() {
    FourCC id = 0;
    if (ENC_CipherInfo(int16_t(SAFE_Prefs().cipherIndex), nullptr, &id, nullptr, nullptr, 0) !=
            int16_t(SAFE_Prefs().cipherIndex + 1) ||
        id == kEncNone || id == 0)
        id = kEncXor;
    return id;
}

} // namespace

FourCC SAFE_StorePreferredCipher() { return preferred_cipher(); }

int16_t SAFE_StoreDetails(const char* file, int16_t createMode, const char* presetName,
                          bool* changed) {
    if (changed != nullptr) *changed = false;
    DbRef* db = nullptr;
    if (FILE_Open(&db, volDocuments, kStoreDir, file, fileModeReadWrite) != errNone) return -1;
    Details d{};
    if (SAFE_HeaderRead(db, &d.head, nullptr, 0) != errNone) {
        FILE_Close(&db);
        return -1;
    }
    FILE_Close(&db);
    // A store under a password is deciphered while its details are edited.
    SecretText password;
    const bool wasEnciphered = d.head.cipherId != 0;
    if (d.head.password.length > 0 || wasEnciphered) {
        if (SAFE_PasswordAsk(&d.head.password, nullptr, false) != 0) return -1;
        password.set(SAFE_LastPassword());
        const uint16_t r = SAFE_StoreCrypt(0, file, 0, password.text, true);
        if (r != 0 && r != storeCryptNothingToDo) return -1;
    }

    if (FILE_Open(&db, volDocuments, kStoreDir, file, fileModeReadWrite) != errNone) return -1;
    char text[kHeaderTextMax];
    Values v{};
    char name[kReadMax], caption[kReadMax];
    // Without "#NM#" there is no name to show, so the dialog cannot run; a
    // preset name still gives the store one.
    const bool read = SAFE_HeaderRead(db, &d.head, text, sizeof text) == errNone &&
                      SAFE_StoreCategoryGet(db, &v.category, &v.isPrivate) == errNone;
    const bool named = SAFE_HeaderName(text, name, sizeof name) == errNone;
    const bool ok = read && (named || presetName != nullptr);
    SAFE_HeaderCaption(text, caption, sizeof caption);
    d.entries = int32_t(DB_RecordCount(db)) - 1;
    const Values before{name, caption, v.category, v.isPrivate};
    v.name = name;
    v.caption = caption;
    bool shown = ok;
    if (ok && presetName != nullptr)
        v.name = presetName;
    else if (ok)
        shown = run_dialog(d, v);
    int16_t result = -1;
    if (shown) {
        if ((d.head.flags & storeNotProtected) != 0) clear_password(&d.head.password);
        std::string composed(size_t(SAFE_HeaderComposeName(nullptr, 0, v.name.c_str(),
                                                           v.caption.c_str(), SAFE_HeaderRest(text))),
                             '\0');
        SAFE_HeaderComposeName(composed.data(), int32_t(composed.size()) + 1, v.name.c_str(),
                               v.caption.c_str(), SAFE_HeaderRest(text));
        if (SAFE_HeaderWrite(db, &d.head, composed.c_str()) == errNone &&
            SAFE_StoreCategorySet(db, v.category, v.isPrivate) == errNone)
            result = 0;
        if (changed != nullptr)
            *changed = v.name != before.name || v.category != before.category ||
                       v.isPrivate != before.isPrivate;
    }
    FILE_Close(&db);

    // A store that stays protected goes back under its password: the new
    // local password when one was set here, else the one it was opened
    // with. A store that was enciphered under the global password is
    // enciphered again as well, so looking at its details never leaves it
    // plain on disk.
    const bool protectedNow = (d.head.flags & storeNotProtected) == 0;
    if (createMode == 0 && protectedNow) {
        if (d.passwordSet && d.head.password.length > 0) password.set(SAFE_LastPassword());
        if (password.text[0] != '\0' && (d.head.password.length > 0 || wasEnciphered))
            SAFE_StoreCrypt(1, file, preferred_cipher(), password.text, true);
    }
    return result;
}

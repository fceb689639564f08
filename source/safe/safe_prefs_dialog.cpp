// The preferences dialogs of the main screen: the safe's settings (form
// Pref) and the display settings (form DPrf). Both run the same bindings;
// each form simply lacks the controls of the other.
#include "source/safe/safe_mainscreen.h"

#include "source/safe/safe_main.h"
#include "vesk/common/debug.h"
#include "vesk/common/errors.h"
#include "vesk/plat_src/graphics/surface.h"
#include "vesk/plat_src/gui/controls.h"
#include "vesk/plat_src/gui/dialog_popup.h"
#include "vesk/plat_src/gui/formman.h"
#include "vesk/plat_src/machine/sound.h"
#include "vesk/plat_src/security/cipher_list.h"
#include "vesk/plat_src/security/encrypt.h"
#include "vesk/plat_src/text/fonts.h"

#include <algorithm>

namespace {

constexpr int16_t kSizeTiny = 75, kSizeSmall = 100, kSizeLarge = 125, kSizeHuge = 140;
constexpr int16_t kSizeMin = 50, kSizeMax = 200;
constexpr int16_t kSoundOff = 0, kSoundOn = 100;
constexpr int16_t kFontOptions = 2; // the items of the FanL list
constexpr int32_t kSecondsPerMinute = 60;
// The minutes field takes four digits; more would overflow the seconds.
constexpr int32_t kMinutesMax = 9999;
// A guard against a form list that is not what it should be.
constexpr int kMaxOpenForms = 64;

// What the dialog edits: copies of the preferences, so that values the
// controls cannot hold are checked before they reach SafePrefs.
struct Edit {
    uint8_t rememberCategory;
    uint8_t maskPasswords;
    int16_t cipherIndex;
    uint8_t passwordFlags;
    int32_t minutes;
    int16_t fontOption;
    int16_t textSize;
    int16_t clickSound;
    uint8_t customSize; // the "Eigene" push button
    int16_t customValue;
    bool sizeShown;     // the form has text-size controls
};

bool is_preset_size(int16_t size) {
    return size == kSizeTiny || size == kSizeSmall || size == kSizeLarge || size == kSizeHuge;
}

// The number of ciphers the framework offers (their list positions are
// 0 up to this, exclusive).
int16_t cipher_count() {
    return ENC_CipherInfo(int16_t(0x7FFF), nullptr, nullptr, nullptr, nullptr, 0);
}

Edit edit_from(const SafePrefs& prefs) {
    Edit e{};
    e.rememberCategory = prefs.rememberCategory != 0 ? 1 : 0;
    e.maskPasswords = prefs.maskPasswords != 0 ? 1 : 0;
    e.cipherIndex = int16_t(prefs.cipherIndex);
    e.passwordFlags = prefs.passwordFlags;
    e.minutes = std::max<int32_t>(1, int32_t(prefs.timeout / kSecondsPerMinute));
    e.fontOption = prefs.fontOption;
    // A text size of 0 leaves the font table as it is; the dialog shows
    // the size the text is drawn at.
    e.textSize = prefs.textSize != 0 ? prefs.textSize : FNT_GetOption(2);
    e.clickSound = prefs.clickSound;
    e.customSize = is_preset_size(e.textSize) ? 0 : 1;
    e.customValue = e.textSize;
    return e;
}

// The trigger TPas shows the list item that the flag selects.
void show_password_start(Form* form, uint8_t flags) {
    FormObject* list = GUI_ObjectFind(form, FCC("LPas"));
    FormObject* trigger = GUI_ObjectFind(form, FCC("TPas"));
    const int16_t item = flags & prefAskOnAccess;
    if (list == nullptr || trigger == nullptr || item >= list->textCount) return;
    GUI_ControlSetText(trigger, 0, list->texts[item]);
}

// The cipher names, and the trigger showing the preferred one.
void fill_ciphers(Form* form, int16_t index) {
    FormObject* list = GUI_ObjectFind(form, FCC("LEnc"));
    if (list == nullptr) return;
    ENC_FillCipherList(list, 0);
    FormObject* trigger = GUI_ObjectFind(form, FCC("TEnc"));
    if (trigger != nullptr && index >= 0 && index < list->textCount)
        GUI_ControlSetText(trigger, 0, list->texts[index]);
}

FourCC run_dialog(Form* form, Edit& e) {
    return GUI_DialogPopup(
        form, {
                  {popValue8, FCC("RCat"), &e.rememberCategory},
                  {popValue8, FCC("Mask"), &e.maskPasswords},
                  {popList16, FCC("LEnc"), FCC("TEnc"), &e.cipherIndex},
                  {popBits8, FCC("LPas"), &e.passwordFlags, 0, 1},
                  {popMaskSet8, FCC("Expi"), &e.passwordFlags, prefTimeoutOn},
                  {popMaskSet8, FCC("Powr"), &e.passwordFlags, prefLockAfterPowerOff},
                  {popNumber32, FCC("Mins"), &e.minutes},
                  {popList16, FCC("FanL"), FCC("FanT"), &e.fontOption},
                  {popEquals16, FCC("SizT"), &e.textSize, kSizeTiny},
                  {popEquals16, FCC("SizS"), &e.textSize, kSizeSmall},
                  {popEquals16, FCC("SizL"), &e.textSize, kSizeLarge},
                  {popEquals16, FCC("SizH"), &e.textSize, kSizeHuge},
                  {popEquals16, FCC("Snd0"), &e.clickSound, kSoundOff},
                  {popEquals16, FCC("Snd1"), &e.clickSound, kSoundOn},
                  {popValue8, FCC("SizC"), &e.customSize},
                  {popNumber16, FCC("SizN"), &e.customValue},
              });
}

// Takes what the dialog ended with into the preferences. Values that no
// control of the form could produce (a list without a selection) leave
// the preference as it was.
void commit(SafePrefs& prefs, const Edit& e) {
    prefs.rememberCategory = e.rememberCategory;
    prefs.maskPasswords = e.maskPasswords;
    if (e.cipherIndex >= 0 && e.cipherIndex < cipher_count())
        prefs.cipherIndex = uint16_t(e.cipherIndex);
    prefs.passwordFlags = e.passwordFlags;
    if (e.fontOption >= 0 && e.fontOption < kFontOptions) prefs.fontOption = uint8_t(e.fontOption);
    if (e.sizeShown) {
        int16_t size = e.textSize;
        if (e.customSize != 0) size = std::clamp(e.customValue, kSizeMin, kSizeMax);
        if (size >= kSizeMin && size <= kSizeMax) prefs.textSize = size;
    }
    prefs.clickSound = e.clickSound;
    const int32_t minutes = std::clamp<int32_t>(e.minutes, 1, kMinutesMax);
    prefs.timeout = uint32_t(minutes * kSecondsPerMinute);
}

// Lays every open form out again for the new text size and draws it anew:
// from the top form down to the bottom-most one. What a dialog saved of the
// screen under it no longer matches, so it is dropped and the forms below
// are drawn again when the dialog closes.
void refit_open_forms() {
    Form* bottom = GUI_FormFind(-1);
    Form* form = GUI_FormFind(0);
    for (int n = 0; form != nullptr && n < kMaxOpenForms; ++n) {
        if (form->savedBackground != nullptr) SURF_Free(&form->savedBackground);
        GUI_FormRefit(form);
        if (form->surface != nullptr) SURF_SetClip(form->surface, &form->rect);
        form->flags |= formNeedsRedraw;
        if (form->drawn) form->redrawRequest = 2;
        if (form == bottom) break;
        form = reinterpret_cast<Form*>(form->node.next);
    }
    GUI_FormRedrawBelow();
}

// The display settings as the font table and the sound layer keep them.
void apply_display(const SafePrefs& prefs) {
    FNT_SetOption(1, prefs.fontOption);
    if (prefs.textSize != 0) FNT_SetOption(2, prefs.textSize);
    SYS_SetClickVolume(prefs.clickSound);
    refit_open_forms();
}

} // namespace

void SAFE_PrefsDialog(FourCC formTag) {
    SafePrefs& prefs = SAFE_Prefs();
    Form* form = nullptr;
    if (GUI_FormOpen(&form, formTag, 0, FCC("FORM")) != errNone) {
        DBG_Print(FCC("REPO"), 0, 0, -1, "SAFE_PrefsDialog: no form %t\n", formTag);
        return;
    }
    Edit e = edit_from(prefs);
    fill_ciphers(form, e.cipherIndex);
    show_password_start(form, e.passwordFlags);
    for (FourCC tag : {FCC("SizT"), FCC("SizS"), FCC("SizL"), FCC("SizH"), FCC("SizC")})
        if (GUI_ObjectFind(form, tag) != nullptr) e.sizeShown = true;
    const FourCC result = run_dialog(form, e);
    GUI_FormClose(&form);
    if (result == FCC("CANC")) return;
    commit(prefs, e);
    apply_display(prefs);
}

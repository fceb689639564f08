// Opening a data store in the record view: the store password and
// deciphering, the pending sort, the layout forms with their fallback to
// fewer fields, the run of the form, writing the labels back, the toggle of
// view-only, saving the layout as a template, and enciphering the store
// again at the end.
#include "source/dbase/record_store.h"
#include "source/dbase/store.h"
#include "source/dbase/store_open.h"
#include "source/dbase/template.h"
#include "source/safe/safe_clipboard.h"
#include "source/safe/safe_main.h"
#include "source/safe/safe_password.h"
#include "source/safe/safe_secret.h"
#include "source/safe/safe_view_internal.h"
#include "vesk/common/debug.h"
#include "vesk/common/strings.h"
#include "vesk/common/timeutil.h"
#include "vesk/plat_src/file/resource.h"
#include "vesk/plat_src/gui/alerts.h"
#include "vesk/plat_src/gui/controls.h"
#include "vesk/plat_src/gui/gui_draw_util.h"

#include <cstring>
#include <memory>
#include <string.h>
#include <string>

namespace {

constexpr FourCC kDebugChannel = FCC("REPO");
// The view's tick: time-outs and wake requests are looked at this often.
constexpr int32_t kViewInterval = 5000;
// Header texts are a few hundred characters; this leaves room for long
// labels written by other programs.
constexpr int32_t kHeaderTextMax = 8192;
constexpr int32_t kNameRead = 50;  // the display name: 49 characters read
constexpr int32_t kLabelRead = 64; // a label: 30 when edited, more when read
// Steps 1 to 3 start again after deciphering and after the pending sort;
// more rounds than that mean the header cannot be written.
constexpr int kOpenRounds = 4;

// What one opening learnt about the store's protection.
struct Opening {
    const char* file;
    bool isNew;
    bool asked = false;   // the protection was looked at (step 2 ran)
    bool protect = false; // re-encipher at the end under password
    SecretText password;
};

struct StoreHead {
    StoreHeader head{};
    char text[kHeaderTextMax] = {};
};

void close_db(SafeView& v) {
    if (v.db != nullptr) FILE_Close(&v.db);
}

bool read_head(SafeView& v, StoreHead& h) {
    return SAFE_HeaderRead(v.db, &h.head, h.text, sizeof h.text) == errNone;
}

// True when the last entered password is the one the record describes:
// a store created just now got its local password in the details dialog.
bool last_password_matches(const PasswordRecord& record) {
    const char* last = SAFE_LastPassword();
    uint32_t words[4];
    if (last[0] == '\0' || SAFE_PasswordDigest(last, words) != errNone) return false;
    const bool same = std::memcmp(words, record.digest, sizeof words) == 0;
    explicit_bzero(words, sizeof words);
    return same;
}

// Asks for the store's password when it has one or is enciphered, and
// deciphers it. False when the store must not be opened.
bool unlock(SafeView& v, Opening& op, const StoreHeader& head, bool* again) {
    *again = false;
    op.asked = true;
    if (head.password.length == 0 && head.cipherId == 0) return true;
    if (op.isNew) {
        // A new store is not asked for; one that is enciphered is not opened.
        if (head.cipherId != 0) return false;
        if (last_password_matches(head.password)) {
            op.password.set(SAFE_LastPassword());
            op.protect = true;
        }
    } else {
        if (SAFE_PasswordAsk(&head.password, nullptr, false) != 0) return false;
        op.password.set(SAFE_LastPassword());
        op.protect = true;
        v.passwordTime = TIM_Now();
    }
    v.password = head.password;
    SafeState& state = SAFE_State();
    if (op.protect) {
        state.storeOpen = 1;
        STR_CopyN(state.localStoreFile, op.file, sizeof state.localStoreFile);
    }
    if (head.cipherId == 0) return true;
    close_db(v);
    if (SAFE_StoreCrypt(0, op.file, 0, op.password.text, true) != 0) return false;
    *again = true;
    return true;
}

// Steps 1 to 3: the store open with its header read, deciphered, its
// pending sort done. False (store closed) when it cannot be opened.
bool open_store(SafeView& v, Opening& op, StoreHead& h) {
    for (int round = 0; round < kOpenRounds; ++round) {
        // Opening for writing would make a missing store as an empty file.
        const Err opened = FILE_Exists(volDocuments, kStoreDir, op.file)
                               ? FILE_Open(&v.db, volDocuments, kStoreDir, op.file,
                                           fileModeReadWrite)
                               : errFileCannotOpen;
        if (opened != errNone) {
            DBG_Print(kDebugChannel, 0, 0, -1, "Err opening db\n");
            if (opened == errFileInUse) GUI_Alert(FCC("InUs"));
            return false;
        }
        if (!read_head(v, h)) {
            DBG_Print(kDebugChannel, 0, 0, -1, "Err opening rec\n");
            close_db(v);
            // A store whose records cannot be found is refused with a word,
            // not silently.
            if (SAFE_StoreDamaged(volDocuments, kStoreDir, op.file)) GUI_Alert(FCC("dBad"));
            return false;
        }
        if (!op.asked) {
            bool again = false;
            if (!unlock(v, op, h.head, &again)) {
                close_db(v);
                return false;
            }
            if (again) continue;
        }
        if (h.head.flags & storeSyncImported) {
            h.head.flags &= ~storeSyncImported;
            SAFE_HeadWrite(v.db, &h.head);
        }
        if (h.head.flags & storeNeedsSort) {
            // Sorted first, so that the flag survives an interrupted sort.
            if (SAFE_EntriesSort(v.db) == errNone) {
                h.head.flags &= ~storeNeedsSort;
                SAFE_HeadWrite(v.db, &h.head);
            }
            close_db(v);
            continue;
        }
        return true;
    }
    close_db(v);
    return false;
}


// Step 4: opens the form of the store's layout (the read-only one for a
// view-only store). False when there is none.
bool open_form(SafeView& v, const StoreHead& h) {
    char layout[kLayoutTagSize];
    if (SAFE_HeaderLayout(h.text, layout) != errNone) {
        DBG_Print(kDebugChannel, 0, 0, -1, "Err finding form\n");
        return false;
    }
    FourCC editTag = 0, readTag = 0;
    SAFE_LayoutForms(SAFE_LayoutFromText(layout), &editTag, &readTag);
    const FourCC readForm = SAFE_FindLayoutForm(readTag);
    if (readForm == 0) {
        DBG_Print(kDebugChannel, 0, 0, -1, "Err loading form '%t'\n", readTag);
        return false;
    }
    FourCC run = readForm;
    if (!v.viewOnly) {
        run = SAFE_FindLayoutForm(editTag);
        if (run == 0) {
            DBG_Print(kDebugChannel, 0, 0, -1, "Err loading form '%t'\n", editTag);
            return false;
        }
    }
    if (GUI_FormOpen(&v.form, run, 0, FCC("FORM")) != errNone) {
        DBG_Print(kDebugChannel, 0, 0, -1, "Err loading form '%t'\n", run);
        return false;
    }
    return true;
}

// Blanks in front of the title that keep its text clear of the icon drawn
// at the title bar's left. A screen's title starts 5 pixels in on a wide
// form and half the bar's height in on a narrow one; the blanks make room
// for the nearer of the two, so a resize that changes the kind keeps them
// apart.
std::string icon_room(const Form* form) {
    const int16_t side = SAFE_ViewIconSide(form);
    const int32_t blank = gui_text_width(" ", 0);
    if (side <= 0 || blank <= 0) return "";
    const int32_t bar = form->titleRect.height;
    const int32_t textStart = bar / 2 < 5 ? bar / 2 : 5;
    const int32_t needed = (bar - side) / 2 + side + 4 - textStart;
    return std::string(size_t(needed > 0 ? (needed + blank - 1) / blank : 0), ' ');
}

void set_text(Form* form, FourCC tag, const char* text) {
    if (FormObject* o = GUI_ObjectFind(form, tag)) GUI_ControlSetText(o, 0, text);
}

// Step 5: focus, title, icon, memo caption and labels.
void prepare_form(SafeView& v, const StoreHead& h) {
    Form* form = v.form;
    if (v.focus != kGuiNoFocus)
        if (FormObject* o = GUI_ObjectFind(form, v.focus)) {
            GUI_FormSetFocus(form, 0, v.focus);
            if (gui_is_kind(o, "FELD")) GUI_FormSetFocus(form, 1, v.focus);
        }
    char name[kNameRead], title[kNameRead];
    SAFE_HeaderName(h.text, name, sizeof name);
    SAFE_ViewTitle(name, title, sizeof title);
    GUI_FormSetTitle(form, (icon_room(form) + title).c_str());
    v.icon = h.head.icon != 0 ? h.head.icon : FCC("@i00");
    SAFE_HeaderCaption(h.text, v.caption, sizeof v.caption);
    if (v.caption[0] != '\0') set_text(form, FCC("Memo"), v.caption);
    for (int32_t n = 1; n <= kLabelCount; ++n) {
        char label[kLabelRead];
        SAFE_HeaderLabel(h.text, n, label, sizeof label);
        set_text(form, SAFE_ViewNumberedTag(FCC("Lab0"), n), label);
    }
    SAFE_ViewDrawIcon(&v);
}

// Step 8: the header text with the labels the form shows; with the view-only
// toggle, flags bit 0 inverted in the same write.
void write_labels(SafeView& v, bool toggle) {
    StoreHead h;
    if (!read_head(v, h) || h.head.cipherId != 0) return;
    std::string labels[kLabelCount];
    const char* texts[kLabelCount];
    for (int32_t n = 1; n <= kLabelCount; ++n) {
        FormObject* o = GUI_ObjectFind(v.form, SAFE_ViewNumberedTag(FCC("Lab0"), n));
        labels[n - 1] = o != nullptr ? GUI_ControlText(o) : "";
        texts[n - 1] = labels[n - 1].c_str();
    }
    const int32_t length = SAFE_HeaderComposeLabels(nullptr, 0, h.text, texts);
    if (length < 0) return;
    std::string composed(size_t(length), '\0');
    SAFE_HeaderComposeLabels(composed.data(), length + 1, h.text, texts);
    if (!toggle && composed == h.text) return;
    if (toggle) h.head.flags ^= storeViewOnly;
    SAFE_HeaderWrite(v.db, &h.head, composed.c_str());
}

// Steps 4 to 9 until the view is left. The form's end tag decides what
// follows; a store that a suspend enciphered meanwhile is left alone.
// False when no layout form could be shown.
bool run_view(SafeView& v, StoreHead& h) {
    for (bool shown = false;; shown = true) {
        v.viewOnly = (h.head.flags & storeViewOnly) != 0;
        if (!open_form(v, h)) return shown;
        prepare_form(v, h);
        if (SAFE_EntryCount(v.db) == 0) {
            const bool hasList = GUI_ObjectFind(v.form, FCC("List")) != nullptr;
            SAFE_EntryAdd(v.db, hasList ? entryFirst : entryRename, nullptr, nullptr);
            if (SAFE_EntryCount(v.db) == 0) {
                GUI_FormClose(&v.form);
                return shown;
            }
        }
        SAFE_ClipboardGuardFields(true);
        const FourCC end = GUI_FormRun(v.form, {{formTagHandler, &SAFE_ViewHandler},
                                                {formTagContext, &v},
                                                {formTagInterval, kViewInterval}});
        v.focus = v.form->focus;
        v.position = v.shown;
        const bool plain = SAFE_EntryStorePlain(v.db);
        if (plain && end != FCC("CANC") && (end == FCC("Prot") || !v.viewOnly))
            write_labels(v, end == FCC("Prot"));
        GUI_FormClose(&v.form);
        if (!plain) return true;
        if (end == FCC("Prot")) {
            if (!read_head(v, h)) return true;
            continue;
        }
        if (end == FCC("Save")) SAFE_TemplateSaveAsk(v.db);
        return true;
    }
}

bool form_exists(FourCC tag) {
    ResEntry* handle = nullptr;
    if (RES_Get(&handle, FCC("FORM"), tag) == nullptr) return false;
    RES_Release(&handle);
    return true;
}

} // namespace

FourCC SAFE_FindLayoutForm(FourCC tag) {
    for (;;) {
        if (form_exists(tag)) return tag;
        const uint8_t last = uint8_t(tag & 0xFF);
        uint8_t lower;
        if (last == 'A' || last == 'a')
            lower = '9';
        else if (last >= '2' && last <= '9')
            lower = uint8_t(last - 1);
        else
            return 0;
        tag = (tag & 0xFFFFFF00u) | lower;
    }
}

int16_t SAFE_StoreOpen(const char* file, bool isNew, int16_t position) {
    if (file == nullptr || file[0] == '\0') return -1;
    SafeView v{};
    v.shown = -1;
    v.position = position;
    v.focus = kGuiNoFocus;
    Opening op;
    op.file = file;
    op.isNew = isNew;
    SafeState& state = SAFE_State();
    state.closeStoreRequest = 0;
    auto h = std::make_unique<StoreHead>();
    bool shown = false;
    if (open_store(v, op, *h)) {
        shown = run_view(v, *h);
        close_db(v);
        SAFE_ClipboardGuardFields(false);
    }
    // Step 10: what was deciphered for the view is enciphered again.
    if (op.protect) {
        SAFE_StoreCrypt(1, file, SAFE_PreferredCipher(), op.password.text, true);
        SAFE_LastPasswordWipe();
    }
    state.storeOpen = 0;
    state.closeStoreRequest = 0;
    explicit_bzero(state.localStoreFile, sizeof state.localStoreFile);
    explicit_bzero(&v.password, sizeof v.password);
    return shown ? 0 : -1;
}

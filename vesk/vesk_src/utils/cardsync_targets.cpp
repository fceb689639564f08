// The places a synchronisation can go to: the simulator's card, drives that
// look like memory cards, HotSync users, ActiveSync and the desktop, as the
// SyncTarget texts of the target list.
#include "vesk/plat_src/gui/controls.h"
#include "vesk/plat_src/gui/forms.h"
#include "vesk/plat_src/machine/hotsync.h"
#include "vesk/vesk_src/utils/cardsync.h"
#include "vesk/vesk_src/utils/cardsync_internal.h"

#include <cstring>
#include <string>

#ifndef VESK_SYNC_SIMULATOR_FOLDER
#define VESK_SYNC_SIMULATOR_FOLDER ""
#endif

namespace {

using cardsync::trace;

constexpr int32_t kEntryMax = 512;
constexpr int32_t kProgressExtra = 20;
// A drive is taken for a memory card when its root holds one of these.
constexpr const char kVolumeLabelFile[] = "VOLUME.NAM";
constexpr const char* kCardFolders[] = {"CARD", "DCIM", "CARDSYNC"};

// Set only through SYNC_SetSimulatorFolder, which stores the caller's pointer itself, so that
// string must stay valid for as long as target lists are built.
const char* gSimulatorOverride = nullptr;

struct Builder {
    NameList* list;
    int16_t volume;
    int16_t selected;
    Err err;
};

// The first error sticks in b.err and makes every later call do nothing, so the builder checks for
// failure once, after all entries. When several entries carry the volume's number, the last of
// them becomes the selection.
void add_entry(Builder& b, const char* text, int16_t number) {
    if (b.err != errNone) return;
    b.err = NL_Set(b.list, NL_Count(b.list), text, nullptr);
    if (b.err == errNone && number == b.volume) b.selected = static_cast<int16_t>(NL_Count(b.list) - 1);
}

// A drive counts as a card when its root holds the volume label file or any one of the card
// folders. One hit is enough.
bool looks_like_card(const char* root) {
    std::string dir = std::string("/") + root;
    if (FILE_Exists(volComputer, dir.c_str(), kVolumeLabelFile)) return true;
    for (const char* folder : kCardFolders)
        if (FILE_DirExists(volComputer, (dir + folder + "/").c_str())) return true;
    return false;
}

// Each drive with a label from FILE_DriveLabel, or that looks like a card, becomes an entry. The
// entry is its label, or diskWord and the drive name, followed by a line holding a number derived
// from the drive letter.
void add_drives(Builder& b, void* progress, const char* diskWord) {
    const SyncProgressOps* ops = cardsync::progress_ops();
    DirListing* dir = nullptr;
    if (FILE_DirOpen(&dir, volComputer, "/") != errNone) return;
    char name[kFileListNameMax];
    for (int32_t n = 0; FILE_DirNext(dir, name, nullptr, nullptr, nullptr, nullptr) == errNone;
         ++n) {
        // The progress handle is only non-null when the progress operations opened it, so ops is
        // set here. The total stays kProgressExtra ahead of the count done because the number of
        // drives is not known until the listing ends.
        if (progress != nullptr && ops->update != nullptr)
            ops->update(progress, n + kProgressExtra, n, name);
        // Uppercases an ASCII lowercase first character, so a name starting with 'd' gives the
        // letter 'D' for both the floppy test and FILE_DriveLabel.
        char letter = name[0] >= 'a' && name[0] <= 'z' ? static_cast<char>(name[0] - 32) : name[0];
        if (letter < 'C') continue; // floppy drives A: and B: are never probed
        trace("Try drive '%s'", name);
        // A folder the user named as a sync folder is a target by choice
        // and is shown under its own label.
        const char* label = FILE_DriveLabel(letter);
        if (label == nullptr && !looks_like_card(name)) continue;
        char entry[kEntryMax];
        const auto number = static_cast<int16_t>(kSyncVolDriveBase - letter);
        if (label != nullptr)
            STR_Printf(entry, kEntryMax, "%s\n%hd", label, number);
        else
            STR_Printf(entry, kEntryMax, "%s %s\n%hd", diskWord, name, number);
        trace("add drive '%s'", entry);
        add_entry(b, entry, number);
    }
    FILE_DirClose(&dir);
}

void add_hotsync_users(Builder& b) {
    HotSyncUserTable* table = nullptr;
    if (SYS_HotSyncUsersOpen(&table) != errNone) return;
    // Users are walked from the last to the first. Each user's number is the base minus its index,
    // so every user gets its own number. The entry carries the user name, the number, the backup
    // and install fields, and the name again, one per line.
    for (int16_t k = table->count - 1; k >= 0; --k) {
        char entry[kEntryMax];
        const auto number = static_cast<int16_t>(kSyncVolHotSyncBase - k);
        STR_Printf(entry, kEntryMax, "HotSync [%s]\n%hd\n%s\n%s\n%s", table->names[k], number,
                   table->backup[k], table->install[k], table->names[k]);
        add_entry(b, entry, number);
    }
    SYS_HotSyncUsersClose(&table);
}

} // namespace

void SYNC_SetSimulatorFolder(const char* folder) { gSimulatorOverride = folder; }

const char* SYNC_SimulatorFolder() {
    return gSimulatorOverride ? gSimulatorOverride : VESK_SYNC_SIMULATOR_FOLDER;
}

Err SYNC_BuildTargetList(NameList** out, int16_t volume, int16_t* selected, const char* diskWord) {
    *out = nullptr;
    if (selected) *selected = -1;
    Builder b{nullptr, volume, -1, errNone};
    // 0 asks for no particular target: a number no entry has.
    if (b.volume == 0) b.volume = static_cast<int16_t>(FILE_VolumeCount() - 1);
    b.err = NL_New(&b.list, 0);
    if (b.err != errNone) return b.err;
    const SyncProgressOps* ops = cardsync::progress_ops();
    void* progress = ops != nullptr && ops->open != nullptr ? ops->open() : nullptr;

    const char* sim = SYNC_SimulatorFolder();
    // The simulator entry is listed only when a folder is set and it exists on the computer. Its
    // third line holds the folder.
    if (sim[0] != 0 && FILE_DirExists(volComputer, sim)) {
        char entry[kEntryMax];
        STR_Printf(entry, kEntryMax, "Simulator (PalmOS)\n%hd\n%s", kSyncVolSimulator, sim);
        add_entry(b, entry, kSyncVolSimulator);
    }
    add_drives(b, progress, diskWord ? diskWord : "Disk");
    add_hotsync_users(b);
    add_entry(b, "ActiveSync\n-300", kSyncVolActiveSync);
    add_entry(b, "Windows Desktop\n1", volDesktop);
    // Closing takes the handle's address.
    if (progress != nullptr && ops->close != nullptr) ops->close(&progress);

    if (b.err != errNone) {
        NL_Free(&b.list);
        return b.err;
    }
    // With no target asked for, or none matching, the selection falls to the last entry. After an
    // error-free build that is always the Windows Desktop entry.
    if (volume == 0 || b.selected < 0) b.selected = static_cast<int16_t>(NL_Count(b.list) - 1);
    if (selected) *selected = b.selected;
    *out = b.list;
    return errNone;
}

Err SYNC_FillTargetList(Form* form, FourCC listTag, FourCC triggerTag, int16_t volume) {
    FormObject* list = form != nullptr ? GUI_ObjectFind(form, listTag) : nullptr;
    FormObject* trigger = form != nullptr ? GUI_ObjectFind(form, triggerTag) : nullptr;
    FormObject* word = form != nullptr ? GUI_ObjectFind(form, FCC("$Dsk")) : nullptr;
    // The form's "$Dsk" object supplies the word put before drive names. Without it,
    // SYNC_BuildTargetList uses "Disk".
    const char* diskWord = word != nullptr && word->textCount > 0 ? word->texts[0] : nullptr;
    NameList* entries = nullptr;
    int16_t selected = -1;
    // A list that cannot be built leaves both controls as they were, and the call still reports
    // success.
    if (SYNC_BuildTargetList(&entries, volume, &selected, diskWord) != errNone) return errNone;
    const int16_t count = NL_Count(entries);
    if (list != nullptr) {
        for (int16_t i = 0; i < count; ++i) {
            const char* text = nullptr;
            NL_Get(entries, i, &text, nullptr);
            (void)GUI_ControlSetText(list, i, text);
        }
        // Targets of an earlier filling that are gone now must not stay.
        while (list->textCount > count) (void)GUI_ControlSetText(list, static_cast<int16_t>(list->textCount - 1), nullptr);
        (void)GUI_ControlSetValue(list, selected);
    }
    // The trigger shows the selected entry's whole text, number lines included.
    const char* label = nullptr;
    if (trigger != nullptr && NL_Get(entries, selected, &label, nullptr) == errNone && label != nullptr)
        (void)GUI_ControlSetText(trigger, 0, label);
    NL_Free(&entries);
    return errNone;
}

// Fuzzes the files the sync engine finds on this computer and in shared
// places. The input is cut into three parts (its first two bytes say
// where): the installation identifier database, a sync-time database and
// the HotSync users.dat of a Palm Desktop folder that holds the user folders
// "Alice" and "BobT". The identifier read must be a plain name that fits;
// the sync times must survive being written and read again; the target
// list built from users.dat must hold texts whose numbers read back, and
// every HotSync target in it must open and close.
#include "fuzz/fuzz_home.h"
#include "vesk/plat_src/machine/hotsync.h"
#include "vesk/plat_src/machine/registry.h"
#include "vesk/vesk_src/utils/cardsync_internal.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

using fuzz::check;

namespace {

constexpr const char* kIdName = "Vaultrix_SyncID";
constexpr const char* kTimeName = "Vaultrix_SyncTime.PDB";

std::string palm_folder() {
    static const std::string folder = [] {
        const std::string palm = fuzz::home() + "/Palm";
        std::filesystem::create_directories(palm + "/Alice/backup");
        std::filesystem::create_directories(palm + "/BobT/Install");
        const std::string value = palm;
        if (SYS_RegWriteValue("Software\\3Com\\Palm Desktop\\Core\\Path", value.c_str(),
                              int32_t(value.size() + 1), regTypeString) != 0)
            std::abort();
        return palm;
    }();
    return folder;
}

void read_identity(const uint8_t* data, size_t size) {
    fuzz::write_file(fuzz::app_path("Vaultrix_SyncID.PDB"), data, size);
    char id[kSyncIdMax + 8];
    std::memset(id, 0x55, sizeof id);
    check(SYNC_GetDeviceId(id, volDocuments, "!", kIdName) == errNone);
    check(std::memchr(id, 0, kSyncIdMax) != nullptr);
    check(std::strlen(id) > 0 && cardsync::is_plain_name(id));
    // Written back, the same identifier is read again.
    char again[kSyncIdMax];
    check(SYNC_GetDeviceId(again, volDocuments, "!", kIdName) == errNone);
    check(std::strcmp(id, again) == 0);
}

void read_times(const uint8_t* data, size_t size) {
    fuzz::write_file(fuzz::app_path(kTimeName), data, size);
    uint32_t a = 1, b = 1;
    cardsync::read_sync_time(volDocuments, "!", kTimeName, &a, &b);
    if (!cardsync::write_sync_time(volDocuments, "!", kTimeName, a, b)) return;
    uint32_t a2 = 0, b2 = 0;
    cardsync::read_sync_time(volDocuments, "!", kTimeName, &a2, &b2);
    check(a2 == a && b2 == b);
}

void read_users(const uint8_t* data, size_t size) {
    fuzz::write_file(palm_folder() + "/users.dat", data, size);
    HotSyncUserTable* table = nullptr;
    if (SYS_HotSyncUsersOpen(&table) != errNone) std::abort();
    check(table->count == 2);
    for (int16_t k = 0; k < table->count; ++k) {
        const auto* name = reinterpret_cast<const char*>(SYS_HotSyncUserField(table, k, hotSyncFieldName));
        check(std::strlen(name) > 0 && std::strlen(name) < size_t(kHotSyncNameSlot));
        for (const char* c = name; *c != 0; ++c) check(uint8_t(*c) >= 32);
        SYS_HotSyncFlagInstall(table, k);
    }
    SYS_HotSyncUsersClose(&table);

    NameList* list = nullptr;
    int16_t selected = -1;
    check(SYNC_BuildTargetList(&list, 0, &selected, nullptr) == errNone);
    check(selected == NL_Count(list) - 1);
    int hotsync = 0;
    for (int16_t i = 0; i < NL_Count(list); ++i) {
        const char* text = nullptr;
        check(NL_Get(list, i, &text, nullptr) == errNone && text != nullptr);
        const int16_t volume = SYNC_TargetVolume(text);
        check(volume != kSyncVolIgnore);
        if (volume > kSyncVolHotSyncBase || volume <= kSyncVolHotSyncBase - 100) continue;
        ++hotsync;
        SyncContext* ctx = nullptr;
        check(SYNC_Open(&ctx, volDocuments, "!", "Fuzz", "Vaultrix_SyncTime", text) == errNone);
        SYNC_Close(&ctx, volDocuments, "!", 0, kSyncTypeExport, nullptr, 0, nullptr);
        check(ctx == nullptr);
    }
    check(hotsync == 2);
    NL_Free(&list);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ThreeParts part;
    if (!fuzz::split_three(data, size, &part)) return 0;
    palm_folder();
    read_identity(part.data[0], part.size[0]);
    read_times(part.data[1], part.size[1]);
    read_users(part.data[2], part.size[2]);
    // A target text from outside only names a number; it is never opened,
    // since such a text could name any folder of the computer.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const int16_t volume = SYNC_TargetVolume(text.c_str());
    check(text.find('\n') != std::string::npos || volume == kSyncVolIgnore);
    return 0;
}

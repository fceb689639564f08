#include "vesk/plat_src/machine/harden.h"

#include "vesk/common/debug.h"

#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr size_t kPageFallback = 4096;
constexpr size_t kGrain = 16;

alignas(kPageFallback) uint8_t secretArea[kSecretAreaSize];
size_t secretUsed = 0;
size_t secretLive = 0; // blocks taken and not yet given back
bool areaTried = false;

bool refusalReported = false;

size_t page_size() {
    const long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? size_t(size) : kPageFallback;
}

// The page-aligned range covering [address, address + size).
void page_range(const void* address, size_t size, uintptr_t* start, size_t* length) {
    const uintptr_t page = page_size();
    const uintptr_t from = reinterpret_cast<uintptr_t>(address) & ~(page - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(address) + size + page - 1) & ~(page - 1);
    *start = from;
    *length = size_t(to - from);
}

void report_refusal(int error) {
    if (refusalReported) return;
    refusalReported = true;
    DBG_Print(FCC("REPO"), 0, 0, -1, "Key memory could not be locked (%s); it may be swapped\n",
              strerror(error));
}

} // namespace

bool SYS_HardenProcess() {
    const bool undumpable = prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    const struct rlimit none = {0, 0};
    const bool noCore = setrlimit(RLIMIT_CORE, &none) == 0;
    return undumpable && noCore;
}

bool SYS_LockMemory(const void* address, size_t size) {
    if (address == nullptr || size == 0) return false;
    uintptr_t start = 0;
    size_t length = 0;
    page_range(address, size, &start, &length);
    // Straight to the kernel: sanitizer runtimes replace mlock with a call
    // that does nothing and reports success.
    if (syscall(SYS_mlock, start, length) == 0) return true;
    report_refusal(errno);
    return false;
}

void SYS_UnlockMemory(const void* address, size_t size) {
    if (address == nullptr || size == 0) return;
    uintptr_t start = 0;
    size_t length = 0;
    page_range(address, size, &start, &length);
    syscall(SYS_munlock, start, length);
}

void* SYS_SecretTake(size_t size) {
    if (!areaTried) {
        // Locked once for the life of the process; a refusal still leaves
        // the area usable, only unlocked.
        areaTried = true;
        SYS_LockMemory(secretArea, sizeof secretArea);
    }
    const size_t rounded = (size + kGrain - 1) / kGrain * kGrain;
    if (size == 0 || rounded > sizeof secretArea - secretUsed) return nullptr;
    uint8_t* block = secretArea + secretUsed;
    secretUsed += rounded;
    ++secretLive;
    explicit_bzero(block, rounded);
    return block;
}

void SYS_SecretGive(void* block, size_t size) {
    if (block == nullptr) return;
    const size_t rounded = (size + kGrain - 1) / kGrain * kGrain;
    explicit_bzero(block, rounded);
    // Only the last taking can be given back at once; the room of a block
    // given back out of order is kept until every block is back.
    if (static_cast<uint8_t*>(block) + rounded == secretArea + secretUsed) secretUsed -= rounded;
    if (secretLive > 0 && --secretLive == 0) secretUsed = 0;
}

SecretKey::SecretKey() {
    taken_ = static_cast<uint32_t*>(SYS_SecretTake(sizeof fallback_));
    if (taken_ != nullptr) words_ = taken_;
}

SecretKey::~SecretKey() {
    explicit_bzero(fallback_, sizeof fallback_);
    SYS_SecretGive(taken_, sizeof fallback_);
}

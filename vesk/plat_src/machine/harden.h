// Keeping secrets inside the process: no core dumps, key memory that is
// never swapped out, and a small locked area for derived keys.
//
// Everything here is best effort. A system that refuses to lock memory
// (no privilege, a low RLIMIT_MEMLOCK) leaves the program working as
// before; the refusal is reported once on the debug channel REPO.
// Single-threaded.
#pragma once

#include <cstddef>
#include <cstdint>

// Makes the process undumpable (no core file, no ptrace attach by other
// processes of the same user) and sets the core file size limit to 0. Both
// the window program and the command-line tool call it first thing. True
// when both settings took.
bool SYS_HardenProcess();

// Locks the pages holding [address, address + size) into memory so that
// they are never written to swap. Pages stay locked until
// SYS_UnlockMemory or the end of the process. True when locked; false
// (reported once on REPO) when the system refused.
bool SYS_LockMemory(const void* address, size_t size);

// Unlocks the pages holding [address, address + size). Pages shared with
// other locked data must not be given here.
void SYS_UnlockMemory(const void* address, size_t size);

// Size of the locked key area: enough for the few key buffers that are
// alive at one time, nested operations included.
constexpr size_t kSecretAreaSize = 16384;

// Takes size bytes (rounded up to 16) from the locked key area, zeroed.
// Takings are given back in the reverse order. Null when the area is
// full; the caller then uses ordinary memory.
void* SYS_SecretTake(size_t size);

// Wipes the block and gives it back; blocks must be given back last taken
// first. Null is ignored.
void SYS_SecretGive(void* block, size_t size);

// Four key words in the locked area when there is room (ordinary memory
// otherwise), wiped when they go.
class SecretKey {
  public:
    SecretKey();
    ~SecretKey();
    SecretKey(const SecretKey&) = delete;
    SecretKey& operator=(const SecretKey&) = delete;
    uint32_t* words() { return words_; }
    const uint32_t* words() const { return words_; }

  private:
    uint32_t fallback_[4] = {};
    uint32_t* taken_ = nullptr;
    uint32_t* words_ = fallback_;
};

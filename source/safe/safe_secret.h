// A password text kept for the length of one operation and wiped when it
// goes, so no copy outlives the work it was needed for. It lives in the
// locked key area when there is room there, so it never reaches swap.
#pragma once

#include "vesk/plat_src/machine/harden.h"

#include <string.h>

struct SecretText {
    static constexpr size_t kSize = 64;
    char* text = nullptr;
    SecretText() {
        text = static_cast<char*>(SYS_SecretTake(kSize));
        if (text == nullptr) text = fallback;
    }
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    ~SecretText() {
        explicit_bzero(fallback, sizeof fallback);
        if (text != fallback) SYS_SecretGive(text, kSize);
    }
    // Takes a copy of from (at most 63 characters; null leaves it empty).
    void set(const char* from) {
        explicit_bzero(text, kSize);
        if (from != nullptr) strncpy(text, from, kSize - 1);
    }

  private:
    char fallback[kSize] = {};
};

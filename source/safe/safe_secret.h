// A password text kept for the length of one operation and wiped when it
// goes, so no copy outlives the work it was needed for.
#pragma once

#include <string.h>

struct SecretText {
    char text[64] = {};
    SecretText() = default;
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    ~SecretText() { explicit_bzero(text, sizeof text); }
    // Takes a copy of from (at most 63 characters; null leaves it empty).
    void set(const char* from) {
        explicit_bzero(text, sizeof text);
        if (from != nullptr) strncpy(text, from, sizeof text - 1);
    }
};

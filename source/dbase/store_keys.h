// The fixed values every copy of the program must share so that a store
// enciphered by one installation deciphers in any other. Changing any of
// them makes every existing store unreadable.
#pragma once

#include "vesk/common/vesk_types.h"

// Tag of the password digest kept in SafePrefs and in store headers.
constexpr uint32_t kPasswordVerifyTag = 0x56785077; // "VxPw"
// Tag of the key derived from a password to encipher a store's entries;
// it differs from the verification tag so the stored digest is not the key.
constexpr uint32_t kStoreKeyTag = 0x56784B79; // "VxKy"
// The byte offset passed to the cipher for the header text of record 0.
constexpr uint32_t kHeaderPosition = 0x00000022;
// The default header key; the setting HeaderKey (32 hex digits) replaces
// it for installations that agree on another one.
constexpr uint8_t kDefaultHeaderKey[16] = {0x3F, 0x8A, 0x21, 0xC7, 0x5E, 0x90, 0xB4, 0x12,
                                           0x6D, 0xE3, 0x08, 0x7B, 0xA9, 0x54, 0xF1, 0x2C};
// Rounds of the digest that derives a store's key from its password.
constexpr int16_t kStoreKeyRounds = 1;

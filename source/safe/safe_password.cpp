#include "source/safe/safe_password.h"

#include "source/dbase/store_keys.h"
#include "vesk/plat_src/security/encrypt.h"

#include <cstring>

// The digest is the one stored in SafePrefs and in every store header, so
// the text, the single round and the tag must stay exactly as they are.
Err SAFE_PasswordDigest(const char* password, uint32_t digest[4]) {
    if (password == nullptr) password = "";
    // At most 64 characters count; a longer text is cut, never read further.
    const int32_t length = static_cast<int32_t>(strnlen(password, 64));
    // An empty text makes the framework take the string length, which is 0
    // as well; the digest of the empty text is still well defined.
    return ENC_Digest(digest, password, length, 1, kPasswordVerifyTag);
}

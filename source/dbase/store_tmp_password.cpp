// Temporary stand-ins until the password dialogs land (weak, so the real
// definitions win); deleted when they do.
#include "source/safe/safe_password.h"

__attribute__((weak)) int16_t SAFE_PasswordAsk(const PasswordRecord*, const char*, bool) {
    return -1;
}
__attribute__((weak)) int16_t SAFE_PasswordChange(PasswordRecord*) { return 0; }
__attribute__((weak)) Err SAFE_SetPasswordLabel(Form*, FourCC, const PasswordRecord*) { return 0; }
__attribute__((weak)) const char* SAFE_LastPassword() { return ""; }

// The cipher names as the items of a list control.
#include "vesk/plat_src/security/cipher_list.h"

#include "vesk/common/errors.h"
#include "vesk/plat_src/gui/controls.h"
#include "vesk/plat_src/security/encrypt.h"

Err ENC_FillCipherList(FormObject* list, uint16_t exclude) {
    if (!list) return errGuiBadParams;
    int16_t count = 0;
    char name[kEncNameSize];
    while (ENC_CipherInfo(count, name, nullptr, nullptr, nullptr, exclude) == count + 1) {
        if (Err err = GUI_ControlSetText(list, count, name)) return err;
        ++count;
    }
    // A list filled before with more ciphers keeps no stale names.
    while (list->textCount > count) {
        if (Err err = GUI_ControlSetText(list, list->textCount - 1, nullptr)) return err;
    }
    return 0;
}

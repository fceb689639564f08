// The library's text viewer: a text resource shown in the TEXT field of
// form 10000.
#include "vesk/vesk_src/gui/getfile.h"

#include "vesk/common/strings.h"
#include "vesk/plat_src/file/resource.h"
#include "vesk/plat_src/gui/dialog_popup.h"
#include "vesk/plat_src/gui/formman.h"

#include <cstring>

namespace {

// A first line shorter than this serves as the title.
constexpr int32_t kTitleLimit = 39;

} // namespace

Err GUI_ShowTextResource(uint32_t textId, const char* title) {
    ResEntry* handle = nullptr;
    const char* text = static_cast<const char*>(RES_Get(&handle, FCC("tSTR"), textId));
    if (!text) return errTextViewerNoText;
    Form* form = nullptr;
    Err err = GUI_FormOpen(&form, kTextViewerForm, 0, FCC("FORM"));
    if (err == 0) {
        if (title) {
            GUI_FormSetTitle(form, title);
        } else {
            const char* end = std::strchr(text, '\n');
            const int32_t first = end ? static_cast<int32_t>(end - text) : STR_Length(text);
            if (first < kTitleLimit) GUI_FormSetTitle(form, text, first);
        }
        GUI_DialogPopup(form, {{popSetText, FCC("TEXT"), text}});
        GUI_FormClose(&form);
    }
    RES_Release(&handle);
    return err;
}

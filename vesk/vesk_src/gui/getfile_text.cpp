// The library's text viewer: a text resource shown in the TEXT field of
// form 10000.
#include "vesk/vesk_src/gui/getfile.h"

#include "vesk/common/memory.h"
#include "vesk/common/strings.h"
#include "vesk/plat_src/file/resource.h"
#include "vesk/plat_src/gui/dialog_popup.h"
#include "vesk/plat_src/gui/formman.h"

#include <cstring>

namespace {

constexpr const char* kSrc = "../vesk/vesk_src/gui/getfile";
// A first line shorter than this serves as the title.
constexpr int32_t kTitleLimit = 39;

void set_title(Form* form, const char* title, int32_t length) {
    char* copy = nullptr;
    if (MEM_Alloc(&copy, length + 1, 0, false, 0, kSrc, __LINE__) != 0) return;
    std::memcpy(copy, title, static_cast<size_t>(length));
    copy[length] = 0;
    if (form->title) MEM_Free(&form->title, 0, kSrc, __LINE__);
    form->title = copy;
    form->redrawRequest = 2;
}

} // namespace

Err GUI_ShowTextResource(uint32_t textId, const char* title) {
    ResEntry* handle = nullptr;
    const char* text = static_cast<const char*>(RES_Get(&handle, FCC("tSTR"), textId));
    if (!text) return errTextViewerNoText;
    Form* form = nullptr;
    Err err = GUI_FormOpen(&form, kTextViewerForm, 0, FCC("FORM"));
    if (err == 0) {
        if (title) {
            set_title(form, title, STR_Length(title));
        } else {
            const char* end = std::strchr(text, '\n');
            const int32_t first = end ? static_cast<int32_t>(end - text) : STR_Length(text);
            if (first < kTitleLimit) set_title(form, text, first);
        }
        GUI_DialogPopup(form, {{popSetText, FCC("TEXT"), text}});
        GUI_FormClose(&form);
    }
    RES_Release(&handle);
    return err;
}

// Drawing helpers shared across the form drawing, the file chooser and the
// pickers.
#include "vesk/plat_src/gui/gui_draw_util.h"

#include "vesk/plat_src/graphics/graphics.h"
#include "vesk/plat_src/gui/controls.h"
#include "vesk/plat_src/text/fonts.h"

void gui_set_visible(FormObject* obj, bool visible) {
    // Passes mode 2 when visible and 1 when hidden for objNotUsable.
    if (obj) GUI_ObjectSetFlags(obj, objNotUsable, visible ? 2 : 1);
}

DrawState gui_text_state(int32_t font, uint32_t colour) {
    DrawState st{};
    GFX_DrawStateInit(&st);
    GFX_SetForeColor(&st, colour);
    GFX_SetFont(&st, static_cast<uint32_t>(font));
    // Transparent text leaves its background unfilled.
    st.textFlags |= txtTransparent;
    return st;
}

int16_t gui_text_width(const char* text, int32_t font) {
    DrawState st{};
    GFX_DrawStateInit(&st);
    // Only the font is set, because the colour does not change the width.
    GFX_SetFont(&st, static_cast<uint32_t>(font));
    return TXT_TextWidth(&st, text, 0);
}
